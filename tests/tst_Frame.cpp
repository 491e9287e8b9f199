/*
 * Runs the program's main frame under Qt Test and checks it from outside: documents are opened,
 * closed and edited through the frame's own buttons, menus and keys, then titles, states and bytes
 * are compared. Each test that needs a window builds its own TestProgram, so no document carries
 * over from one to the next. Where a result may arrive only after more events have run, the QTRY
 * macros keep processing events until it holds or time runs out. Modal boxes are answered by
 * handlers set up before the call that opens them.
 */
#include "TestSupport.h"
#include "FrameMenus.h"

#include "common/ErrorBox.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

// The frame: what it shows with and without documents, which shortcuts act, the toolbar's page
// skeleton, the menus as a screen reader reads them, and the error box.
class FrameTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once, ahead of the tests. A slot ending in _data fills the table for
    // the test of the same name, which then runs once per row.
    void initTestCase();
    void startsWithTheFrameAlone();
    void buttonsAndMenusFollowTheDocuments();
    void onlyTheShownMenusShortcutsAct();
    void basicPageButton_data();
    void basicPageButton();
    void menuItemsStayInTheAccessibilityTree_data();
    void menuItemsStayInTheAccessibilityTree();
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxLooksRight();
};

void FrameTest::initTestCase()
{
    // Keeps dialogs as Qt widgets, which the tests can find and click.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void FrameTest::startsWithTheFrameAlone()
{
    TestProgram program;
    QList<QWidget *> visible;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            visible << w;
    // Comparing whole lists means that a second visible top-level window fails the test too.
    QCOMPARE(visible, QList<QWidget *>{program.mainFrame()});
    QCOMPARE(program.mainFrame()->windowTitle(), QStringLiteral("Kavel Pad"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kavel Pad"));
    QCOMPARE(buttonStates(program.mainFrame()), allDisabled);
    QCOMPARE(menuBarTitles(program.mainFrame()), frameMenus);
    QVERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
    QStringList hints;
    for (QToolButton *button : program.mainFrame()->toolbarButtons())
        hints << button->text() + u' ' + button->toolTip();
    QCOMPARE(hints, (QStringList{"W Basic Web Page Code", "F Frame Helper", "I Image Helper", "L Link Helper",
                                 "T Text Helper", "C Colour Helper"}));
}

void FrameTest::buttonsAndMenusFollowTheDocuments()
{
    TestProgram program;
    DocumentWindow *first = program.newDocument();
    QVERIFY(first);
    QCOMPARE(first->caption(), QStringLiteral("Untitled"));
    QCOMPARE(first->filePath(), QString());
    QCOMPARE(buttonStates(program.mainFrame()), allEnabled);
    QCOMPARE(menuBarTitles(program.mainFrame()), documentMenus());
    // This one pointer is read until the end of the test, so the items have to change within the
    // same menu object.
    QMenu *file = frameMenu(program.mainFrame(), "File1");
    QCOMPARE(shownItems(file), documentFileItems);

    DocumentWindow *second = program.newDocument();
    QVERIFY(second != first);
    QCOMPARE(second->caption(), QStringLiteral("Untitled"));
    QCOMPARE(shownItems(file), documentFileItems);

    // The menus' items act on the active document.
    child<QAction>(program.mainFrame(), "Close1")->trigger();
    QTRY_COMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(program.mainFrame()->activeDocument(), first);
    QCOMPARE(buttonStates(program.mainFrame()), allEnabled);
    QCOMPARE(menuBarTitles(program.mainFrame()), documentMenus());
    QCOMPARE(shownItems(file), documentFileItems);

    first->closeDocument();
    QTRY_VERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(buttonStates(program.mainFrame()), allDisabled);
    // The buttons must already be disabled when the last document leaves the list, while the menu
    // bar may follow a little later.
    QTRY_COMPARE(menuBarTitles(program.mainFrame()), frameMenus);
    QCOMPARE(shownItems(file), frameFileItems);
}

void FrameTest::onlyTheShownMenusShortcutsAct()
{
    TestProgram program;
    QTest::keyClick(program.mainFrame(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 1);
    DocumentWindow *document = program.mainFrame()->activeDocument();
    // Ctrl+N from the text acts once.
    QTest::keyClick(document->editor(), Qt::Key_N, Qt::ControlModifier);
    // One document plus one makes 2; a key handled by both the editor and the frame would give 3.
    QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 2);
    QTest::keyClick(program.mainFrame()->activeDocument()->editor(), Qt::Key_F2);
    QTRY_COMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 1);
    QTest::keyClick(program.mainFrame()->activeDocument()->editor(), Qt::Key_F2);
    QTRY_COMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 0);
    // The document menus have to be gone before the next F2, or the key could still reach one of
    // their items.
    QTRY_COMPARE(menuBarTitles(program.mainFrame()), frameMenus);
    // No document: F2 belongs to no shown menu and does nothing.
    QTest::keyClick(program.mainFrame(), Qt::Key_F2);
    QVERIFY(program.mainFrame()->isVisible());
}

void FrameTest::basicPageButton_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray page = MainFrame::basicPage.toUtf8();
    QTest::newRow("empty document") << QByteArray() << 0 << 0 << page;
    QTest::newRow("caret before text") << QByteArray("after") << 0 << 0 << page + "after";
    QTest::newRow("selection replaced") << QByteArray("a SEL b") << 2 << 3 << "a " + page + " b";
    // The inserted page is expected to take on the document's line ends. Offset 3 lies behind x,
    // CR and LF, so the page lands between the line end and y.
    QByteArray crlfPage = page;
    crlfPage.replace("\n", "\r\n");
    QTest::newRow("CR LF document") << QByteArray("x\r\ny") << 3 << 0 << "x\r\n" + crlfPage + "y";
}

