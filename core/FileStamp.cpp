/*
 * Takes a stamp of a file from its stat result and later tells whether the file at a path still
 * matches it. A stamp begins in of() and is completed by settle(), which decides whether the
 * modification time can be relied on and, if not, stores a hash of the content. describes()
 * compares the status first and reads the file only for a stamp marked racy. ContentHash serves
 * both sides, so its result may depend only on the bytes and never on how they were cut into
 * pieces. toBytes() and fromBytes() carry all of this through a fixed layout.
 */
#include "core/FileStamp.h"

#include <QFile>
#include <QtEndian>

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

namespace {

constexpr quint64 prime1 = 0x9E3779B185EBCA87ULL, prime2 = 0xC2B2AE3D27D4EB4FULL, prime3 = 0x165667B19E3779F9ULL,
                  prime4 = 0x85EBCA77C2B2AE63ULL, prime5 = 0x27D4EB2F165667C5ULL;

quint64 mix(quint64 lane, quint64 word)
{
    return std::rotl(lane + word * prime2, 31) * prime1;
}

} // namespace

FileStamp::ContentHash::ContentHash() : lanes {prime1 + prime2, prime2, 0, 0 - prime1} {}

// Takes exactly 32 bytes, one little-endian word for each lane, so the byte order of the machine
// does not change the hash.
void FileStamp::ContentHash::stripe(const char *bytes)
{
    for (int i = 0; i < 4; ++i)
        lanes[i] = mix(lanes[i], qFromLittleEndian<quint64>(bytes + 8 * i));
}

// Between calls pending holds fewer than 32 bytes, those not yet in a lane. Adding 3 bytes and
// then 40 fills pending with 29 of the 40, runs one stripe and keeps the last 11, just as 43 bytes
// at once would.
void FileStamp::ContentHash::add(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    total += quint64(bytes.size());
    if (pendingSize) {
        const qsizetype take = std::min<qsizetype>(32 - pendingSize, bytes.size());
        std::memcpy(pending + pendingSize, bytes.data(), size_t(take));
        pendingSize += take;
        bytes = bytes.sliced(take);
        if (pendingSize < 32)
            return;
        stripe(pending);
        pendingSize = 0;
    }
    for (; bytes.size() >= 32; bytes = bytes.sliced(32))
        stripe(bytes.data());
    if (!bytes.isEmpty())
        std::memcpy(pending, bytes.data(), size_t(bytes.size()));
    pendingSize = bytes.size();
}

// Changes no state, so more bytes may be added afterwards.
quint64 FileStamp::ContentHash::result() const
{
    quint64 h = total * prime1;
    for (const quint64 lane : lanes)
        h = (h ^ mix(0, lane)) * prime1 + prime4;
    // The cast to quint8 keeps bytes from 0x80 on from being sign-extended where char is signed.
    for (qsizetype i = 0; i < pendingSize; ++i)
        h = std::rotl(h ^ (quint64(quint8(pending[i])) * prime5), 11) * prime1;
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    return h ^ (h >> 32);
}

FileStamp FileStamp::of(const struct stat &status)
{
    FileStamp s;
    s.present = true;
    s.size = status.st_size;
    s.modifiedNs = nanoseconds(status.st_mtim);
    s.device = status.st_dev;
    s.inode = status.st_ino;
    return s;
}

qint64 FileStamp::now()
{
    timespec t {};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return nanoseconds(t);
}

// With a time of exactly 10 s, changesFrom at 11.5 s is racy and at 12.5 s is not. A file time
// later than changesFrom gives a negative difference and counts as racy too.
bool FileStamp::racyAfter(qint64 changesFrom) const
{
    // A file system that keeps whole seconds only (its times end in zero nanoseconds) may stamp a
    // later change with the same time for two seconds; the others for one tick of the clock.
    qint64 resolution = 2'000'000'000;
    if (modifiedNs % 1'000'000'000 != 0) {
        timespec tick {};
        clock_getres(CLOCK_REALTIME_COARSE, &tick);
        resolution = nanoseconds(tick);
    }
    return present && changesFrom - modifiedNs <= resolution;
}

void FileStamp::settle(qint64 changesFrom, std::initializer_list<QByteArrayView> content)
{
    ContentHash hash;
    if (racyAfter(changesFrom))
        for (QByteArrayView part : content)
            hash.add(part);
    settle(changesFrom, hash);
}

void FileStamp::settle(qint64 changesFrom, const ContentHash &content)
{
    racy = racyAfter(changesFrom);
    // Zero here means no hash was taken; describes() looks at it only when racy is set.
    contentHash = racy ? content.result() : 0;
}

bool FileStamp::sameStatus(const FileStamp &other) const
{
    if (present != other.present)
        return false;
    // The device number is not compared: a disk attached again (a loop or USB disk) may come back
    // under another one, the same file with the same inode, size and time to the nanosecond.
    return !present || (size == other.size && modifiedNs == other.modifiedNs && inode == other.inode);
}

bool FileStamp::describes(const QString &path) const
{
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    // Any failure of stat counts as no file, which only an absent stamp matches.
    const FileStamp current = ::stat(native.constData(), &status) == 0 ? of(status) : absent();
    if (!sameStatus(current))
        return false;
    if (!racy)
        return true;
    // O_NONBLOCK keeps the open from waiting should the path name a pipe without a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Unreadable (a file only writable to us): its status is all there is to go by.
    if (fd < 0)
        return true;
    ContentHash hash;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    ssize_t n = 0;
    while ((n = ::read(fd, chunk.data(), chunk.size())) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            hash.add(QByteArrayView(chunk).first(n));
    ::close(fd);
    // A read error leaves n at -1, so a file that could not be read to its end counts as changed.
    return n == 0 && hash.result() == contentHash;
}

FileStamp::Identity FileStamp::identityAt(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

namespace {

constexpr qsizetype stampBytes = 2 + 5 * 8;

} // namespace

QByteArray FileStamp::toBytes() const
{
    QByteArray out(stampBytes, Qt::Uninitialized);
    char *p = out.data();
    *p++ = char(present);
    *p++ = char(racy);
    // The order and width of these values are the stored format, and fromBytes() must read them in
    // the same order.
    for (const quint64 value : {quint64(size), quint64(modifiedNs), quint64(device), quint64(inode), quint64(contentHash)}) {
        qToLittleEndian(value, p);
        p += 8;
    }
    return out;
}

std::optional<FileStamp> FileStamp::fromBytes(QByteArrayView bytes)
{
    // Only 42 bytes with both flags 0 or 1 are accepted, so the reads below stay within the data.
    if (bytes.size() != stampBytes || quint8(bytes[0]) > 1 || quint8(bytes[1]) > 1)
        return std::nullopt;
    FileStamp s;
    s.present = bytes[0];
    s.racy = bytes[1];
    const char *p = bytes.data() + 2;
    const auto next = [&p] {
        const quint64 value = qFromLittleEndian<quint64>(p);
        p += 8;
        return value;
    };
    s.size = qint64(next());
    s.modifiedNs = qint64(next());
    s.device = next();
    s.inode = next();
    s.contentHash = next();
    return s;
}
