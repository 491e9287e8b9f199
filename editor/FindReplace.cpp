#include "editor/FindReplace.h"

#include "editor/Editor.h"
#include "core/TextFile.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

FindReplace::Match search(Editor &editor, QByteArrayView what, qint64 start, qint64 end,
                          const FindReplace::Options &options)
{
    const qint64 pos = editor.findText(what, start, end, options.matchCase, options.wholeWord);
    if (pos < 0)
        return {};
    return {pos, editor.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND)};
}

// Whether the replacement text itself holds an occurrence under the options, by the control's rules:
// searched in a scratch control of the same settings.
bool holdsOccurrence(QByteArrayView with, QByteArrayView what, const FindReplace::Options &options)
{
    if (with.size() < what.size())
        return false;
    Editor scratch;
    scratch.setContent(with.toByteArray());
    return scratch.findText(what, 0, with.size(), options.matchCase, options.wholeWord) >= 0;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
}

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The first p >= from where the ASCII text holds what, compared as the control compares ASCII (letters
// folded unless case must match); -1 when there is none starting at or before last.
qint64 asciiFind(QByteArrayView text, QByteArrayView what, qint64 from, qint64 last, bool matchCase)
{
    const char first = matchCase ? what[0] : fold(what[0]);
    const char other = (!matchCase && first >= 'a' && first <= 'z') ? char(first - 32) : first;
    const char *data = text.data();
    last = std::min(last, qint64(text.size() - what.size()));
    for (qint64 p = from; p <= last; ++p) {
        if (data[p] != first && data[p] != other)
            continue;
        qint64 i = 1;
        while (i < what.size() && (matchCase ? data[p + i] == what[i] : fold(data[p + i]) == fold(what[i])))
            ++i;
        if (i == what.size())
            return p;
    }
    return -1;
}

// The last p <= lastStart where the ASCII text holds what, compared as asciiFind compares; -1 if none.
qint64 asciiFindBackward(QByteArrayView text, QByteArrayView what, qint64 lastStart, bool matchCase)
{
    for (qint64 p = std::min(lastStart, qint64(text.size() - what.size())); p >= 0; --p)
        if (asciiFind(text, what, p, p, matchCase) == p)
            return p;
    return -1;
}

// Whether the occurrence of what at p counts: whole words are for the control to judge.
bool counts(Editor &editor, QByteArrayView what, qint64 p, const FindReplace::Options &options)
{
    return !options.wholeWord || editor.findText(what, p, p + what.size(), options.matchCase, true) == p;
}

// The first occurrence from start in an ASCII text, found by its bytes: the control's own search
// compares every character through its case folding, many times slower.
FindReplace::Match asciiSearch(Editor &editor, QByteArrayView text, QByteArrayView what, qint64 start,
                               const FindReplace::Options &options)
{
    for (qint64 p = start;; ++p) {
        p = asciiFind(text, what, p, text.size(), options.matchCase);
        if (p < 0)
            return {};
        if (counts(editor, what, p, options))
            return {p, p + what.size()};
    }
}

} // namespace

FindReplace::Match FindReplace::findNext(Editor &editor, QByteArrayView what, const Options &options)
{
    if (what.isEmpty())
        return {};
    const qint64 selStart = editor.selStart();
    const QByteArrayView text = editor.content();
    const bool ascii = isAscii(what) && isAscii(text);
    if (options.down) {
        const qint64 start = editor.selLength() > 0 ? editor.positionAfter(selStart) : selStart;
        return ascii ? asciiSearch(editor, text, what, start, options)
                     : search(editor, what, start, editor.length(), options);
    }
    if (selStart < 1)
        return {};
    if (!ascii) {
        // A backward range finds the occurrence that ends at or before its start and starts last.
        return search(editor, what, selStart, 0, options);
    }
    for (qint64 p = selStart - what.size(); (p = asciiFindBackward(text, what, p, options.matchCase)) >= 0; --p)
        if (counts(editor, what, p, options))
            return {p, p + what.size()};
    return {};
}

qint64 FindReplace::replacementBound(qint64 length)
{
    return 4 * (length + 1);
}

namespace {

// Whether an occurrence may start anywhere in [lo, hi] of the text: certain "no" for ASCII, where the
// control compares bytes with letters folded; whole words are for the control to judge.
bool mayStartIn(QByteArrayView text, QByteArrayView what, qint64 lo, qint64 hi, bool matchCase)
{
    if (!isAscii(what) || !isAscii(text))
        return true;
    return asciiFind(text, what, lo, hi, matchCase) >= 0;
}

qint64 charStartAtOrBefore(QByteArrayView text, qint64 pos)
{
    while (pos > 0 && pos < text.size() && (text[pos] & 0xC0) == 0x80)
        --pos;
    return pos;
}

qint64 charStartAtOrAfter(QByteArrayView text, qint64 pos)
{
    while (pos < text.size() && (text[pos] & 0xC0) == 0x80)
        ++pos;
    return std::min(pos, qint64(text.size()));
}

// The text while Replace All works: the finished part in a buffer of its own, followed by the
// original text from position taken on, which stays in the control untouched until the end.
class Rewrite
{
public:
    Rewrite(Editor &editor, QByteArrayView what, const FindReplace::Options &options)
        : editor(editor), original(editor.content()), what(what), options(options),
          ascii(isAscii(what) && isAscii(original))
    {
        out.reserve(original.size() + original.size() / 8);
    }

