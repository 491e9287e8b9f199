#include "core/WidthIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

WidthIndex::WidthIndex(Advance advance_, double tabWidth_, double minimumTabGap_, qint64 blockBytes_)
    : advance(std::move(advance_)), tabWidth(tabWidth_ > 0 ? tabWidth_ : 1), minimumTabGap(minimumTabGap_),
      blockBytes(std::max<qint64>(blockBytes_, 4))
{
    // The ASCII widths are asked for once, so measure and step add them without a call. The tab's
    // 0 is never added, as both deal with a tab before they look here.
    for (char32_t c = 0; c < 128; ++c)
        ascii[c] = c == '\t' ? 0 : advance(c);
}

// offset must lie inside bytes. A malformed sequence, or one cut off by the end of bytes, yields
// its first byte alone with length 1, so a walk always moves on.
WidthIndex::Character WidthIndex::decode(QByteArrayView bytes, qint64 offset)
{
    const auto at = [&](qint64 i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(offset);
    if (lead < 0x80)
        return {lead, 1};
    const qint64 left = bytes.size() - offset;
    const auto follows = [&](qint64 i, unsigned char low, unsigned char high) {
        return i < left && at(offset + i) >= low && at(offset + i) <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF && follows(1, 0x80, 0xBF))
        return {char32_t(lead & 0x1F) << 6 | (at(offset + 1) & 0x3F), 2};
    // The second byte's range depends on the lead: after E0 it starts at A0, which shuts out
    // overlong forms, and after ED it ends at 9F, which shuts out surrogates. So E2 82 AC gives
    // 0x20AC, while ED A0 80 comes out as three stray bytes.
    if (lead >= 0xE0 && lead <= 0xEF && follows(1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) &&
        follows(2, 0x80, 0xBF))
        return {char32_t(lead & 0x0F) << 12 | char32_t(at(offset + 1) & 0x3F) << 6 | (at(offset + 2) & 0x3F), 3};
    if (lead >= 0xF0 && lead <= 0xF4 && follows(1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) &&
        follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF))
        return {char32_t(lead & 0x07) << 18 | char32_t(at(offset + 1) & 0x3F) << 12 |
                    char32_t(at(offset + 2) & 0x3F) << 6 | (at(offset + 3) & 0x3F),
                4};
    return {invalidByte(lead), 1};
}

double WidthIndex::step(char32_t code, double x) const
{
    // With stops every 40 and a gap of 2, a tab at 37 goes to 40, but one at 38 goes to 80.
    if (code == '\t')
        return (std::floor((x + minimumTabGap) / tabWidth) + 1) * tabWidth;
    return x + (code < 128 ? ascii[code] : advance(code));
}

WidthIndex::Block WidthIndex::measure(QByteArrayView bytes) const
{
    Block block;
    block.length = bytes.size();
    double x = 0, lastStop = 0;
    for (qint64 i = 0; i < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 && b != '\t') {
            x += ascii[b];
            ++i;
            continue;
        }
        const Character c = decode(bytes, i);
        i += c.length;
        if (c.code != '\t') {
            x += advance(c.code);
        } else if (!block.hasTab) {
            // The first stop is the block's own business only through its start; what follows it is
            // measured from there.
            block.hasTab = true;
            block.lead = x;
            x = lastStop = 0;
        } else {
            x = lastStop = step('\t', x);
        }
    }
    if (!block.hasTab) {
        block.lead = x;
    } else {
        // Measuring from 0 at the first stop is exact because stops are multiples of tabWidth:
        // moving the text by whole tab widths moves its later stops just as far.
        block.middle = lastStop;
        block.tail = x - lastStop;
    }
    return block;
}

double WidthIndex::endOf(const Block &block, double startX) const
{
    if (!block.hasTab)
        return startX + block.lead;
    // Only the first tab depends on startX. With letters 10 wide, stops every 40 and a gap of 2,
    // "ab", tab, "c", tab, "d" has lead 20, middle 40 and tail 10; from 30 the first stop is 80
    // and the end 130.
    return step('\t', startX + block.lead) + block.middle + block.tail;
}

