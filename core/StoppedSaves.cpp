#include "core/StoppedSaves.h"

#include "common/KavelError.h"
#include "core/StateFolder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype cut = path.lastIndexOf('/');
    return cut <= 0 ? QByteArray("/") : path.first(cut);
}

// The file a record names, opened for reading without following a link; only a regular file (of
// the inode the record knows, where it knows one) is taken for it.
Descriptor openLeft(const QByteArray &path, std::optional<quint64> inode, struct stat *status)
{
    Descriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.valid() && (::fstat(fd.get(), status) != 0 || !S_ISREG(status->st_mode) ||
                       (inode && quint64(status->st_ino) != *inode)))
        fd.reset();
    return fd;
}

bool holdsNewText(const Descriptor &page, const struct stat &status, const SaveRecord::Contents &contents)
{
    return page.valid() && status.st_size == contents.newSize && SaveRecord::hashOfFile(page.get()) == contents.newHash;
}

bool sameBytes(const Descriptor &a, const struct stat &aStatus, const Descriptor &b, const struct stat &bStatus)
{
    if (!a.valid() || !b.valid() || aStatus.st_size != bStatus.st_size)
        return false;
    QByteArray one(1 << 20, Qt::Uninitialized), two(1 << 20, Qt::Uninitialized);
    for (off_t at = 0; at < aStatus.st_size;) {
        const ssize_t n = ::pread(a.get(), one.data(), size_t(one.size()), at);
        if (n <= 0 || ::pread(b.get(), two.data(), size_t(n), at) != n ||
            QByteArrayView(one).first(n) != QByteArrayView(two).first(n))
            return false;
        at += n;
    }
    return true;
}

// Removes the file and syncs its folder; 0 or the error (none for a file already gone).
int removeFile(const QByteArray &path)
{
    if (::unlink(path.constData()) != 0)
        return errno == ENOENT ? 0 : errno;
    return Descriptor::syncFolder(folderOf(path));
}

