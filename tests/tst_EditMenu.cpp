/*
 * Drives the Edit menu of a running main frame from outside, through the menu's own actions and
 * through key clicks sent to the editor. A test opens a text with documentWith, puts a known
 * content on the clipboard where that matters, sets the selection, and then sends a key or emits
 * the menu's opening signal. The results are read back as the document's text, the selection, the
 * clipboard's content or the enabled state of an action. The clipboard belongs to the whole
 * process and outlives a test's TestProgram, so a test that looks at it fills it first.
 */
#include "TestSupport.h"

#include "editor/KeyTable.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

// Test tables carry these values as int and turn them back with Clip(clip), so a new value needs a
// branch in fillClipboard too, or it acts like Empty.
enum class Clip { Text, Picture, Empty };

void fillClipboard(Clip clip)
{
    // For Clip::Empty the data object is still set, just without a format, so that it displaces
    // whatever the previous row left behind. The clipboard takes ownership of the object, which is
    // why it is not deleted here.
    auto *data = new QMimeData;
    if (clip == Clip::Text)
        data->setText(QStringLiteral("clip"));
    if (clip == Clip::Picture) {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        data->setImageData(picture);
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

// Reduces the clipboard to one string that a table row can hold. Text is looked at first, so data
// with both text and an image reports the text; the two bracketed marks stand for an image alone
// and for neither.
QString clipboardState()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return QStringLiteral("<empty>");
    if (data->hasText())
        return data->text();
    return data->hasImage() ? QStringLiteral("<picture>") : QStringLiteral("<empty>");
}

// A document with the text, its Editor with the focus in the active frame, as a user would type in it.
DocumentWindow *documentWith(TestProgram &program, const QByteArray &text, QTemporaryDir &dir)
{
    // The tests declare dir before program, so the program is destroyed first and the directory
    // with the opened file goes after it. Keep that order in new tests.
    DocumentWindow *document = program.openWith(text, dir.path());
    program.mainFrame()->activateWindow();
    // QVERIFY can't be used here, since on failure it returns without a value and this function
    // returns a pointer. A frame that fails to become active is therefore just a warning, and the
    // test goes on to its own checks.
    if (!QTest::qWaitForWindowActive(program.mainFrame()))
        qWarning("frame not active");
    document->editor()->setFocus();
    return document;
}

} // namespace

// Qt Test runs the private slots as tests in the order of declaration. A slot ending in _data
// fills the table for the slot of the same name without the ending, which then runs once for every
// row.
class EditMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void itemsAndShortcuts();
    void statesWhenTheMenuOpens_data();
    void statesWhenTheMenuOpens();
    void keysActAsTheMenuAllows_data();
    void keysActAsTheMenuAllows();
    void onlyPlainEditKeysActInTheControl_data();
    void onlyPlainEditKeysActInTheControl();
    void menuKeysReachTheirItemsFromTheEditor_data();
    void menuKeysReachTheirItemsFromTheEditor();
    void copyAfterMenuOpenedWithNothingSelected();
    void undoAndRedoTakeBackTypingButNotTagCommands();
};

// Flattens the menu to strings, an item as its label with the mnemonic mark, a space and its
// shortcut, a separator as "-". The comparison thus covers order and grouping as well as wording.
void EditMenuTest::itemsAndShortcuts()
{
    TestProgram program;
    QVERIFY(program.newDocument());
    QStringList items;
    for (QAction *action : child<QMenu>(program.mainFrame(), "Edit1")->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + u' ' + action->shortcut().toString());
    // Just the first eight entries are compared, so items after Select All can change without
    // failing here.
    QCOMPARE(items.mid(0, 8), (QStringList{"&Undo Ctrl+Z", "-", "Cu&t Ctrl+X", "&Copy Ctrl+C", "&Paste Ctrl+V",
                                           "De&lete Ctrl+Del", "-", "Select &All Ctrl+A"}));
    QCOMPARE(child<QMenu>(program.mainFrame(), "Edit1")->title(), QStringLiteral("&Edit"));
}

void EditMenuTest::statesWhenTheMenuOpens_data()
{
    QTest::addColumn<int>("clip");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("cutCopyDelete");
    QTest::newRow("text on clipboard, nothing selected") << int(Clip::Text) << 0 << true << false;
    QTest::newRow("text on clipboard, text selected") << int(Clip::Text) << 3 << true << true;
    QTest::newRow("picture only, text selected") << int(Clip::Picture) << 3 << false << true;
    QTest::newRow("empty clipboard, nothing selected") << int(Clip::Empty) << 0 << false << false;
}

