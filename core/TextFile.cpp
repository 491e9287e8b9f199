#include "core/TextFile.h"

#include "common/KavelError.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QByteArray utf8Mark("\xEF\xBB\xBF", 3);

// Windows-1252 bytes 0x80 to 0x9F; the five the code page leaves undefined map to the C1 control
// of the same value, so that every byte has a character and comes back from it.
constexpr std::array<char16_t, 32> high1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t codeFor1252(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? high1252[b - 0x80] : char16_t(b);
}

int byteFor1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (high1252[i] == c)
            return 0x80 + i;
    return -1;
}

char *putUtf8(char *out, char16_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

std::optional<QString> utf16Text(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 2)
        return {};
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    // Only whole surrogate pairs: a lone half would not come back as the same bytes.
    bool expectLow = false;
    for (qsizetype i = 0; i < text.size(); ++i, p += 2) {
        const char16_t unit = bigEndian ? char16_t(p[0] << 8 | p[1]) : char16_t(p[1] << 8 | p[0]);
        if (QChar::isLowSurrogate(unit) != expectLow)
            return {};
        expectLow = QChar::isHighSurrogate(unit);
        out[i] = unit;
    }
    if (expectLow)
        return {};
    return text;
}

QByteArray utf8ToUtf16(QByteArrayView utf8, bool bigEndian)
{
    // A U+FEFF at the start is text here: the mark is written apart.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder(utf8);
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char *o = out.data();
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        *o++ = char(bigEndian ? unit >> 8 : unit & 0xFF);
        *o++ = char(bigEndian ? unit & 0xFF : unit >> 8);
    }
    return out;
}

const QByteArray utf16LeMark("\xFF\xFE", 2);
const QByteArray utf16BeMark("\xFE\xFF", 2);

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

const QString notRegular = QStringLiteral("Not a regular file");

KavelError openFailure(const QString &path, const QString &why)
{
    return KavelError(QStringLiteral("Cannot open file %1").arg(path), why);
}

KavelError createFailure(const QString &path, const QString &why)
{
    return KavelError(QStringLiteral("Cannot create file %1").arg(path), why);
}

