/*
 * Exercises the tag commands at two levels: run straight on a bare Editor, and reached through
 * keys, popup menu and actions of a whole TestProgram. The table called snippets holds the
 * expected results; the formula test crosses it with several selections, and the menu test holds
 * its order against TagCommands::table(). Slots ending in _data fill rows that the slot of the
 * same name fetches by column name, so names and types must agree on both sides. Tests that send
 * keys first make the main frame active and focus the editor.
 */
#include "TestSupport.h"

#include "editor/TagCommands.h"
#include "core/TextFile.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// With wrap set, open and close go round the selection; without it, open takes the place of the
// selection and close is not looked at. Line breaks are written as \n and turned into the
// document's own when the expected text is built.
struct Expected
{
    const char *item;
    bool wrap;
    QString open;
    QString close;
};

// The snippets as the user sees them inserted, written out here apart from the table that makes them.
const QList<Expected> snippets = {
    {"BR1", false, "<BR>", ""},
    {"HR1", false, "<HR>", ""},
    {"BBold1", false, "<B>", ""},
    {"PRE1", true, "<PRE>", "</PRE>"},
    {"CENTER1", true, "<CENTER>", "</CENTER>"},
    {"Script1", true, "<SCRIPT LANGUAGE =\"JavaScript\"> \n\n", "</SCRIPT>"},
    {"Function1", false, "function () \n{\n\n}", ""},
    {"Prompt1", false, "prompt(\" \",\" \")", ""},
    {"Alert1", false, "alert(\" \")", ""},
    {"Write1", false, "document.write()", ""},
    {"Table1", true, "<TABLE>", "</TABLE>"},
    {"TR1", true, "<TR>", "</TR>"},
    {"TD1", true, "<TD>", "</TD>"},
    {"Form1", true, "<FORM>\n", "</FORM>"},
    {"InputText1", false, "<INPUT TYPE=\"TEXT\" NAME=\" \" SIZE=20>", ""},
    {"InputButton1", false, "<INPUT TYPE=\"BUTTON\" VALUE=\" \" onClick=\" \">", ""},
    {"TextArea1", false, "<TEXTAREA NAME=\" \" ROWS=5 COLS=40> </TEXTAREA>", ""},
};

// An entry reads as its text, then a tab and the shortcut if it has one, such as "<PRE>\tF8". A
// submenu counts as one entry, its title; its own items need a second call on that submenu.
QStringList captions(QMenu *menu)
{
    QStringList list;
    for (QAction *action : menu->actions()) {
        QString entry = action->text();
        if (!action->shortcut().isEmpty())
            entry += u'\t' + action->shortcut().toString();
        list << entry;
    }
    return list;
}

} // namespace

class TagCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first test, so the attribute is in place before any TestProgram
    // exists.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void commandsFollowTheirFormulas_data();
    void commandsFollowTheirFormulas();
    void functionKeysRunTheFirstFive_data();
    void functionKeysRunTheFirstFive();
    void menuHasItsItemsInOrder();
    void rightClickOpensTheTagMenu();
    void keyboardOpensTheTagMenuAtTheCaret_data();
    void keyboardOpensTheTagMenuAtTheCaret();
    void wrapInOneDocumentLeavesTheOtherAlone();
};

// Crosses six situations with 17 snippets, which makes 102 rows. Start and length count bytes, not
// characters.
void TagCommandsTest::commandsFollowTheirFormulas_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");

    struct Situation { const char *name; QByteArray text; int start; int length; };
    // In the three-line row the 9 selected bytes include the third line break, and in the CR LF
    // row the 5 bytes are "sel" with its \r\n. The stray byte's literal is split in two because
    // the hex escape would otherwise swallow the b that follows.
    const Situation situations[] = {
        {"caret inside a word", "abcd", 2, 0},
        {"word selected mid-line", "one word two", 4, 4},
        {"three lines selected", "l1\nl2\nl3\nrest", 0, 9},
        {"empty document", "", 0, 0},
        {"CR LF document", "x\r\nsel\r\nend\r\n", 3, 5},
        {"selection holding a stray byte", "a\x80" "b c", 0, 3},
    };
    for (const Situation &s : situations)
        for (const Expected &e : snippets)
            QTest::addRow("%s, %s", e.item, s.name) << s.text << s.start << s.length << QString::fromLatin1(e.item)
                                                    << e.wrap << e.open << e.close;
}

