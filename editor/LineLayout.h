#pragma once

#include "core/WidthIndex.h"
#include "editor/ControlText.h"

#include <QFont>
#include <QHash>

#include <cmath>

#include <functional>
#include <memory>
#include <optional>

// Where the characters of the control's lines lie across, for the view of long lines: the index of
// widths of each line it is asked about (kept through the line's edits, made again when lines join or
// split), the font's measures, and the one place that turns a position into an x and an x into a
// position, with one rule for the whole pixel an x falls in.
class LineLayout
{
public:
    // An edit of one line, told before the control makes it.
    struct Edit
    {
        qint64 line, offset, removed, inserted;
        // The line's length and the number of lines before the edit.
        qint64 lineLength, lines;
    };
    // An edit once the text holds it: whether it stayed within its line (else every index was
    // dropped), with the line's length now.
    struct Applied
    {
        Edit edit;
        bool withinLine;
        qint64 length;
    };

    // applied hears of each edit as the layout takes it in.
    LineLayout(const ControlText &text, std::function<void(const Applied &)> applied);

    // The edit about to be made, applied to its line's index once the text holds it: at the next
    // edit told or question asked.
    void expect(const Edit &edit);
    void applyExpected();
    // Every index is made again when next needed; an edit expected is no longer.
    void forget();

    // The font's measures, taken again when the control's font or tab width changed.
    void refresh();
    const QFont &font() const { return shownFont; }
    int lineHeight() const { return rowHeight; }
    int ascent() const { return fontAscent; }
    int capitalHeight() const { return capital; }
    double averageCharWidth() const { return averageWidth; }

    std::shared_ptr<WidthIndex> indexOf(qint64 line);
    WidthIndex::Text textOf(qint64 line) const;
    // The x of a position from the start of its line (a line's end for a position in its line break).
    double xOf(qint64 pos);
    // The character boundary of the line nearest to x, and the last one at or before it.
    qint64 nearestOnLine(qint64 line, double x);
    qint64 characterOnLine(qint64 line, double x);

    // The whole pixel an x on screen falls in, as the control tells its points (a line may be wider
    // than an int of pixels).
    static double pixelOf(double x) { return std::floor(x); }
    // Where the control draws a caret whose position lies x from the start of its line, left on screen:
    // at the whole pixel nearest to half a pixel before it, but at the start of a line itself.
    static double caretPixel(double left, double x);

private:
    ControlText text;
    std::function<void(const Applied &)> applied;
    std::optional<Edit> expected;
    QHash<qint64, std::shared_ptr<WidthIndex>> indices;

    QFont shownFont;
    double tabWidth = 8;
    int rowHeight = 1;
    int fontAscent = 1;
    int capital = 1;
    double averageWidth = 1;
    std::shared_ptr<QHash<char32_t, double>> widths;
};
