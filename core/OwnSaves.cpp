/*
 * Keeps each file's latest saved stamp under its identity; a path is compared with the window's
 * stamp first, then with that record.
 */
#include "core/OwnSaves.h"

void OwnSaves::remember(const FileStamp &saved)
{
    saves.insert(saved.identity(), saved);
}

bool OwnSaves::changedByAnotherProgram(const QString &path, const FileStamp &known) const
{
    if (known.describes(path))
        return false;
    const auto own = saves.constFind(FileStamp::identityAt(path));
    return own == saves.constEnd() || !own->describes(path);
}
