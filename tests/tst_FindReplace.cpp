/*
 * Exercises finding and replacing in an Editor, partly against tables of hand-worked results and
 * partly against the reference searches in NaiveSearch. The table tests load a text, set a
 * selection or caret, run the search or replacement, and read the outcome back from the editor's
 * content and selection. The random and exhaustive tests instead give one input to both
 * implementations and demand the same answer. Positions and lengths are counts of UTF-8 bytes, not
 * characters, so a match that ignores case can differ in length from the text searched for. The
 * tests share no state and can run alone.
 */
#include "editor/Editor.h"
#include "core/FindReplace.h"
#include "core/TextSearch.h"
#include "NaiveSearch.h"

#include <QApplication>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using Options = FindReplace::Options;

// Qt Test calls the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row.
class FindReplaceTest : public QObject
{
    Q_OBJECT

private slots:
    void findNext_data();
    void findNext();
    void replaceAll_data();
    void replaceAll();
    void replaceAllLeavesNothingToUndo();
    void agreesWithTheNaiveLoops_data();
    void agreesWithTheNaiveLoops();
    void searchAgreesWithTheControl_data();
    void searchAgreesWithTheControl();
    void caseFoldingAgreesWithTheModelOnEveryCharacter();
};

// Values must be streamed in the order of the addColumn() calls and with exactly the column's
// type, hence the explicit QByteArray around the literals: Qt Test would store a bare one as a
// QString.
void FindReplaceTest::findNext_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("what");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QList<int>>("starts"); // selection start after each press
    QTest::addColumn<int>("lastLength");    // selection length after the last one

    // Downward, the next search starts just behind the start of the selection, not behind its end.
    // With "aaaa" that gives 0, 1 and 2; the fourth press finds nothing and leaves the selection
    // at 2.
    QTest::newRow("[aa]aa, then overlapping, then nothing") << QByteArray("aaaa") << QByteArray("aa") << true << false
                                                            << false << 0 << 0 << QList<int>{0, 1, 2, 2} << 2;
    QTest::newRow("match at the very end") << QByteArray("xxxxTD") << QByteArray("TD") << true << false << false << 0
                                           << 0 << QList<int>{4, 4} << 2;
    // The selection 0..3 starts on an "ab", but that one is passed over because the search begins
    // at 1; the next occurrence is at 3.
    QTest::newRow("hand-made selection [abc]ab: starts one further") << QByteArray("abcab") << QByteArray("ab") << true
                                                                    << false << false << 0 << 3 << QList<int>{3} << 2;
    // The occurrence lies inside the selection 0..4. A search from the end of the selection would
    // miss it.
    QTest::newRow("inside a non-matching selection") << QByteArray("xabx") << QByteArray("ab") << true << false
                                                     << false << 0 << 4 << QList<int>{1} << 2;
    QTest::newRow("x x x| upward") << QByteArray("x x x") << QByteArray("x") << false << false << false << 5 << 0
                                   << QList<int>{4, 2, 0, 0} << 1;
    QTest::newRow("upward from 0 finds nothing") << QByteArray("ab") << QByteArray("ab") << false << false << false
                                                 << 0 << 0 << QList<int>{0} << 0;
    // Upward, a match must end at or before the start of the selection, so matches do not overlap
    // as they do downward: from caret 4 comes 2..4, then 0..2, and 1 is never selected.
    QTest::newRow("upward, overlapping aaaa|") << QByteArray("aaaa") << QByteArray("aa") << false << false << false
                                               << 4 << 0 << QList<int>{2, 0, 0} << 2;
    QTest::newRow("case ignored: Table finds TABLE") << QByteArray("<TABLE>") << QByteArray("Table") << true << false
                                                     << false << 0 << 0 << QList<int>{1} << 5;
    // A miss leaves the selection as it was, here the empty one at 0, so the expected length is 0
    // and not that of the search text.
    QTest::newRow("case kept: Table misses TABLE") << QByteArray("<TABLE>") << QByteArray("Table") << true << true
                                                   << false << 0 << 0 << QList<int>{0} << 0;
    // The TD at 1 is followed by X and is rejected; the one at 6 stands between angle brackets,
    // which count as word boundaries.
    QTest::newRow("whole word: TD not in TDX") << QByteArray("<TDX><TD>") << QByteArray("TD") << true << false << true
                                               << 0 << 0 << QList<int>{6, 6} << 2;
    // Ignoring case, every letter folds, one character for one, whatever it takes in bytes.
    QTest::newRow("café finds CAFÉ") << QByteArray("caf\xC3\xA9 CAF\xC3\x89") << QByteArray("caf\xC3\xA9") << true
                                     << false << false << 0 << 0 << QList<int>{0, 6, 6} << 5;
    // The accented letter takes two bytes, so the upper-case word covers 2..7 and the match starts
    // at 8. Its length is 5 bytes for four letters.
    QTest::newRow("case kept: café skips CAFÉ") << QByteArray("x CAF\xC3\x89 caf\xC3\xA9") << QByteArray("caf\xC3\xA9")
                                                << true << true << false << 0 << 0 << QList<int>{8, 8} << 5;
    // Seven letters of two bytes make 14 bytes per word. The second word therefore starts at 15,
    // behind the blank, and the caret at 29 is the end of the text.
    QTest::newRow("upward: ΣΊΣΥΦΟΣ finds σίσυφος, σ and ς alike")
        << QByteArray("\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82 "
                      "\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3")
        << QByteArray("\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3") << false << false << false << 29 << 0
        << QList<int>{15, 0, 0} << 14;
    QTest::newRow("k finds K and the three bytes of the Kelvin sign") << QByteArray("oK \xE2\x84\xAA!") << QByteArray("k")
                                                                      << true << false << false << 0 << 0
                                                                      << QList<int>{1, 3, 3} << 3;
    // The bytes are k at 0, the Kelvin sign at 1..4 and K at 4. The search text is three bytes
    // long, yet the last match has length 1: the length must come from the match.
    QTest::newRow("upward: the Kelvin sign finds k, one byte") << QByteArray("k\xE2\x84\xAA" "K") << QByteArray("\xE2\x84\xAA")
                                                               << false << false << false << 5 << 0
                                                               << QList<int>{4, 1, 0, 0} << 1;
    // The final letter of the first word, at 4, matches when case is ignored but has a letter
    // before it. Only the one at 7, behind the blank, is a whole word.
    QTest::newRow("whole word: Σ finds ς alone, not within a word")
        << QByteArray("\xCF\x83\xCE\xAF\xCF\x82 \xCF\x82") << QByteArray("\xCE\xA3") << true << false << true << 0 << 0
        << QList<int>{7, 7} << 2;
}

