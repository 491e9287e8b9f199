#pragma once

#include "core/FileStamp.h"

#include <QHash>
#include <QString>

// What this program's own saves left on the disk, known by the file itself (its device and inode)
// rather than by a name, so that a save through one name of a file is known through every other.
// The program keeps one for all its documents.
class OwnSaves
{
public:
    // A save left the file of this stamp. Records of files a save replaced stay: the number of a
    // replaced file may already be another file's, whose record must not go.
    void remember(const FileStamp &saved);
    // True when the file at path is neither the one known to a window nor what one of this
    // program's saves left there: another program changed it.
    bool changedByAnotherProgram(const QString &path, const FileStamp &known) const;

private:
    QHash<FileStamp::Identity, FileStamp> saves;
};