int removeRecord(const Descriptor &records, const QByteArray &name)
{
    if (::unlinkat(records.get(), name.constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return records.syncFolder();
}

// A record this user's saves wrote; none from one that another user put there while the state folder
// was open to all, which would name files of their choosing.
std::optional<SaveRecord::Contents> readRecord(const Descriptor &fd)
{
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_size > SaveRecord::recordLimit)
        return std::nullopt;
    QByteArray bytes(status.st_size, Qt::Uninitialized);
    if (::pread(fd.get(), bytes.data(), size_t(bytes.size()), 0) != bytes.size())
        return std::nullopt;
    return SaveRecord::decode(bytes);
}

QList<QByteArray> recordNames(const Descriptor &records)
{
    QList<QByteArray> names;
    DIR *dir = ::fdopendir(::fcntl(records.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return names;
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir))
        if (QByteArrayView(entry->d_name).endsWith(".record"))
            names.append(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

QList<StoppedSaves::Left> StoppedSaves::sortOut(const StateFolder &state)
{
    using Kind = SaveRecord::Kind;
    QList<Left> out;
    Descriptor records;
    try {
        records = SaveRecord::folderIn(state);
    } catch (const KavelError &) {
        return out;
    }
    for (const QByteArray &name : recordNames(records)) {
        // A save under way holds its record locked: it is no stopped save. The lock is held while the
        // record is sorted out, so that two programs starting together do not both act on it.
        const Descriptor record(::openat(records.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (record.valid() &&
            (::flock(record.get(), LOCK_EX | LOCK_NB) != 0 || !SaveRecord::holdsName(records, name, record)))
            continue;
        const std::optional<SaveRecord::Contents> contents = readRecord(record);
        // A record cut off by a kill was never acted on: nothing was made after it. One of another
        // user's is none of this user's saves.
        if (!contents) {
            removeRecord(records, name);
            continue;
        }
        Left left {Left::Kind::CannotRemove, QFile::decodeName(contents->page), QFile::decodeName(contents->left), {}, name, *contents};
        // The file beside the page goes, or is named as no longer needed where it cannot.
        const auto tidy = [&](const Descriptor &file) {
            if (!file.valid())
                return true;
            const int error = removeFile(contents->left);
            left.why = Descriptor::reason(error);
            return error == 0;
        };
        struct stat pageStatus {}, leftStatus {};
        const Descriptor page = openLeft(contents->page, std::nullopt, &pageStatus);
        bool tidied = true;
        if (contents->kind == Kind::InPlace && !contents->copyInode) {
            // The page is written only once its copy is whole: a part of a copy, if this user's, goes.
            Descriptor part = openLeft(contents->left, std::nullopt, &leftStatus);
            if (part.valid() && leftStatus.st_uid != ::geteuid())
                part.reset();
            tidied = tidy(part);
        } else if (contents->kind == Kind::InPlace) {
            const Descriptor copy = openLeft(contents->left, contents->copyInode, &leftStatus);
            if (!contents->done && !holdsNewText(page, pageStatus, *contents) && !sameBytes(page, pageStatus, copy, leftStatus)) {
                left.kind = copy.valid() ? Left::Kind::PartlyWritten : Left::Kind::CopyGone;
                out.append(left);
                continue;
            }
            tidied = tidy(copy);
        } else {
            const Descriptor file = openLeft(contents->left, std::nullopt, &leftStatus);
            const bool whole = file.valid() && leftStatus.st_size == contents->newSize &&
                               (contents->kind == Kind::WholeNewFile || SaveRecord::hashOfFile(file.get()) == contents->newHash);
            if (whole && !sameBytes(page, pageStatus, file, leftStatus)) {
                left.kind = Left::Kind::NewTextLeft;
                out.append(left);
                continue;
            }
            tidied = tidy(file);
        }
        if (!tidied) {
            out.append(left);
            continue;
        }
        removeRecord(records, name);
    }
    // Room for a record while the disk is full, made now that a save may soon need it.
    SaveRecord::keepReserve(records);
    return out;
}

void StoppedSaves::restore(const StateFolder &state, const Left &left)
{
    // What the box says is what is on the disk: the page as it was, or a page that the copy went
    // into only in part, and in either case where the whole old text still is.
    const auto failure = [&](int error, bool written, const QString &during = QString()) {
        QString why = Descriptor::reason(error) + during;
        why += written ? QStringLiteral(". %1 may now hold part of its old text. Its old text is still kept whole in %2")
                             .arg(left.page, left.file)
                       : QStringLiteral(". The file is as it was. Its old text is still kept in %1").arg(left.file);
        return KavelError(QStringLiteral("Cannot create file %1").arg(left.page), why);
    };
    struct stat copyStatus {}, pageStatus {};
    const Descriptor copy = openLeft(left.contents.left, left.contents.copyInode, &copyStatus);
    if (!copy.valid())
        throw KavelError(QStringLiteral("Cannot create file %1").arg(left.page), Descriptor::reason(ENOENT));
    Descriptor page(::open(left.contents.page.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!page.valid() || ::fstat(page.get(), &pageStatus) != 0)
        throw failure(errno, false);
    // The room first, so that a full disk stops the restore before anything is overwritten.
    if (copyStatus.st_size > 0) {
        if (const int error = posix_fallocate(page.get(), 0, copyStatus.st_size)) {
            ::ftruncate(page.get(), pageStatus.st_size);
            throw failure(error, false);
        }
    }
    // Noted before the page is written, so that the next start, after a failure or a kill, tells
    // that the page may hold part of its old text.
    const Descriptor records = SaveRecord::folderIn(state);
    if (const int error = left.contents.restoring ? 0 : SaveRecord::markRestoring(records, left.recordName)) {
        ::ftruncate(page.get(), pageStatus.st_size);
        throw failure(error, false, QStringLiteral(" (while noting the restore in its record)"));
    }
    const struct timespec times[2] = {left.contents.accessed, left.contents.modified};
    int error = page.copyFrom(copy, copyStatus.st_size);
    if (!error)
        error = Descriptor::failure(::futimens(page.get(), times));
    if (!error)
        error = page.sync();
    if (!error)
        error = page.close();
    if (error)
        throw failure(error, true);
    discard(state, left);
}

void StoppedSaves::discard(const StateFolder &state, const Left &left)
{
    // A copy that is no longer the one the save made stays: it is someone else's file now.
    if (left.kind != Left::Kind::CopyGone) {
        if (const int error = removeFile(left.contents.left))
            throw KavelError(QStringLiteral("Cannot remove file %1").arg(left.file), Descriptor::reason(error));
    }
    const Descriptor records = SaveRecord::folderIn(state);
    if (const int error = removeRecord(records, left.recordName))
        throw KavelError(QStringLiteral("Cannot remove file %1/kept/%2").arg(state.path(), QFile::decodeName(left.recordName)),
                         Descriptor::reason(error));
}
