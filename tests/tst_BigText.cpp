// What keeps long lines and big pages fast must not change what the user sees or can do.
#include "TestSupport.h"
#include "editor/FindReplaceDialog.h"
#include "editor/ControlText.h"
#include "editor/LongLineView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QTemporaryDir>

class BigTextTest : public QObject
{
    Q_OBJECT

private slots:
    void typedTextIsStyledAsAWholeRestyleWould_data();
    void typedTextIsStyledAsAWholeRestyleWould();
    void largeMeasureCacheOnlyForLongLines_data();
    void largeMeasureCacheOnlyForLongLines();
    void hugeTextWithoutStylesActsTheSame();
    void accessibleObjectIsPlainUntilSomeoneListens();
    void busyWhileBigWorkRuns_data();
    void busyWhileBigWorkRuns();
    void longLineViewFollowsWhatComesIn_data();
    void longLineViewFollowsWhatComesIn();
    void lineLengthsAcrossTheGap_data();
    void lineLengthsAcrossTheGap();
};

namespace {

// Asks for the style at each byte position, not each character, so two results can be compared
// only when both texts hold the same bytes. One message goes out per byte, which suits short
// texts.
QByteArray styles(Editor &editor)
{
    QByteArray out;
    for (qint64 pos = 0; pos < editor.length(); ++pos)
        out += char(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
    return out;
}

} // namespace

void BigTextTest::typedTextIsStyledAsAWholeRestyleWould_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");

    const QByteArray page = "<P>Row 12 of  the   table</P>\n<TD>345</TD>\tend";
    // The caret column holds byte offsets into page: 5 falls between the o and the w of Row, and
    // 36 between the 4 and the 5 of 345.
    QTest::newRow("letters in a word") << page << 5 << QStringLiteral("xyz");
    QTest::newRow("blanks into a run of blanks") << page << 15 << QStringLiteral("  ");
    QTest::newRow("digits beside digits") << page << 36 << QStringLiteral("6789");
    QTest::newRow("tag and blank at the end") << page << int(page.size()) << QStringLiteral("<a b");
    QTest::newRow("line break inside a line") << page << 10 << QStringLiteral("\n 1");
}

// Typing restyles only from the change on; the result must be the styles of the whole text styled
// afresh, or the control measures pieces that are not there.
void BigTextTest::typedTextIsStyledAsAWholeRestyleWould()
{
    QFETCH(QByteArray, text);
    QFETCH(int, caret);
    QFETCH(QString, typed);

    Editor editor;
    editor.resize(400, 200);
    editor.show();
    editor.setContent(text);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Painting makes the control style and measure the text first, so that the typing below meets
    // styles that already exist.
    editor.viewport()->repaint();
    editor.select(caret, 0);
    for (QChar c : typed) {
        if (c == u'\n')
            QTest::keyClick(&editor, Qt::Key_Return);
        else
            QTest::keyClicks(&editor, QString(c));
        // Painting after each key has every change restyled by itself; one paint at the end would
        // take all of them in a single pass.
        editor.viewport()->repaint();
    }

    Editor fresh;
    fresh.setContent(editor.content().toByteArray());
    fresh.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1L);
    // Checks first that every key arrived. The sum holds because the typed characters are one byte
    // each and Return adds a single byte here.
    QCOMPARE(editor.content().size(), text.size() + typed.size());
    QCOMPARE(styles(editor), styles(fresh));
}

