#pragma once

#include "core/FileStamp.h"
#include "core/SafeWrite.h"
#include "core/TextFormat.h"
#include "core/TextSink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <optional>

// Reading and writing document files. The text in memory is always UTF-8; the file keeps its own
// encoding, byte-order mark and line break, so a file read and written unchanged stays byte-identical.
class TextFile
{
public:
    struct Decoded
    {
        QByteArray utf8;
        TextFormat format;
    };

    // Files above this size are refused rather than half-loaded.
    static constexpr qint64 maxSize = qint64(1) << 30;

    // The bytes as a TextDecoder reads them.
    static Decoded decode(QByteArrayView bytes);
    // Writes the text in its format (safely, as SafeWrite does), straight from the caller's buffer
    // where no conversion is needed. Nothing is written, and nothing returned, when the text holds a
    // character that the format's encoding cannot store.
    static std::optional<SafeWrite::Result> save(const QString &path, QByteArrayView utf8, const TextFormat &format);
    // The first line break of the text (CR LF, LF or CR), LF when there is none.
    static QByteArray firstLineBreak(QByteArrayView text);
    // The first CR or LF of the text; none when it has none.
    static const char *findLineBreak(QByteArrayView text);

    // Windows-1252 by the system's codec, or by the program's own table where the system has none.
    static QByteArray windows1252ToUtf8(QByteArrayView bytes);
    // False when the text holds a character that Windows-1252 cannot store.
    static bool utf8ToWindows1252(QByteArrayView utf8, QByteArray &out);
    // The table: bytes 0x80 to 0x9F by the code page, the five it leaves undefined as the C1 controls
    // of the same value, every other byte as the character of its value.
    static QByteArray windows1252TableToUtf8(QByteArrayView bytes);
    static bool utf8ToWindows1252ByTable(QByteArrayView utf8, QByteArray &out);

    // The whole regular file, read to its end whatever size the system gives it; throws
    // "Cannot open file PATH" with the reason when it cannot be read, or ends before that size. The stamp describes what was read.
    static QByteArray read(const QString &path, FileStamp *stamp = nullptr);
    // The same file decoded (see TextDecoder) into the sink piece by piece, so that its bytes are
    // never held whole; returns its format.
    static TextFormat read(const QString &path, TextSink &sink, FileStamp *stamp);
    // Whether anything of that name is there (a dangling link too), readable or not.
    static bool nameTaken(const QString &path);

    // The name after the last directory separator of the platform.
    static QString fileNamePart(const QString &path);
};
