/*
 * Turns the bytes of a document file into UTF-8 text and back, and moves them between disk and
 * memory. decode() chooses the encoding from the bytes alone and records it, with the byte-order
 * mark and the first line break, in a TextFormat that save() later uses to rebuild the file's
 * form. Both Windows-1252 conversions go through one table, so they are exact inverses for single
 * bytes. Line breaks in the text are noted but not converted here. File errors reach the caller as
 * KavelError.
 */
#include "editor/TextFile.h"

#include "app/KavelError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <algorithm>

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

// Outside 0x80 to 0x9F a byte's value is already its character code; 0x80 itself gives 0x20AC.
char16_t codeFor1252(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? high1252[b - 0x80] : char16_t(b);
}

// The reverse of codeFor1252(), or -1 for a character without a byte. U+0081 is in the table and
// gives 0x81, while U+0080 is not and gives -1.
int byteFor1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (high1252[i] == c)
            return 0x80 + i;
    return -1;
}

// Writes one to three bytes and returns the position behind them: 0x20AC becomes E2 82 AC.
// Surrogates need no handling, as codeFor1252() yields none.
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

} // namespace

TextFile::Decoded TextFile::decode(const QByteArray &bytes)
{
    Decoded d;
    // Plain ASCII and an empty file pass this test too, so they count as UTF-8 without a mark.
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
        // A CR as the very last byte counts as a lone CR; the end is checked before looking at the
        // byte behind it.
        if (*p == '\r')
            return (p + 1 != end && p[1] == '\n') ? "\r\n" : "\r";
    }
    return "\n";
}

QByteArray TextFile::windows1252ToUtf8(QByteArrayView bytes)
{
    // Three bytes for each input byte is the most putUtf8() can write, so the loop needs no bounds
    // check; the unused rest is cut off afterwards.
    QByteArray out(bytes.size() * 3, Qt::Uninitialized);
    char *o = out.data();
    for (char ch : bytes)
        o = putUtf8(o, codeFor1252(static_cast<unsigned char>(ch)));
    out.truncate(o - out.data());
    return out;
}

// Expects valid UTF-8. After a false return, out holds only the characters before the one that
// failed.
bool TextFile::utf8ToWindows1252(QByteArrayView utf8, QByteArray &out)
{
    out.clear();
    out.reserve(utf8.size());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    while (p != end) {
        char32_t c = *p;
        int extra = 0;
        // The lead byte tells how many bytes follow, tested from the longest form down. For C3 A9,
        // c starts as 3 with one byte to follow, and 3 << 6 | 0x29 gives 0xE9.
        if (c >= 0xF0) { c &= 0x07; extra = 3; }
        else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
        else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
        // A sequence cut short by the end of the text is refused before its missing bytes are
        // read.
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

QByteArray TextFile::read(const QString &path)
{
    const auto fail = [&] { return KavelError(QStringLiteral("Cannot open file %1").arg(path)); };
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxSize)
        throw fail();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw fail();
    QByteArray bytes;
    bytes.resize(file.size());
    qint64 got = 0;
    // One read may return less than asked for, so it repeats until the buffer is full. A file that
    // shrank meanwhile ends the loop early without an error, and the buffer is then cut to what
    // arrived.
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (file.error() != QFileDevice::NoError)
        throw fail();
    bytes.truncate(got);
    return bytes;
}

void TextFile::save(const QString &path, QByteArrayView utf8, TextFormat &format)
{
    if (format.encoding == TextFormat::Encoding::Windows1252) {
        QByteArray out;
        if (utf8ToWindows1252(utf8, out)) {
            write(path, {out});
            return;
        }
        // The caller's format is changed as well, so the next save goes straight to UTF-8.
        format.encoding = TextFormat::Encoding::Utf8;
        format.byteOrderMark = false;
    }
    write(path, {format.byteOrderMark ? QByteArrayView(utf8Mark) : QByteArrayView(), utf8});
}

void TextFile::write(const QString &path, std::initializer_list<QByteArrayView> parts)
{
    const auto fail = [&] { return KavelError(QStringLiteral("Cannot create file %1").arg(path)); };
    if (QFileInfo(path).isDir())
        throw fail();
    QSaveFile file(path);
    // A writable file in a folder that is not writable can still be saved in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    // A short write on a full disk can still commit a truncated file: check before committing.
    for (QByteArrayView part : parts) {
        // flush() pushes out buffered data, so that a full disk shows up here and not only at the
        // commit.
        if (file.write(part.data(), part.size()) != part.size() || !file.flush()) {
            file.cancelWriting();
            // After cancelWriting(), commit() discards the temporary file instead of renaming it
            // over the path.
            file.commit();
            throw fail();
        }
    }
    if (!file.commit())
        throw fail();
}

QString TextFile::fileNamePart(const QString &path)
{
#ifdef Q_OS_WIN
    // The colon covers a drive-relative path: "C:page.htm" gives "page.htm".
    const qsizetype cut = std::max({path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'), path.lastIndexOf(u':')});
#else
    const qsizetype cut = path.lastIndexOf(u'/');
#endif
    // Without a separator cut is -1, so the whole path is returned; a path ending in a separator
    // gives an empty name.
    return path.mid(cut + 1);
}
