#pragma once

#include <QByteArray>

// How a document's file stores its text, found when it is read and kept for writing it back.
struct TextFormat
{
    enum class Encoding { Utf8, Windows1252 };

    Encoding encoding = Encoding::Utf8;
    bool byteOrderMark = false;
    QByteArray lineBreak = "\n";

    bool operator==(const TextFormat &) const = default;
};
