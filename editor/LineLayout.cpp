/*
 * Answers where a position lies across its line, and which position lies at an x, from one width
 * index per line, made on demand and cached by line number. An edit is announced before the text
 * changes and only taken into the index at the next announcement or lookup, when the text already
 * holds it. Character widths are cached per font and shared by the indices made for that font.
 */
#include "editor/LineLayout.h"

#include "editor/TextStyle.h"

#include <QFontMetricsF>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cmath>

using Sci = QsciScintillaBase;

namespace {

// The control's own rule: a tab closer than this to its stop goes on to the next one.
constexpr double minimumTabGap = 2;

} // namespace

LineLayout::LineLayout(const ControlText &text_, std::function<void(const Applied &)> applied_)
    : text(text_), applied(std::move(applied_))
{
}

void LineLayout::expect(const Edit &edit)
{
    // The previous edit has to be settled while the text holds it but not yet the new one, or the
    // length check would see both.
    applyExpected();
    expected = edit;
}

void LineLayout::applyExpected()
{
    if (!expected)
        return;
    // Emptied before the callback runs, so a question asked from there does not apply the same
    // edit twice.
    const Edit edit = *std::exchange(expected, std::nullopt);
    const qint64 length = text.lineEnd(edit.line) - text.lineStart(edit.line);
    // A line of 1000 with 3 removed and 5 inserted must now measure 1002, with the line count
    // unchanged. Otherwise line numbers may have shifted, and every index keyed by them is
    // dropped.
    const bool withinLine = text.lineCount() == edit.lines && length == edit.lineLength - edit.removed + edit.inserted;
    if (!withinLine)
        indices.clear();
    else if (const auto found = indices.constFind(edit.line); found != indices.constEnd())
        (*found)->replace(edit.offset, edit.removed, edit.inserted, textOf(edit.line));
    applied({edit, withinLine, length});
}

void LineLayout::forget()
{
    indices.clear();
    expected.reset();
}

void LineLayout::refresh()
{
    const QFont now = text.control()->font();
    const double tabs = double(text.send(Sci::SCI_GETTABWIDTH));
    if (widths && now == shownFont && tabs * QFontMetricsF(shownFont).horizontalAdvance(u' ') == tabWidth)
        return;
    shownFont = now;
    const QFontMetricsF metrics(shownFont);
    tabWidth = metrics.horizontalAdvance(u' ') * tabs;
    rowHeight = std::max<int>(1, text.send(Sci::SCI_TEXTHEIGHT));
    fontAscent = int(metrics.ascent());
    capital = int(std::ceil(metrics.ascent()));
    averageWidth = metrics.averageCharWidth();
    // A new table instead of a cleared one: an index a caller still holds keeps the old table
    // along with its old metrics, and the two fonts' widths never mix.
    widths = std::make_shared<QHash<char32_t, double>>();
    indices.clear();
}

WidthIndex::Text LineLayout::textOf(qint64 line) const
{
    const qint64 start = text.lineStart(line);
    return [this, start](qint64 from, qint64 length) { return text.range(start + from, length); };
}

std::shared_ptr<WidthIndex> LineLayout::indexOf(qint64 line)
{
    // Edit first, then font, so that the lookup below finds only indices in step with both.
    applyExpected();
    refresh();
    if (const auto found = indices.constFind(line); found != indices.constEnd())
        return *found;
    // Only the lines on screen and those the caret visits are kept.
    if (indices.size() > 256)
        indices.clear();
    const QFontMetricsF metrics(shownFont);
    const auto advance = [metrics, cache = widths](char32_t c) {
        if (const auto found = cache->constFind(c); found != cache->constEnd())
            return *found;
        // The box test comes first, so only marks not drawn as boxes get no width of their own.
        double width;
        if (TextStyle::drawnAsBox(c))
            width = metrics.horizontalAdvance(TextStyle::boxName(c)) + TextStyle::boxPadding;
        else if (const QChar::Category kind = QChar::category(c);
                 kind == QChar::Mark_NonSpacing || kind == QChar::Mark_Enclosing)
            width = 0;
        else
            width = metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
        cache->insert(c, width);
        return width;
    };
    auto index = std::make_shared<WidthIndex>(advance, tabWidth, minimumTabGap);
    index->reset(text.lineEnd(line) - text.lineStart(line));
    indices.insert(line, index);
    return index;
}

double LineLayout::xOf(qint64 pos)
{
    const qint64 line = text.lineOf(pos);
    // For a line from 10 to 15, position 16 inside its break counts as 15, offset 5.
    return indexOf(line)->x(std::min(pos, text.lineEnd(line)) - text.lineStart(line), textOf(line));
}

qint64 LineLayout::nearestOnLine(qint64 line, double x)
{
    return text.lineStart(line) + indexOf(line)->nearest(x, textOf(line));
}

qint64 LineLayout::characterOnLine(qint64 line, double x)
{
    return text.lineStart(line) + indexOf(line)->atOrBefore(x, textOf(line)).offset;
}

double LineLayout::caretPixel(double left, double x)
{
    // With left 0, x 10 gives round(9.49) = 9; taking off just 0.5 would give 9.5, which rounds up
    // to 10.
    return std::round(left + x - (x > 0 ? 0.51 : 0));
}
