#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Failures put into the system calls that the program's own code makes (the test programs are linked
// with --wrap for them), for files under one folder only: the test's own files and Qt's are left alone.
class SystemFaults
{
public:
    enum class Call { Write, LostWrite, Read, Sync, Close, Rename, Chown, Open, UnnamedFile, Unlink, FolderSync, Copy };

    // From now on, calls of that kind on files under the folder fail with the error; Write and Read
    // only once the file holds (or was read to) the given offset, doing the part before it. LostWrite
    // accepts every byte but keeps none past the offset, as a share over its quota does. UnnamedFile
    // refuses only unnamed new files (O_TMPFILE), as file systems without them do. Unlink fails the
    // removal of a name; FolderSync the sync of a folder, once
    // fromByte folder syncs have passed. Copy fails a copy made by the kernel into the file (no clone
    // is made, and copy_file_range, sendfile and pwrite stop once the file holds the offset).
    static void fail(Call call, const QString &folder, int error, qint64 fromByte = 0);
    // The process kills itself with SIGKILL at the n-th call (from 1) of any kind on files under the folder.
    static void killAt(const QString &folder, int n);
    // Counts every call of any kind under the folder, so that a test knows how many moments a save has.
    static void count(const QString &folder);
    static int calls();
    // Runs the act once, just before the next close of a regular file under the folder.
    static void beforeClose(const QString &folder, std::function<void()> act);
    // The folders that were synced (fsync on a folder), in order.
    static QList<QByteArray> syncedFolders();
    static void clear();
    // Runs the act with no call watched: a test's own look at the folder fails and counts nothing.
    static void unwatched(const std::function<void()> &act);
};