// Presses Find Next once for each entry of starts and compares the whole list of positions, so a
// wrong step shows together with those before and after it.
void FindReplaceTest::findNext()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, what);
    QFETCH(bool, down);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QList<int>, starts);
    QFETCH(int, lastLength);

    Editor editor;
    editor.setContent(text);
    editor.select(selStart, selLength);
    QList<int> got;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        // The braces fill Options in the order matchCase, wholeWord, down. All three are bool, so
        // a swapped pair would compile and test something else.
        editor.findNext(what, {matchCase, wholeWord, down});
        got << int(editor.selStart());
    }
    QCOMPARE(got, starts);
    QCOMPARE(editor.selLength(), lastLength);
}

// In these rows count is the number of replacements made and caretAfter the byte position behind
// the last inserted text, or the old caret if nothing was found.
void FindReplaceTest::replaceAll_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("what");
    QTest::addColumn<QByteArray>("with");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("caretBefore");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("caretAfter");

    // The occurrence at 1 is replaced first and gives "aab", which is itself an occurrence, now at
    // 0. The second replacement leaves "ab", with the caret behind it at 2.
    QTest::newRow("aab by ab in aaab: formed ones too") << QByteArray("aaab") << QByteArray("aab") << QByteArray("ab")
                                                        << false << false << 0 << QByteArray("ab") << 2 << 2;
    // From caret 3, the x at 0 and at 2 lie before it and the one at 4 behind it. All three are
    // replaced, wherever the caret stood.
    QTest::newRow("before and after the caret") << QByteArray("x1x2x") << QByteArray("x") << QByteArray("yy") << false
                                                << false << 3 << QByteArray("yy1yy2yy") << 3 << 8;
    // Inserted text is not searched again on its own, otherwise this row would never end: three
    // replacements turn three letters into six.
    QTest::newRow("a by aa in aaa: behind the inserted text") << QByteArray("aaa") << QByteArray("a") << QByteArray("aa")
                                                              << false << false << 0 << QByteArray("aaaaaa") << 3 << 6;
    QTest::newRow("ab by aab in ab") << QByteArray("ab") << QByteArray("ab") << QByteArray("aab") << false << false << 0
                                     << QByteArray("aab") << 1 << 3;
    // Each replacement moves one b past one a. Four b have to pass four a, which makes 16; the
    // last one writes "ba" at 3..5, so the caret ends at 5. The next row has 10 times 10, and its
    // caret ends at 11.
    QTest::newRow("ab by ba in aaaabbbb") << QByteArray("aaaabbbb") << QByteArray("ab") << QByteArray("ba") << false
                                          << false << 0 << QByteArray("bbbbaaaa") << 16 << 5;
    // A hundred replacements in a text of twenty: more than any bound on replacements per character.
    QTest::newRow("ab by ba in a10b10, to the end") << QByteArray(10, 'a') + QByteArray(10, 'b') << QByteArray("ab")
                                                    << QByteArray("ba") << false << false << 0
                                                    << QByteArray(10, 'b') + QByteArray(10, 'a') << 100 << 11;
    QTest::newRow("nothing found: unchanged") << QByteArray("abc") << QByteArray("x") << QByteArray("y") << false
                                              << false << 2 << QByteArray("abc") << 0 << 2;
    QTest::newRow("case kept") << QByteArray("Ab ab AB") << QByteArray("ab") << QByteArray("X") << true << false << 0
                               << QByteArray("Ab X AB") << 1 << 4;
    QTest::newRow("whole words only") << QByteArray("TD TDX <TD>") << QByteArray("td") << QByteArray("TH") << false
                                      << true << 0 << QByteArray("TH TDX <TH>") << 2 << 10;
    // With nothing inserted, the caret stands where the last dash was: "ab-c" loses the byte at 2
    // and the caret stays at 2.
    QTest::newRow("empty replacement") << QByteArray("a-b-c") << QByteArray("-") << QByteArray() << false << false << 0
                                       << QByteArray("abc") << 2 << 2;
    // Replacing "caf" must leave the two bytes of the accented letter whole. The last x is at 7,
    // so the caret ends at 8.
    QTest::newRow("non-ASCII text") << QByteArray("caf\xC3\xA9 CAFE caf\xC3\xA9") << QByteArray("caf")
                                    << QByteArray("x") << false << false << 0
                                    << QByteArray("x\xC3\xA9 xE x\xC3\xA9") << 3 << 8;
    QTest::newRow("σ, ς and Σ all replaced") << QByteArray("\xCE\xA3\xCF\x83\xCF\x82") << QByteArray("\xCF\x83")
                                               << QByteArray("s") << false << false << 0 << QByteArray("sss") << 3 << 3;
    QTest::newRow("K replaces the three bytes of the Kelvin sign") << QByteArray("\xE2\x84\xAA-k") << QByteArray("K")
                                                                  << QByteArray("x") << false << false << 0
                                                                  << QByteArray("x-x") << 2 << 3;
    // The inserted Kelvin sign matches k when case is ignored, but it is not replaced in turn. Two
    // signs of three bytes put the caret at 6.
    QTest::newRow("k by the Kelvin sign: behind the inserted text") << QByteArray("kK") << QByteArray("k")
                                                                    << QByteArray("\xE2\x84\xAA") << false << false << 0
                                                                    << QByteArray("\xE2\x84\xAA\xE2\x84\xAA") << 2 << 6;
    // Two steps lead from "aab" over "abbaa" to "bbaabaa", which contains "aab" again, so this
    // would go on for good. The empty expected text marks the row for the bounded branch in
    // replaceAll().
    QTest::newRow("growing without end is bounded") << QByteArray("aab") << QByteArray("ab") << QByteArray("bbaa")
                                                    << false << false << 0 << QByteArray() << 16 << -1;
}

