#pragma once

#include "common/KavelError.h"
#include "core/FileStamp.h"

#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <optional>

// Writing a file so that it is either the old file or the new one, never a mix, and so that what is
// reported written is on the disk. A new file is written beside the old one, synced, checked and
// renamed over it, then the folder is synced. A file that cannot be replaced by a new one (several
// names, an owner or attributes a new file cannot take, a folder that takes no new file or lets none
// go, a file mounted on its own) is overwritten in place, after its old bytes have been kept in a
// synced copy (beside it, else in the state folder); a failure puts them back. A file that a save
// puts beside the page is recorded in the state folder before it is made, so that the next start
// finds it after a kill (see StoppedSaves).
class SafeWrite
{
public:
    struct Result
    {
        // What the file is now, whenever the new text is in it: also after a save that then could
        // not make sure of it, and fails.
        std::optional<FileStamp> written;
        // Why the save is not done: "Cannot create file PATH" with the reason and what is on the disk.
        std::optional<KavelError> error;
        // What a save that is done could not tidy away (a copy of the old text it could not remove).
        QString note;
    };

    // Writes the file whole, or leaves the old one as it was. The file keeps its owner, group, mode,
    // extended attributes (its ACL among them) and every other name it has; a symbolic link stays
    // one and its target gets the bytes. Only regular files are written.
    static Result write(const QString &path, std::initializer_list<QByteArrayView> parts);
};