void BigTextTest::largeMeasureCacheOnlyForLongLines_data()
{
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::addColumn<qint64>("size");
    for (const QByteArray &lineBreak : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        const QByteArray shown = lineBreak == "\n" ? "LF" : lineBreak == "\r" ? "CR" : "CR LF";
        QTest::addRow("%s, a page", shown.constData()) << lineBreak << qint64(70'000);
        // A text this big keeps no styles: its lines are told apart by their breaks alone.
        QTest::addRow("%s, a huge page", shown.constData()) << lineBreak << (qint64(65) << 20);
    }
}

void BigTextTest::largeMeasureCacheOnlyForLongLines()
{
    QFETCH(QByteArray, lineBreak);
    QFETCH(qint64, size);
    Editor editor;
    editor.resize(400, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Shown from its end, as a recovered text scrolled where it was: all of it is styled first.
    auto cacheAfter = [&](const QByteArray &text) {
        editor.setContent(text);
        editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        editor.viewport()->repaint();
        return editor.SendScintilla(QsciScintillaBase::SCI_GETPOSITIONCACHE);
    };
    const QByteArray lines = ("<P>a line of an ordinary page</P>" + lineBreak).repeated(size / 33);
    const long small = cacheAfter(lines);
    // A long line before the view counts as one in it.
    QVERIFY(cacheAfter("<P>" + QByteArray(5000, 'x') + lineBreak + lines) > 50 * small);
    // A new text starts small again.
    QCOMPARE(cacheAfter(lines), small);
}

void BigTextTest::hugeTextWithoutStylesActsTheSame()
{
    // A huge text goes into a document without styles, which keeps its own settings: nothing the
    // user does may tell the two apart.
    const QByteArray head = "abc d\xC3\xA9" "f\tghi\r\nsecond line\r\n";
    QByteArray huge = head;
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    // A line is 98 + 2 = 100 bytes, so 73,400,320 / 100 gives 734,003 lines behind the same head
    // that the small text has.
    huge += line.repeated((qsizetype(70) << 20) / line.size());
    // Returns the styles-none option bit first and then one entry per noted step, so the two runs
    // can be compared step by step from the second entry on.
    const auto actions = [](const QByteArray &text) {
        Editor editor;
        editor.resize(400, 200);
        editor.show();
        editor.setLineBreak("\r\n");
        editor.setContent(text);
        QStringList seen;
        seen << QString::number(editor.SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
                                QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE);
        // The pixel position is noted beside the byte position because a different tab width or
        // font would move the caret on screen and leave its offset unchanged.
        const auto note = [&] {
            const long caret = editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
            seen << QString::number(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, caret)) +
                        QLatin1Char(' ') + QString::number(caret) +
                        QLatin1Char(' ') + QString::number(editor.SendScintilla(QsciScintillaBase::SCI_GETANCHOR)) +
                        QLatin1Char(' ') + editor.lineText(0) + QLatin1Char('|') + editor.lineText(1);
        };
        QTest::keyClick(&editor, Qt::Key_Right, Qt::ControlModifier);
        note();
        QTest::keyClick(&editor, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        note();
        QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_unknown, QStringLiteral("\u00e9"), Qt::NoModifier);
        QTest::keyClick(&editor, Qt::Key_Tab);
        QTest::keyClick(&editor, Qt::Key_Return);
        note();
        editor.undo();
        note();
        QTest::keyClick(&editor, Qt::Key_End);
        QTest::keyClick(&editor, Qt::Key_Left, Qt::ControlModifier);
        note();
        return seen;
    };
    const QStringList small = actions(head), big = actions(huge);
    QCOMPARE(small.first(), QStringLiteral("0"));
    QVERIFY(big.first() != small.first());
    QCOMPARE(big.sliced(1), small.sliced(1));
}

void BigTextTest::accessibleObjectIsPlainUntilSomeoneListens()
{
    if (QAccessible::isActive())
        QSKIP("an assistive technology listens here");
    Editor editor;
    editor.show();
    QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(&editor);
    QVERIFY(plain);
    QCOMPARE(plain->role(), QAccessible::EditableText);
    QVERIFY(!plain->textInterface());
    // The id is kept because the pointer may not be used once the object is gone, while an id can
    // still be looked up.
    const QAccessible::Id before = QAccessible::uniqueId(plain);

    // When a listener appears, the plain object is dropped, so that the control's own, which
    // follows the caret and the text, is made at the next request.
    QAccessible::setActive(true);
    // Switched off before the checks: a failing QVERIFY returns at once and would leave
    // accessibility active for the tests that follow.
    QAccessible::setActive(false);
    QVERIFY(!QAccessible::accessibleInterface(before));
    QVERIFY(QAccessible::queryAccessibleInterface(&editor));
}

void BigTextTest::busyWhileBigWorkRuns_data()
{
    QTest::addColumn<bool>("replaceAll");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("busy");

    QTest::newRow("opening 2 MB") << false << 2'000'000 << true;
    QTest::newRow("opening 100 KB: not busy") << false << 100'000 << false;
    QTest::newRow("Replace All in 2 MB") << true << 2'000'000 << true;
    QTest::newRow("Replace All in 100 KB: not busy") << true << 100'000 << false;
}

// The busy cursor shows from the start of the work until the text has been painted, and then goes.
void BigTextTest::busyWhileBigWorkRuns()
{
    QFETCH(bool, replaceAll);
    QFETCH(int, bytes);
    QFETCH(bool, busy);

    QTemporaryDir dir;
    QByteArray text;
    while (text.size() < bytes)
        text += "<TD>cell</TD> ";
    const QString path = dir.filePath(QStringLiteral("table.htm"));
    writeBytes(path, text);

    TestProgram program;
    DocumentWindow *document = program.newDocument();
    QVERIFY(QTest::qWaitForWindowExposed(document));
    if (replaceAll) {
        document->loadFile(path);
        // Waits until the cursor of the loading is gone, so that the one read below can only come
        // from Replace All.
        QTRY_VERIFY(!QGuiApplication::overrideCursor());
        document->showReplace();
        auto *dialog = child<FindReplaceDialog>(document, "ReplaceDialog1");
        child<QLineEdit>(dialog, "FindWhat")->setText(QStringLiteral("<TD>"));
        child<QLineEdit>(dialog, "ReplaceWith")->setText(QStringLiteral("<TD CLASS=c>"));
        child<QPushButton>(dialog, "ReplaceAll")->click();
        QVERIFY(documentText(document).startsWith("<TD CLASS=c>cell"));
    } else {
        document->loadFile(path);
    }
    // Read before the event loop runs again, while the painting is still due. With no override
    // cursor the pointer is null and the comparison yields false.
    const QCursor *cursor = QGuiApplication::overrideCursor();
    QCOMPARE(cursor && cursor->shape() == Qt::WaitCursor, busy);
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
}

namespace {

// Whether some line of the text (CR, LF and CR LF end lines) is longer than limit bytes, counted
// byte by byte.
bool hasLineLonger(const QByteArray &text, qint64 limit)
{
    qint64 run = 0;
    for (char c : text) {
        run = (c == '\r' || c == '\n') ? 0 : run + 1;
        if (run > limit)
            return true;
    }
    return false;
}

} // namespace

void BigTextTest::longLineViewFollowsWhatComesIn_data()
{
    QTest::addColumn<QByteArray>("text");
    // Where the insertion goes into the text; -1: the insertion is the whole text, loaded in pieces.
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<int>("piece");

    const qint64 limit = LongLineView::threshold;
    const QByteArray full(limit, 'x'), over(limit + 1, 'x'), shortLines = QByteArray("<P>a short line</P>\n").repeated(5000);
    QTest::newRow("lines of the most bytes, LF") << QByteArray() << -1 << (full + "\n").repeated(4) << (1 << 20);
    QTest::newRow("one byte more among short lines") << QByteArray() << -1 << shortLines + over + "\n" + shortLines << (1 << 20);
    QTest::newRow("CR LF, the CR at the furthest place") << QByteArray() << -1 << (full + "\r\n").repeated(4) << (1 << 20);
    QTest::newRow("CR alone") << QByteArray() << -1 << (full + "\r").repeated(3) + "y\r" << (1 << 20);
    QTest::newRow("CR alone, one byte more") << QByteArray() << -1 << (full + "\r") + over + "\r" << (1 << 20);
    QTest::newRow("the long line last, no break after it") << QByteArray() << -1 << shortLines + over << (1 << 20);
    QTest::newRow("short lines in small pieces") << QByteArray() << -1 << shortLines.repeated(4) << 1000;
    QTest::newRow("a long line over many small pieces") << QByteArray() << -1 << shortLines + over + "\n" << 1000;
    QTest::newRow("CR LF split between pieces") << QByteArray() << -1 << (QByteArray(999, 'x') + "\r\n").repeated(200) << 1000;
    // The control's gap stays behind the inserted text, inside the last line it makes.
    const QByteArray line(40000, 'a');
    QTest::newRow("a paste with a break makes a long line before it") << line + "\nb" << 20000 << QByteArray(50000, 'c') + "\nd" << 0;
    QTest::newRow("a paste with a break makes a long line after it") << line + "\nb" << 20000 << "d\n" + QByteArray(50000, 'c') << 0;
    QTest::newRow("a paste with a break leaves both lines short") << line + "\nb" << 20000 << QByteArray(40000, 'c') + "\r\nd" << 0;
}

// The view of long lines shows the text exactly while a line of it is too long for the control,
// whether the text came in by pieces of a file or a paste into the middle of a line.
void BigTextTest::longLineViewFollowsWhatComesIn()
{
    QFETCH(QByteArray, text);
    QFETCH(int, at);
    QFETCH(QByteArray, inserted);
    QFETCH(int, piece);

    Editor editor;
    editor.resize(400, 200);
    editor.show();
    QByteArray whole;
    if (at < 0) {
        editor.load([&](TextSink &sink) {
            for (qsizetype done = 0; done < inserted.size(); done += piece)
                sink.append(QByteArrayView(inserted).sliced(done, std::min<qsizetype>(piece, inserted.size() - done)));
        });
        whole = inserted;
    } else {
        editor.setContent(text);
        QVERIFY(!editor.showsLongLines());
        editor.select(at, 0);
        editor.replaceSelection(inserted);
        whole = text.left(at) + inserted + text.mid(at);
    }
    QCOMPARE(QByteArray(editor.content().toByteArray()), whole);
    editor.view();
    QCOMPARE(editor.showsLongLines(), hasLineLonger(whole, LongLineView::threshold));
}

void BigTextTest::lineLengthsAcrossTheGap_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("inserted");

    // Lines of at most 10 bytes are short.
    QTest::newRow("one line, gap inside, 12 bytes") << QByteArray("aaaaaaaaaa") << 4 << QByteArray("bb");
    QTest::newRow("one line, gap inside, 10 bytes") << QByteArray("aaaaaaaa") << 4 << QByteArray("bb");
    QTest::newRow("the line over the gap, 10 bytes") << QByteArray("xxxxxxxx\nyyyyyy") << 12 << QByteArray("zzzz");
    QTest::newRow("the line over the gap, 11 bytes") << QByteArray("xxxxxxxx\nyyyyyy") << 12 << QByteArray("zzzzz");
    QTest::newRow("a break shortly before the gap") << QByteArray("aaaaaaaa") << 2 << QByteArray("x\ny");
    QTest::newRow("a break shortly before the gap, 11 bytes after it") << QByteArray("aaaaaaaaaaaa") << 2 << QByteArray("x\ny");
    QTest::newRow("a break right after the gap") << QByteArray("aaaaaa\nbbbbbbbbbb") << 6 << QByteArray("cccc");
    QTest::newRow("CR LF over the gap") << QByteArray("\nbbbbbbbbbb") << 0 << QByteArray("aaaaaaaaaa\r");
    QTest::newRow("CR alone before the gap, long line after") << QByteArray("bbbbbbbbbbb") << 0 << QByteArray("aaaa\r");
    QTest::newRow("long line before the gap only") << QByteArray("\nb") << 0 << QByteArray(11, 'a');
    QTest::newRow("many short lines on both sides") << QByteArray("abc\n").repeated(30) << 61 << QByteArray("de\nf\r\n").repeated(20);
}

// Whether a line is too long is read in place on both sides of the control's gap (where the last
// insertion ended) without moving it, and must be what counting every byte gives.
void BigTextTest::lineLengthsAcrossTheGap()
{
    QFETCH(QByteArray, text);
    QFETCH(int, at);
    QFETCH(QByteArray, inserted);

    QsciScintillaBase control;
    control.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, text.constData());
    control.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(at), inserted.constData());
    const ControlText controlText(&control);
    const qint64 gap = at + inserted.size();
    QCOMPARE(controlText.send(QsciScintillaBase::SCI_GETGAPPOSITION), gap);
    const QByteArray whole = text.left(at) + inserted + text.mid(at);
    QCOMPARE(controlText.hasLineLongerThan(0, controlText.lineCount() - 1, 10), hasLineLonger(whole, 10));
    QCOMPARE(controlText.send(QsciScintillaBase::SCI_GETGAPPOSITION), gap);
}

QTEST_MAIN(BigTextTest)
#include "tst_BigText.moc"
