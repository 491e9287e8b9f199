#include "editor/LongLinePainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

LongLinePainter::LongLinePainter(const ControlText &text_, LineLayout &layout_, const TextStyle &style_)
    : text(text_), layout(layout_), style(style_)
{
}

void LongLinePainter::paint(QPainter &painter, const QRect &asked, const Frame &frame)
{
    // Only the lines the paint asks for, as the control does, and the line below them: its boxes
    // reach a pixel up into the last of them, which the background has just covered.
    const int lineHeight = layout.lineHeight();
    const qint64 lines = text.lineCount();
    for (qint64 row = asked.top() / lineHeight; frame.firstLine + row < lines && row * lineHeight - 1 <= asked.bottom(); ++row)
        paintLine(painter, frame.firstLine + row, int(row * lineHeight), asked, frame);
}

void LongLinePainter::paintLine(QPainter &painter, qint64 line, int top, const QRect &asked, const Frame &frame)
{
    const qint64 start = text.lineStart(line), length = text.lineEnd(line) - start;
    const std::shared_ptr<WidthIndex> index = layout.indexOf(line);
    const WidthIndex::Text lineText = layout.textOf(line);
    const int lineHeight = layout.lineHeight(), ascent = layout.ascent();
    // As on the control, the boxes of control characters may reach a pixel into the line above: the
    // lines are drawn from the top down.
    const double left = frame.left;
    const QColor selBack = frame.primary ? style.selection : style.selectionElsewhere, selFore = style.selectedText;
    painter.setFont(layout.font());

    // Only the stretch on screen that the paint asks for, and a few characters either side of it,
    // whose glyphs may reach into it.
    const double slack = 3 * layout.averageCharWidth();
    const double shownFrom = std::max(0.0, asked.left() - slack), shownTo = std::min(double(frame.width), asked.right() + 1 + slack);
    const WidthIndex::Point from = index->atOrBefore(shownFrom - left, lineText);
    const qint64 to = std::min(length, index->atOrBefore(shownTo - left, lineText).offset + 4);
    const QByteArrayView bytes = text.range(start + from.offset, to - from.offset);
    const double baseline = top + ascent;

    QString run;
    double runX = from.x;
    bool runSelected = false;
    const auto flush = [&](double endX) {
        if (!run.isEmpty()) {
            if (runSelected)
                painter.fillRect(QRectF(left + runX, top, endX - runX, lineHeight), selBack);
            painter.setPen(runSelected ? selFore : style.ink);
            painter.drawText(QPointF(left + runX, baseline), run);
        }
        run.clear();
        runX = endX;
    };
    double x = from.x;
    for (qint64 i = 0; i < bytes.size() && left + x < shownTo;) {
        const WidthIndex::Character c = WidthIndex::decode(bytes, i);
        const qint64 pos = start + from.offset + i;
        const bool selected = pos >= frame.selectionStart && pos < frame.selectionEnd;
        const double next = index->step(c.code, x);
        const bool box = TextStyle::drawnAsBox(c.code);
        if (c.code == '\t' || box || selected != runSelected) {
            flush(x);
            runSelected = selected;
        }
        if (c.code == '\t') {
            if (selected)
                painter.fillRect(QRectF(left + x, top, next - x, lineHeight), selBack);
            runX = next;
        } else if (box) {
            // A box with its corners cut, in the text's colour, from the height of a capital to just
            // under the baseline, with the name in the background's colour.
            if (selected)
                painter.fillRect(QRectF(left + x, top, next - x, lineHeight), selBack);
            const QColor ink = selected ? selFore : style.ink, paper = selected ? selBack : style.paper;
            const int boxTop = top + ascent - layout.capitalHeight(), boxBottom = top + ascent + 1;
            painter.fillRect(QRectF(QPointF(left + x + 1, boxTop + 1), QPointF(left + next, boxBottom - 1)), ink);
            painter.fillRect(QRectF(QPointF(left + x + 2, boxTop), QPointF(left + next - 1, boxBottom)), ink);
            painter.setPen(paper);
            painter.drawText(QPointF(left + x + 2, baseline), TextStyle::boxName(c.code));
            runX = next;
        } else {
            run += QString::fromUcs4(&c.code, 1);
        }
        x = next;
        i += c.length;
    }
    flush(x);
    // A selected line break shows as a box of one average character.
    if (from.offset + bytes.size() >= length && frame.selectionStart <= start + length &&
        frame.selectionEnd > start + length && line + 1 < text.lineCount())
        painter.fillRect(QRectF(left + x, top, layout.averageCharWidth(), lineHeight), selBack);

    if (const std::optional<Composition> &composed = frame.composition;
        composed && composed->start + composed->length > start && composed->start <= start + length) {
        // The control's plain underline, a pixel below the baseline, from the pixel of its start to
        // that of its end, both included.
        const double markFrom = LineLayout::pixelOf(left + index->x(std::max(composed->start - start, qint64(0)), lineText));
        const double markTo = LineLayout::pixelOf(left + index->x(std::min(composed->start + composed->length - start, length), lineText));
        painter.fillRect(QRectF(markFrom, top + ascent + 1, markTo - markFrom + 1, 1), composed->mark);
    }
    if (frame.caret >= start && frame.caret <= start + length) {
        const double caretX = index->x(frame.caret - start, lineText);
        painter.fillRect(QRectF(LineLayout::caretPixel(left, caretX), top, frame.caretWidth, lineHeight), style.caret);
    }
}
