/*
 * Finds word boundaries by asking the control where runs of like characters start and end. The
 * start query looks at the character before a position and the end query at the one after it, so
 * callers step one character along to reach the run on the other side. The text is only queried,
 * and the caret stays where it is.
 */
#include "editor/WordBounds.h"

#include "core/WidthIndex.h"
#include "editor/ControlText.h"

#include <QChar>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>

using Sci = QsciScintillaBase;

namespace {

// The control's start and end of the run at pos: of word characters only, or of any one kind.
qint64 runStart(const ControlText &text, qint64 pos, bool onlyWordCharacters = false)
{
    return text.send(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(pos), onlyWordCharacters ? 1 : 0);
}

qint64 runEnd(const ControlText &text, qint64 pos, bool onlyWordCharacters = false)
{
    return text.send(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(pos), onlyWordCharacters ? 1 : 0);
}

// A blank as Ctrl+arrows skip it: a space, a control character other than a line break, or any
// character that Unicode counts as a space.
bool isBlank(const ControlText &text, qint64 pos)
{
    // Four bytes hold the longest UTF-8 character; at the end of the text the range is empty.
    const QByteArrayView bytes = text.range(pos, std::min<qint64>(4, text.length() - pos));
    if (bytes.isEmpty())
        return false;
    const unsigned char b = static_cast<unsigned char>(bytes[0]);
    if (b < 0x80)
        return b == ' ' || (b < 0x20 && b != '\n' && b != '\r');
    const WidthIndex::Character c = WidthIndex::decode(bytes, 0);
    return c.code < 0x110000 && QChar::category(c.code) == QChar::Separator_Space;
}

} // namespace

namespace WordBounds {

qint64 right(const ControlText &text, qint64 pos)
{
    // With foo, two spaces and bar, 0 goes to 3 and then to 5; from 3 this step alone reaches 5.
    pos = runEnd(text, pos);
    if (isBlank(text, pos))
        pos = runEnd(text, pos);
    return pos;
}

qint64 left(const ControlText &text, qint64 pos)
{
    const qint64 before = text.positionBefore(pos);
    if (before < pos && isBlank(text, before))
        pos = runStart(text, pos);
    // Leading blanks may already have brought pos to 0, with no run left before it.
    if (pos > 0)
        pos = runStart(text, pos);
    return pos;
}

Span clicked(const ControlText &text, qint64 at, bool forward)
{
    const qint64 line = text.lineOf(at);
    if (forward && at < text.lineEnd(line))
        return {runStart(text, text.positionAfter(at)), runEnd(text, at)};
    if (at > text.lineStart(line)) {
        // The end is measured from the start found, not from at, which may lie inside the word.
        const qint64 start = runStart(text, at);
        return {start, runEnd(text, start)};
    }
    return {at, at};
}

qint64 startBackTo(const ControlText &text, qint64 pos)
{
    // Stepping past the character first makes a pos already at a word's start stay there, not fall
    // into the run before.
    return pos == text.lineEnd(text.lineOf(pos)) ? pos : runStart(text, text.positionAfter(pos));
}

qint64 endOnTo(const ControlText &text, qint64 pos)
{
    return pos > text.lineStart(text.lineOf(pos)) ? runEnd(text, text.positionBefore(pos)) : pos;
}

std::optional<Span> spoken(const ControlText &text, qint64 pos)
{
    Span word {runStart(text, pos, true), runEnd(text, pos, true)};
    // No word character touches pos, so the run before it is skipped: between foo and bar, two
    // spaces apart, 4 gives end 3 and start 0.
    if (word.start == word.end) {
        word.end = runStart(text, pos);
        if (word.end == 0)
            return std::nullopt;
        word.start = runStart(text, word.end, true);
    }
    return word;
}

} // namespace WordBounds
