#include "core/TextFile.h"

#include "common/KavelError.h"
#include "core/Descriptor.h"
#include "core/DescriptorReserve.h"
#include "core/TextBytes.h"
#include "core/TextDecoder.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <functional>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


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

QByteArray utf8ToUtf16(QByteArrayView utf8, bool bigEndian)
{
    // A U+FEFF at the start is text here: the mark is written apart.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                           QStringConverter::Flag::Stateless);
    return encoder(decoder(utf8));
}


// The reason of a failed read; one for want of descriptors lets the reserve go, for the error box.
QString reason(int error)
{
    DescriptorReserve::releaseOn(error);
    return Descriptor::reason(error);
}

const QString notRegular = QStringLiteral("Not a regular file");

KavelError openFailure(const QString &path, const QString &why)
{
    return KavelError(QStringLiteral("Cannot open file %1").arg(path), why);
}

} // namespace

TextFile::Decoded TextFile::decode(QByteArrayView bytes)
{
    TextBytes text;
    TextDecoder decoder(text);
    while (!(decoder.feed(bytes) && decoder.finish())) {
    }
    return {std::move(text.utf8), decoder.format()};
}

const char *TextFile::findLineBreak(QByteArrayView text)
{
    const auto *feed = static_cast<const char *>(std::memchr(text.data(), '\n', size_t(text.size())));
    const qsizetype before = feed ? feed - text.data() : text.size();
    const auto *carriageReturn = static_cast<const char *>(std::memchr(text.data(), '\r', size_t(before)));
    return carriageReturn ? carriageReturn : feed;
}

QByteArray TextFile::firstLineBreak(QByteArrayView text)
{
    const char *found = findLineBreak(text);
    if (!found || *found == '\n')
        return "\n";
    return found + 1 != text.data() + text.size() && found[1] == '\n' ? "\r\n" : "\r";
}

QByteArray TextFile::windows1252ToUtf8(QByteArrayView bytes)
{
    QStringDecoder system("windows-1252", QStringConverter::Flag::Stateless);
    if (!system.isValid())
        return windows1252TableToUtf8(bytes);
    return QString(system(bytes)).toUtf8();
}

bool TextFile::utf8ToWindows1252(QByteArrayView utf8, QByteArray &out)
{
    QStringEncoder system("windows-1252", QStringConverter::Flag::Stateless);
    if (!system.isValid())
        return utf8ToWindows1252ByTable(utf8, out);
    out = system(QString::fromUtf8(utf8));
    return !system.hasError();
}

QByteArray TextFile::windows1252TableToUtf8(QByteArrayView bytes)
{
    QByteArray out(bytes.size() * 3, Qt::Uninitialized);
    char *o = out.data();
    for (char ch : bytes)
        o = putUtf8(o, codeFor1252(static_cast<unsigned char>(ch)));
    out.truncate(o - out.data());
    return out;
}

bool TextFile::utf8ToWindows1252ByTable(QByteArrayView utf8, QByteArray &out)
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

namespace {

// A regular file open for reading, read whole in pieces, as often as asked. Throws "Cannot open file
// PATH" with the reason when it cannot be read, or ends before the size it had when opened.
class OpenFile
{
public:
    explicit OpenFile(const QString &path_) : path(path_)
    {
        DescriptorReserve::keep();
        const QByteArray native = QFile::encodeName(path);
        // The kind is known before opening: opening a pipe waits for its writer, a device may act on it.
        if (::stat(native.constData(), &status) != 0)
            throw openFailure(path, reason(errno));
        if (S_ISDIR(status.st_mode))
            throw openFailure(path, reason(EISDIR));
        checkStatus();
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            throw openFailure(path, reason(errno));
        auto closeOnFailure = qScopeGuard([this] { ::close(fd); });
        if (fstat(fd, &status) != 0)
            throw openFailure(path, reason(errno));
        checkStatus();
        closeOnFailure.dismiss();
        changesFrom = FileStamp::now();
    }
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    qint64 size() const { return status.st_size; }

