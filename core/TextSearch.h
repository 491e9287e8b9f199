#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>

// Search over UTF-8 bytes with the editing control's whole words and character steps, so that it runs
// on a document's text alone. Ignoring case, two characters are the same when their simple case
// foldings are: one character for one, so an occurrence has as many characters as the searched text,
// though perhaps not as many bytes ("k" finds the three bytes of the Kelvin sign).
class TextSearch
{
public:
    struct Match
    {
        qint64 start = -1;
        qint64 end = -1;
        bool found() const { return start >= 0; }
    };

    TextSearch(QByteArrayView what, bool matchCase, bool wholeWord);

    // The first occurrence in [start, end) of the text. With start > end the search goes backward:
    // among the occurrences lying wholly before start and starting at or after end, the one that starts
    // last.
    Match find(QByteArrayView text, qint64 start, qint64 end) const;

    // Whether [start, end) begins and ends at word boundaries, by the control's classes of characters.
    static bool isWholeWord(QByteArrayView text, qint64 start, qint64 end);

    // An ASCII byte as a search ignoring case compares it; bytes from 0x80 on stay as they are.
    static char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
    // A character's simple case folding: "É" and "é" give "é", "Σ" and "ς" give "σ".
    static char32_t foldCase(char32_t c);

    // The position one character after pos; a byte that starts no valid character is a character.
    static qint64 positionAfter(QByteArrayView text, qint64 pos);

private:
    // Where an occurrence at pos ends, not past limit; -1 if there is none at pos.
    qint64 endOfMatchAt(QByteArrayView text, qint64 pos, qint64 limit) const;

    QByteArray what;
    // Ignoring case, what's characters folded, each stray byte as a value past the last character.
    QList<char32_t> folded;
    // The bytes an occurrence may start with; only when none of them is a UTF-8 trail byte, which
    // only a step from character to character can tell from the inside of a character.
    std::array<bool, 256> startBytes {};
    bool byStartBytes = false;
    bool matchCase;
    bool wholeWord;
};
