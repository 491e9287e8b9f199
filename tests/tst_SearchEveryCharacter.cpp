// Whole words of the search engine against the control over every character of Unicode: long runs of
// their own, one for each quarter of the characters, so that they run beside the others.
#include "core/TextSearch.h"
#include "editor/Editor.h"
#include "NaiveSearch.h"

#include <QTest>

class SearchEveryCharacterTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeWordsAgreeWithTheControl_data();
    void wholeWordsAgreeWithTheControl();
};

// Each run of the tests names its quarter (tests/CMakeLists.txt); together they cover every character
// from U+0080 on.
void SearchEveryCharacterTest::wholeWordsAgreeWithTheControl_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("last");
    const uint bounds[] = {0x80, 0x44000, 0x88000, 0xCC000, 0x110000};
    for (int i = 0; i < 4; ++i)
        QTest::addRow("U+%04X-U+%04X", bounds[i], bounds[i + 1] - 1) << bounds[i] << bounds[i + 1] - 1;
}

// Each character between word characters and between punctuation: whole words as the control sees them.
void SearchEveryCharacterTest::wholeWordsAgreeWithTheControl()
{
    QFETCH(uint, first);
    QFETCH(uint, last);
    QByteArray words;
    for (char32_t c = first; c <= last; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QByteArray own = NaiveSearch::utf8(c);
        words += "a" + own + "a-" + own + "- ";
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
}

QTEST_MAIN(SearchEveryCharacterTest)
#include "tst_SearchEveryCharacter.moc"