    // The first occurrence starting at or after from, in the text as it stands now; from lies in
    // the rewritten part or at its end.
    FindReplace::Match find(qint64 from)
    {
        const qint64 outLength = out.size();
        // Occurrences that start in the rewritten part, or right at its end, whose preceding
        // character is one of ours, are searched in a copy of that stretch.
        const qint64 windowStart = charStartAtOrBefore(out, std::max<qint64>(0, from - 8));
        const qint64 windowEnd = charStartAtOrAfter(original, taken + 3 * what.size() + 16);
        window.resize(0);
        window += QByteArrayView(out).sliced(windowStart);
        window += original.sliced(taken, windowEnd - taken);
        const qint64 lo = from - windowStart, hi = outLength - windowStart;
        if (mayStartIn(window, what, lo, hi, options.matchCase)) {
            if (!scratch)
                scratch = std::make_unique<Editor>();
            scratch->setContent(window);
            const qint64 at = scratch->findText(what, lo, window.size(), options.matchCase, options.wholeWord);
            if (at >= 0 && at <= hi)
                return {windowStart + at, windowStart + scratch->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND)};
        }
        // Further on, the text is the original one, with the original neighbours.
        if (taken >= original.size())
            return {};
        const FindReplace::Match at = searchOriginal(charStartAtOrAfter(original, taken + 1));
        if (!at.found())
            return {};
        return {outLength + at.start - taken, outLength + at.end - taken};
    }

    // The first occurrence in the original text from start.
    FindReplace::Match searchOriginal(qint64 start)
    {
        return ascii ? asciiSearch(editor, original, what, start, options)
                     : search(editor, what, start, original.size(), options);
    }

    // Replaces [match.start, match.end) of the text as it stands now.
    void replace(const FindReplace::Match &match, QByteArrayView with)
    {
        if (match.start > out.size()) {
            const qint64 gap = match.start - out.size();
            out += original.sliced(taken, gap);
            taken += gap;
        }
        firstChange = std::min(firstChange, match.start);
        if (match.end <= out.size()) {
            out.replace(match.start, match.end - match.start, with.toByteArray());
        } else {
            taken += match.end - out.size();
            out.truncate(match.start);
            out += with;
        }
    }

    qint64 length() const { return out.size() + original.size() - taken; }

    // Puts the result in the control as one change, leaving alone what did not change.
    void apply(qint64 caret)
    {
        if (firstChange == std::numeric_limits<qint64>::max())
            return;
        const QByteArrayView changed = QByteArrayView(out).sliced(firstChange);
        editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
        editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(firstChange),
                             static_cast<long>(taken));
        editor.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(changed.size()),
                             Editor::bytes(changed));
        editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
        editor.moveCaretStyled(caret);
    }

private:
    Editor &editor;
    QByteArrayView original;
    QByteArrayView what;
    FindReplace::Options options;
    bool ascii;
    QByteArray out;
    QByteArray window;
    qint64 taken = 0;
    qint64 firstChange = std::numeric_limits<qint64>::max();
    std::unique_ptr<Editor> scratch;
};

} // namespace

qint64 FindReplace::replaceAll(Editor &editor, QByteArrayView what, QByteArrayView with, const Options &options)
{
    if (what.isEmpty())
        return 0;
    Rewrite text(editor, what, options);
    Match match = text.find(0);
    if (!match.found())
        return 0;
    const bool behindInserted = holdsOccurrence(with, what, options);
    // Searching behind the inserted text comes to the end of the text. Searching from the start again
    // ends by itself while no replacement makes the text longer: a shorter one shortens it every time,
    // and one of the same length changes the text at its first byte that differs from the occurrence,
    // always the same way, so the text only ever moves one way in order and never comes back. Only
    // replacements that make the text longer can go on forever, so only they count against the bound.
    const qint64 bound = replacementBound(editor.length());
    // Every occurrence before a replacement was replaced already, so one that starts earlier than
    // this far back cannot have formed: the search "from the start" may begin here instead.
    const qint64 reach = 3 * what.size() + 4;

    qint64 count = 0;
    qint64 growing = 0;
    qint64 caret = 0;
    while (match.found()) {
        const qint64 growth = with.size() - (match.end - match.start);
        if (growth > 0 && !behindInserted && ++growing > bound)
            break;
        if (text.length() + growth > TextFile::maxSize)
            break;
        text.replace(match, with);
        ++count;
        caret = match.start + with.size();
        match = text.find(behindInserted ? caret : std::max<qint64>(0, match.start - reach));
    }
    text.apply(caret);
    return count;
}
