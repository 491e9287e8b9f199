#pragma once

#include <QByteArrayView>

#include <array>
#include <functional>
#include <vector>

// Horizontal positions in one line of UTF-8 text, kept as the widths of blocks of a few thousand bytes
// with their running sums, so that the x of a position, the position at an x and an edit cost in
// proportion to a block and the number of blocks, not to the line. Blocks are measured from the start
// of the line only as far as a question needs, so a line is first shown without measuring all of it. Characters may have any width;
// a tab goes to the next tab stop, so a block that holds one is kept as the width before its first
// tab, the stops its tabs span, and the width after its last one. The last few answers are kept too:
// a question walks on from the nearest of them before it in its block, so that what a paint or a
// click asks, each within a screen of what was asked before it, costs that stretch, not a block.
class WidthIndex
{
public:
    // The width of a character other than a tab; a byte that starts no valid character is passed as
    // invalidByte(byte).
    using Advance = std::function<double(char32_t)>;
    // The bytes [start, start + length) of the line, start and length inside it.
    using Text = std::function<QByteArrayView(qint64 start, qint64 length)>;

    static constexpr char32_t invalidByte(unsigned char byte) { return 0x110000 + byte; }

    // minimumTabGap: a tab closer than this to its stop goes on to the next one.
    WidthIndex(Advance advance, double tabWidth, double minimumTabGap, qint64 blockBytes = 4096);

    // The character that starts at offset of the bytes: its code point (or invalidByte) and length.
    struct Character
    {
        char32_t code;
        int length;
    };
    static Character decode(QByteArrayView bytes, qint64 offset);

    // The x behind the character at x.
    double step(char32_t code, double x) const;

    // A line of this many bytes, none of them measured yet.
    void reset(qint64 length);
    // After the line's bytes [start, start + removed) were replaced by inserted bytes; text is the line
    // as it is now.
    void replace(qint64 start, qint64 removed, qint64 inserted, const Text &text);

    qint64 length() const { return total; }
    // The line's width once it has all been measured; until then the width measured so far and, for
    // the rest, as much for each byte as the measured ones took.
    double width() const;
    // The x of the start of the character at offset, a character boundary.
    double x(qint64 offset, const Text &text);
    // The character boundary nearest to x.
    qint64 nearest(double x, const Text &text);
    // The last character boundary at or before x (the start of the line before it), with its x.
    struct Point
    {
        qint64 offset;
        double x;
    };
    Point atOrBefore(double x, const Text &text);

private:
    struct Block
    {
        qint64 length = 0;
        bool hasTab = false;
        double lead = 0;   // before the first tab, or the whole width without one
        double middle = 0; // from the stop of the first tab to that of the last
        double tail = 0;   // after the last tab
    };
    Block measure(QByteArrayView bytes) const;
    double endOf(const Block &block, double startX) const;
    // Measures [start, start + length) into blocks of about the block size, ending at characters.
    std::vector<Block> measureRange(qint64 start, qint64 length, const Text &text) const;
    // Measures on from the end of the measured blocks to the end of the character at offset (at least
    // a few blocks' worth); false when the whole line was measured already.
    bool measureThrough(qint64 offset, const Text &text);
    void sum() const;
    // The block holding offset (the last one for the end of the line).
    std::size_t blockAt(qint64 offset) const;
    std::size_t blockAtX(double x) const;
    // Where a walk in block i to offset, or to x, starts: the block's start, or the last boundary
    // answered inside the block at or before both.
    Point walkStart(std::size_t i, qint64 offset, double x) const;
    void remember(const Point &answer);
    // Drops the answers from offset on, whose blocks are measured again.
    void forgetFrom(qint64 offset);

    Advance advance;
    double tabWidth;
    double minimumTabGap;
    qint64 blockBytes;
    double ascii[128];
    qint64 total = 0;
    // The measured blocks, from the start of the line to measured.
    std::vector<Block> blocks;
    qint64 measured = 0;
    // Running sums, made on when next asked as far as the blocks reach, and again from an edit on:
    // where each block starts, and its x (with the end of the last block's after it).
    mutable std::vector<qint64> starts;
    mutable std::vector<double> xs;
    mutable std::size_t summedUpTo = 0;
    // Boundaries inside blocks answered lately, each with its x as a walk from its block's start
    // gives it; the oldest gives way.
    static constexpr std::size_t answersKept = 8;
    std::array<Point, answersKept> answers {};
    std::size_t answerCount = 0, nextAnswer = 0;
};
