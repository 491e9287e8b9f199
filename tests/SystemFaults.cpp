/*
 * Stands between the program and the C library's file calls, to make chosen ones fail, stop
 * part-way or kill the process. Each __wrap_ function finds the path its call acts on, and if that
 * lies under the watched folder the call is counted and may meet a fault; otherwise it goes
 * straight to its __real_ counterpart. Settings and counters live in one shared state with a
 * single folder, so the setup call made last decides the folder for all faults. The state lasts
 * until clear.
 */
#include "SystemFaults.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>

#include <cstdarg>
#include <optional>
#include <functional>
#include <utility>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
// With the linker's wrap option, calls of write go to __wrap_write, and __real_write is the
// library's own. C linkage checks no types, so each signature here has to match the library's by
// hand.
ssize_t __real_write(int, const void *, size_t);
ssize_t __real_read(int, void *, size_t);
int __real_fsync(int);
int __real_fdatasync(int);
int __real_close(int);
int __real_rename(const char *, const char *);
int __real_renameat(int, const char *, int, const char *);
int __real_fchown(int, uid_t, gid_t);
int __real_open(const char *, int, ...);
int __real_openat(int, const char *, int, ...);
int __real_linkat(int, const char *, int, const char *, int);
int __real_unlink(const char *);
int __real_unlinkat(int, const char *, int);
int __real_ioctl(int, unsigned long, void *);
ssize_t __real_copy_file_range(int, loff_t *, int, loff_t *, size_t, unsigned int);
ssize_t __real_sendfile(int, int, off_t *, size_t);
ssize_t __real_pwrite(int, const void *, size_t, off_t);
}

namespace {

struct Fault
{
    SystemFaults::Call call;
    int error;
    // For writes, reads and copies, the file offset the fault starts at; for folder syncs, how
    // many succeed first. The other calls ignore it.
    qint64 fromByte;
};

struct State
{
    QByteArray folder;
    QList<Fault> faults;
    // Counts from 1; 0 kills at no call.
    int killAt = 0;
    // A write is killed halfway through its bytes.
    bool dyingInWrite = false;
    std::function<void()> beforeClose;
    bool counting = false;
    int calls = 0;
    QList<QByteArray> synced;
    // The folder syncs since a fault was put in.
    qint64 folderSyncs = 0;
    QHash<int, qint64> readSoFar;
};

// Made on first use, so a wrapped call that runs while other globals are still being constructed
// finds it ready.
State &state()
{
    static State s;
    return s;
}

bool under(const QByteArray &path)
{
    const QByteArray &folder = state().folder;
    // The added slash keeps a neighbour out: with /tmp/a watched, /tmp/a/x matches and /tmp/ab
    // does not. An empty folder matches nothing.
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + '/'));
}

