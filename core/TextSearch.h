#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The editing control's own search over UTF-8 bytes, without the control: the same occurrences, case
// rules, whole words and character steps, so that the search runs on a document's text alone.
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

    // A byte as the control compares it where case is ignored: it folds ASCII letters only, so "é" and
    // "É" differ.
    static char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

    // The position one character after pos; a byte that starts no valid character is a character.
    static qint64 positionAfter(QByteArrayView text, qint64 pos);

private:
    // Where an occurrence at pos ends, not past limit; -1 if there is none at pos.
    qint64 endOfMatchAt(QByteArrayView text, qint64 pos, qint64 limit) const;

    QByteArray what;
    QByteArray folded;
    bool matchCase;
    bool wholeWord;
};
