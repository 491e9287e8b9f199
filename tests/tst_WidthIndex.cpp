// The index of widths gives the same positions as measuring the whole line from its start.
#include "core/WidthIndex.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

class WidthIndexTest : public QObject
{
    Q_OBJECT

private slots:
    void positionsMatchAWalkFromTheStart_data();
    void positionsMatchAWalkFromTheStart();
    void editsMatchAFreshIndex_data();
    void editsMatchAFreshIndex();
    void measuresOnlyAsFarAsAsked();
    void questionsNearAnEarlierOneReadOnlyTheStretchBetween();
    void decodesAsTheControlDoes_data();
    void decodesAsTheControlDoes();
};

namespace {

// Widths unlike one another: narrow and wide letters, a zero-width combining mark, stray bytes.
double advance(char32_t c)
{
    if (c >= WidthIndex::invalidByte(0))
        return 23.25;
    // This and the range below also satisfy c >= 0x80, so they must be asked for before it.
    if (c == 0x301)
        return 0;
    if (c >= 0x4E00 && c <= 0x9FFF)
        return 14.5;
    if (c >= 0x80)
        return 9.75;
    // The widths here are multiples of a quarter, which a double holds exactly. Sums therefore do
    // not depend on the order in which blocks are added.
    return c == 'i' ? 3.5 : 7;
}

// A tab ends at the next multiple of 56 that is more than 2 away: from 53.75 it goes to 56, from
// 54 already to 112.
constexpr double tabWidth = 56, tabGap = 2;

WidthIndex makeIndex(qint64 blockBytes)
{
    return WidthIndex(advance, tabWidth, tabGap, blockBytes);
}

// The result refers to the line and does not copy it, so the line must outlive it. A range outside
// the line ends the program at once, also in builds where sliced() does not check.
WidthIndex::Text over(const QByteArray &line)
{
    return [&line](qint64 start, qint64 length) {
        if (start < 0 || length < 0 || start + length > line.size())
            qFatal("range outside the line");
        return QByteArrayView(line).sliced(start, length);
    };
}

QByteArray randomLine(QRandomGenerator &random, int pieces)
{
    // Pieces can join: "\xE4\xB8" followed by "\x80" makes the valid character U+4E00. Decoding
    // thus depends on the neighbours, which edits can change.
    static const QList<QByteArray> parts = {"a", "i", "word ", "\t", "\t\t", "\xE4\xB8\xAD", "e\xCC\x81",
                                             "\xC3\xA9", "\xF0\x9F\x98\x80", "\x80", "\xE4\xB8", "\xFF", " "};
    QByteArray line;
    for (int i = 0; i < pieces; ++i)
        line += parts[random.bounded(int(parts.size()))];
    return line;
}

// The positions of every character boundary, measured from the start of the line one by one.
struct Walk
{
    std::vector<qint64> offsets;
    std::vector<double> xs;
};

// Gives one entry more than there are characters, for the end of the line, so an empty line has
// the single position 0. Characters come from WidthIndex::decode, which has a test of its own.
Walk walk(const QByteArray &line)
{
    Walk out;
    double x = 0;
    for (qint64 i = 0; i < line.size();) {
        out.offsets.push_back(i);
        out.xs.push_back(x);
        const WidthIndex::Character c = WidthIndex::decode(line, i);
        // After "word", at 28, the tab computes floor(30 / 56) + 1 = 1 and ends at 56.
        x = c.code == '\t' ? (std::floor((x + tabGap) / tabWidth) + 1) * tabWidth : x + advance(c.code);
        i += c.length;
    }
    out.offsets.push_back(line.size());
    out.xs.push_back(x);
    return out;
}

// Every boundary asked about, in order and then in a random order (so that each question may walk on
// from any answer before it), and the boundaries around every x.
void compareWithWalk(WidthIndex &index, const QByteArray &line)
{
    const Walk expected = walk(line);
    const WidthIndex::Text text = over(line);
    QCOMPARE(index.length(), line.size());
    QRandomGenerator random(quint32(line.size()));
    std::vector<std::size_t> order(expected.offsets.size() * 2);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i < expected.offsets.size() ? i : random.bounded(int(expected.offsets.size()));
    for (const std::size_t i : order) {
        QCOMPARE(index.x(expected.offsets[i], text), expected.xs[i]);
        // Just past a boundary: the last boundary there, behind any characters of no width.
        const double at = expected.xs[i];
        std::size_t last = i;
        while (last + 1 < expected.offsets.size() && expected.xs[last + 1] <= at + 0.01)
            ++last;
        QCOMPARE(index.atOrBefore(at + 0.01, text).offset, expected.offsets[last]);
        if (i + 1 < expected.offsets.size() && expected.xs[i + 1] - at > 0.1) {
            const double middle = (at + expected.xs[i + 1]) / 2;
            QCOMPARE(index.nearest(middle - 0.01, text), expected.offsets[i]);
            QCOMPARE(index.nearest(middle + 0.01, text), expected.offsets[i + 1]);
        }
    }
    QCOMPARE(index.nearest(-5, text), 0);
    QCOMPARE(index.nearest(expected.xs.back() + 100, text), line.size());
    QCOMPARE(index.width(), expected.xs.back());
}

} // namespace

