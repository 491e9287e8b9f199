#include "core/SafeWrite.h"

#include "core/Descriptor.h"
#include "core/DescriptorReserve.h"
#include "core/SaveRecord.h"
#include "core/StateFolder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <climits>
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
    return Descriptor::reason(error);
}

KavelError createFailure(const QString &path, const QString &why)
{
    return KavelError(QStringLiteral("Cannot create file %1").arg(path), why);
}

const QString changedDuringTheSave = QStringLiteral("The file was changed by another program during the save");

// Opens a file or folder, with the reserve's descriptors where no other is left.
Descriptor openAt(int at, const QByteArray &path, int flags, mode_t mode = 0)
{
    return Descriptor(DescriptorReserve::withSpare([&] { return ::openat(at, path.constData(), flags | O_CLOEXEC, mode); }));
}

Descriptor openFolder(const QByteArray &folder)
{
    return openAt(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY);
}

Descriptor duplicate(int fd)
{
    return Descriptor(DescriptorReserve::withSpare([fd] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }));
}

off_t totalSize(std::initializer_list<QByteArrayView> parts)
{
    off_t size = 0;
    for (QByteArrayView part : parts)
        size += part.size();
    return size;
}

// Syncs the file and checks that it holds as many bytes as were written: a file system that took
// writes it could not store tells so only here, if at all.
int syncAndCheck(const Descriptor &fd, off_t size, struct stat *written)
{
    if (const int error = fd.sync())
        return error;
    if (const int error = Descriptor::failure(::fstat(fd.get(), written)))
        return error;
    return written->st_size == size ? 0 : EIO;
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

QByteArray pathIn(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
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

// Whether the folder takes new names but lets none go (an append-only folder): a file made there
// could never be removed again.
bool appendOnly(const Descriptor &folder)
{
    int flags = 0;
    return ::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

// The folder of the records of saves in the state folder, where the state folder can be had.
struct Records
{
    std::optional<StateFolder> state;
    Descriptor folder;
    // Why there is none.
    QString why;

    static Records open()
    {
        Records out;
        try {
            out.state.emplace();
            out.folder = SaveRecord::folderIn(*out.state);
        } catch (const KavelError &e) {
            out.state.reset();
            out.why = e.message() + QStringLiteral(": ") + e.detail();
        }
        return out;
    }

    // Where the records go, to name in a box.
    QString folderPath() const { return state ? state->path() + QStringLiteral("/kept") : QString(); }

    // Writes a record of the file about to be put beside the page; a save goes on without one where
    // the state folder cannot be had.
    int record(SaveRecord &record, const SaveRecord::Contents &contents, bool synced) const
    {
        if (!folder.valid())
            return 0;
        Descriptor own = duplicate(folder.get());
        return own.valid() ? record.create(std::move(own), contents, synced) : errno;
    }
};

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

// A synced copy of a file's old bytes, recorded in the state folder before it is made, so that a
// later start finds it if this program dies before removing it.
class OldBytes
{
public:
    // Makes the copy beside the file, else (that folder takes no file, lets none go, or has no room
    // for it) in the state folder; 0 or the error.
    int keep(const Descriptor &file, const struct stat &status, const Descriptor &pageFolder, const QByteArray &target,
             std::initializer_list<QByteArrayView> parts)
    {
        size = status.st_size;
        records = Records::open();
        SaveRecord::Contents contents;
        contents.kind = SaveRecord::Kind::InPlace;
        contents.page = target;
        contents.newSize = totalSize(parts);
        contents.newHash = SaveRecord::hashOf(parts);
        contents.accessed = status.st_atim;
        contents.modified = status.st_mtim;
        int error = EPERM;
        if (!appendOnly(pageFolder))
            error = copyInto(file, duplicate(pageFolder.get()), folderOf(target), baseOf(target), contents);
        const bool folderRefused = error == EPERM || error == EACCES || error == EROFS || error == ENOSPC || error == EDQUOT;
        // A state folder that took no record takes no copy either.
        if (folderRefused && records.state && recordRefused.isEmpty())
            error = copyInto(file, duplicate(records.state->fd()), QFile::encodeName(records.state->path()), baseOf(target),
                             contents);
        return error;
    }

    // Why the state folder could not take the copy, where it could not be had.
    const QString &stateUnusable() const { return records.why; }
    // The folder of records, where the record of the copy could not be written there.
    const QString &recordRefusedIn() const { return recordRefused; }
    const QByteArray &where() const { return path; }
    // A part of a copy that a failure left and that could not be removed.
    const QByteArray &strayPart() const { return stray; }

    // Puts the old bytes back into the file; 0 or the error.
    int putBack(const Descriptor &file) const { return file.copyFrom(copy, size); }

    // The copy is no longer needed (the page holds its new text whole, or its old text again):
    // removes it, then its record once the removal is synced; 0 or why the copy could not be
    // removed. A removal that is not synced is done all the same. A record that stays notes that
    // the copy is no longer needed, so that the next start removes it (or names it as such) whatever
    // a later save put in the page.
    int drop()
    {
        const int error = ::unlinkat(folder.get(), name.constData(), 0) == 0 ? 0 : errno;
        if (!error && folder.syncFolder() == 0 && record.exists())
            record.remove();
        if (record.exists())
            record.markDone();
        return error;
    }

private:
    int copyInto(const Descriptor &file, Descriptor in, const QByteArray &folderPath, const QByteArray &base,
                 SaveRecord::Contents contents)
    {
        if (!in.valid())
            return errno;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray made = siblingName(base, "old");
            contents.left = pathIn(folderPath, made);
            if (const int error = records.record(record, contents, true)) {
                recordRefused = records.folderPath();
                return error;
            }
            Descriptor out(openAt(in.get(), made, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600));
            int error = out.valid() ? 0 : errno;
            if (error == EEXIST) {
                record.remove();
                continue;
            }
            if (!error)
                error = out.copyFrom(file, size);
            if (!error)
                error = out.sync();
            if (!error)
                error = in.syncFolder();
            struct stat status {};
            if (!error)
                error = Descriptor::failure(::fstat(out.get(), &status));
            if (!error && record.exists())
                error = record.markCopied(status.st_ino);
            if (error) {
                // What was made of a copy that cannot be removed keeps its record, by which the next
                // start removes it, and is named.
                if (out.valid() && ::unlinkat(in.get(), made.constData(), 0) != 0)
                    stray = contents.left;
                else if (record.exists())
                    record.remove();
                return error;
            }
            copy = std::move(out);
            folder = std::move(in);
            name = made;
            path = contents.left;
            return 0;
        }
        return EEXIST;
    }

    off_t size = 0;
    Records records;
    SaveRecord record;
    Descriptor copy;
    Descriptor folder;
    QByteArray name;
    QByteArray path;
    QByteArray stray;
    QString recordRefused;
};

// What is on the disk after another program put its own file in place of the page during a save in
// place, or moved it: the new text went to the file that was open, or its old text went back there.
QString disturbed(const Descriptor &written, const QByteArray &target, bool oldText)
{
    struct stat status {};
    const bool named = ::fstat(written.get(), &status) == 0 && status.st_nlink > 0;
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(written.get());
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    const QByteArray now = n > 0 ? QByteArray(buffer, n) : QByteArray();
    if (named && !now.isEmpty() && !now.endsWith(" (deleted)") && now != target)
        return QStringLiteral("The file was moved during the save: %1 %2")
            .arg(oldText ? QStringLiteral("its old text is back in") : QStringLiteral("the new text is in"), QFile::decodeName(now));
    const QString went = oldText ? QStringLiteral("its old text went back to") : QStringLiteral("the new text went to");
    if (named)
        return changedDuringTheSave + QStringLiteral(": %1 the file it replaced, which keeps its other names").arg(went);
    return changedDuringTheSave + QStringLiteral(": %1 the file it replaced, which has no name left").arg(went);
}

// Whether the name no longer leads to the open file: another program put its own file there, or
// moved the file or its folder. The open file's status is left in status.
bool replacedMeanwhile(const Descriptor &open, const QByteArray &target, struct stat *status)
{
    struct stat now {};
    return ::fstat(open.get(), status) == 0 &&
           (::stat(target.constData(), &now) != 0 || now.st_dev != status->st_dev || now.st_ino != status->st_ino);
}

// Overwrites the file itself. Its old bytes are kept in a copy first, and the room for the new ones
// is reserved, so that any failure can put the old file back as it was, times and all.
FileStamp writeInPlace(const QString &path, const QByteArray &target, std::initializer_list<QByteArrayView> parts,
                       QString *note)
{
    Descriptor fd = openAt(AT_FDCWD, target, O_RDWR | O_NOCTTY | O_NONBLOCK);
    bool readable = true;
    if (!fd.valid() && errno == EACCES) {
        // A file this user may write but not read: there is no copy of it to keep.
        fd = openAt(AT_FDCWD, target, O_WRONLY | O_NOCTTY | O_NONBLOCK);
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
        const Descriptor folder = openFolder(folderOf(target));
        if (!folder.valid())
            throw createFailure(path, reason(errno));
        kept.emplace();
        if (const int error = kept->keep(fd, old, folder, target, parts)) {
            QString why = kept->recordRefusedIn().isEmpty()
                ? QStringLiteral("%1 (while keeping a copy of the old text)").arg(reason(error))
                : QStringLiteral("%1 (while keeping the record of the save in %2)").arg(reason(error), kept->recordRefusedIn());
            if (!kept->stateUnusable().isEmpty())
                why += QStringLiteral(". %1").arg(kept->stateUnusable());
            if (!kept->strayPart().isEmpty())
                why += QStringLiteral(". A part of a copy of the old text is left in %1").arg(QFile::decodeName(kept->strayPart()));
            throw createFailure(path, why);
        }
    }
    const off_t size = totalSize(parts);
    bool overwritten = false;
    // Puts the old file back as it was, times and all, and gives the reason with what is left.
    const auto undo = [&](int error) {
        QString why = reason(error);
        // Each step is tried whatever the one before gave; the first failure counts.
        int restored = overwritten ? (kept ? kept->putBack(fd) : EIO) : 0;
        const auto step = [&](int result) {
            if (!restored && result != 0)
                restored = errno;
        };
        step(::ftruncate(fd.get(), old.st_size));
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        step(::futimens(fd.get(), times));
        step(::fsync(fd.get()));
        // The old text went back to the file the save wrote; where another program has put its own
        // file in its place and the file has no name left, the copy is all that holds the old text.
        struct stat mine {};
        const bool replaced = replacedMeanwhile(fd, target, &mine);
        const bool nameless = replaced && mine.st_nlink == 0;
        if ((restored || nameless) && kept)
            why += QStringLiteral(". The old text is kept in %1").arg(QFile::decodeName(kept->where()));
        else if (restored)
            why += QStringLiteral(". The file may hold part of the new text");
        else if (kept && kept->drop() != 0)
            why += QStringLiteral(". A copy of the old text is left in %1").arg(QFile::decodeName(kept->where()));
        if (replaced)
            why += QStringLiteral(". %1").arg(restored ? changedDuringTheSave : disturbed(fd, target, true));
        return createFailure(path, why);
    };
    // Held past the close of fd: a failed close is undone through it, since the name may by then
    // lead to another file, and it tells where the text went if the file was moved meanwhile. Taken
    // before anything is overwritten, so that a save that could not undo a failed close never starts.
    Descriptor held = duplicate(fd.get());
    if (!held.valid())
        throw undo(errno);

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
    if (const int error = fd.writeFully(parts))
        throw undo(error);
    if (const int error = Descriptor::failure(::ftruncate(fd.get(), size)))
        throw undo(error);
    if (const int error = syncAndCheck(fd, size, &written))
        throw undo(error);
    if (const int error = fd.close()) {
        // The old bytes go back into the file that was written, never into one that took its name.
        fd = std::move(held);
        throw undo(error);
    }
    // The file that was open holds the new text whole: its old bytes are no longer needed.
    if (kept) {
        const int error = kept->drop();
        if (error && error != ENOENT)
            *note = QStringLiteral("The copy of its old text could not be removed: %1 (%2)")
                        .arg(QFile::decodeName(kept->where()), Descriptor::reason(error));
    }
    // Another program may have put its own file in place meanwhile, or moved it.
    if (struct stat now {}; ::stat(target.constData(), &now) != 0 || now.st_dev != written.st_dev ||
                            now.st_ino != written.st_ino)
        throw createFailure(path, disturbed(held, target, false));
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
// stand for the old one (the folder takes no file or lets none go, the owner or attributes cannot be
// given, the name cannot be replaced). The stamp is set as soon as the new text is in place.
Outcome writeByRename(const QString &path, const QByteArray &target, const struct stat *old,
                      std::initializer_list<QByteArrayView> parts, std::optional<FileStamp> *stamp)
{
    const QByteArray folderPath = folderOf(target);
    const Descriptor folder = openFolder(folderPath);
    if (!folder.valid()) {
        if (old && (errno == EACCES || errno == EPERM))
            return Outcome::InPlace;
        throw createFailure(path, reason(errno));
    }
    if (old && appendOnly(folder))
        return Outcome::InPlace;
    // Unnamed until it is whole, where the file system has unnamed files: a kill leaves nothing.
    // A new file gets the usual mode (the umask, a default ACL); a replacement is private until it
    // takes the old file's mode.
    const mode_t mode = old ? 0600 : 0666;
    const off_t size = totalSize(parts);
    Records records;
    SaveRecord record;
    SaveRecord::Contents contents;
    contents.page = target;
    contents.newSize = size;
    QByteArray name;
    Descriptor fd = openAt(folder.get(), ".", O_TMPFILE | O_RDWR, mode);
    const bool unnamed = fd.valid();
    if (!unnamed && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A named file from the start, recorded (and synced) first: a kill or a power cut during the
        // write leaves a part of the new text that the next start removes.
        records = Records::open();
        contents.kind = SaveRecord::Kind::NewFile;
        contents.newHash = SaveRecord::hashOf(parts);
        for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
            name = siblingName(baseOf(target), "new");
            contents.left = pathIn(folderPath, name);
            if (const int error = records.record(record, contents, true))
                throw createFailure(path, QStringLiteral("%1 (while keeping the record of the save in %2)")
                                              .arg(reason(error), records.folderPath()));
            fd = openAt(folder.get(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode);
            if (!fd.valid() && record.exists()) {
                const int error = errno;
                record.remove();
                errno = error;
            }
            if (!fd.valid() && errno != EEXIST)
                break;
        }
    }
    if (!fd.valid()) {
        if (old && (errno == EACCES || errno == EPERM || errno == EROFS))
            return Outcome::InPlace;
        throw createFailure(path, reason(errno));
    }
    QByteArray temporary = unnamed ? QByteArray() : contents.left;
    // The named temporary and its record go again on every way out but the rename.
    bool renamed = false;
    const auto removeTemporary = [&] {
        const bool gone = temporary.isEmpty() || ::unlink(temporary.constData()) == 0 || errno == ENOENT;
        if (gone && record.exists())
            record.remove();
        return gone;
    };
    const auto cleanup = qScopeGuard([&] {
        if (!renamed)
            removeTemporary();
    });
    const auto fail = [&](int error) {
        QString why = reason(error);
        if (!removeTemporary())
            why += QStringLiteral(". A part of the new text is left in %1").arg(QFile::decodeName(temporary));
        temporary.clear();
        return createFailure(path, why);
    };

    if (old && !takeOwner(fd.get(), *old))
        return Outcome::InPlace;
    if (const int error = fd.writeFully(parts))
        throw fail(error);
    if (old && !takeAttributesAndMode(fd.get(), target, *old))
        return Outcome::InPlace;
    struct stat written {};
    if (const int error = syncAndCheck(fd, size, &written))
        throw fail(error);
    if (unnamed) {
        // Whole and synced: a name that a kill leaves before the rename is recorded as a whole new text.
        records = Records::open();
        contents.kind = SaveRecord::Kind::WholeNewFile;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        for (int attempt = 0; attempt < 100 && temporary.isEmpty(); ++attempt) {
            name = siblingName(baseOf(target), "new");
            contents.left = pathIn(folderPath, name);
            // The name is there for a moment only: a state folder that takes no record does not stop the save.
            records.record(record, contents, false);
            if (::linkat(AT_FDCWD, self.constData(), folder.get(), name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                temporary = contents.left;
                break;
            }
            const int error = errno;
            record.remove();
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
        throw createFailure(path, changedDuringTheSave);
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        // A file mounted on its own place cannot be replaced, only written.
        if (old && (error == EBUSY || error == EXDEV || error == EPERM) && removeTemporary()) {
            temporary.clear();
            return Outcome::InPlace;
        }
        throw fail(error);
    }
    renamed = true;
    stamp->emplace(FileStamp::of(written));
    (*stamp)->settle(FileStamp::now(), parts);
    if (const int error = folder.syncFolder())
        throw createFailure(path, QStringLiteral("%1 (the new text is in place but may not be on the disk)").arg(reason(error)));
    if (record.exists())
        record.remove();
    return Outcome::Done;
}

} // namespace

SafeWrite::Result SafeWrite::write(const QString &path, std::initializer_list<QByteArrayView> parts)
{
    Result result;
    try {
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
        // A file this user may not write (made read-only) is refused, as opening it for writing would
        // be: the new file would otherwise take its place, read-only bits and all.
        if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            throw createFailure(path, reason(errno));

        // A file with several names is written in place: a new file would take only one of them.
        if (!exists || old.st_nlink == 1) {
            if (writeByRename(path, target, exists ? &old : nullptr, parts, &result.written) == Outcome::Done) {
                DescriptorReserve::keep();
                return result;
            }
        }
        result.written = writeInPlace(path, target, parts, &result.note);
        DescriptorReserve::keep();
    } catch (const KavelError &e) {
        result.error = e;
    }
    return result;
}
