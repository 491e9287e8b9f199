#include "core/SaveRecord.h"

#include "core/FileStamp.h"
#include "core/StateFolder.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray header("Kavel Pad save record 1\n");
const QByteArray recordSuffix(".record");
// Room kept in the folder of records for a record to be written when its disk is full.
const QByteArray reserveName("reserve");
constexpr qsizetype reserveSize = 16 * 1024;

bool noRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QByteArray randomTag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray tag(6, Qt::Uninitialized);
    for (char &c : tag)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return tag;
}

QByteArray nameOf(const QByteArray &tag)
{
    return tag + recordSuffix;
}

} // namespace

bool SaveRecord::holdsName(const Descriptor &folder, const QByteArray &name, const Descriptor &file)
{
    struct stat named {}, open {};
    return ::fstatat(folder.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file.get(), &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

Descriptor SaveRecord::folderIn(const StateFolder &state)
{
    return state.subfolder("kept");
}

quint64 SaveRecord::hashOf(std::initializer_list<QByteArrayView> parts)
{
    FileStamp::ContentHash hash;
    for (QByteArrayView part : parts)
        hash.add(part);
    return hash.result();
}

std::optional<quint64> SaveRecord::hashOfFile(int fd)
{
    FileStamp::ContentHash hash;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, chunk.data(), size_t(chunk.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return hash.result();
        hash.add(QByteArrayView(chunk).first(n));
        at += n;
    }
}

int SaveRecord::create(Descriptor in, const Contents &contents, bool synced)
{
    const QByteArray bytes = encode(contents);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray tag = randomTag();
        Descriptor out(::openat(in.get(), nameOf(tag).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
        if (!out.valid() && errno == EEXIST)
            continue;
        if (!out.valid())
            return noRoom(errno) ? takeReserve(std::move(in), bytes, synced, errno) : errno;
        // Held locked while the save is under way, so that a start meanwhile (of another program, or
        // this one's own, still sorting out) leaves it alone. A start that came in the moment before
        // the lock took the empty record for one cut off by a kill, and removes it: another goes.
        if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                continue;
            const int error = errno;
            ::unlinkat(in.get(), nameOf(tag).constData(), 0);
            return error;
        }
        if (!holdsName(in, nameOf(tag), out))
            continue;
        int error = out.writeFully({bytes});
        if (!error && synced)
            error = out.sync();
        if (!error && synced)
            error = in.syncFolder();
        if (error) {
            ::unlinkat(in.get(), nameOf(tag).constData(), 0);
            return noRoom(error) ? takeReserve(std::move(in), bytes, synced, error) : error;
        }
        // There was room for this one: the reserve is made again where it went.
        keepReserve(in);
        folder = std::move(in);
        held = std::move(out);
        recordTag = tag;
        return 0;
    }
    return EEXIST;
}

void SaveRecord::keepReserve(const Descriptor &folder)
{
    struct stat status {};
    if (::fstatat(folder.get(), reserveName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_size == reserveSize)
            return;
        // Cut off by a kill while it was made, or not ours.
        ::unlinkat(folder.get(), reserveName.constData(), 0);
    }
    Descriptor out(::openat(folder.get(), reserveName.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!out.valid())
        return;
    // Written, not only reserved, so that writing a record over it later takes no new room.
    int error = out.writeFully({QByteArray(reserveSize, '\0')});
    if (!error)
        error = out.sync();
    if (error)
        ::unlinkat(folder.get(), reserveName.constData(), 0);
}

int SaveRecord::takeReserve(Descriptor in, const QByteArray &bytes, bool synced, int why)
{
    if (bytes.size() >= reserveSize)
        return why;
    Descriptor out(::openat(in.get(), reserveName.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    // Locked before it is given a record's name, so that a start never takes it for a stopped save;
    // another program's save may have taken it first.
    if (!out.valid() || ::fstat(out.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_size != reserveSize || ::flock(out.get(), LOCK_EX | LOCK_NB) != 0 || !holdsName(in, reserveName, out))
        return why;
    QByteArray tag;
    for (int attempt = 0; attempt < 100 && tag.isEmpty(); ++attempt) {
        const QByteArray name = randomTag();
        if (::renameat2(in.get(), reserveName.constData(), in.get(), nameOf(name).constData(), RENAME_NOREPLACE) == 0)
            tag = name;
        else if (errno != EEXIST)
            return why;
    }
    if (tag.isEmpty())
        return why;
    int error = out.writeFully({bytes + QByteArray(reserveSize - bytes.size(), '\0')});
    if (!error && synced)
        error = out.sync();
    if (!error)
        error = in.syncFolder();
    if (error) {
        ::unlinkat(in.get(), nameOf(tag).constData(), 0);
        return error;
    }
    folder = std::move(in);
    held = std::move(out);
    recordTag = tag;
    fromReserve = true;
    return 0;
}

int SaveRecord::markCopied(quint64 copyInode)
{
    return append(folder, nameOf(recordTag), "copied " + QByteArray::number(copyInode) + '\n');
}

int SaveRecord::markDone()
{
    return append(folder, nameOf(recordTag), "done\n");
}

int SaveRecord::markRestoring(const Descriptor &folder, const QByteArray &name)
{
    return append(folder, name, "restoring\n");
}

int SaveRecord::append(const Descriptor &folder, const QByteArray &name, const QByteArray &line)
{
    Descriptor out(::openat(folder.get(), name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid())
        return errno;
    // A record taken from the reserve ends at its first zero byte: the line goes there, into room the
    // reserve already holds.
    QByteArray bytes(recordLimit, Qt::Uninitialized);
    const ssize_t n = ::pread(out.get(), bytes.data(), size_t(bytes.size()), 0);
    if (n < 0)
        return errno;
    const qsizetype end = QByteArrayView(bytes).first(n).indexOf('\0');
    if (::lseek(out.get(), end < 0 ? off_t(n) : off_t(end), SEEK_SET) < 0)
        return errno;
    int error = out.writeFully({line});
    if (!error)
        error = out.sync();
    if (!error)
        error = out.close();
    return error;
}

int SaveRecord::remove()
{
    // Not synced: a record that a power cut brings back names a file that is gone, and goes at the
    // next start. One taken from the reserve becomes the reserve again, zero bytes only, so that a
    // record written over it later and cut off is never taken for a whole one.
    if (fromReserve && ::lseek(held.get(), 0, SEEK_SET) == 0 && held.writeFully({QByteArray(reserveSize, '\0')}) == 0 &&
        ::renameat2(folder.get(), nameOf(recordTag).constData(), folder.get(), reserveName.constData(), RENAME_NOREPLACE) == 0) {
        folder.reset();
        held.reset();
        fromReserve = false;
        return 0;
    }
    if (::unlinkat(folder.get(), nameOf(recordTag).constData(), 0) != 0 && errno != ENOENT)
        return errno;
    folder.reset();
    held.reset();
    fromReserve = false;
    return 0;
}

QByteArray SaveRecord::encode(const Contents &c)
{
    QByteArray out = header;
    out += "kind " + QByteArray(1, char(c.kind)) + '\n';
    out += "page " + c.page.toPercentEncoding() + '\n';
    out += "left " + c.left.toPercentEncoding() + '\n';
    out += "new " + QByteArray::number(c.newSize) + ' ' + QByteArray::number(c.newHash) + '\n';
    out += "times " + QByteArray::number(qint64(c.accessed.tv_sec)) + ' ' + QByteArray::number(qint64(c.accessed.tv_nsec)) +
           ' ' + QByteArray::number(qint64(c.modified.tv_sec)) + ' ' + QByteArray::number(qint64(c.modified.tv_nsec)) + '\n';
    out += "end\n";
    if (c.copyInode)
        out += "copied " + QByteArray::number(*c.copyInode) + '\n';
    if (c.copyInode && c.done)
        out += "done\n";
    else if (c.copyInode && c.restoring)
        out += "restoring\n";
    return out;
}

std::optional<SaveRecord::Contents> SaveRecord::decode(QByteArrayView bytes)
{
    // A record taken from the reserve ends where the reserve's zero bytes begin.
    if (const qsizetype end = bytes.indexOf('\0'); end >= 0)
        bytes = bytes.first(end);
    if (!bytes.startsWith(header))
        return std::nullopt;
    QList<QByteArray> lines = bytes.sliced(header.size()).toByteArray().split('\n');
    // Every line ends with a line break. A record cut off by a kill before its end was never acted
    // on; one whose note of the copy was cut off stands for a copy the page was not yet written after,
    // one whose note that the copy is no longer needed was cut off for a copy that may still be, and
    // one whose note of a restore was cut off for a page that the restore had not yet written.
    const bool cut = !lines.takeLast().isEmpty();
    if ((cut && lines.size() != 6 && lines.size() != 7) || lines.size() < 6 || lines.size() > 8 || lines[5] != "end")
        return std::nullopt;
    const auto field = [&](int line, const char *name) -> std::optional<QList<QByteArray>> {
        QList<QByteArray> words = lines[line].split(' ');
        if (words.takeFirst() != name)
            return std::nullopt;
        return words;
    };
    const auto numbers = [](const QList<QByteArray> &words, qsizetype count) -> std::optional<QList<qint64>> {
        if (words.size() != count)
            return std::nullopt;
        QList<qint64> out;
        for (const QByteArray &word : words) {
            bool ok = false;
            out.append(word.toLongLong(&ok));
            if (!ok)
                return std::nullopt;
        }
        return out;
    };
    Contents c;
    const auto kind = field(0, "kind");
    const auto page = field(1, "page");
    const auto left = field(2, "left");
    const auto size = field(3, "new");
    const auto times = field(4, "times");
    if (!kind || !page || !left || !size || !times || kind->size() != 1 || page->size() != 1 || left->size() != 1 ||
        size->size() != 2)
        return std::nullopt;
    if ((*kind)[0] != "p" && (*kind)[0] != "n" && (*kind)[0] != "w")
        return std::nullopt;
    c.kind = Kind((*kind)[0][0]);
    c.page = QByteArray::fromPercentEncoding((*page)[0]);
    c.left = QByteArray::fromPercentEncoding((*left)[0]);
    bool ok = false;
    c.newSize = (*size)[0].toLongLong(&ok);
    bool hashOk = false;
    c.newHash = (*size)[1].toULongLong(&hashOk);
    const auto stamps = numbers(*times, 4);
    if (!ok || !hashOk || !stamps || c.page.isEmpty() || c.left.isEmpty())
        return std::nullopt;
    c.accessed = {time_t((*stamps)[0]), long((*stamps)[1])};
    c.modified = {time_t((*stamps)[2]), long((*stamps)[3])};
    if (lines.size() >= 7) {
        const auto copied = field(6, "copied");
        bool inodeOk = false;
        if (!copied || copied->size() != 1)
            return std::nullopt;
        c.copyInode = (*copied)[0].toULongLong(&inodeOk);
        if (!inodeOk)
            return std::nullopt;
    }
    if (lines.size() == 8) {
        if (lines[7] != "done" && lines[7] != "restoring")
            return std::nullopt;
        c.done = lines[7] == "done";
        c.restoring = !c.done;
    }
    return c;
}
