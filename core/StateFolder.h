#pragma once

#include "core/Descriptor.h"

#include <QString>

// The program's folder for what must outlive it: the copies of unsaved text and the records and
// copies of saves in place. It is used only when it is this user's own, open to them alone and no
// symbolic link, and it is opened once: everything in it is reached through that descriptor, so
// that nobody who can write a folder above it can put another folder in its place.
class StateFolder
{
public:
    // $XDG_STATE_HOME/kavelpad, or ~/.local/state/kavelpad when that is unset or not absolute.
    static QString defaultPath();

    // Opens the folder, making it and its missing parents (readable by this user only) where they
    // are missing; throws "Cannot use the folder PATH" with the reason when it cannot be had.
    explicit StateFolder(const QString &path = defaultPath());

    const QString &path() const { return folderPath; }
    int fd() const { return folder.get(); }
    // Syncs the folder itself, so that a name put in it or taken from it stays after a power cut.
    int sync() const { return folder.syncFolder(); }
    // A folder inside it, made where missing and held to the same checks; throws as the constructor.
    Descriptor subfolder(const QByteArray &name) const;

private:
    QString folderPath;
    Descriptor folder;
};