// Undo and Select All are expected to be enabled in every row, even though nothing was typed; the
// other four items follow the clipboard and the selection.
void EditMenuTest::statesWhenTheMenuOpens()
{
    QFETCH(int, clip);
    QFETCH(int, selected);
    QFETCH(bool, paste);
    QFETCH(bool, cutCopyDelete);
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = documentWith(program, "some text", dir);
    fillClipboard(Clip(clip));
    document->editor()->select(0, selected);
    // Emitting the signal by hand runs the menu's preparation without popping it up. The clipboard
    // and the selection have to be set before, because the states are checked as they are right
    // after this call.
    emit child<QMenu>(program.mainFrame(), "Edit1")->aboutToShow();
    QCOMPARE(child<QAction>(program.mainFrame(), "Paste1")->isEnabled(), paste);
    QCOMPARE(child<QAction>(program.mainFrame(), "Cut1")->isEnabled(), cutCopyDelete);
    QCOMPARE(child<QAction>(program.mainFrame(), "Copy1")->isEnabled(), cutCopyDelete);
    QCOMPARE(child<QAction>(program.mainFrame(), "Delete1")->isEnabled(), cutCopyDelete);
    QVERIFY(child<QAction>(program.mainFrame(), "Undo1")->isEnabled());
    QVERIFY(child<QAction>(program.mainFrame(), "SelectAll1")->isEnabled());
}

void EditMenuTest::keysActAsTheMenuAllows_data()
{
    QTest::addColumn<int>("clip");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("clipboard");
    const QKeyCombination ctrlX = Qt::CTRL | Qt::Key_X, ctrlC = Qt::CTRL | Qt::Key_C, ctrlV = Qt::CTRL | Qt::Key_V,
                          ctrlDel = Qt::CTRL | Qt::Key_Delete, shiftDel = Qt::SHIFT | Qt::Key_Delete,
                          ctrlIns = Qt::CTRL | Qt::Key_Insert, shiftIns = Qt::SHIFT | Qt::Key_Insert;
    // The text and clipboard columns give the state after the key. With nothing selected a cut
    // must leave both alone, so "clip" has to survive.
    QTest::newRow("Ctrl+X, nothing selected") << int(Clip::Text) << 0 << ctrlX << QByteArray("some text") << "clip";
    // Five characters are "some " with its space, which leaves "text" in the document and the
    // space on the clipboard.
    QTest::newRow("Ctrl+X cuts") << int(Clip::Text) << 5 << ctrlX << QByteArray("text") << "some ";
    QTest::newRow("Ctrl+C copies") << int(Clip::Empty) << 4 << ctrlC << QByteArray("some text") << "some";
    // The picture serves as a marker: a copy that ran with no selection and put an empty text on
    // the clipboard would replace it.
    QTest::newRow("Ctrl+C, nothing selected") << int(Clip::Picture) << 0 << ctrlC << QByteArray("some text") << "<picture>";
    // Deletes the same "some " as the cutting rows, but the picture must still be there, which
    // tells deleting from cutting.
    QTest::newRow("Ctrl+Del keeps the clipboard") << int(Clip::Picture) << 5 << ctrlDel << QByteArray("text") << "<picture>";
    QTest::newRow("Ctrl+Del, nothing selected") << int(Clip::Text) << 0 << ctrlDel << QByteArray("some text") << "clip";
    // The selection is "some" without the space, so pasting "clip" over it gives "clip text".
    QTest::newRow("Ctrl+V pastes over the selection") << int(Clip::Text) << 4 << ctrlV << QByteArray("clip text") << "clip";
    // A paste without text must not even remove the selected "some".
    QTest::newRow("Ctrl+V, picture only") << int(Clip::Picture) << 4 << ctrlV << QByteArray("some text") << "<picture>";
    QTest::newRow("Ctrl+V, empty clipboard") << int(Clip::Empty) << 0 << ctrlV << QByteArray("some text") << "<empty>";
    QTest::newRow("Shift+Del cuts") << int(Clip::Text) << 5 << shiftDel << QByteArray("text") << "some ";
    QTest::newRow("Shift+Del, nothing selected") << int(Clip::Text) << 0 << shiftDel << QByteArray("some text") << "clip";
    QTest::newRow("Ctrl+Ins copies") << int(Clip::Empty) << 4 << ctrlIns << QByteArray("some text") << "some";
    QTest::newRow("Ctrl+Ins, nothing selected") << int(Clip::Picture) << 0 << ctrlIns << QByteArray("some text") << "<picture>";
    QTest::newRow("Shift+Ins pastes") << int(Clip::Text) << 4 << shiftIns << QByteArray("clip text") << "clip";
    QTest::newRow("Shift+Ins, picture only") << int(Clip::Picture) << 4 << shiftIns << QByteArray("some text") << "<picture>";
}

