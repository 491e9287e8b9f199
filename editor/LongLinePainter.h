#pragma once

#include "editor/LineLayout.h"
#include "editor/TextStyle.h"

#include <QRect>

#include <optional>

class QPainter;

// Draws the lines of the view of long lines as the control would draw them: only the stretch of each
// line on screen, the selection, the boxes of characters without a glyph, a text being composed and
// the caret.
class LongLinePainter
{
public:
    // A text an input method is composing, with the mark drawn under it.
    struct Composition
    {
        qint64 start = 0, length = 0;
        QColor mark;
    };
    // What one paint shows.
    struct Frame
    {
        // Where the start of each line is on screen, and how wide the text's area is.
        double left = 0;
        int width = 0;
        qint64 firstLine = 0;
        qint64 selectionStart = 0, selectionEnd = 0;
        // Whether this program holds the X11 primary selection: the selection is grey otherwise.
        bool primary = true;
        // The caret drawn, or -1 for none, and its width.
        qint64 caret = -1;
        int caretWidth = 1;
        std::optional<Composition> composition;
    };

    LongLinePainter(const ControlText &text, LineLayout &layout, const TextStyle &style);

    // The lines that meet the area asked for, on the paper already laid.
    void paint(QPainter &painter, const QRect &asked, const Frame &frame);

private:
    void paintLine(QPainter &painter, qint64 line, int top, const QRect &asked, const Frame &frame);

    const ControlText &text;
    LineLayout &layout;
    const TextStyle &style;
};