void WidthIndexTest::positionsMatchAWalkFromTheStart_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("blockBytes");

    QRandomGenerator random(7);
    QTest::newRow("empty") << QByteArray() << 16;
    QTest::newRow("tabs only") << QByteArray("\t\t\t") << 4;
    // Seven letters end at 49 and the tab goes to 56. It is byte 7, the last of the second block,
    // so the third block must start from the tab's stop.
    QTest::newRow("tab right before its stop") << QByteArray("aaaaaaa\tb") << 4;
    QTest::newRow("a character split by the end of a block") << QByteArray("abc\xE4\xB8\xAD" "def") << 4;
    // 200 pieces of at most 5 bytes make 1000 bytes or fewer, so blocks of 4096 hold the line in
    // one.
    for (int blockBytes : {4, 17, 4096})
        for (int n = 0; n < 4; ++n)
            QTest::addRow("random, blocks of %d, %d", blockBytes, n) << randomLine(random, 200) << blockBytes;
}

void WidthIndexTest::positionsMatchAWalkFromTheStart()
{
    QFETCH(QByteArray, line);
    QFETCH(int, blockBytes);

    WidthIndex index = makeIndex(blockBytes);
    // The index is told the length alone and gets the text with each question.
    index.reset(line.size());
    compareWithWalk(index, line);
}

void WidthIndexTest::editsMatchAFreshIndex_data()
{
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<int>("seed");

    for (int blockBytes : {4, 9, 64})
        for (int seed = 1; seed <= 3; ++seed)
            QTest::addRow("blocks of %d, seed %d", blockBytes, seed) << blockBytes << seed;
}

// Random insertions and removals anywhere, also splitting and joining characters.
void WidthIndexTest::editsMatchAFreshIndex()
{
    QFETCH(int, blockBytes);
    QFETCH(int, seed);

    QRandomGenerator random(seed);
    QByteArray line = randomLine(random, 80);
    WidthIndex index = makeIndex(blockBytes);
    index.reset(line.size());
    for (int edit = 0; edit < 60; ++edit) {
        const qint64 start = random.bounded(int(line.size()) + 1);
        // Removes 0 to 12 bytes but not beyond the end. At the end of the line it is 0, a plain
        // insertion.
        const qint64 removed = random.bounded(int(std::min<qint64>(line.size() - start, 12)) + 1);
        const QByteArray inserted = randomLine(random, random.bounded(4));
        // The same edit on an index measured only part of the way.
        WidthIndex partial = makeIndex(blockBytes);
        partial.reset(line.size());
        partial.atOrBefore(random.bounded(1000), over(line));
        // The line changes first, because replace() is handed the text as it is after the edit.
        line.replace(start, removed, inserted);
        index.replace(start, removed, inserted.size(), over(line));
        partial.replace(start, removed, inserted.size(), over(line));
        compareWithWalk(index, line);
        compareWithWalk(partial, line);
        // A failed check in compareWithWalk returns from that function alone, so the failure is
        // asked for here, to stop and name the edit.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after edit %1 at %2").arg(edit).arg(start)));
    }
}