void FindReplaceTest::replaceAll()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, what);
    QFETCH(QByteArray, with);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(int, caretBefore);
    QFETCH(QByteArray, expected);
    QFETCH(int, count);
    QFETCH(int, caretAfter);

    Editor editor;
    editor.setContent(text);
    // An empty selection, that is, a caret only: the rows vary where the replacement starts from,
    // not what is selected.
    editor.select(caretBefore, 0);
    const qint64 n = editor.replaceAll(what, with, {matchCase, wholeWord, true});
    // An empty expected text selects this branch, so a row whose text really becomes empty needs
    // another way to say so. The result is too long to write out and is compared with the naive
    // loop, which must stop at the same replacement.
    if (expected.isEmpty()) {
        // A replacement that keeps forming new occurrences stops at the bound.
        QCOMPARE(n, FindReplace::replacementBound(text.size()));
        NaiveSearch naive;
        QCOMPARE(editor.content().toByteArray(), naive.replaceAll(text, what, with, {matchCase, wholeWord, true}));
        return;
    }
    QCOMPARE(editor.content().toByteArray(), expected);
    QCOMPARE(n, count);
    QCOMPARE(editor.selStart(), caretAfter);
    QCOMPARE(editor.selLength(), 0);
    // Loading the text must not count as a change: in the row where nothing is found the editor
    // still has to report none.
    QCOMPARE(editor.hasUnsavedChanges(), count > 0);
}