void FrameTest::basicPageButton()
{
    QFETCH(QByteArray, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QByteArray, expected);
    // Pins the page's length, so an edit to its text has to be made here as well.
    QCOMPARE(MainFrame::basicPage.size(), 98);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(path, text);
    TestProgram program;
    DocumentWindow *document = program.open(path);
    document->editor()->select(selStart, selLength);
    child<QToolButton>(program.mainFrame(), "SpeedButton1")->click();
    QCOMPARE(documentText(document), expected);
    QCOMPARE(document->editor()->selLength(), 0);
    // 7 is the length of "</HTML>", so the caret is expected directly behind the closing tag and
    // not behind any text that follows the page.
    const qint64 behind = expected.indexOf("</HTML>") + 7;
    QCOMPARE(document->editor()->selStart(), behind);
    QTRY_VERIFY(document->editor()->hasFocus());
    QVERIFY(document->editor()->hasUnsavedChanges());
    // Undo is expected to leave the inserted page in place: the text is compared with the same
    // bytes as before the call.
    document->editor()->undo();
    QCOMPARE(documentText(document), expected);
}

namespace {

// Every item the menus of the menu bar show is there for a screen reader, under its menu, by its name.
void checkMenusReadAsShown(MainFrame *frame)
{
    // Sent by hand so that whatever fills this menu on aboutToShow has run before the titles are
    // walked.
    emit frameMenu(frame, "Window1")->aboutToShow();
    for (QAction *title : frame->menuBar()->actions()) {
        if (!title->isVisible())
            continue;
        // Open, as a reader meets it.
        QMenu *menu = title->menu();
        // popup() returns at once, unlike exec(), so the checks can run while the menu is open.
        menu->popup(frame->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(menu->isVisible());
        // Closes the menu at the end of each round, and also when a failed check below returns
        // early.
        const auto closeMenu = qScopeGuard([menu] { menu->close(); });
        QStringList shown, heard;
        // The expected names leave out separators and hidden items, and lose the mnemonic mark:
        // "&Open" would be expected as "Open".
        for (QAction *action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                shown << action->text().remove(u'&');
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(list);
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *item = list->child(i);
            QVERIFY(item);
            if (item->state().invisible || item->role() == QAccessible::Separator)
                continue;
            // The tree has to agree in both directions: the item names this menu as its parent,
            // and the menu finds the item at the index it was read from.
            QCOMPARE(item->parent()->object(), menu);
            QCOMPARE(list->indexOfChild(item), i);
            heard << item->text(QAccessible::Name);
        }
        QCOMPARE(heard, shown);
    }
}

} // namespace

void FrameTest::menuItemsStayInTheAccessibilityTree_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a click") << "click";
    QTest::newRow("the Window menu") << "window menu";
    QTest::newRow("a closing document") << "close";
    QTest::newRow("a question that activates one") << "question";
}