    // Hands every byte to take, piece by piece, then an empty piece for the end; from the first byte
    // again while take returns false. The stamp describes what was read.
    void read(const std::function<bool(QByteArrayView)> &take, FileStamp *stamp)
    {
        QByteArray piece(std::min<qint64>(pieceSize, std::max<qint64>(size(), 1 << 16)), Qt::Uninitialized);
        for (bool again = false;; again = true) {
            if (again && ::lseek(fd, 0, SEEK_SET) != 0)
                throw openFailure(path, reason(errno));
            FileStamp::ContentHash hash;
            const bool hashed = stamp && FileStamp::of(status).racyAfter(changesFrom);
            qint64 got = 0;
            bool whole = true;
            for (qint64 n; whole && (n = readFully(fd, piece.data(), piece.size())) != 0; got += n) {
                if (n < 0)
                    throw openFailure(path, reason(errno));
                // The size the system gives may be short, or nothing at all (as for /proc files): the
                // file is read on to its end.
                if (got + n > TextFile::maxSize)
                    throw openFailure(path, reason(EFBIG));
                const QByteArrayView bytes(piece.constData(), n);
                if (hashed)
                    hash.add(bytes);
                whole = take(bytes);
            }
            // A file system that ends the file before the size it gave would have the rest lost by a save.
            if (whole && got < size())
                throw openFailure(path, QStringLiteral("The file ended after %1 of its %2 bytes").arg(got).arg(size()));
            if (whole && take({})) {
                if (stamp) {
                    *stamp = FileStamp::of(status);
                    stamp->settle(changesFrom, hash);
                }
                return;
            }
        }
    }

private:
    static constexpr qint64 pieceSize = qint64(256) << 10;

    void checkStatus() const
    {
        if (!S_ISREG(status.st_mode))
            throw openFailure(path, notRegular);
        if (status.st_size > TextFile::maxSize)
            throw openFailure(path, reason(EFBIG));
    }

    // Reads until the buffer is full or the file ends; -1 on an error, with errno set.
    static qint64 readFully(int fd, char *buffer, qint64 size)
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

    QString path;
    struct stat status {};
    int fd = -1;
    qint64 changesFrom = 0;
};

} // namespace

QByteArray TextFile::read(const QString &path, FileStamp *stamp)
{
    OpenFile file(path);
    QByteArray bytes;
    bytes.reserve(file.size());
    file.read([&](QByteArrayView piece) { bytes.append(piece); return true; }, stamp);
    return bytes;
}

TextFormat TextFile::read(const QString &path, TextSink &sink, FileStamp *stamp)
{
    OpenFile file(path);
    sink.expect(file.size());
    TextDecoder decoder(sink);
    file.read([&](QByteArrayView piece) { return piece.isEmpty() ? decoder.finish() : decoder.feed(piece); }, stamp);
    return decoder.format();
}

std::optional<SafeWrite::Result> TextFile::save(const QString &path, QByteArrayView utf8, const TextFormat &format)
{
    switch (format.encoding) {
    case TextFormat::Encoding::Windows1252: {
        QByteArray out;
        if (!utf8ToWindows1252(utf8, out))
            return std::nullopt;
        return SafeWrite::write(path, {out});
    }
    case TextFormat::Encoding::Utf16LE:
    case TextFormat::Encoding::Utf16BE: {
        const bool bigEndian = format.encoding == TextFormat::Encoding::Utf16BE;
        return SafeWrite::write(path, {bigEndian ? TextFormat::utf16BeMark : TextFormat::utf16LeMark, utf8ToUtf16(utf8, bigEndian)});
    }
    case TextFormat::Encoding::Utf8:
        break;
    }
    return SafeWrite::write(path, {format.byteOrderMark ? TextFormat::utf8Mark : QByteArrayView(), utf8});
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
