// What keeps long lines and big pages fast must not change what the user sees or can do.
#include "TestSupport.h"
#include "editor/FindReplaceDialog.h"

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
};

namespace {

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
    editor.viewport()->repaint();
    editor.select(caret, 0);
    for (QChar c : typed) {
        if (c == u'\n')
            QTest::keyClick(&editor, Qt::Key_Return);
        else
            QTest::keyClicks(&editor, QString(c));
        editor.viewport()->repaint();
    }

    Editor fresh;
    fresh.setContent(editor.content().toByteArray());
    fresh.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1L);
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
    huge += line.repeated((qsizetype(70) << 20) / line.size());
    const auto actions = [](const QByteArray &text) {
        Editor editor;
        editor.resize(400, 200);
        editor.show();
        editor.setLineBreak("\r\n");
        editor.setContent(text);
        QStringList seen;
        seen << QString::number(editor.SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
                                QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE);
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
    const QAccessible::Id before = QAccessible::uniqueId(plain);

    // When a listener appears, the plain object is dropped, so that the control's own, which
    // follows the caret and the text, is made at the next request.
    QAccessible::setActive(true);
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
    const QCursor *cursor = QGuiApplication::overrideCursor();
    QCOMPARE(cursor && cursor->shape() == Qt::WaitCursor, busy);
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
}

QTEST_MAIN(BigTextTest)
#include "tst_BigText.moc"
