#pragma once

#include <QByteArray>
#include <QByteArrayView>

// How a document's file stores its text, found when it is read and kept for writing it back.
struct TextFormat
{
    enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };

    Encoding encoding = Encoding::Utf8;
    // UTF-16 files always carry theirs: without it they are not told from other bytes.
    bool byteOrderMark = false;
    QByteArray lineBreak = "\n";

    // The byte-order marks that start files of each encoding.
    static constexpr QByteArrayView utf8Mark {"\xEF\xBB\xBF", 3};
    static constexpr QByteArrayView utf16LeMark {"\xFF\xFE", 2};
    static constexpr QByteArrayView utf16BeMark {"\xFE\xFF", 2};

    bool operator==(const TextFormat &) const = default;
};