// The rows up to Ctrl+T expect text and selection to stay as they were. From the first Tab row on,
// the keys do their ordinary editing work, and the last two columns hold the text and the
// selection that result.
void EditMenuTest::onlyPlainEditKeysActInTheControl_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("selected");
    const Qt::Modifiers ctrl = Qt::CTRL, ctrlShift = Qt::CTRL | Qt::SHIFT, shift = Qt::SHIFT;
    QTest::newRow("Ctrl+D duplicates no line") << QByteArray("a\nb") << 0 << 0 << (ctrl | Qt::Key_D) << QByteArray("a\nb") << "";
    QTest::newRow("Ctrl+U lowers no case") << QByteArray("AB") << 0 << 2 << (ctrl | Qt::Key_U) << QByteArray("AB") << "AB";
    QTest::newRow("Ctrl+Shift+U raises no case") << QByteArray("ab") << 0 << 2 << (ctrlShift | Qt::Key_U) << QByteArray("ab") << "ab";
    QTest::newRow("Ctrl+L cuts no line") << QByteArray("a\nb") << 0 << 0 << (ctrl | Qt::Key_L) << QByteArray("a\nb") << "";
    QTest::newRow("Ctrl+Shift+L deletes no line") << QByteArray("a\nb") << 0 << 0 << (ctrlShift | Qt::Key_L) << QByteArray("a\nb") << "";
    QTest::newRow("Ctrl+T swaps no lines") << QByteArray("a\nb") << 2 << 0 << (ctrl | Qt::Key_T) << QByteArray("a\nb") << "";
    // The selection 0 to 3 is "a\nb" and is replaced by a single tab, leaving "\t\n". Indenting
    // both lines would give "\ta\n\tb\n" instead.
    QTest::newRow("Tab over two lines types one tab") << QByteArray("a\nb\n") << 0 << 3 << QKeyCombination(Qt::Key_Tab) << QByteArray("\t\n") << "";
    QTest::newRow("Tab at the caret") << QByteArray("ab") << 1 << 0 << QKeyCombination(Qt::Key_Tab) << QByteArray("a\tb") << "";
    QTest::newRow("Ctrl+Backspace deletes the word before") << QByteArray("some text") << 9 << 0 << (ctrl | Qt::Key_Backspace) << QByteArray("some ") << "";
    QTest::newRow("Ctrl+Shift+Left selects the word before") << QByteArray("some text") << 9 << 0 << (ctrlShift | Qt::Key_Left) << QByteArray("some text") << "text";
    // The two leading spaces are part of the expected selection: the key goes to column 0, not to
    // the first letter.
    QTest::newRow("Shift+Home selects to the line's start") << QByteArray("  ab") << 4 << 0 << (shift | Qt::Key_Home) << QByteArray("  ab") << "  ab";
    QTest::newRow("Ctrl+Shift+End selects to the end") << QByteArray("ab\ncd") << 1 << 0 << (ctrlShift | Qt::Key_End) << QByteArray("ab\ncd") << "b\ncd";
    QTest::newRow("Delete deletes the character after") << QByteArray("ab") << 0 << 0 << QKeyCombination(Qt::Key_Delete) << QByteArray("b") << "";
    QTest::newRow("Return breaks the line") << QByteArray("ab") << 1 << 0 << QKeyCombination(Qt::Key_Return) << QByteArray("a\nb") << "";
}

void EditMenuTest::onlyPlainEditKeysActInTheControl()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QKeyCombination, key);
    QFETCH(QByteArray, after);
    QFETCH(QString, selected);
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = documentWith(program, text, dir);
    fillClipboard(Clip::Text);
    document->editor()->select(start, length);
    QTest::keyClick(document->editor(), key.key(), key.keyboardModifiers());
    QCOMPARE(documentText(document), after);
    QCOMPARE(document->editor()->selText(), selected);
    // The clipboard is checked in all rows, so a key that leaves the text alone but copies
    // something is caught as well.
    QCOMPARE(clipboardState(), QStringLiteral("clip"));
}

