#pragma once

#include "core/TextSearch.h"

#include <QByteArray>
#include <QByteArrayView>

// Find Next and Replace All over a document's text: ignoring case, every letter folded as TextSearch
// folds it; whole words by the editing control's rules.
class FindReplace
{
public:
    struct Options
    {
        bool matchCase = false;
        bool wholeWord = false;
        bool down = true;
    };

    using Match = TextSearch::Match;

    // What Replace All makes of a text: [start, end) of it gives way to replacement().
    struct Replaced
    {
        qint64 count = 0;
        qint64 start = 0;
        qint64 end = 0;
        // Where the caret goes: behind the last replacement.
        qint64 caret = 0;
        // The new text from its start to the end of the change.
        QByteArray rewritten;
        QByteArrayView replacement() const { return QByteArrayView(rewritten).sliced(start); }
    };

    // Down: the first occurrence from the selection start, one character further when something is
    // selected. Up: among the occurrences lying wholly before the selection start, the one that starts
    // last.
    static Match findNext(QByteArrayView text, qint64 selStart, qint64 selLength, QByteArrayView what,
                          const Options &options);

    // Replaces every occurrence as if searching again from the start after each replacement, so that
    // occurrences a replacement forms with its neighbours are replaced too. Where the replacement holds
    // an occurrence itself, each search goes on behind the text just inserted.
    static Replaced replaceAll(QByteArrayView text, QByteArrayView what, QByteArrayView with,
                               const Options &options);

    // Replace All searching from the start again stops after this many replacements that make a text
    // of the given length longer, or once the text would grow past the largest document the program
    // opens: such a replacement may keep forming new occurrences with its neighbours without end.
    // Replacements no longer than what they replace end by themselves and are not counted.
    static qint64 replacementBound(qint64 length);
};
