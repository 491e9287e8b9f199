// The search engine against the control over every character of Unicode: long runs of their own, one
// for each quarter of the characters, so that they start first and run beside the others.
#include "core/TextSearch.h"
#include "editor/Editor.h"
#include "NaiveSearch.h"

#include <QTest>

class SearchEveryCharacterTest : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheControl_data();
    void agreesWithTheControl();
};

// Each run of the tests names its quarter (tests/CMakeLists.txt); together they cover every character
// from U+0080 on.
void SearchEveryCharacterTest::agreesWithTheControl_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("last");
    const uint bounds[] = {0x80, 0x44000, 0x88000, 0xCC000, 0x110000};
    for (int i = 0; i < 4; ++i)
        QTest::addRow("U+%04X-U+%04X", bounds[i], bounds[i + 1] - 1) << bounds[i] << bounds[i + 1] - 1;
}

// Each character of Unicode between word characters and between punctuation, and beside its other
// cases: whole words and case folding as the control sees them.
void SearchEveryCharacterTest::agreesWithTheControl()
{
    QFETCH(uint, first);
    QFETCH(uint, last);
    QByteArray words, cases;
    QList<qint64> caseStarts;
    for (char32_t c = first; c <= last; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QByteArray own = QString::fromUcs4(&c, 1).toUtf8();
        words += "a" + own + "a-" + own + "- ";
        const char32_t lower = QChar::toLower(c), upper = QChar::toUpper(c), folded = QChar::toCaseFolded(c);
        caseStarts << cases.size();
        cases += own + QString::fromUcs4(&lower, 1).toUtf8() + QString::fromUcs4(&upper, 1).toUtf8() +
                 QString::fromUcs4(&folded, 1).toUtf8() + "|";
    }
    Editor editor;
    editor.setContent(words);
    for (const QByteArray &what : {QByteArray("a"), QByteArray("-")}) {
        const TextSearch search(what, false, true);
        for (qint64 from = 0;;) {
            const TextSearch::Match got = search.find(words, from, words.size());
            const TextSearch::Match want = NaiveSearch::controlFind(editor, what, from, words.size(), false, true);
            QVERIFY2(got.start == want.start,
                     qPrintable(QStringLiteral("whole word [%1] after %2: %3 instead of %4")
                                    .arg(QString::fromLatin1(what)).arg(QString::fromUtf8(words.mid(from, 24)))
                                    .arg(got.start).arg(want.start)));
            if (!want.found())
                break;
            from = want.end;
        }
    }
    editor.setContent(cases);
    caseStarts << cases.size();
    for (qsizetype i = 0; i + 1 < caseStarts.size(); ++i) {
        const qint64 start = caseStarts[i], end = caseStarts[i + 1];
        const qint64 first = TextSearch::positionAfter(cases, start);
        const QByteArray what = cases.sliced(start, first - start);
        // Searched from behind itself: only one of its other cases can match.
        const TextSearch::Match got = TextSearch(what, false, false).find(cases, first, end);
        const TextSearch::Match want = NaiveSearch::controlFind(editor, what, first, end, false, false);
        QVERIFY2(got.start == want.start && got.end == want.end,
                 qPrintable(QStringLiteral("[%1] ignoring case: %2 instead of %3")
                                .arg(QString::fromUtf8(what)).arg(got.start).arg(want.start)));
    }
}

QTEST_MAIN(SearchEveryCharacterTest)
#include "tst_SearchEveryCharacter.moc"
