#include "core/SafeWrite.h"

#include "common/KavelError.h"
#include "core/DescriptorReserve.h"
#include "core/RecoveryStore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    DescriptorReserve::releaseOn(error);
    return QString::fromLocal8Bit(std::strerror(error));
}

KavelError createFailure(const QString &path, const QString &why)
{
    return KavelError(QStringLiteral("Cannot create file %1").arg(path), why);
}

// A descriptor closed when it goes, for the paths that give up; close() checks the closing itself.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void reset(int other)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }
    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    // 0, or the error of the close: a file system may report a failed write only there.
    int close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd;
};

// The error of the call, or 0.
int failure(int result)
{
    return result == 0 ? 0 : errno;
}

int writeFully(int fd, std::initializer_list<QByteArrayView> parts)
{
    for (QByteArrayView part : parts) {
        for (qsizetype done = 0; done < part.size();) {
            const ssize_t n = ::write(fd, part.data() + done, size_t(part.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return EIO;
            done += n;
        }
    }
    return 0;
}

off_t totalSize(std::initializer_list<QByteArrayView> parts)
{
    off_t size = 0;
    for (QByteArrayView part : parts)
        size += part.size();
    return size;
}

// Syncs the file's data and what is needed to find it, and checks that the file holds as many bytes
// as were written: a file system that took writes it could not store tells so only here, if at all.
int syncAndCheck(int fd, off_t size, struct stat *written)
{
    if (const int error = failure(::fsync(fd)))
        return error;
    if (const int error = failure(::fstat(fd, written)))
        return error;
    return written->st_size == size ? 0 : EIO;
}

// Syncs a folder, so that a name put in it or taken from it survives a power cut. File systems that
// cannot sync a folder say so, and have nothing to sync.
int syncFolder(const QByteArray &folder)
{
    const Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    const int error = failure(::fsync(fd.get()));
    return (error == EINVAL || error == ENOTSUP) ? 0 : error;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype cut = path.lastIndexOf('/');
    return cut < 0 ? QByteArray(".") : cut == 0 ? QByteArray("/") : path.first(cut);
}

QByteArray baseOf(const QByteArray &path)
{
    return path.sliced(path.lastIndexOf('/') + 1);
}

// A hidden name beside the file that fits the system's limit of 255 bytes whatever the file's own
// name is: ".NAME.TAG-XXXXXX", the name cut at a character if need be.
QByteArray siblingName(const QByteArray &base, const char *tag)
{
    constexpr qsizetype limit = 255;
    const QByteArray suffix = QByteArray(".") + tag + "-XXXXXX";
    qsizetype keep = std::min(base.size(), limit - 1 - suffix.size());
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    QByteArray name = "." + base.first(keep) + suffix;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (qsizetype i = name.size() - 6; i < name.size(); ++i)
        name[i] = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// Makes a new file of a free hidden name in the folder; the descriptor, or -1 with errno set.
int createSibling(const QByteArray &folder, const QByteArray &base, const char *tag, QByteArray *made,
                  mode_t mode = 0600)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *made = folder + '/' + siblingName(base, tag);
        const int fd = ::open(made->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The names of the file's extended attributes; the file system may keep none.
std::optional<QList<QByteArray>> attributeNames(const std::function<ssize_t(char *, size_t)> &list)
{
    QByteArray names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return (errno == ENOTSUP) ? std::optional(QList<QByteArray>()) : std::nullopt;
        names.resize(size);
        const ssize_t got = list(names.data(), size_t(size));
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    QList<QByteArray> out = names.split('\0');
    out.removeAll(QByteArray());
    return out;
}

// Gives the new file at fd the old one's owner and group; false when it cannot take them.
bool takeOwner(int fd, const struct stat &old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    return (now.st_uid == old.st_uid && now.st_gid == old.st_gid) || ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Gives the written new file the old one's extended attributes (its ACL among them) and then its
// mode: after the text, because a write by a user clears set-group-ID and file capabilities.
bool takeAttributesAndMode(int fd, const QByteArray &path, const struct stat &old)
{
    const auto oldNames = attributeNames([&](char *b, size_t n) { return listxattr(path.constData(), b, n); });
    const auto newNames = attributeNames([&](char *b, size_t n) { return flistxattr(fd, b, n); });
    if (!oldNames || !newNames)
        return false;
    // What the folder gave the new file (a default ACL) and the old one lacks goes.
    for (const QByteArray &name : *newNames)
        if (!oldNames->contains(name) && fremovexattr(fd, name.constData()) != 0)
            return false;
    for (const QByteArray &name : *oldNames) {
        const ssize_t size = getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = getxattr(path.constData(), name.constData(), value.data(), value.size());
        if (got < 0 || fsetxattr(fd, name.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// File systems whose every write goes to new blocks (Btrfs, ZFS, bcachefs).
bool copiesOnWrite(const struct statfs &space)
{
    constexpr unsigned long btrfs = 0x9123683E, zfs = 0x2FC12FC1, bcachefs = 0xCA451A4E;
    const auto type = static_cast<unsigned long>(space.f_type);
    return type == btrfs || type == zfs || type == bcachefs;
}

// Copies the whole of one file into another from their starts: a clone sharing the blocks where the
// file system can, else the bytes. 0 or the error.
int copyBytes(int from, int to, off_t size)
{
    if (::ioctl(to, FICLONE, from) == 0)
        return 0;
    off_t in = 0, out = 0;
    while (in < size) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(size - in), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (in < size) {
        const ssize_t n = ::pread(from, chunk.data(), size_t(std::min<off_t>(chunk.size(), size - in)), in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, chunk.constData() + done, size_t(n - done), out);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? errno : EIO;
            done += w;
            out += w;
        }
        in += n;
    }
    return failure(::ftruncate(to, size));
}

QByteArray recordsFolder()
{
    return QFile::encodeName(SafeWrite::stateFolder() + QStringLiteral("/kept"));
}

// A synced copy of a file's old bytes, with a record in the state folder so that a later start finds
// it if this program dies before removing it.
class OldBytes
{
public:
    OldBytes() = default;
    OldBytes(const OldBytes &) = delete;
    OldBytes &operator=(const OldBytes &) = delete;

    // Makes the copy beside the file, else (that folder takes no file, or has no room for it) in
    // the state folder; 0 or the error.
    int keep(int file, const struct stat &status, const QByteArray &target)
    {
        size = status.st_size;
        int error = copyInto(file, folderOf(target), baseOf(target));
        if (error) {
            const QByteArray state = QFile::encodeName(SafeWrite::stateFolder());
            QDir().mkpath(QFile::decodeName(state));
            error = copyInto(file, state, "kept");
        }
        if (error)
            return error;
        record(target);
        return 0;
    }

    const QByteArray &where() const { return path; }

    // Puts the old bytes back into the file; 0 or the error.
    int putBack(int file) const
    {
        return copyBytes(fd.get(), file, size);
    }

    // Removes the copy and its record; false when the copy stays.
    bool drop()
    {
        const bool removed = ::unlink(path.constData()) == 0 || errno == ENOENT;
        if (removed) {
            syncFolder(folderOf(path));
            if (!recordPath.isEmpty())
                ::unlink(recordPath.constData());
        }
        return removed;
    }

private:
    int copyInto(int file, const QByteArray &folder, const QByteArray &base)
    {
        fd.reset(createSibling(folder, base, "old", &path));
        if (!fd.valid())
            return errno;
        int error = copyBytes(file, fd.get(), size);
        if (!error)
            error = failure(::fsync(fd.get()));
        if (!error)
            error = syncFolder(folder);
        if (error) {
            ::unlink(path.constData());
            fd.reset(-1);
        }
        return error;
    }

    void record(const QByteArray &target)
    {
        const QByteArray folder = recordsFolder();
        if (!QDir().mkpath(QFile::decodeName(folder)))
            return;
        const Descriptor out(createSibling(folder, "record", "of", &recordPath));
        if (!out.valid() || writeFully(out.get(), {target, "\n", path, "\n"}) != 0 || ::fsync(out.get()) != 0) {
            if (out.valid())
                ::unlink(recordPath.constData());
            recordPath.clear();
            return;
        }
        syncFolder(folder);
    }

    off_t size = 0;
    Descriptor fd;
    QByteArray path;
    QByteArray recordPath;
};

// Overwrites the file itself. Its old bytes are kept in a copy first, and the room for the new ones
// is reserved, so that any failure can put the old file back as it was, times and all.
FileStamp writeInPlace(const QString &path, const QByteArray &target, std::initializer_list<QByteArrayView> parts)
{
    Descriptor fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    bool readable = true;
    if (!fd.valid() && errno == EACCES) {
        // A file this user may write but not read: there is no copy of it to keep.
        fd.reset(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        readable = false;
    }
    if (!fd.valid())
        throw createFailure(path, reason(errno));
    struct stat old {};
    if (::fstat(fd.get(), &old) != 0)
        throw createFailure(path, reason(errno));
    if (!S_ISREG(old.st_mode))
        throw createFailure(path, QStringLiteral("Not a regular file"));

    std::optional<OldBytes> kept;
    if (readable) {
        kept.emplace();
        if (const int error = kept->keep(fd.get(), old, target))
            throw createFailure(path, QStringLiteral("%1 (while keeping a copy of the old text)").arg(reason(error)));
    }
    const off_t size = totalSize(parts);
    bool overwritten = false;
    // Puts the old file back as it was, times and all, and gives the reason with what is left.
    const auto undo = [&](int error) {
        QString why = reason(error);
        // Each step is tried whatever the one before gave; the first failure counts.
        int restored = overwritten ? (kept ? kept->putBack(fd.get()) : EIO) : 0;
        const auto step = [&](int result) {
            if (!restored && result != 0)
                restored = errno;
        };
        step(::ftruncate(fd.get(), old.st_size));
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        step(::futimens(fd.get(), times));
        step(::fsync(fd.get()));
        if (restored && kept)
            why += QStringLiteral(". The old text is kept in %1").arg(QFile::decodeName(kept->where()));
        else if (restored)
            why += QStringLiteral(". The file may hold part of the new text");
        else if (kept && !kept->drop())
            why += QStringLiteral(". A copy of the old text is left in %1").arg(QFile::decodeName(kept->where()));
        return createFailure(path, why);
    };

    if (size > 0) {
        if (const int error = posix_fallocate(fd.get(), 0, size))
            throw undo(error);
        // A file system that copies on write needs new room even for the bytes it overwrites, which
        // the reservation does not cover: a full one would stop the write halfway through the file.
        if (struct statfs space {}; ::fstatfs(fd.get(), &space) == 0 && copiesOnWrite(space) &&
            qint64(space.f_bavail) * qint64(space.f_bsize) < qint64(size))
            throw undo(ENOSPC);
    }
    overwritten = true;
    struct stat written {};
    if (const int error = writeFully(fd.get(), parts))
        throw undo(error);
    if (const int error = failure(::ftruncate(fd.get(), size)))
        throw undo(error);
    if (const int error = syncAndCheck(fd.get(), size, &written))
        throw undo(error);
    if (const int error = fd.close()) {
        // The old bytes go back through a new descriptor.
        fd.reset(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd.valid())
            throw createFailure(path, reason(error) + (kept ? QStringLiteral(". The old text is kept in %1")
                                                                  .arg(QFile::decodeName(kept->where()))
                                                            : QStringLiteral(". The file may hold part of the new text")));
        throw undo(error);
    }
    if (kept && !kept->drop())
        qWarning("Cannot remove the copy of the old text %s: %s", kept->where().constData(), std::strerror(errno));
    // Another program may have put its own file in place meanwhile: the text went to the old one.
    if (struct stat now {}; ::stat(target.constData(), &now) != 0 || now.st_dev != written.st_dev ||
                            now.st_ino != written.st_ino)
        throw createFailure(path, QStringLiteral("The file was changed by another program during the save"));
    FileStamp stamp = FileStamp::of(written);
    stamp.settle(FileStamp::now(), parts);
    return stamp;
}

// The file the name stands for: a symbolic link's target gets the bytes, and the link stays.
QByteArray resolved(const QByteArray &native)
{
    char *real = ::realpath(native.constData(), nullptr);
    if (!real)
        return native;
    const QByteArray out(real);
    ::free(real);
    return out;
}

enum class Outcome { Done, InPlace };

// Writes a new file beside the old one and renames it over it. InPlace when the new file cannot
// stand for the old one (the folder takes no file, the owner or attributes cannot be given, the
// name cannot be replaced).
Outcome writeByRename(const QString &path, const QByteArray &target, const struct stat *old,
                      std::initializer_list<QByteArrayView> parts, FileStamp *stamp)
{
    const QByteArray folder = folderOf(target);
    QByteArray temporary;
    // Unnamed until it is whole, where the file system has unnamed files: a kill leaves nothing.
    // A new file gets the usual mode (the umask, a default ACL); a replacement is private until it
    // takes the old file's mode.
    const mode_t mode = old ? 0600 : 0666;
    Descriptor fd(::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    const bool unnamed = fd.valid();
    if (!unnamed)
        fd.reset(createSibling(folder, baseOf(target), "new", &temporary, mode));
    if (!fd.valid()) {
        if (old && (errno == EACCES || errno == EPERM || errno == EROFS))
            return Outcome::InPlace;
        throw createFailure(path, reason(errno));
    }
    // The named temporary goes again on every way out but the rename.
    bool renamed = false;
    const auto removeTemporary = qScopeGuard([&] {
        if (!renamed && !temporary.isEmpty())
            ::unlink(temporary.constData());
    });
    const auto fail = [&](int error) {
        QString why = reason(error);
        if (!temporary.isEmpty() && ::unlink(temporary.constData()) != 0 && errno != ENOENT)
            why += QStringLiteral(". A part of the new text is left in %1").arg(QFile::decodeName(temporary));
        temporary.clear();
        return createFailure(path, why);
    };

    if (old && !takeOwner(fd.get(), *old))
        return Outcome::InPlace;
    const off_t size = totalSize(parts);
    if (const int error = writeFully(fd.get(), parts))
        throw fail(error);
    if (old && !takeAttributesAndMode(fd.get(), target, *old))
        return Outcome::InPlace;
    struct stat written {};
    if (const int error = syncAndCheck(fd.get(), size, &written))
        throw fail(error);
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = folder + '/' + siblingName(baseOf(target), "new");
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            temporary.clear();
            if (error != EEXIST)
                throw fail(error);
        }
        if (temporary.isEmpty())
            throw fail(EEXIST);
    }
    if (const int error = fd.close())
        throw fail(error);
    // Another program may have put its own file there while this one was written.
    struct stat now {};
    const bool there = ::stat(target.constData(), &now) == 0;
    if (old ? (!there || !sameFile(now, *old)) : there)
        throw createFailure(path, QStringLiteral("The file was changed by another program during the save"));
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        // A file mounted on its own place cannot be replaced, only written.
        if (old && (error == EBUSY || error == EXDEV || error == EPERM)) {
            ::unlink(temporary.constData());
            temporary.clear();
            return Outcome::InPlace;
        }
        throw fail(error);
    }
    renamed = true;
    if (const int error = syncFolder(folder))
        throw createFailure(path, QStringLiteral("%1 (the new text is in place but may not be on the disk)").arg(reason(error)));
    *stamp = FileStamp::of(written);
    stamp->settle(FileStamp::now(), parts);
    return Outcome::Done;
}

} // namespace

FileStamp SafeWrite::write(const QString &path, std::initializer_list<QByteArrayView> parts)
{
    DescriptorReserve::keep();
    const QByteArray target = resolved(QFile::encodeName(path));
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw createFailure(path, reason(errno));
    if (exists && S_ISDIR(old.st_mode))
        throw createFailure(path, reason(EISDIR));
    if (exists && !S_ISREG(old.st_mode))
        throw createFailure(path, QStringLiteral("Not a regular file"));
    // A file this user may not write (made read-only) is refused, as opening it for writing would be:
    // the new file would otherwise take its place, read-only bits and all.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        throw createFailure(path, reason(errno));

    // A file with several names is written in place: a new file would take only one of them.
    if (!exists || old.st_nlink == 1) {
        FileStamp stamp;
        if (writeByRename(path, target, exists ? &old : nullptr, parts, &stamp) == Outcome::Done)
            return stamp;
    }
    return writeInPlace(path, target, parts);
}

QString SafeWrite::stateFolder()
{
    return RecoveryStore::defaultFolder();
}

QList<SafeWrite::KeptCopy> SafeWrite::keptCopies()
{
    QList<KeptCopy> out;
    const QDir folder(QFile::decodeName(recordsFolder()));
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        QFile record(folder.filePath(name));
        if (!record.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = record.readAll().split('\n');
        if (lines.size() < 2)
            continue;
        KeptCopy kept {QFile::decodeName(lines[0]), QFile::decodeName(lines[1])};
        if (QFileInfo::exists(kept.copy))
            out.append(kept);
        else
            record.remove();
    }
    return out;
}
