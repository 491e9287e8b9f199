#pragma once

#include <QByteArray>

// How a document's file stores its text, found when it is read and kept for writing it back.
struct TextFormat
{
    enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };

    Encoding encoding = Encoding::Utf8;
    // UTF-16 files always carry theirs: without it they are not told from other bytes.
    bool byteOrderMark = false;
    QByteArray lineBreak = "\n";

    bool operator==(const TextFormat &) const = default;
};