void WidthIndexTest::measuresOnlyAsFarAsAsked()
{
    // 2,000,000 bytes. The word and its tab take 56 together, so x = 1000 lies in the 18th word,
    // well inside the first block of 4096 bytes.
    const QByteArray line = QByteArray("word\t").repeated(400'000);
    qint64 handed = 0;
    const WidthIndex::Text text = [&](qint64 start, qint64 length) {
        handed += length;
        return QByteArrayView(line).sliced(start, length);
    };
    WidthIndex index = makeIndex(4096);
    index.reset(line.size());
    // What the first screen of the line asks.
    index.atOrBefore(0, text);
    index.atOrBefore(1000, text);
    index.x(5, text);
    QVERIFY2(handed < 200'000, qPrintable(QString::number(handed)));
    // The rest estimated as what was measured: close for a line that repeats itself.
    const double estimate = index.width();
    // Asking for the end makes the index measure the rest, after which width() must be exact. The
    // estimate had to be taken before this.
    index.x(line.size(), text);
    QCOMPARE(index.width(), walk(line).xs.back());
    QVERIFY2(std::abs(estimate - index.width()) < index.width() / 1000, qPrintable(QString::number(estimate)));
}

// What a paint and a click ask (the x at the screen's left edge, points a little right of it, the
// caret's x) deep into a block reads only the bytes between them, not the block from its start.
void WidthIndexTest::questionsNearAnEarlierOneReadOnlyTheStretchBetween()
{
    const QByteArray line = QByteArray("word i\t\xE4\xB8\xAD ").repeated(1'500);
    const Walk expected = walk(line);
    qint64 handed = 0;
    const WidthIndex::Text text = [&](qint64 start, qint64 length) {
        handed += length;
        return QByteArrayView(line).sliced(start, length);
    };
    WidthIndex index = makeIndex(4096);
    index.reset(line.size());
    // Far into the line, and 2500 bytes into a block: the screen's left edge there.
    const std::size_t edge = std::size_t(std::lower_bound(expected.offsets.begin(), expected.offsets.end(), 2 * 4096 + 2500) -
                                         expected.offsets.begin());
    QCOMPARE(index.atOrBefore(expected.xs[edge] + 0.01, text).offset, expected.offsets[edge]);
    for (const std::size_t ahead : {10, 25, 3, 40}) {
        const std::size_t i = edge + ahead;
        handed = 0;
        QCOMPARE(index.nearest(expected.xs[i] + 0.01, text), expected.offsets[i]);
        QCOMPARE(index.x(expected.offsets[i], text), expected.xs[i]);
        QVERIFY2(handed < 300, qPrintable(QStringLiteral("%1 bytes read %2 characters on").arg(handed).arg(ahead)));
    }
    // An edit before them: what they were is no longer, and the answers come from the text as it is.
    QByteArray edited = line;
    edited.insert(expected.offsets[edge - 5], "\t\t");
    index.replace(expected.offsets[edge - 5], 0, 2, over(edited));
    compareWithWalk(index, edited);
}

void WidthIndexTest::decodesAsTheControlDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("code");
    QTest::addColumn<int>("length");

    QTest::newRow("ASCII") << QByteArray("A") << uint('A') << 1;
    QTest::newRow("two bytes") << QByteArray("\xC3\xA9") << 0xE9u << 2;
    QTest::newRow("three bytes") << QByteArray("\xE4\xB8\xAD") << 0x4E2Du << 3;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << 0x1F600u << 4;
    // An invalid sequence yields its first byte alone, with length 1. The bytes after it are then
    // decoded on their own.
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\xAF") << uint(WidthIndex::invalidByte(0xC0)) << 1;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << uint(WidthIndex::invalidByte(0xE0)) << 1;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << uint(WidthIndex::invalidByte(0xED)) << 1;
    // These bytes would give 0x110000, one past the last code point.
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << uint(WidthIndex::invalidByte(0xF4)) << 1;
    QTest::newRow("cut short") << QByteArray("\xE4\xB8") << uint(WidthIndex::invalidByte(0xE4)) << 1;
    QTest::newRow("lone continuation") << QByteArray("\x80") << uint(WidthIndex::invalidByte(0x80)) << 1;
}

void WidthIndexTest::decodesAsTheControlDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(uint, code);
    QFETCH(int, length);

    const WidthIndex::Character c = WidthIndex::decode(bytes, 0);
    QCOMPARE(uint(c.code), code);
    QCOMPARE(c.length, length);
}

// No application object is created, as these tests need neither events nor a display.
QTEST_APPLESS_MAIN(WidthIndexTest)
#include "tst_WidthIndex.moc"