// Builds the expected document from three pieces: bytes before the selection, what the command
// writes, bytes after. For TR1 on "one word two" with 4 bytes selected from 4, that is "one ",
// "<TR>word</TR>" and " two", and the caret ends at 4 + 13 = 17.
void TagCommandsTest::commandsFollowTheirFormulas()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, item);
    QFETCH(bool, wrap);
    QFETCH(QString, open);
    QFETCH(QString, close);

    // The same line break goes to the editor and to inDocument(), so in the CR LF row the two \n
    // of Script1 are expected as \r\n\r\n.
    const QByteArray lineBreak = TextFile::firstLineBreak(text);
    Editor editor;
    editor.setLineBreak(lineBreak);
    editor.setContent(text);
    auto inDocument = [&](const QString &s) { return s.toUtf8().replace("\n", lineBreak); };
    const QByteArray before = text.left(start);
    const QByteArray selected = text.mid(start, length);
    const QByteArray after = text.mid(start + length);
    // The selected bytes are joined in raw, without a trip through QString, so the stray 0x80 is
    // expected to come out of a wrap unchanged.
    const QByteArray written = wrap ? inDocument(open) + selected + inDocument(close) : inDocument(open);

    const auto commands = TagCommands::table();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const TagCommand &c) { return item == QLatin1String(c.item); });
    // Stops the test on an unknown item before the iterator is dereferenced below.
    QVERIFY(command != commands.end());
    editor.select(start, length);
    TagCommands::run(*command, editor);

    QCOMPARE(editor.content(), QByteArrayView(before + written + after));
    // The caret stands behind everything written, closing tag included, not between the tags.
    QCOMPARE(editor.selStart(), start + written.size());
    QCOMPARE(editor.selLength(), 0);
    // Not undoable: Undo does not bring the text before the command back.
    editor.undo();
    QCOMPARE(editor.content(), QByteArrayView(before + written + after));
    QVERIFY(editor.hasUnsavedChanges());
}

// Each row starts from "a word b" with "word" selected and ends in " b", which the caret check
// relies on.
void TagCommandsTest::functionKeysRunTheFirstFive_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("F5 <BR>") << int(Qt::Key_F5) << QByteArray("a <BR> b");
    QTest::newRow("F6 <HR>") << int(Qt::Key_F6) << QByteArray("a <HR> b");
    QTest::newRow("F7 <B> replaces the word") << int(Qt::Key_F7) << QByteArray("a <B> b");
    QTest::newRow("F8 <PRE>") << int(Qt::Key_F8) << QByteArray("a <PRE>word</PRE> b");
    QTest::newRow("F9 <CENTER>") << int(Qt::Key_F9) << QByteArray("a <CENTER>word</CENTER> b");
}

void TagCommandsTest::functionKeysRunTheFirstFive()
{
    QFETCH(int, key);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("a word b", dir.path());
    program.mainFrame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.mainFrame()));
    document->editor()->setFocus();
    document->editor()->select(2, 4);
    // The key goes to whichever widget holds the focus in the main frame, as a typed key would;
    // setFocus() above makes that the editor.
    QTest::keyClick(program.mainFrame()->focusWidget(), Qt::Key(key));
    QCOMPARE(documentText(document), expected);
    // The 2 is the length of the trailing " b": "a <BR> b" has 8 bytes, so the caret belongs at 6,
    // right behind the tag.
    QCOMPARE(document->editor()->selStart(), expected.size() - 2);
    // The shortcut has to work without the popup being opened.
    QVERIFY(!child<QMenu>(program.mainFrame(), "PopupMenu1")->isVisible());
}