// Replace All clears the undo history, including what was done before it. If only the replacement
// were kept out, undo() would take back the typed "ONE" as well as leave "2".
void FindReplaceTest::replaceAllLeavesNothingToUndo()
{
    Editor editor;
    editor.setContent("one two");
    editor.select(0, 3);
    editor.SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0ul, "ONE"); // an undoable change first
    QVERIFY(editor.replaceAll("two", "2", {}) == 1);
    editor.undo();
    QCOMPARE(editor.content().toByteArray(), QByteArray("ONE 2"));
}

// How the replacement is drawn: Any takes up to three characters regardless of bytes, SameLength
// exactly as many bytes as the search text, Shorter fewer, down to none.
enum class Replacement { Any, SameLength, Shorter };
Q_DECLARE_METATYPE(Replacement)

void FindReplaceTest::agreesWithTheNaiveLoops_data()
{
    // An alphabet entry is one whole UTF-8 character, so that random texts never contain a broken
    // one; malformed bytes are left to searchAgreesWithTheControl().
    QTest::addColumn<QList<QByteArray>>("alphabet");
    QTest::addColumn<int>("longestText");
    QTest::addColumn<Replacement>("replacement");
    QTest::addColumn<int>("rounds");
    // Small alphabets make occurrences overlap and form across replacements.
    QTest::newRow("ASCII letters, blank, punctuation") << QList<QByteArray>{"a", "A", "b", " ", "-"} << 12
                                                       << Replacement::Any << 2000;
    QTest::newRow("with a two-byte letter") << QList<QByteArray>{"a", "\xC3\xA9", "\xC3\x89", " "} << 12
                                            << Replacement::Any << 2000;
    // Long texts over two letters: a replacement of the same length may take many times more steps
    // than the text has characters before it ends.
    QTest::newRow("same length, two letters, long texts") << QList<QByteArray>{"a", "b"} << 40
                                                          << Replacement::SameLength << 300;
    QTest::newRow("same length, case and a two-byte letter") << QList<QByteArray>{"a", "A", "\xC3\xA9", "\xC3\x89"}
                                                             << 30 << Replacement::SameLength << 300;
    // Letters whose cases take different numbers of bytes: k, K and the Kelvin sign; σ, ς and Σ.
    const QList<QByteArray> folding = {"k", "K", "\xE2\x84\xAA", "\xCF\x83", "\xCF\x82", "\xCE\xA3", " "};
    QTest::newRow("letters whose cases differ in bytes") << folding << 12 << Replacement::Any << 2000;
    QTest::newRow("same length, letters whose cases differ in bytes") << folding << 30 << Replacement::SameLength << 300;
    QTest::newRow("shorter, long texts") << QList<QByteArray>{"a", "b", " "} << 40 << Replacement::Shorter << 300;
}