// The rows come from the key table itself, one for each key of an entry, so a key added there is
// tested without a change here. The entry's item must be the object name of a QAction, as the test
// looks it up by that name.
void EditMenuTest::menuKeysReachTheirItemsFromTheEditor_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QKeyCombination>("key");
    for (const KeyTable::MenuKeys &entry : KeyTable::menuShortcuts())
        for (QKeyCombination key : entry.keys)
            QTest::addRow("%s %s", entry.item, qPrintable(QKeySequence(key).toString())) << QString::fromLatin1(entry.item) << key;
}

void EditMenuTest::menuKeysReachTheirItemsFromTheEditor()
{
    QFETCH(QString, item);
    QFETCH(QKeyCombination, key);
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = documentWith(program, "some text", dir);
    fillClipboard(Clip::Text);
    document->editor()->select(0, 4);
    auto *action = child<QAction>(program.mainFrame(), item.toLatin1().constData());
    QVERIFY(action);
    // Only the key's arrival counts here, not what the item does.
    action->disconnect();
    // The spy must be created after the disconnect above, which would otherwise cut it off too and
    // leave the count at 0.
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keyClick(document->editor(), key.key(), key.keyboardModifiers());
    // Exactly one: 0 means the key did not set off the item, more means that one press triggered
    // it repeatedly.
    QCOMPARE(triggered.size(), 1);
    // With the item's own work disconnected, a changed text would mean that the editor acted on
    // the key itself; "some" is selected, so typed or deleted characters would show.
    QCOMPARE(documentText(document), QByteArray("some text"));
}

// The menu's opening signal is not emitted here, so the keys must respect clipboard and selection
// without the menu having been opened first.
void EditMenuTest::keysActAsTheMenuAllows()
{
    QFETCH(int, clip);
    QFETCH(int, selected);
    QFETCH(QKeyCombination, key);
    QFETCH(QByteArray, text);
    QFETCH(QString, clipboard);
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = documentWith(program, "some text", dir);
    fillClipboard(Clip(clip));
    document->editor()->select(0, selected);
    QTest::keyClick(document->editor(), key.key(), key.keyboardModifiers());
    QCOMPARE(documentText(document), text);
    QCOMPARE(clipboardState(), clipboard);
}

// Opening the menu with no selection leaves Copy disabled. A selection made afterwards must be
// copied by Ctrl+C all the same, without opening the menu again to refresh the item.
void EditMenuTest::copyAfterMenuOpenedWithNothingSelected()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = documentWith(program, "whole text\nsecond line", dir);
    fillClipboard(Clip::Empty);
    emit child<QMenu>(program.mainFrame(), "Edit1")->aboutToShow();
    QVERIFY(!child<QAction>(program.mainFrame(), "Copy1")->isEnabled());
    document->editor()->select(0, 5);
    QTest::keyClick(document->editor(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardState(), QStringLiteral("whole"));

    // Repeats it with a selection made by key: Ctrl+A must take both lines, including the break
    // between them.
    QTest::keyClick(document->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(document->editor(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardState(), QStringLiteral("whole text\nsecond line"));
}

// The text goes "ab", "abcd", back to "ab", "abcd" by redo, and "ab" again. A single Ctrl+Z takes
// back both typed letters, not one at a time.
void EditMenuTest::undoAndRedoTakeBackTypingButNotTagCommands()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = documentWith(program, "ab", dir);
    document->editor()->select(2, 0);
    QTest::keyClicks(document->editor(), QStringLiteral("cd"));
    QCOMPARE(documentText(document), QByteArray("abcd"));
    QTest::keyClick(document->editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(document), QByteArray("ab"));
    QTest::keyClick(document->editor(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(documentText(document), QByteArray("abcd"));
    QTest::keyClick(document->editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(document), QByteArray("ab"));

    // F5 inserts a tag at the caret. The Ctrl+Z after it must neither remove the tag nor reach
    // back to the typing before it.
    QTest::keyClick(document->editor(), Qt::Key_F5);
    QCOMPARE(documentText(document), QByteArray("ab<BR>"));
    QTest::keyClick(document->editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(document), QByteArray("ab<BR>"));
    // Nothing to undo changes nothing.
    child<QAction>(program.mainFrame(), "Undo1")->trigger();
    QCOMPARE(documentText(document), QByteArray("ab<BR>"));
}

QTEST_MAIN(EditMenuTest)
#include "tst_EditMenu.moc"