// Compares the main menu first, then each submenu found by its object name, so a moved, renamed or
// added entry fails here.
void TagCommandsTest::menuHasItsItemsInOrder()
{
    TestProgram program;
    QVERIFY(program.newDocument());
    QMenu *menu = child<QMenu>(program.mainFrame(), "PopupMenu1");
    QCOMPARE(captions(menu), (QStringList{"<BR> New Line\tF5", "<HR> Line\tF6", "<B> Bold\tF7", "<PRE>\tF8",
                                          "<CENTER>\tF9", "JavaScript", "Tables", "Forms"}));
    QCOMPARE(captions(menu->findChild<QMenu *>("JavaScript1")),
             (QStringList{"Script", "Function", "Prompt", "Alert", "Write"}));
    QCOMPARE(captions(menu->findChild<QMenu *>("Tables1")), (QStringList{"Table", "<TR>", "<TD>"}));
    QCOMPARE(captions(menu->findChild<QMenu *>("Forms1")),
             (QStringList{"Form", "Input -> Text", "Input -> Button", "<TEXTAREA>"}));
    // The same names in the same order prove that snippets leaves out no command of the table, and
    // so that the formula test covers them all.
    QStringList names;
    for (const TagCommand &c : TagCommands::table())
        names << QString::fromLatin1(c.item);
    QStringList expected;
    for (const Expected &e : snippets)
        expected << QString::fromLatin1(e.item);
    QCOMPARE(names, expected);
}

void TagCommandsTest::rightClickOpensTheTagMenu()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    QWidget *viewport = document->editor()->viewport();
    const QPoint at(10, 10);
    // The event carries the point twice, in viewport and in screen coordinates, and both must name
    // the same spot.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &click);
    QTRY_VERIFY(child<QMenu>(program.mainFrame(), "PopupMenu1")->isVisible());
    // Only ours: the control's own menu would be another popup.
    QList<QMenu *> shown;
    // A popup menu is a top-level widget even when it has a parent, so this walk finds every
    // visible one; hidden menus are skipped.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
            shown << menu;
    QCOMPARE(shown, QList<QMenu *>{child<QMenu>(program.mainFrame(), "PopupMenu1")});
    // An open popup holds mouse and keyboard input, so it is closed before the program goes away.
    child<QMenu>(program.mainFrame(), "PopupMenu1")->close();
}

void TagCommandsTest::keyboardOpensTheTagMenuAtTheCaret_data()
{
    QTest::addColumn<bool>("shiftF10");
    QTest::newRow("Shift+F10") << true;
    // The desktop turns the Menu key into a context menu request from the keyboard.
    QTest::newRow("Menu key") << false;
}

void TagCommandsTest::keyboardOpensTheTagMenuAtTheCaret()
{
    QFETCH(bool, shiftF10);
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    // Two lines leave the caret at the end of "second", away from the top and left edges, where a
    // menu placed at the corner could pass for one placed at the caret.
    editor->setSelText(QStringLiteral("first line\nsecond"));
    program.mainFrame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.mainFrame()));
    editor->setFocus();
    if (shiftF10) {
        QTest::keyClick(editor, Qt::Key_F10, Qt::ShiftModifier);
    } else {
        // Both points are null, so the menu's position can't come from the event and has to be
        // taken from the caret.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(editor, &key);
    }
    QMenu *menu = child<QMenu>(program.mainFrame(), "PopupMenu1");
    QTRY_VERIFY(menu->isVisible());
    // The method is public and virtual in QWidget, so the cast makes it callable whatever access a
    // subclass gives its override.
    const QRect caret = static_cast<QWidget *>(editor)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // Guards the comparison below: with the caret at the origin it would prove little.
    QVERIFY(caret.top() > 0 && caret.left() > 0);
    QCOMPARE(menu->pos(), editor->viewport()->mapToGlobal(caret.center()));
    // The text is untouched: the key typed nothing and ran no command.
    QCOMPARE(documentText(document), QByteArray("first line\nsecond"));
    menu->close();
}

// The first document keeps a selection while the command runs in the second, which has none and so
// gets an empty pair of tags. Once the first has the focus again, its selection of 5 bytes is
// still there to be wrapped.
void TagCommandsTest::wrapInOneDocumentLeavesTheOtherAlone()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *first = program.openWith("first text", dir.path());
    first->editor()->select(0, 5);
    DocumentWindow *second = program.newDocument();
    program.mainFrame()->findChild<QAction *>("TD1")->trigger();
    QCOMPARE(documentText(second), QByteArray("<TD></TD>"));
    QCOMPARE(documentText(first), QByteArray("first text"));
    first->focusEditor();
    program.mainFrame()->findChild<QAction *>("TR1")->trigger();
    QCOMPARE(documentText(first), QByteArray("<TR>first</TR> text"));
    QCOMPARE(documentText(second), QByteArray("<TD></TD>"));
}

QTEST_MAIN(TagCommandsTest)
#include "tst_TagCommands.moc"