// Draws a text, a selection, a search text, a replacement and options per round and lets
// NaiveSearch report the first difference, as a message that is empty when there is none.
void FindReplaceTest::agreesWithTheNaiveLoops()
{
    QFETCH(QList<QByteArray>, alphabet);
    QFETCH(int, longestText);
    QFETCH(Replacement, replacement);
    QFETCH(int, rounds);
    // The fixed seed makes a failure repeatable, and each table row starts from it again. Adding,
    // removing or reordering a draw changes the cases that follow.
    QRandomGenerator random(20261220);
    // A random text of whole characters, and the positions where its characters start.
    auto word = [&](int min, int max, QList<qint64> *starts = nullptr) {
        QByteArray w;
        // The upper end of bounded() is exclusive, hence max + 1.
        for (int i = random.bounded(min, max + 1); i > 0; --i) {
            if (starts)
                *starts << w.size();
            w += alphabet[random.bounded(alphabet.size())];
        }
        // The end of the text counts as a position too, so n characters give n + 1 entries and the
        // list is never empty, not even for an empty text.
        if (starts)
            *starts << w.size();
        return w;
    };
    // Characters of one alphabet entry each; the ASCII entries come first where lengths must match.
    auto sameSizeWord = [&](qsizetype bytes) {
        QByteArray w;
        // An entry that no longer fits is drawn again. This ends only if the alphabet has a
        // one-byte entry: with three bytes wanted and a two-byte letter drawn, nothing else can
        // fill the last byte.
        while (w.size() < bytes) {
            const QByteArray &c = alphabet[random.bounded(alphabet.size())];
            if (w.size() + c.size() <= bytes)
                w += c;
        }
        return w;
    };
    NaiveSearch naive;
    for (int round = 0; round < rounds; ++round) {
        QList<qint64> starts;
        const QByteArray text = word(0, longestText, &starts);
        const QByteArray what = word(replacement == Replacement::Shorter ? 2 : 1, 3);
        const Options o {random.bounded(2) == 1, random.bounded(2) == 1, random.bounded(2) == 1};
        // The selection runs between two character starts, the second drawn from the first one on,
        // so its length is zero or more. For byte positions 0, 1, 3, 4, indexes 1 and 2 give start
        // 1 and length 2.
        const qsizetype first = random.bounded(starts.size());
        const qint64 start = starts[first];
        const qint64 length = starts[random.bounded(first, starts.size())] - start;
        const QByteArray with = replacement == Replacement::Any        ? word(0, 3)
                                : replacement == Replacement::SameLength ? sameSizeWord(what.size())
                                                                         : sameSizeWord(random.bounded(what.size()));
        const QByteArray wrong = naive.disagreement(text, start, length, what, with, o);
        QVERIFY2(wrong.isEmpty(), ("text [" + text + "] what [" + what + "] with [" + with + "] case " +
                                   QByteArray::number(o.matchCase) + " word " + QByteArray::number(o.wholeWord) +
                                   " down " + QByteArray::number(o.down) + ": " + wrong).constData());
    }
}

void FindReplaceTest::searchAgreesWithTheControl_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("patterns");
    // The literals are split where a letter follows a hexadecimal escape: without the split, a
    // following b or d would be read as another digit of it.
    QTest::newRow("two-, three- and four-byte letters") << QByteArray("a\xC3\xA9" "b\xE2\x82\xAC c\xF0\x9F\x98\x80" "d")
                                                       << QList<QByteArray>{"a", "\xC3\xA9", "b", "\xE2\x82\xAC" " c", "d"};
    QTest::newRow("stray trail bytes and a lone lead byte") << QByteArray("a\x80\xA9" "b\xC3 B\xC3")
                                                             << QList<QByteArray>{"a", "b", "\xA9" "B", "\xC3", "\x80"};
    // These bytes follow the pattern of multi-byte characters but encode none that UTF-8 allows,
    // so both searches must divide them into characters alike.
    QTest::newRow("overlong and surrogate forms") << QByteArray("x\xC0\xAF" "x\xE0\x80\xAF" "x\xED\xA0\x80" "X")
                                                  << QList<QByteArray>{"x", "\xAF", "\x80" "x", "X"};
    // Patterns such as a lone trail byte begin inside a character here; whether that may match is
    // for the control to say.
    QTest::newRow("noncharacters U+FFFE and U+10FFFF") << QByteArray("\xEF\xBF\xBE" "a\xF4\x8F\xBF\xBF" "A\xEF\xBF\xBE")
                                                        << QList<QByteArray>{"a", "\xBF", "\xBE" "A", "\xEF\xBF\xBE"};
    QTest::newRow("line and paragraph separators, no-break space") << QByteArray("\xE2\x80\xA8" "w\xC2\xA0" "w\xE2\x80\xA9" "-")
                                                                   << QList<QByteArray>{"w", "-", "\xC2\xA0" "w"};
}