QByteArray pathOf(int fd)
{
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    // readlink writes no terminating zero, so its length has to be used. A failed lookup gives an
    // empty path, which is under no folder.
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The path a call names below a folder's descriptor.
QByteArray pathAt(int at, const char *path)
{
    // An absolute path makes the call ignore the folder's descriptor, so it is ignored here as
    // well.
    if (path[0] == '/')
        return QByteArray(path);
    if (at == AT_FDCWD) {
        char cwd[4096];
        return ::getcwd(cwd, sizeof cwd) ? QByteArray(cwd) + '/' + path : QByteArray(path);
    }
    const QByteArray folder = pathOf(at);
    return QByteArrayView(path) == "." ? folder : folder + '/' + path;
}

// Whether the call is watched, after counting it and killing the process at its moment.
bool watched(const QByteArray &path)
{
    if (!under(path))
        return false;
    // Counting is a side effect, so a wrapper asks once per call; asking twice would shift every
    // later moment.
    State &s = state();
    ++s.calls;
    // The process dies before the call has taken effect. A write is let through here because
    // __wrap_write first stores half its bytes and then kills.
    if (s.killAt && s.calls == s.killAt && !s.dyingInWrite)
        ::raise(SIGKILL);
    return true;
}

// The fault put in first wins when two are for the same call. The pointer goes into the list and
// holds until the list changes.
const Fault *faultFor(SystemFaults::Call call)
{
    for (const Fault &f : state().faults)
        if (f.call == call)
            return &f;
    return nullptr;
}

// The error an open of the path is to fail with, or 0.
int openFault(const QByteArray &path, int flags)
{
    if (!watched(path))
        return 0;
    const Fault *f = faultFor(SystemFaults::Call::Open);
    // The unnamed file fault hits just the opens that ask for such a file, so opening a named one
    // instead still works. A general open fault goes before it.
    if (const Fault *unnamed = faultFor(SystemFaults::Call::UnnamedFile); !f && (flags & __O_TMPFILE) == __O_TMPFILE)
        f = unnamed;
    return f ? f->error : 0;
}

// How much of a copy of size bytes into the file at offset at may be done before the copy fault
// stops it: all of it, where there is none.
std::optional<size_t> copyAllowed(int fd, off_t at, size_t size)
{
    if (!watched(pathOf(fd)))
        return std::nullopt;
    const Fault *f = faultFor(SystemFaults::Call::Copy);
    // With the fault at byte 100, 50 bytes at offset 60 would reach 110, so 40 are allowed; the
    // next try, at 100, is allowed 0 and fails. No value means that the call goes ahead unchanged.
    if (!f || at + qint64(size) <= f->fromByte)
        return std::nullopt;
    return at < f->fromByte ? size_t(f->fromByte - at) : 0;
}

} // namespace

// Faults add up over several calls, while the folder is replaced and the folder syncs are counted
// afresh.
void SystemFaults::fail(Call call, const QString &folder, int error, qint64 fromByte)
{
    state().folder = QFile::encodeName(folder);
    state().faults.append({call, error, fromByte});
    state().folderSyncs = 0;
}

// The number of calls made so far is kept, so n counts from the last reset and not from here.
void SystemFaults::killAt(const QString &folder, int n)
{
    state().folder = QFile::encodeName(folder);
    state().killAt = n;
}

void SystemFaults::count(const QString &folder)
{
    state().folder = QFile::encodeName(folder);
    state().calls = 0;
}

int SystemFaults::calls()
{
    return state().calls;
}

// The action runs once, before the next watched close of a regular file.
void SystemFaults::beforeClose(const QString &folder, std::function<void()> act)
{
    state().folder = QFile::encodeName(folder);
    state().beforeClose = std::move(act);
}

QList<QByteArray> SystemFaults::syncedFolders()
{
    return state().synced;
}

void SystemFaults::clear()
{
    state() = State();
}

// With the folder empty no path is watched, so what act does is neither counted nor made to fail.
// The guard puts the folder back even when act throws, and overwrites one that act has set.
void SystemFaults::unwatched(const std::function<void()> &act)
{
    const QByteArray folder = std::exchange(state().folder, QByteArray());
    const auto restore = qScopeGuard([&] { state().folder = folder; });
    act();
}

