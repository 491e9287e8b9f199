#include "core/FindReplace.h"

#include "core/TextFile.h"

#include <algorithm>
#include <limits>

namespace {

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
}

// The first p >= from where the ASCII text holds what, compared as the control compares ASCII (letters
// folded unless case must match); -1 when there is none starting at or before last.
qint64 asciiFind(QByteArrayView text, QByteArrayView what, qint64 from, qint64 last, bool matchCase)
{
    const char first = matchCase ? what[0] : TextSearch::foldAscii(what[0]);
    const char other = (!matchCase && first >= 'a' && first <= 'z') ? char(first - 32) : first;
    const char *data = text.data();
    last = std::min(last, qint64(text.size() - what.size()));
    for (qint64 p = from; p <= last; ++p) {
        if (data[p] != first && data[p] != other)
            continue;
        qint64 i = 1;
        while (i < what.size() && (matchCase ? data[p + i] == what[i] : TextSearch::foldAscii(data[p + i]) == TextSearch::foldAscii(what[i])))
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

// Whether the occurrence of what at p counts under the options.
bool counts(QByteArrayView text, QByteArrayView what, qint64 p, const FindReplace::Options &options)
{
    return !options.wholeWord || TextSearch::isWholeWord(text, p, p + what.size());
}

// The first occurrence from start in an ASCII text, found by its bytes with ASCII folding: the same
// occurrences as the general search, which folds every character, many times faster.
FindReplace::Match asciiSearch(QByteArrayView text, QByteArrayView what, qint64 start,
                               const FindReplace::Options &options)
{
    for (qint64 p = start;; ++p) {
        p = asciiFind(text, what, p, text.size(), options.matchCase);
        if (p < 0)
            return {};
        if (counts(text, what, p, options))
            return {p, p + what.size()};
    }
}

TextSearch searchFor(QByteArrayView what, const FindReplace::Options &options)
{
    return TextSearch(what, options.matchCase, options.wholeWord);
}

} // namespace

FindReplace::Match FindReplace::findNext(QByteArrayView text, qint64 selStart, qint64 selLength,
                                         QByteArrayView what, const Options &options)
{
    if (what.isEmpty())
        return {};
    const bool ascii = isAscii(what) && isAscii(text);
    if (options.down) {
        const qint64 start = selLength > 0 ? TextSearch::positionAfter(text, selStart) : selStart;
        return ascii ? asciiSearch(text, what, start, options) : searchFor(what, options).find(text, start, text.size());
    }
    if (selStart < 1)
        return {};
    if (!ascii)
        return searchFor(what, options).find(text, selStart, 0);
    for (qint64 p = selStart - what.size(); (p = asciiFindBackward(text, what, p, options.matchCase)) >= 0; --p)
        if (counts(text, what, p, options))
            return {p, p + what.size()};
    return {};
}

qint64 FindReplace::replacementBound(qint64 length)
{
    return 4 * (length + 1);
}

namespace {

// Whether an occurrence may start anywhere in [lo, hi] of the text: certain "no" for ASCII, compared
// byte by byte with letters folded; whole words are judged later.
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
// original text from position taken on, which stays untouched until the end.
class Rewrite
{
public:
    Rewrite(QByteArrayView original, QByteArrayView what, const FindReplace::Options &options)
        : original(original), what(what), options(options), search(searchFor(what, options)),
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
            const FindReplace::Match at = search.find(window, lo, window.size());
            if (at.found() && at.start <= hi)
                return {windowStart + at.start, windowStart + at.end};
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
        return ascii ? asciiSearch(original, what, start, options) : search.find(original, start, original.size());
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

    // The result as one change, leaving out what did not change.
    FindReplace::Replaced result(qint64 count, qint64 caret)
    {
        if (count == 0)
            return {};
        return {count, firstChange, taken, caret, std::move(out)};
    }

private:
    QByteArrayView original;
    QByteArrayView what;
    FindReplace::Options options;
    TextSearch search;
    bool ascii;
    QByteArray out;
    QByteArray window;
    qint64 taken = 0;
    qint64 firstChange = std::numeric_limits<qint64>::max();
};

} // namespace

FindReplace::Replaced FindReplace::replaceAll(QByteArrayView original, QByteArrayView what, QByteArrayView with,
                                              const Options &options)
{
    if (what.isEmpty())
        return {};
    Rewrite text(original, what, options);
    Match match = text.find(0);
    if (!match.found())
        return {};
    const bool behindInserted = searchFor(what, options).find(with, 0, with.size()).found();
    // Searching behind the inserted text comes to the end of the text. Searching from the start again
    // ends by itself while no replacement makes the text longer: a shorter one shortens it every time,
    // and one of the same length changes the text at its first byte that differs from the occurrence,
    // always the same way, so the text only ever moves one way in order and never comes back. Only
    // replacements that make the text longer can go on forever, so only they count against the bound.
    const qint64 bound = replacementBound(original.size());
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
    return text.result(count, caret);
}
