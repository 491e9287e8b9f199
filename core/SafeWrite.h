#pragma once

#include "core/FileStamp.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <initializer_list>

// Writing a file so that it is either the old file or the new one, never a mix, and so that what is
// reported written is on the disk. A new file is written beside the old one, synced, checked and
// renamed over it, then the folder is synced. A file that cannot be replaced by a new one (several
// names, an owner or attributes a new file cannot take, a folder that takes no new file, a file
// mounted on its own) is overwritten in place, after its old bytes have been kept in a synced copy
// (beside it, else in the program's state folder); a failure puts them back.
class SafeWrite
{
public:
    // A copy of a file's old bytes that a save overwriting it in place was stopped from removing.
    struct KeptCopy
    {
        QString file;
        QString copy;
    };

    // Writes the file whole, or leaves the old one as it was; throws "Cannot create file PATH" with
    // the reason. The file keeps its owner, group, mode, extended attributes (its ACL among them) and
    // every other name it has; a symbolic link stays one and its target gets the bytes. Only regular
    // files are written.
    static FileStamp write(const QString &path, std::initializer_list<QByteArrayView> parts);

    // The copies that earlier saves in place left behind (the program was killed, or the old bytes
    // could not be put back), still on the disk.
    static QList<KeptCopy> keptCopies();
    // Where copies of old bytes go when the file's own folder takes none, and their records.
    static QString stateFolder();
};