// Reads into the buffer until it is full or the file ends; -1 on an error, with errno set.
qint64 readFully(int fd, char *buffer, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

bool writeFully(int fd, std::initializer_list<QByteArrayView> parts)
{
    for (QByteArrayView part : parts) {
        for (qsizetype done = 0; done < part.size();) {
            const ssize_t n = ::write(fd, part.data() + done, size_t(part.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                errno = n < 0 ? errno : EIO;
                return false;
            }
            done += n;
        }
    }
    return true;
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

// Gives the new file at fd everything of the old one at path that a reader or its owner sees:
// owner, group, extended attributes (the ACL among them) and mode. False when any of it cannot be
// given, so that the old file is written in place instead.
bool takeOver(int fd, const QByteArray &path, const struct stat &old)
{
    if (fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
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
    // Last: a change of owner clears the set-user-ID and set-group-ID bits.
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Overwrites the file itself, for a file of several names or in a folder that takes no new file.
// The space for the new bytes is reserved first, so that a full disk leaves the old text whole.
// File systems whose every write goes to new blocks (Btrfs, ZFS, bcachefs).
bool copiesOnWrite(const struct statfs &space)
{
    constexpr unsigned long btrfs = 0x9123683E, zfs = 0x2FC12FC1, bcachefs = 0xCA451A4E;
    const auto type = static_cast<unsigned long>(space.f_type);
    return type == btrfs || type == zfs || type == bcachefs;
}

FileStamp writeInPlace(const QString &path, const QByteArray &native, std::initializer_list<QByteArrayView> parts)
{
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == EACCES)
        fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw createFailure(path, reason(errno));
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (fstat(fd, &status) != 0)
        throw createFailure(path, reason(errno));
    if (!S_ISREG(status.st_mode))
        throw createFailure(path, notRegular);
    off_t size = 0;
    for (QByteArrayView part : parts)
        size += part.size();
    if (size > 0) {
        if (const int error = posix_fallocate(fd, 0, size)) {
            // Some file systems grow the file by what they could reserve before giving up.
            const bool restored = ftruncate(fd, status.st_size) == 0;
            Q_UNUSED(restored);
            throw createFailure(path, reason(error));
        }
        // A file system that copies on write needs new room even for the bytes it overwrites, which
        // the reservation does not cover: a full one would stop the write halfway through the file.
        if (struct statfs space {}; fstatfs(fd, &space) == 0 && copiesOnWrite(space) &&
            qint64(space.f_bavail) * qint64(space.f_bsize) < qint64(size)) {
            const bool restored = ftruncate(fd, status.st_size) == 0;
            Q_UNUSED(restored);
            throw createFailure(path, reason(ENOSPC));
        }
    }
    if (!writeFully(fd, parts) || ftruncate(fd, size) != 0 || fdatasync(fd) != 0 || fstat(fd, &status) != 0)
        throw createFailure(path, reason(errno));
    FileStamp stamp = FileStamp::of(status);
    stamp.settle(FileStamp::now(), parts);
    return stamp;
}

} // namespace

TextFile::Decoded TextFile::decode(const QByteArray &bytes)
{
    Decoded d;
    for (const bool bigEndian : {false, true}) {
        if (!bytes.startsWith(bigEndian ? utf16BeMark : utf16LeMark))
            continue;
        if (const std::optional<QString> text = utf16Text(QByteArrayView(bytes).sliced(2), bigEndian)) {
            d.format.encoding = bigEndian ? TextFormat::Encoding::Utf16BE : TextFormat::Encoding::Utf16LE;
            d.format.byteOrderMark = true;
            d.utf8 = text->toUtf8();
            d.format.lineBreak = firstLineBreak(d.utf8);
            return d;
        }
    }
    if (QByteArrayView(bytes).isValidUtf8()) {
        d.format.encoding = TextFormat::Encoding::Utf8;
        d.format.byteOrderMark = bytes.startsWith(utf8Mark);
        d.utf8 = d.format.byteOrderMark ? bytes.sliced(utf8Mark.size()) : bytes;
    } else {
        d.format.encoding = TextFormat::Encoding::Windows1252;
        d.utf8 = windows1252ToUtf8(bytes);
    }
    d.format.lineBreak = firstLineBreak(d.utf8);
    return d;
}

QByteArray TextFile::firstLineBreak(QByteArrayView text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    for (; p != end; ++p) {
        if (*p == '\n')
            return "\n";
        if (*p == '\r')
            return (p + 1 != end && p[1] == '\n') ? "\r\n" : "\r";
    }
    return "\n";
}

QByteArray TextFile::windows1252ToUtf8(QByteArrayView bytes)
{
    QByteArray out(bytes.size() * 3, Qt::Uninitialized);
    char *o = out.data();
    for (char ch : bytes)
        o = putUtf8(o, codeFor1252(static_cast<unsigned char>(ch)));
    out.truncate(o - out.data());
    return out;
}

bool TextFile::utf8ToWindows1252(QByteArrayView utf8, QByteArray &out)
{
    out.clear();
    out.reserve(utf8.size());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    while (p != end) {
        char32_t c = *p;
        int extra = 0;
        if (c >= 0xF0) { c &= 0x07; extra = 3; }
        else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
        else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
            c = (c << 6) | (p[i] & 0x3F);
        p += extra + 1;
        const int b = byteFor1252(c);
        if (b < 0)
            return false;
        out.append(char(b));
    }
    return true;
}

QByteArray TextFile::read(const QString &path, FileStamp *stamp)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // The kind is known before opening: opening a pipe waits for its writer, a device may act on it.
    if (::stat(native.constData(), &status) != 0)
        throw openFailure(path, reason(errno));
    if (S_ISDIR(status.st_mode))
        throw openFailure(path, reason(EISDIR));
    if (!S_ISREG(status.st_mode))
        throw openFailure(path, notRegular);
    if (status.st_size > maxSize)
        throw openFailure(path, reason(EFBIG));
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw openFailure(path, reason(errno));
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (fstat(fd, &status) != 0)
        throw openFailure(path, reason(errno));
    if (!S_ISREG(status.st_mode))
        throw openFailure(path, notRegular);
    if (status.st_size > maxSize)
        throw openFailure(path, reason(EFBIG));
    const qint64 changesFrom = FileStamp::now();

    QByteArray bytes(status.st_size, Qt::Uninitialized);
    qint64 got = readFully(fd, bytes.data(), bytes.size());
    if (got == bytes.size()) {
        // The size the system gives may be short, or nothing at all (as for /proc files): read on to
        // the end.
        char chunk[1 << 16];
        for (qint64 n; (n = readFully(fd, chunk, sizeof chunk)) != 0; got += n) {
            if (n < 0)
                throw openFailure(path, reason(errno));
            if (got + n > maxSize)
                throw openFailure(path, reason(EFBIG));
            bytes.append(chunk, n);
        }
    }
    if (got < 0)
        throw openFailure(path, reason(errno));
    bytes.truncate(got);
    if (stamp) {
        *stamp = FileStamp::of(status);
        stamp->settle(changesFrom, {bytes});
    }
    return bytes;
}

std::optional<FileStamp> TextFile::save(const QString &path, QByteArrayView utf8, const TextFormat &format)
{
    switch (format.encoding) {
    case TextFormat::Encoding::Windows1252: {
        QByteArray out;
        if (!utf8ToWindows1252(utf8, out))
            return std::nullopt;
        return write(path, {out});
    }
    case TextFormat::Encoding::Utf16LE:
    case TextFormat::Encoding::Utf16BE: {
        const bool bigEndian = format.encoding == TextFormat::Encoding::Utf16BE;
        return write(path, {bigEndian ? utf16BeMark : utf16LeMark, utf8ToUtf16(utf8, bigEndian)});
    }
    case TextFormat::Encoding::Utf8:
        break;
    }
    return write(path, {format.byteOrderMark ? QByteArrayView(utf8Mark) : QByteArrayView(), utf8});
}

FileStamp TextFile::write(const QString &path, std::initializer_list<QByteArrayView> parts)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat old {};
    const bool exists = ::stat(native.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw createFailure(path, reason(errno));
    if (exists && S_ISDIR(old.st_mode))
        throw createFailure(path, reason(EISDIR));
    if (exists && !S_ISREG(old.st_mode))
        throw createFailure(path, notRegular);

    // A new file put in the old one's place keeps a crash from leaving half a page; but a file with
    // several names would lose the others, and one whose owner or attributes the new file cannot
    // take would change hands. Those, and files in folders that take no new file, are written in place.
    bool inPlace = exists && old.st_nlink > 1;
    if (!inPlace) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            if (!exists)
                throw createFailure(path, file.errorString());
            inPlace = true;
        } else if (exists && !takeOver(file.handle(), native, old)) {
            file.cancelWriting();
            inPlace = true;
        } else {
            // Written past Qt's buffer, so that the system's reason for a failure is kept; a short
            // write on a full disk must never be committed.
            struct stat written {};
            if (!writeFully(file.handle(), parts) || fstat(file.handle(), &written) != 0) {
                const int error = errno;
                file.cancelWriting();
                throw createFailure(path, reason(error));
            }
            if (!file.commit())
                throw createFailure(path, file.errorString());
            FileStamp stamp = FileStamp::of(written);
            stamp.settle(FileStamp::now(), parts);
            FileStamp::rememberOwnSave(path, stamp);
            return stamp;
        }
    }
    const FileStamp stamp = writeInPlace(path, native, parts);
    FileStamp::rememberOwnSave(path, stamp);
    return stamp;
}

bool TextFile::nameTaken(const QString &path)
{
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

QString TextFile::fileNamePart(const QString &path)
{
#ifdef Q_OS_WIN
    const qsizetype cut = std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')});
#else
    const qsizetype cut = path.lastIndexOf(u'/');
#endif
    return path.mid(cut + 1);
}