extern "C" {

ssize_t __wrap_write(int fd, const void *buffer, size_t size)
{
    State &s = state();
    // Worked out before watched adds this call to the count, hence the 1. It has to be set by
    // then, or watched would kill before a byte is written.
    s.dyingInWrite = s.killAt && s.calls + 1 == s.killAt;
    const bool watch = watched(pathOf(fd));
    if (watch && s.dyingInWrite) {
        // A write of 7 bytes leaves 3 in the file.
        __real_write(fd, buffer, size / 2);
        ::raise(SIGKILL);
    }
    s.dyingInWrite = false;
    if (!watch)
        return __real_write(fd, buffer, size);
    // Negative for a descriptor that cannot seek, such as a pipe; the offset faults then do not
    // apply.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    for (const SystemFaults::Call call : {SystemFaults::Call::Write, SystemFaults::Call::LostWrite}) {
        const Fault *f = faultFor(call);
        if (!f || at < 0)
            continue;
        if (at + qint64(size) <= f->fromByte)
            break;
        // With the fault at byte 10, 5 bytes at offset 8 leave 2 to store. A write fault reports
        // those 2, and the caller's next write, at 10, fails. A lost write reports all 5 and moves
        // the position to 13, so the caller notices nothing.
        const size_t before = at < f->fromByte ? size_t(f->fromByte - at) : 0;
        if (call == SystemFaults::Call::LostWrite) {
            // Accepted whole, kept only up to the offset.
            if (before)
                __real_write(fd, buffer, before);
            ::lseek(fd, at + off_t(size), SEEK_SET);
            return ssize_t(size);
        }
        if (before)
            return __real_write(fd, buffer, before);
        errno = f->error;
        return -1;
    }
    return __real_write(fd, buffer, size);
}

ssize_t __wrap_read(int fd, void *buffer, size_t size)
{
    if (!watched(pathOf(fd)))
        return __real_read(fd, buffer, size);
    const Fault *f = faultFor(SystemFaults::Call::Read);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (!f || at < 0 || at + qint64(size) <= f->fromByte)
        return __real_read(fd, buffer, size);
    // A short read up to the offset comes first; the read after it starts at the offset and meets
    // the fault.
    if (at < f->fromByte)
        return __real_read(fd, buffer, size_t(f->fromByte - at));
    // An error, or 0: the file ends early.
    if (f->error == 0)
        return 0;
    errno = f->error;
    return -1;
}

static int syncCall(int fd, int (*real)(int))
{
    const QByteArray path = pathOf(fd);
    // Zeroed, so that when fstat fails the descriptor does not pass for a folder.
    struct stat status {};
    // Noted before the fault is looked up, so the list holds the folder syncs that were asked for,
    // including those made to fail.
    if (under(path) && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
        state().synced.append(path);
    if (!watched(path))
        return real(fd);
    const bool folder = S_ISDIR(status.st_mode);
    // A folder fault with 1 lets the first folder sync through and fails the second. A file's sync
    // fails from the first.
    if (const Fault *f = faultFor(folder ? SystemFaults::Call::FolderSync : SystemFaults::Call::Sync);
        f && (!folder || ++state().folderSyncs > f->fromByte)) {
        errno = f->error;
        return -1;
    }
    return real(fd);
}

int __wrap_fsync(int fd)
{
    return syncCall(fd, __real_fsync);
}

int __wrap_fdatasync(int fd)
{
    return syncCall(fd, __real_fdatasync);
}

int __wrap_close(int fd)
{
    // The path and the kind of file have to be read now, as the descriptor tells nothing once it
    // is closed.
    const QByteArray path = pathOf(fd);
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!watched(path))
        return __real_close(fd);
    if (regular && state().beforeClose) {
        // Taken out of the state before it runs, so a file that the action itself closes does not
        // start it again.
        const auto act = std::move(state().beforeClose);
        state().beforeClose = nullptr;
        act();
    }
    // Looked up after the action, which may itself have changed the faults.
    const Fault *f = faultFor(SystemFaults::Call::Close);
    // The descriptor is closed whatever close says.
    const int result = __real_close(fd);
    // Other descriptors, such as a folder's, close normally, and a close that really failed keeps
    // its own error.
    if (f && regular && result == 0) {
        errno = f->error;
        return -1;
    }
    return result;
}

// The target decides whether the call is watched; the source is not looked at.
int __wrap_rename(const char *from, const char *to)
{
    if (watched(QByteArray(to)))
        if (const Fault *f = faultFor(SystemFaults::Call::Rename)) {
            errno = f->error;
            return -1;
        }
    return __real_rename(from, to);
}

