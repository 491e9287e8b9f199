#pragma once

#include <QtGlobal>

#include <optional>

class ControlText;

// Where words begin and end, by the control's table of word characters, blanks and punctuation, for
// each thing that moves or selects by words: the caret with Ctrl, a double click held or not, and a
// screen reader reading word by word. Each follows the control's own rule for it.
namespace WordBounds {

struct Span
{
    qint64 start, end;
};

// Ctrl+Right: over the run the caret is in, then over the blanks after it.
qint64 right(const ControlText &text, qint64 pos);
// Ctrl+Left (and Ctrl+Backspace): over the blanks before the caret, then over the run before them.
qint64 left(const ControlText &text, qint64 pos);
// The word a double click selects around the character at: on from there, or, clicked past the end of
// its line or going backwards, the word before it.
Span clicked(const ControlText &text, qint64 at, bool forward);
// A double click held and dragged: back to the start of the word at pos (not over a line end), or on to
// the end of the word before pos (not over a line start).
qint64 startBackTo(const ControlText &text, qint64 pos);
qint64 endOnTo(const ControlText &text, qint64 pos);
// The word a screen reader is told at pos: a run of word characters; between words, the word before.
std::optional<Span> spoken(const ControlText &text, qint64 pos);

} // namespace WordBounds
