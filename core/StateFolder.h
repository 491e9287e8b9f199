#pragma once

#include "core/Descriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>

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

    // A file in it that is this user's own and no link, opened as the flags say (made 0600 with
    // O_CREAT); invalid with errno set when it cannot be, EPERM for a file that is not a regular
    // file of this user's.
    Descriptor openOwn(const QByteArray &name, int flags) const;
    // Whether the name is there as something this user's files never are: another user's file (put
    // there while the folder was open to all), a symbolic link or no regular file.
    bool planted(const QByteArray &name) const;
    // Up to limit bytes from the start of a file of this user's in it (see openOwn); throws
    // KavelError with the reason when it cannot be read.
    QByteArray read(const QByteArray &name, qint64 limit = std::numeric_limits<qint64>::max()) const;
    // The names in it, in order.
    QList<QByteArray> names() const;

private:
    QString folderPath;
    Descriptor folder;
};