std::vector<WidthIndex::Block> WidthIndex::measureRange(qint64 start, qint64 length, const Text &text) const
{
    std::vector<Block> out;
    if (length <= 0)
        return out;
    const QByteArrayView bytes = text(start, length);
    const auto continues = [&](qint64 i) { return (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; };
    for (qint64 pieceStart = 0; pieceStart < length;) {
        // A byte that continues no character starts one; past the longest character there is one.
        qint64 end = std::min(pieceStart + blockBytes, length);
        for (int skipped = 0; end < length && skipped < 3 && continues(end); ++skipped)
            ++end;
        out.push_back(measure(bytes.sliced(pieceStart, end - pieceStart)));
        pieceStart = end;
    }
    return out;
}

// Entries before summedUpTo stay valid, so only later blocks are added up. xs holds at least its
// leading 0 afterwards, even without blocks, which lets callers use xs.back().
void WidthIndex::sum() const
{
    starts.resize(blocks.size());
    xs.resize(blocks.size() + 1);
    if (summedUpTo == 0)
        xs[0] = 0;
    for (std::size_t i = summedUpTo; i < blocks.size(); ++i) {
        starts[i] = i == 0 ? 0 : starts[i - 1] + blocks[i - 1].length;
        xs[i + 1] = endOf(blocks[i], xs[i]);
    }
    summedUpTo = blocks.size();
}

void WidthIndex::reset(qint64 length)
{
    total = length;
    blocks.clear();
    measured = 0;
    summedUpTo = 0;
    answerCount = nextAnswer = 0;
}

bool WidthIndex::measureThrough(qint64 offset, const Text &text)
{
    if (measured >= total)
        return false;
    // A few blocks at a time, so that a walk along the line does not stop at every block.
    qint64 end = std::min(total, std::max(offset + 1, measured + 16 * blockBytes));
    // The end moves past continuing bytes, since the next measuring starts there and must not
    // start inside a character.
    const QByteArrayView after = text(end, std::min<qint64>(3, total - end));
    for (qsizetype i = 0; i < after.size() && (static_cast<unsigned char>(after[i]) & 0xC0) == 0x80; ++i)
        ++end;
    const std::vector<Block> more = measureRange(measured, end - measured, text);
    blocks.insert(blocks.end(), more.begin(), more.end());
    measured = end;
    return true;
}

void WidthIndex::replace(qint64 start, qint64 removed, qint64 inserted, const Text &text)
{
    total += inserted - removed;
    // An edit past what was measured changes nothing measured.
    if (blocks.empty() || start - 3 >= measured)
        return;
    sum();
    // The blocks within a character's length of the edit are measured again, so that characters
    // joined or split by it are measured whole; where that reaches the end of what was measured, the
    // rest waits until it is asked for.
    const std::size_t first = blockAt(std::max<qint64>(start - 3, 0));
    const qint64 end = start + removed + 3;
    summedUpTo = std::min(summedUpTo, first);
    forgetFrom(starts[first]);
    if (end >= measured) {
        measured = starts[first];
        blocks.resize(first);
        return;
    }
    const std::size_t last = blockAt(end);
    const qint64 from = starts[first];
    const qint64 oldLength = starts[last] + blocks[last].length - from;
    std::vector<Block> fresh = measureRange(from, oldLength - removed + inserted, text);
    blocks.erase(blocks.begin() + qsizetype(first), blocks.begin() + qsizetype(last) + 1);
    blocks.insert(blocks.begin() + qsizetype(first), fresh.begin(), fresh.end());
    measured += inserted - removed;
}

double WidthIndex::width() const
{
    sum();
    if (measured >= total)
        return xs.back();
    // The rest as wide for each byte as what was measured, or as a letter where nothing was.
    const double perByte = measured > 0 ? xs.back() / double(measured) : ascii[int('x')];
    return xs.back() + double(total - measured) * perByte;
}

std::size_t WidthIndex::blockAt(qint64 offset) const
{
    // The last start at or before offset wins: with starts 0, 4096 and 8192, offset 4096 is in
    // block 1.
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    return after == starts.begin() ? 0 : std::size_t(after - starts.begin()) - 1;
}

std::size_t WidthIndex::blockAtX(double x) const
{
    // xs has one more entry than there are blocks: the end of the line.
    const auto after = std::upper_bound(xs.begin(), xs.end() - 1, x);
    return after == xs.begin() ? 0 : std::size_t(after - xs.begin()) - 1;
}

WidthIndex::Point WidthIndex::walkStart(std::size_t i, qint64 offset, double x) const
{
    // Only a boundary inside the block: one at its end has the x of a walk through the block before,
    // which need not be the next block's sum to the last bit.
    Point start {starts[i], xs[i]};
    const qint64 end = starts[i] + blocks[i].length;
    for (std::size_t n = 0; n < answerCount; ++n) {
        const Point &answer = answers[n];
        if (answer.offset > start.offset && answer.offset < end && answer.offset <= offset && answer.x <= x)
            start = answer;
    }
    return start;
}

void WidthIndex::remember(const Point &answer)
{
    for (std::size_t n = 0; n < answerCount; ++n)
        if (answers[n].offset == answer.offset)
            return;
    answers[nextAnswer] = answer;
    nextAnswer = (nextAnswer + 1) % answersKept;
    answerCount = std::min(answerCount + 1, answersKept);
}

void WidthIndex::forgetFrom(qint64 offset)
{
    std::size_t kept = 0;
    for (std::size_t n = 0; n < answerCount; ++n)
        if (answers[n].offset < offset)
            answers[kept++] = answers[n];
    answerCount = kept;
    nextAnswer = kept % answersKept;
}

double WidthIndex::x(qint64 offset, const Text &text)
{
    if (offset <= 0)
        return 0;
    while (offset >= measured && measureThrough(offset, text)) {
    }
    sum();
    if (offset >= total)
        return xs.back();
    const Point from = walkStart(blockAt(offset), offset, std::numeric_limits<double>::infinity());
    const QByteArrayView bytes = text(from.offset, offset - from.offset);
    double x = from.x;
    for (qint64 at = 0; at < bytes.size();) {
        const Character c = decode(bytes, at);
        x = step(c.code, x);
        at += c.length;
    }
    remember({offset, x});
    return x;
}

WidthIndex::Point WidthIndex::atOrBefore(double x, const Text &text)
{
    if (x <= 0)
        return {0, 0};
    // Measured on until the measured blocks reach past x.
    for (sum(); xs.back() <= x && measureThrough(measured, text); sum()) {
    }
    if (blocks.empty())
        return {0, 0};
    const std::size_t i = blockAtX(x);
    const qint64 end = starts[i] + blocks[i].length;
    // The widths are never negative: every boundary before one at or before x is too.
    Point at = walkStart(i, end, x);
    // A piece at a time, so that a walk of a few characters reads no more than a few characters
    // (and the longest character's bytes past them).
    while (at.offset < end) {
        const qint64 pieceEnd = std::min(end, at.offset + 256);
        const QByteArrayView bytes = text(at.offset, std::min(end, pieceEnd + 3) - at.offset);
        const qint64 start = at.offset;
        for (qint64 offset = 0; start + offset < pieceEnd; at.offset = start + offset) {
            const Character c = decode(bytes, offset);
            const double next = step(c.code, at.x);
            if (next > x) {
                remember(at);
                return at;
            }
            at.x = next;
            offset += c.length;
        }
    }
    return at;
}

qint64 WidthIndex::nearest(double x, const Text &text)
{
    const Point before = atOrBefore(x, text);
    if (before.offset >= total)
        return total;
    const QByteArrayView bytes = text(before.offset, std::min<qint64>(4, total - before.offset));
    const Character c = decode(bytes, 0);
    const double next = step(c.code, before.x);
    // A character from 30 to 40 gives its start for 34 and its end for 35.
    return x < (before.x + next) / 2 ? before.offset : before.offset + c.length;
}