void FrameTest::menuItemsStayInTheAccessibilityTree()
{
    QFETCH(QString, change);
    // Switched on before the program is built. The guard is declared before the program and so
    // runs after it is destroyed, which keeps accessibility active for the frame's whole life.
    QAccessible::setActive(true);
    const auto restore = qScopeGuard([] { QAccessible::setActive(false); });
    QTemporaryDir dir;
    TestProgram program;
    MainFrame *frame = program.mainFrame();
    checkMenusReadAsShown(frame);
    // A failed check returns only from the helper, so the caller has to ask and stop by itself.
    if (QTest::currentTestFailed())
        return;
    DocumentWindow *first = program.openWith("text", dir.path());
    checkMenusReadAsShown(frame);
    if (QTest::currentTestFailed())
        return;
    DocumentWindow *second = program.newDocument();
    QCOMPARE(frame->activeDocument(), second);
    checkMenusReadAsShown(frame);
    if (QTest::currentTestFailed())
        return;
    // Each branch starts with the second document active and has to end with the first one active,
    // by a different route.
    if (change == QLatin1String("click")) {
        QTest::mouseClick(first->editor()->viewport(), Qt::LeftButton);
    } else if (change == QLatin1String("window menu")) {
        emit frameMenu(frame, "Window1")->aboutToShow();
        for (QAction *entry : frameMenu(frame, "Window1")->actions())
            if (entry->text().startsWith(QStringLiteral("&1 ")))
                entry->trigger();
    } else if (change == QLatin1String("close")) {
        second->closeDocument();
        QTRY_COMPARE(frame->mdiArea()->subWindowList().size(), 1);
    } else {
        // The edit gives Exit something to ask about, in the document that is not active. Cancel
        // then keeps the frame open, and the first document is expected to stay active.
        first->editor()->setSelText(QStringLiteral("changed "));
        answerBox(QStringLiteral("SavePrompt"), QMessageBox::Cancel);
        child<QAction>(frame, "Exit1")->trigger();
        QVERIFY(frame->isVisible());
    }
    QTRY_COMPARE(frame->activeDocument(), first);
    QCOMPARE(menuBarTitles(frame), documentMenus());
    checkMenusReadAsShown(frame);
}

void FrameTest::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The rows fit a rule on the last character's code: above the full stop's 46, a stop is added.
    // "m" (109) and "/" (47) gain one, while "!" (33), "-" (45) and the stop itself do not. An
    // empty message stays empty.
    QTest::newRow("letter: full stop added") << "Cannot open file /a/b.htm" << "Cannot open file /a/b.htm.";
    QTest::newRow("ends in full stop") << "Done." << "Done.";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("exclamation is below") << "Stop!" << "Stop!";
    QTest::newRow("hyphen is below") << "a-" << "a-";
    QTest::newRow("slash is above") << "/tmp/" << "/tmp/.";
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("caf\u00e9") << QString::fromUtf8("caf\u00e9.");
}

void FrameTest::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBox::text(message), shown);
}

void FrameTest::errorBoxLooksRight()
{
    TestProgram program;
    QString title, text;
    int buttons = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Set up first, because guarded() does not return until the box is closed. The values are
    // copied out before the click ends the box; if no box came, the starting values would fail the
    // comparisons below.
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return false;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons().size();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    // The exception must not leave guarded(): it is turned into the box and a false result.
    const bool ok = guarded([] { throw KavelError(QStringLiteral("Broken")); });
    QVERIFY(!ok);
    QCOMPARE(title, QStringLiteral("Kavel Pad"));
    QCOMPARE(text, QStringLiteral("Broken."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
}

// The test class is declared in a .cpp file, so its moc code has to be included here, after the
// class.
QTEST_MAIN(FrameTest)
#include "tst_Frame.moc"