// Every range of the text, forward and backward, with and without case and whole words.
void FindReplaceTest::searchAgreesWithTheControl()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, patterns);
    Editor editor;
    editor.setContent(text);
    for (const QByteArray &what : patterns) {
        // Bits 0 and 1 of flags are the two search switches, so 0 to 3 covers their four
        // combinations.
        for (int flags = 0; flags < 4; ++flags) {
            const TextSearch search(what, flags & 1, flags & 2);
            for (qint64 start = 0; start <= text.size(); ++start) {
                // An end before the start means a backward search. The bounds run over bytes, so
                // ranges also begin and end inside characters; a text of 8 bytes has 81 ranges.
                for (qint64 end = 0; end <= text.size(); ++end) {
                    const TextSearch::Match got = search.find(text, start, end);
                    const TextSearch::Match want = NaiveSearch::controlFind(editor, what, start, end, flags & 1, flags & 2);
                    QVERIFY2(got.start == want.start && got.end == want.end,
                             qPrintable(QStringLiteral("[%1] in %2..%3, flags %4: %5..%6 instead of %7..%8")
                                            .arg(QString::fromLatin1(what.toHex()))
                                            .arg(start).arg(end).arg(flags)
                                            .arg(got.start).arg(got.end).arg(want.start).arg(want.end)));
                }
            }
        }
    }
}

// Each character of Unicode that has other cases, beside them and beside every character that folds as
// it does, which may take more or fewer bytes ("k" beside "K" and the Kelvin sign, "ı" beside "I"):
// searched from behind itself, every occurrence ignoring case is the model's.
void FindReplaceTest::caseFoldingAgreesWithTheModelOnEveryCharacter()
{
    // The reverse of case folding, from a folded character to those that fold to it but are not
    // it: for k that is K and the Kelvin sign. The toLower() and toUpper() mappings of k would not
    // lead to that sign.
    QMultiHash<char32_t, char32_t> foldingTo;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (const char32_t f = QChar::toCaseFolded(c); f != c)
            foldingTo.insert(f, c);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters of their own and have no valid UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QList<char32_t> others = QList<char32_t>{QChar::toLower(c), QChar::toUpper(c), QChar::toTitleCase(c),
                                                       QChar::toCaseFolded(c)} +
                                       foldingTo.values(QChar::toCaseFolded(c));
        if (std::all_of(others.begin(), others.end(), [c](char32_t o) { return o == c; }))
            continue;
        const QByteArray what = NaiveSearch::utf8(c);
        QByteArray cases = what;
        for (const char32_t o : others)
            cases += NaiveSearch::utf8(o);
        // Keeps at least one character behind the last candidate, so the final search, the one
        // that finds nothing, still has text to go through.
        cases += "|";
        const TextSearch search(what, false, false);
        for (qint64 from = what.size();;) {
            const TextSearch::Match got = search.find(cases, from, cases.size());
            const TextSearch::Match want = NaiveSearch::findIgnoringCase(cases, what, from, cases.size());
            QVERIFY2(got.start == want.start && got.end == want.end,
                     qPrintable(QStringLiteral("U+%1 in [%2] from %3: %4..%5 instead of %6..%7")
                                    .arg(uint(c), 4, 16, QLatin1Char('0')).arg(QString::fromUtf8(cases))
                                    .arg(from).arg(got.start).arg(got.end).arg(want.start).arg(want.end)));
            // The model decides when to stop. The comparison comes first, so the final miss is
            // checked as well.
            if (!want.found())
                break;
            from = want.end;
        }
    }
}

// QTEST_MAIN creates the application object that Editor needs as a widget. The moc output is
// included below because the Q_OBJECT class is declared in this source.
QTEST_MAIN(FindReplaceTest)
#include "tst_FindReplace.moc"
