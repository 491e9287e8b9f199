#pragma once

#include "editor/TextFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>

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

    // Valid UTF-8 (with or without a mark) is UTF-8; anything else is Windows-1252, every byte kept.
    static Decoded decode(const QByteArray &bytes);
    // Writes the text in its format, straight from the caller's buffer where no conversion is needed.
    // A Windows-1252 text holding a character that code page lacks is written as UTF-8 instead, and
    // the format says so afterwards.
    static void save(const QString &path, QByteArrayView utf8, TextFormat &format);
    // The first line break of the text (CR LF, LF or CR), LF when there is none.
    static QByteArray firstLineBreak(QByteArrayView text);

    static QByteArray windows1252ToUtf8(QByteArrayView bytes);
    // False when the text holds a character that Windows-1252 cannot store.
    static bool utf8ToWindows1252(QByteArrayView utf8, QByteArray &out);

    // The whole file; throws "Cannot open file PATH" when it cannot be read.
    static QByteArray read(const QString &path);
    // Replaces the file whole, or leaves the old one as it was; throws "Cannot create file PATH".
    static void write(const QString &path, std::initializer_list<QByteArrayView> parts);

    // The name after the last directory separator of the platform.
    static QString fileNamePart(const QString &path);
};
