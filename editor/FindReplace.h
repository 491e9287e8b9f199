#pragma once

#include <QByteArrayView>

class Editor;

// Find Next and Replace All over the editing control, with its own rules for case and whole words.
class FindReplace
{
public:
    struct Options
    {
        bool matchCase = false;
        bool wholeWord = false;
        bool down = true;
    };

    struct Match
    {
        qint64 start = -1;
        qint64 end = -1;
        bool found() const { return start >= 0; }
    };

    // Down: the first occurrence from the selection start, one character further when something is
    // selected. Up: among the occurrences lying wholly before the selection start, the one that starts
    // last. Nothing changes here; the caller selects what was found.
    static Match findNext(Editor &editor, QByteArrayView what, const Options &options);

    // Replaces every occurrence as if searching again from the start after each replacement, so that
    // occurrences a replacement forms with its neighbours are replaced too. Where the replacement holds
    // an occurrence itself, each search goes on behind the text just inserted. Returns the number of
    // replacements; the caret ends behind the last one. Not undoable.
    static qint64 replaceAll(Editor &editor, QByteArrayView what, QByteArrayView with, const Options &options);

    // Replace All searching from the start again stops after this many replacements that make a text
    // of the given length longer, or once the text would grow past the largest document the program
    // opens: such a replacement may keep forming new occurrences with its neighbours without end.
    // Replacements no longer than what they replace end by themselves and are not counted.
    static qint64 replacementBound(qint64 length);
};