int __wrap_renameat(int fromAt, const char *from, int toAt, const char *to)
{
    if (watched(pathAt(toAt, to)))
        if (const Fault *f = faultFor(SystemFaults::Call::Rename)) {
            errno = f->error;
            return -1;
        }
    return __real_renameat(fromAt, from, toAt, to);
}

int __wrap_fchown(int fd, uid_t owner, gid_t group)
{
    if (watched(pathOf(fd)))
        if (const Fault *f = faultFor(SystemFaults::Call::Chown)) {
            errno = f->error;
            return -1;
        }
    return __real_fchown(fd, owner, group);
}

int __wrap_open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    // The caller passes a mode just with these flags; reading one that was not passed is
    // undefined.
    if (flags & (O_CREAT | __O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    if (const int error = openFault(pathAt(AT_FDCWD, path), flags)) {
        errno = error;
        return -1;
    }
    return __real_open(path, flags, mode);
}

int __wrap_openat(int at, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | __O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    if (const int error = openFault(pathAt(at, path), flags)) {
        errno = error;
        return -1;
    }
    return __real_openat(at, path, flags, mode);
}

int __wrap_linkat(int fromAt, const char *from, int toAt, const char *to, int flags)
{
    // Called for the counting and the kill alone: no fault is looked up for a link.
    watched(pathAt(toAt, to));
    return __real_linkat(fromAt, from, toAt, to, flags);
}

int __wrap_unlink(const char *path)
{
    if (watched(pathAt(AT_FDCWD, path)))
        if (const Fault *f = faultFor(SystemFaults::Call::Unlink)) {
            errno = f->error;
            return -1;
        }
    return __real_unlink(path);
}

int __wrap_unlinkat(int at, const char *path, int flags)
{
    if (watched(pathAt(at, path)))
        if (const Fault *f = faultFor(SystemFaults::Call::Unlink)) {
            errno = f->error;
            return -1;
        }
    return __real_unlinkat(at, path, flags);
}

} // extern "C"

extern "C" {

int __wrap_ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    // A clone would copy the bytes at once: a copy that is to fail part-way is made otherwise.
    if (request == FICLONE && watched(pathOf(fd)) && faultFor(SystemFaults::Call::Copy)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return __real_ioctl(fd, request, argument);
}

ssize_t __wrap_copy_file_range(int in, loff_t *inAt, int out, loff_t *outAt, size_t size, unsigned int flags)
{
    // The call writes at the given offset if there is one, else at the file's position.
    const off_t at = outAt ? *outAt : ::lseek(out, 0, SEEK_CUR);
    if (const std::optional<size_t> allowed = copyAllowed(out, at, size)) {
        // The allowed part is copied and reported as a short count; the error comes when the
        // caller asks for the rest.
        if (*allowed)
            return __real_copy_file_range(in, inAt, out, outAt, *allowed, flags);
        errno = faultFor(SystemFaults::Call::Copy)->error;
        return -1;
    }
    return __real_copy_file_range(in, inAt, out, outAt, size, flags);
}

ssize_t __wrap_sendfile(int out, int in, off_t *inAt, size_t size)
{
    if (const std::optional<size_t> allowed = copyAllowed(out, ::lseek(out, 0, SEEK_CUR), size)) {
        if (*allowed)
            return __real_sendfile(out, in, inAt, *allowed);
        errno = faultFor(SystemFaults::Call::Copy)->error;
        return -1;
    }
    return __real_sendfile(out, in, inAt, size);
}

// Follows the copy fault and not the write fault, and a kill here comes before any byte is
// written.
ssize_t __wrap_pwrite(int fd, const void *buffer, size_t size, off_t at)
{
    if (const std::optional<size_t> allowed = copyAllowed(fd, at, size)) {
        if (*allowed)
            return __real_pwrite(fd, buffer, *allowed, at);
        errno = faultFor(SystemFaults::Call::Copy)->error;
        return -1;
    }
    return __real_pwrite(fd, buffer, size, at);
}

} // extern "C"
