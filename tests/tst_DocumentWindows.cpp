/*
 * Runs the program in-process and checks its document windows from outside: menus, tool buttons,
 * dialogs, files on disk and painted pixels. A test that needs the program makes its own
 * TestProgram, usually with a temporary folder for its files. Since a modal dialog holds the call
 * that opens it, the answer is registered first and the call made afterwards. The helpers turn
 * menus and windows into plain lists, so that one comparison covers order, text and state. What a
 * test changes for the whole process, such as the palette, accessibility or a mount, is put back
 * by a scope guard even when a check ends the test early.
 */
#include "TestSupport.h"

#include "common/ErrorBox.h"
#include "core/TextFile.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QScopeGuard>
#include <QProcess>
#include <QStyleOptionTitleBar>

#include <unistd.h>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cmath>

namespace {

// The menus the menu bar shows.
QStringList menuBarTitles(MainFrame *frame)
{
    QStringList titles;
    // Actions that are hidden are passed over, so a menu the frame holds but does not show is
    // missing from the result.
    for (QAction *action : frame->menuBar()->actions())
        if (action->isVisible())
            titles << action->text();
    return titles;
}

// The buttons' enabled states in the order the frame lists them. Compared as a whole list, so a
// button too many or too few fails as surely as a wrong state.
QList<bool> buttonStates(MainFrame *frame)
{
    QList<bool> states;
    for (QToolButton *button : frame->toolbarButtons())
        states << button->isEnabled();
    return states;
}

// One entry for each of the six tool buttons whose hints startsWithTheFrameAlone spells out; a
// change in their number means changing these two lists and the hints.
const QList<bool> allEnabled(6, true);
const QList<bool> allDisabled(6, false);

// The menu bar's titles while a document is active. The ampersand marks the access key and is part
// of an action's text, so it has to be in the expected strings.
QStringList documentMenus()
{
    return {QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Window"), QStringLiteral("&About")};
}

// The titles with no document open: the same bar without Edit.
const QStringList frameMenus = {QStringLiteral("&File"), QStringLiteral("&Window"), QStringLiteral("&About")};

// The items a menu shows, separators as "-".
QStringList shownItems(QMenu *menu)
{
    QStringList items;
    for (QAction *action : menu->actions())
        if (action->isVisible())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

// Two states of one and the same File menu: what it shows with no document, then with one.
// buttonsAndMenusFollowTheDocuments keeps a single QMenu pointer and sees it go from the longer
// list to the shorter one.
const QStringList frameFileItems = {"&New", "&Open...", "-", "E&xit"};
const QStringList documentFileItems = {"&New", "&Open...", "&Save", "Save &As", "-", "&Close", "-",
                                       "&Print", "P&rint Setup", "-", "E&xit"};

// Presses Enter in the name field's completion list once it shows (as a user who waits for it), or
// accepts the dialog when no list comes (offscreen shows no popups).
void enterWhenListed(QFileDialog *dialog, QLineEdit *name, bool *listShown, int n = 100)
{
    // A name field without a completer has no list to wait for and simply runs out the countdown.
    // The retry timer has the name field as its context, so it does not fire once the dialog is
    // gone.
    QAbstractItemView *list = name->completer() ? name->completer()->popup() : nullptr;
    if (list && list->isVisible()) {
        *listShown = true;
        // An open popup takes the keyboard, so Return goes to the list and not to the field behind
        // it.
        QTest::keyClick(list, Qt::Key_Return);
    } else if (n == 0) {
        // Reached after 100 tries 10 ms apart, about a second. accept() is protected in
        // QFileDialog, hence the call by name.
        QMetaObject::invokeMethod(dialog, "accept");
    } else {
        // The list follows the folder's entries, which are read in the background.
        QTimer::singleShot(10, name, [=] { enterWhenListed(dialog, name, listShown, n - 1); });
    }
}

// Types the file's name into the next file dialog's name field as a user does, in the file's folder,
// then presses Enter.
void typeIntoFileDialog(const QString &path, bool *listShown)
{
    whenModal([=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        // Looked up by the object name that Qt's own dialog gives its field. A native dialog has
        // no such child, which is why initTestCase turns native dialogs off.
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return false;
        // The folder is set before the typing, so that the completer offers that folder's entries,
        // and the field is emptied so that what was offered in it does not mix with the keys.
        dialog->setDirectory(QFileInfo(path).absolutePath());
        name->clear();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        enterWhenListed(dialog, name, listShown);
        return true;
    });
}

// Answers the next file dialog once it has the focus, as a user answers it.
void answerFileDialogWith(const std::function<void(QFileDialog *, QLineEdit *)> &answer)
{
    // The handler runs after this function has returned, so it holds a copy of the answer and not
    // a reference to it.
    whenModal([=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        // A dialog that is not yet the active window counts as not yet answerable: false leaves it
        // for a later try, and true says it has been dealt with.
        if (!name || !dialog->isActiveWindow())
            return false;
        answer(dialog, name);
        return true;
    });
}

// A window menu's items as a user meets them: text, whether shown, enabled and checked, shortcuts and
// picture; separators as "-".
QStringList windowMenuItems(QMenu *menu)
{
    QStringList items;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        // Icons are compared by their pixels at 16 by 16, hashed into the text below, since two
        // menus may hold equal pictures in different QIcon objects. An item without an icon gives
        // a null image and counts as 0.
        const QImage picture = action->icon().pixmap(16).toImage();
        items << QStringLiteral("%1 shown %2 enabled %3 checkable %4 checked %5 keys %6 picture %7")
                     .arg(action->text())
                     .arg(action->isVisible())
                     .arg(action->isEnabled())
                     .arg(action->isCheckable())
                     .arg(action->isChecked())
                     .arg(QKeySequence::listToString(action->shortcuts()))
                     .arg(picture.isNull() ? 0 : qHashBits(picture.constBits(), picture.sizeInBytes()));
    }
    return items;
}

// Where a sub window shows its icon, which opens its window menu.
QPoint windowIconAt(QMdiSubWindow *sub)
{
    // The style decides where the icon goes, so it is asked with an option describing this
    // window's title bar: the flags say which buttons it has, the state whether it is minimised or
    // maximised.
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = sub->windowState();
    // The caption is the strip above the contents, as high as the top margin and as wide as the
    // window.
    option.rect = QRect(0, 0, sub->width(), sub->contentsMargins().top());
    return sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarSysMenu, sub).center();
}

// Finds an item by its full text, access key mark included, and gives null when there is none. The
// sub window must already have its menu: a new document has none, as
// ctrlF4ClosesADocumentWhoseMenuNeverShowed checks, so callers first do something that makes it.
QAction *windowMenuItem(QMdiSubWindow *sub, const QString &text)
{
    for (QAction *action : sub->systemMenu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before the
// tests. A slot whose name ends in _data fills the table for the slot it is named after, which
// then runs once per row and reads its columns with QFETCH, by name and exact type.
class DocumentWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithTheFrameAlone();
    void buttonsAndMenusFollowTheDocuments();
    void onlyTheShownMenusShortcutsAct();
    void openLoadsTheFile();
    void openCancelledCreatesNoWindow();
    void fileDialogsRemember_data();
    void fileDialogsRemember();
    void fileDialogLeavesNothingBehind_data();
    void fileDialogLeavesNothingBehind();
    void saveUntitledAsksForAName();
    void saveNamedWritesAtOnce();
    void saveAsReplacesAfterConfirmation();
    void saveFailureKeepsTheText();
    void failedSaveAsTakesTheName_data();
    void failedSaveAsTakesTheName();
    void saveWhereItCannotSucceed_data();
    void saveWhereItCannotSucceed();
    void basicPageButton_data();
    void basicPageButton();
    void windowMenuListsAndActivates();
    void menuItemsStayInTheAccessibilityTree_data();
    void menuItemsStayInTheAccessibilityTree();
    void windowMenuOpensFromTheWindowIcon();
    void windowMenuIsAsQtMakesIt_data();
    void windowMenuIsAsQtMakesIt();
    void windowMenuMovesAndSizesWithTheKeys_data();
    void windowMenuMovesAndSizesWithTheKeys();
    void ctrlF4ClosesADocumentWhoseMenuNeverShowed();
    void documentSizesAsItsTextInALayout();
    void charactersWithoutAGlyphAreNamedHoweverTextComes_data();
    void charactersWithoutAGlyphAreNamedHoweverTextComes();
    void tileStacksFullWidth();
    void cascadeShowsEveryCaption();
    void editorIsNamedAfterItsDocument();
    void controlNeverTellsOfChangesItself();
    void closingModifiedDocumentAsks_data();
    void closingModifiedDocumentAsks();
    void exitAsksForEachModifiedDocument();
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxLooksRight();
    void openedAndSavedFileIsByteIdentical();
    void styleRunsDoNotShow();
    void paperStaysWhiteUnderADarkPalette_data();
    void paperStaysWhiteUnderADarkPalette();
    void textFontIsFixedPitch_data();
    void textFontIsFixedPitch();
};

// The helpers find dialogs as QFileDialog widgets and reach into their child fields. That works
// with the dialogs Qt draws itself, so this must be set before the first one opens.
void DocumentWindowsTest::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void DocumentWindowsTest::startsWithTheFrameAlone()
{
    TestProgram program;
    // Qt lists hidden top-level widgets too, such as menus made but not opened, so the visible
    // ones are picked out before they are compared with the frame alone.
    QList<QWidget *> visible;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            visible << w;
    QCOMPARE(visible, QList<QWidget *>{program.mainFrame()});
    QCOMPARE(program.mainFrame()->windowTitle(), QStringLiteral("Kavel Pad"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kavel Pad"));
    QCOMPARE(buttonStates(program.mainFrame()), allDisabled);
    QCOMPARE(menuBarTitles(program.mainFrame()), frameMenus);
    QVERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
    // Text and tool tip are joined for each button, so the comparison fixes both the wording and
    // the buttons' order.
    QStringList hints;
    for (QToolButton *button : program.mainFrame()->toolbarButtons())
        hints << button->text() + u' ' + button->toolTip();
    QCOMPARE(hints, (QStringList{"W Basic Web Page Code", "F Frame Helper", "I Image Helper", "L Link Helper",
                                 "T Text Helper", "C Colour Helper"}));
}

// Takes the frame from no document through one, two, one and back to none, and checks after each
// step what it shows. The way back matters as much as the way up: closing one of two documents
// must leave the menus and buttons as they are.
void DocumentWindowsTest::buttonsAndMenusFollowTheDocuments()
{
    TestProgram program;
    DocumentWindow *first = program.newDocument();
    QVERIFY(first);
    QCOMPARE(first->caption(), QStringLiteral("Untitled"));
    QCOMPARE(first->filePath(), QString());
    QCOMPARE(buttonStates(program.mainFrame()), allEnabled);
    QCOMPARE(menuBarTitles(program.mainFrame()), documentMenus());
    QMenu *file = frameMenu(program.mainFrame(), "File1");
    QCOMPARE(shownItems(file), documentFileItems);

    DocumentWindow *second = program.newDocument();
    QVERIFY(second != first);
    QCOMPARE(second->caption(), QStringLiteral("Untitled"));
    QCOMPARE(shownItems(file), documentFileItems);

    // The menus' items act on the active document.
    child<QAction>(program.mainFrame(), "Close1")->trigger();
    // A closed sub window leaves the area once events have run, so the count is waited for. The
    // second document was the active one, so the first must be what remains.
    QTRY_COMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(program.mainFrame()->activeDocument(), first);
    QCOMPARE(buttonStates(program.mainFrame()), allEnabled);
    QCOMPARE(menuBarTitles(program.mainFrame()), documentMenus());
    QCOMPARE(shownItems(file), documentFileItems);

    first->closeDocument();
    QTRY_VERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(buttonStates(program.mainFrame()), allDisabled);
    // The buttons must be off at once, as the line above demands, while the menu bar is given time
    // to follow.
    QTRY_COMPARE(menuBarTitles(program.mainFrame()), frameMenus);
    QCOMPARE(shownItems(file), frameFileItems);
}

// Shortcuts must act once when their menu is shown and not at all when it is hidden. Keys are sent
// both to the frame and to the editor, because a key pressed in the text has to reach the menus
// from there.
void DocumentWindowsTest::onlyTheShownMenusShortcutsAct()
{
    TestProgram program;
    QTest::keyClick(program.mainFrame(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 1);
    DocumentWindow *document = program.mainFrame()->activeDocument();
    // Ctrl+N from the text acts once.
    QTest::keyClick(document->editor(), Qt::Key_N, Qt::ControlModifier);
    // Two windows, not one or three. A shortcut that two enabled actions share is ambiguous in Qt
    // and triggers neither of them, and a key handled twice would have made a third window.
    QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 2);
    QTest::keyClick(program.mainFrame()->activeDocument()->editor(), Qt::Key_F2);
    QTRY_COMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 1);
    QTest::keyClick(program.mainFrame()->activeDocument()->editor(), Qt::Key_F2);
    QTRY_COMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 0);
    QTRY_COMPARE(menuBarTitles(program.mainFrame()), frameMenus);
    // No document: F2 belongs to no shown menu and does nothing.
    QTest::keyClick(program.mainFrame(), Qt::Key_F2);
    // The frame is still up, so the key was not taken for some other command such as Exit.
    QVERIFY(program.mainFrame()->isVisible());
}

void DocumentWindowsTest::openLoadsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("index.htm"));
    writeBytes(path, "<HTML>\r\nline two\r\n");
    TestProgram program;
    DocumentWindow *document = program.open(path);
    QVERIFY(document);
    QCOMPARE(document->caption(), QStringLiteral("index.htm"));
    QCOMPARE(document->filePath(), path);
    // The CR LF line ends come through loading unchanged; the editor does not turn them into
    // single LFs.
    QCOMPARE(documentText(document), QByteArray("<HTML>\r\nline two\r\n"));
    // The caret stands before the text with nothing selected, and loading does not count as a
    // change. Otherwise closing a file just opened would raise the save question.
    QCOMPARE(document->editor()->selStart(), 0);
    QCOMPARE(document->editor()->selLength(), 0);
    QVERIFY(!document->editor()->hasUnsavedChanges());
    QCOMPARE(buttonStates(program.mainFrame()), allEnabled);

    // The same file again opens a second, independent window.
    DocumentWindow *again = program.open(path);
    QVERIFY(again != document);
    QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 2);
}

void DocumentWindowsTest::openCancelledCreatesNoWindow()
{
    TestProgram program;
    // An empty path tells the helper to cancel the dialog.
    answerFileDialog(QString());
    program.mainFrame()->openDocument();
    QVERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(buttonStates(program.mainFrame()), allDisabled);
}

void DocumentWindowsTest::fileDialogsRemember_data()
{
    // The first dialog is shown the temporary folder and given a name in its subfolder "sub"; a second
    // of the same kind is cancelled or not; the last one starts in "sub", offering the name.
    QTest::addColumn<bool>("firstSaves");
    // When set, another dialog of the last one's kind is opened and cancelled in between; it must
    // not disturb what is remembered.
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("thenSaves");
    QTest::addColumn<QString>("offered");
    // Traced through the test: Open is given sub/inner.htm, nothing is cancelled, and the next
    // Open must start in sub with inner.htm in its name field.
    QTest::newRow("Open after a typed sub-path") << false << false << false << "inner.htm";
    QTest::newRow("Open after a cancelled Open") << false << true << false << "inner.htm";
    QTest::newRow("Save As after saving elsewhere") << true << false << true << "Untitled";
    QTest::newRow("Save As after a cancelled Save As") << true << true << true << "Untitled";
    // The two kinds share the folder but not the name: Save As starts where the file was opened,
    // yet offers the new document's own Untitled.
    QTest::newRow("Save As after opening elsewhere") << false << false << true << "Untitled";
    // No file has been opened before this Open, so it starts in the folder of the save with an
    // empty name field, and the test then rejects it.
    QTest::newRow("Open after saving elsewhere") << true << false << false << "";
}

void DocumentWindowsTest::fileDialogsRemember()
{
    QFETCH(bool, firstSaves);
    QFETCH(bool, cancelled);
    QFETCH(bool, thenSaves);
    QFETCH(QString, offered);
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkdir(sub));
    writeBytes(sub + QStringLiteral("/inner.htm"), "inner");
    TestProgram program;
    const QString start = dir.path();
    // The dialog shows the parent folder while the name leads into sub. What is remembered must
    // therefore come from the file chosen and not from the folder the dialog was showing.
    answerFileDialogWith([start, firstSaves](QFileDialog *dialog, QLineEdit *name) {
        dialog->setDirectory(start);
        name->setFocus();
        name->setText(firstSaves ? QStringLiteral("sub/one.htm") : QStringLiteral("sub/inner.htm"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    if (firstSaves) {
        DocumentWindow *document = program.newDocument();
        document->editor()->setSelText(QStringLiteral("one"));
        document->save();
        QCOMPARE(document->filePath(), sub + QStringLiteral("/one.htm"));
    } else {
        program.mainFrame()->openDocument();
        QCOMPARE(program.mainFrame()->activeDocument()->filePath(), sub + QStringLiteral("/inner.htm"));
    }
    // Saving a new untitled document asks for a name, so save() serves here as the way to a Save
    // As dialog.
    const auto runDialog = [&](bool save) {
        if (save)
            program.newDocument()->save();
        else
            program.mainFrame()->openDocument();
    };
    if (cancelled) {
        answerFileDialog(QString());
        runDialog(thenSaves);
    }

    // Shared with the handler, which then holds its own reference to the strings whenever it comes
    // to run.
    auto folder = std::make_shared<QString>();
    auto shown = std::make_shared<QString>();
    answerFileDialogWith([folder, shown](QFileDialog *dialog, QLineEdit *name) {
        *folder = dialog->directory().absolutePath();
        *shown = name->text();
        // Enter on what is offered, when there is something to open.
        if (shown->isEmpty())
            dialog->reject();
        else
            QMetaObject::invokeMethod(dialog, "accept");
    });
    // An error box would say that the offered name led nowhere.
    auto error = std::make_shared<QString>();
    // Tells the box handler when to retire. It goes on answering boxes while this is true and
    // reports itself done the next time it is asked after that.
    auto watching = std::make_shared<bool>(true);
    whenModal([error, watching](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (*watching && box && box->objectName() == QLatin1String("ErrorBox")) {
            *error = box->text();
            box->button(QMessageBox::Ok)->click();
        }
        return !*watching;
    });
    // Counted just before the last dialog, since a cancelled Save As in between has already added
    // a document of its own.
    const int documents = program.mainFrame()->mdiArea()->subWindowList().size();
    runDialog(thenSaves);
    *watching = false;
    QCOMPARE(*folder, QDir(sub).absolutePath());
    QCOMPARE(*shown, offered);
    if (thenSaves) {
        // The offered name has no extension, and .htm was added to it on saving.
        QCOMPARE(program.mainFrame()->activeDocument()->filePath(), sub + QStringLiteral("/Untitled.htm"));
        QVERIFY(QFileInfo(sub + QStringLiteral("/Untitled.htm")).isFile());
    } else if (!offered.isEmpty()) {
        QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), documents + 1);
        QCOMPARE(program.mainFrame()->activeDocument()->filePath(), sub + QStringLiteral("/inner.htm"));
        QCOMPARE(documentText(program.mainFrame()->activeDocument()), QByteArray("inner"));
    }
    // Checked last, so that a wrong folder or name is reported first; a text here means that
    // accepting the offered name ended in an error box.
    QCOMPARE(*error, QString());
}

void DocumentWindowsTest::fileDialogLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("Open") << false;
    QTest::newRow("Save As") << true;
}

// Uses the dialog twice, because a completion list or window left over from the first use would
// take the keys meant for the second. Without a completion list the test has nothing to show and
// skips.
void DocumentWindowsTest::fileDialogLeavesNothingBehind()
{
    QFETCH(bool, save);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("offscreen shows no popups; run this on a desktop");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alpha.htm"));
    writeBytes(path, "alpha");
    // Begins with the same three letters as alpha.htm, so the list has two entries to offer while
    // "alp" is being typed.
    writeBytes(dir.filePath(QStringLiteral("alps.htm")), "alps");
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    bool listShown = false;
    for (int use = 0; use < 2; ++use) {
        typeIntoFileDialog(path, &listShown);
        if (save) {
            // The file is there: the dialog asks before replacing it.
            confirmReplace();
            document->saveAs();
        } else {
            program.mainFrame()->openDocument();
        }
        // Save As renames the document it was called on, while Open makes a new active one, so the
        // path is read from different places.
        QCOMPARE(save ? document->filePath() : program.mainFrame()->activeDocument()->filePath(), path);
        if (!listShown)
            QSKIP("the name field showed no completion list here");
        // Nothing of the dialog stays to take the next key or click.
        QVERIFY(!QApplication::activePopupWidget());
        // Looks beyond popups: a top-level widget still visible besides the frame would be
        // something left over, and its class name is given in the failure.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || w == program.mainFrame(), qPrintable(w->metaObject()->className()));
    }
}

void DocumentWindowsTest::saveUntitledAsksForAName()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    document->editor()->setSelText(QStringLiteral("<P>\n"));
    QVERIFY(document->editor()->hasUnsavedChanges());

    // Cancelled: nothing changes.
    answerFileDialog(QString());
    document->save();
    QCOMPARE(document->filePath(), QString());
    QVERIFY(document->editor()->hasUnsavedChanges());

    QString offered;
    // The helper also hands back the name that stood in the field, which must be the document's
    // caption.
    answerFileDialog(dir.filePath(QStringLiteral("Untitled")), &offered);
    document->save();
    QCOMPARE(offered, QStringLiteral("Untitled"));
    // A name typed without an extension gets .htm, and path, caption and file on disk must agree
    // on it.
    const QString path = dir.filePath(QStringLiteral("Untitled.htm"));
    QCOMPARE(document->filePath(), path);
    QCOMPARE(document->caption(), QStringLiteral("Untitled.htm"));
    QCOMPARE(readBytes(path), QByteArray("<P>\n"));
    QVERIFY(!document->editor()->hasUnsavedChanges());
}

void DocumentWindowsTest::saveNamedWritesAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.txt"));
    // The .txt ending shows that a file which already has a name keeps it: no .htm is added.
    writeBytes(path, "old\n");
    TestProgram program;
    DocumentWindow *document = program.open(path);
    document->editor()->select(0, 3);
    document->editor()->setSelText(QStringLiteral("new"));
    // A dialog would hold the save until answered: answer it, and remember that it came.
    auto dialogShown = std::make_shared<bool>(false);
    auto watching = std::make_shared<bool>(true);
    // Rejecting the dialog lets save() return even when the program wrongly asks, so the test
    // fails with a message instead of hanging. Once watching is false the handler reports itself
    // done without touching later widgets.
    whenModal([dialogShown, watching](QWidget *w) {
        if (!*watching)
            return true;
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            *dialogShown = true;
            dialog->reject();
            return true;
        }
        return false;
    });
    document->save();
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    *watching = false;
    QVERIFY(!document->editor()->hasUnsavedChanges());
    QVERIFY(!*dialogShown);
}

void DocumentWindowsTest::saveAsReplacesAfterConfirmation()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("there.htm"));
    writeBytes(existing, "keep me");
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    document->editor()->setSelText(QStringLiteral("replacement"));

    QString question;
    // Two handlers wait at once: one for the file dialog, the other for the message box it raises
    // over itself. The second passes over widgets that are not message boxes, so it cannot take
    // the file dialog's turn.
    answerFileDialog(existing);
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return false;
        question = box->text();
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    document->saveAs();
    // The question comes from Qt's own file dialog; a fixed part of its wording is enough to know
    // it by.
    QVERIFY2(question.contains(QStringLiteral("already exists")), qPrintable(question));
    QCOMPARE(readBytes(existing), QByteArray("replacement"));
    QCOMPARE(document->caption(), QStringLiteral("there.htm"));
}

void DocumentWindowsTest::saveFailureKeepsTheText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(path, "text");
    TestProgram program;
    DocumentWindow *document = program.open(path);
    // Loading leaves the caret at the start, so this goes before "text" and makes "more text".
    document->editor()->setSelText(QStringLiteral("more "));
    // The file became a folder meanwhile.
    QVERIFY(QFile::remove(path));
    // A folder under the file's name cannot be opened for writing by anyone, root included, so
    // this failure does not depend on who runs the test.
    QVERIFY(QDir().mkdir(path));
    QString message, reason;
    // Another program's change: asked first.
    answerBox(QStringLiteral("OverwritePrompt"), QMessageBox::Yes);
    // Both answers are registered before save(), as it goes from one box to the next without
    // returning. The error box is read in two parts: the program's sentence and the system's
    // reason.
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message, &reason);
    document->save();
    QCOMPARE(message, QStringLiteral("Cannot create file %1.").arg(path));
    QCOMPARE(reason, QStringLiteral("Is a directory"));
    QCOMPARE(documentText(document), QByteArray("more text"));
    QVERIFY(document->editor()->hasUnsavedChanges());
    // The failed save must not have removed or replaced the folder that stands in its way.
    QVERIFY(QFileInfo(path).isDir());
}

void DocumentWindowsTest::failedSaveAsTakesTheName_data()
{
    QTest::addColumn<bool>("pipe");
    // A name that can be chosen but not saved under; the save fails and the error box says so.
    QTest::newRow("named pipe refused") << true;
    // A text the page's code page cannot hold, and No to saving it as UTF-8.
    QTest::newRow("UTF-8 declined") << false;
}

// A failed Save As still moves the document to the chosen name, so the next plain Save goes there
// without asking for a file. The two rows fail in different places: at the write for the pipe, and
// before it when UTF-8 is declined.
void DocumentWindowsTest::failedSaveAsTakesTheName()
{
    QFETCH(bool, pipe);
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("page.htm"));
    const QString chosen = dir.filePath(pipe ? QStringLiteral("pipe.htm") : QStringLiteral("other.htm"));
    // A named pipe exists and can be picked in the dialog, but is not a regular file.
    if (pipe)
        QCOMPARE(mkfifo(QFile::encodeName(chosen).constData(), 0644), 0);
    TestProgram program;
    // The byte E9 is an accented e in Windows-1252 and is not valid UTF-8 on its own, so the page
    // counts as Windows-1252. The test reads the file back as page.htm, the name the helper gives
    // when none is passed.
    DocumentWindow *document = program.openWith("caf\xE9", dir.path());
    // U+2192, an arrow, has no place in Windows-1252, which brings up the UTF-8 question; the
    // plain "text " goes into any of these encodings and leaves the pipe as the sole obstacle.
    document->editor()->setSelText(pipe ? QStringLiteral("text ") : QStringLiteral("\u2192"));
    answerFileDialog(chosen);
    QString message;
    if (pipe) {
        // The dialog asks before replacing what is there; then the save fails.
        confirmReplace();
        answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message);
    } else {
        answerBox(QStringLiteral("Utf8Prompt"), QMessageBox::No, &message);
    }
    document->saveAs();
    QCOMPARE(message, pipe ? QStringLiteral("Cannot create file %1.").arg(chosen)
                           : QStringLiteral("other.htm holds characters that Windows-1252 cannot store. Save it as UTF-8?"));
    // Renamed though nothing was written: the old file is as it was and the text still unsaved.
    QCOMPARE(document->filePath(), chosen);
    QCOMPARE(document->caption(), QFileInfo(chosen).fileName());
    QVERIFY(document->editor()->hasUnsavedChanges());
    QCOMPARE(readBytes(old), QByteArray("caf\xE9"));
    if (pipe)
        QVERIFY(QFileInfo(chosen).exists() && !QFileInfo(chosen).isFile());
    else
        QVERIFY(!QFileInfo::exists(chosen));

    // Save tries the new name again, without a dialog: a file dialog would be cancelled here.
    auto dialogShown = std::make_shared<bool>(false);
    // Serves both rows: a file dialog is noted and cancelled, the UTF-8 question is this time
    // answered Yes, and the error box is closed with OK.
    whenModal([dialogShown](QWidget *w) {
        if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
            *dialogShown = true;
            dialog->reject();
            return true;
        }
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return false;
        box->button(box->objectName() == QLatin1String("Utf8Prompt") ? QMessageBox::Yes : QMessageBox::Ok)->click();
        return true;
    });
    document->save();
    QVERIFY(!*dialogShown);
    QCOMPARE(document->filePath(), chosen);
    // The pipe fails again and leaves the text unsaved, while the other row now succeeds as UTF-8.
    QCOMPARE(document->editor()->hasUnsavedChanges(), pipe);
    // The arrow becomes E2 86 92 and the accented letter C3 A9. The literal is split because c, a
    // and f are hex digits and would otherwise be read as part of the \x92 escape.
    if (!pipe)
        QCOMPARE(readBytes(chosen), QByteArray("\xE2\x86\x92" "caf\xC3\xA9"));
    QCOMPARE(readBytes(old), QByteArray("caf\xE9"));
}

void DocumentWindowsTest::saveWhereItCannotSucceed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("read-only folder and file") << "read-only folder and file";
    QTest::newRow("read-only file") << "read-only file";
    QTest::newRow("full file system") << "full file system";
}

// Makes a place where saving fails, saves a longer text over page.htm, and checks the reason
// shown, the unsaved text and the untouched old file. One case succeeds instead: a writable file
// in a folder whose permission bits refuse new files is overwritten in place.
void DocumentWindowsTest::saveWhereItCannotSucceed()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("place"));
    QVERIFY(QDir().mkpath(folder));
    // A small file system made for the test where the machine allows it: of 64 KiB, or read-only,
    // which stops root too; otherwise permission bits, which stop everyone else.
    const bool full = kind == QLatin1String("full file system");
    // Tried in each row. Exit code 0 means that the folder is now a file system of its own;
    // otherwise the test falls back on permission bits.
    const bool mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) == 0;
    // Undone however the test ends, so that the temporary folder can go.
    const auto restore = qScopeGuard([&] {
        // Unmounting brings back the plain folder beneath. Without a mount, the owner's write
        // permission has to return or the files inside could not be deleted.
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {folder});
        else
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (!mounted && (full || geteuid() == 0))
        QSKIP("no small file system can be mounted here (needs the right to mount), and permission bits do not stop root");
    // Only its own permission bits keep the file from being written, in a folder that takes new files.
    const bool fileOnly = kind == QLatin1String("read-only file");
    if (fileOnly && geteuid() == 0)
        QSKIP("permission bits do not stop root");
    const QString path = folder + QStringLiteral("/page.htm");
    // In the full case the old page takes 40 of the 64 KiB. The new text of 60 would fit in place
    // of it but not beside it, since 40 + 60 = 100, so the save has to fail rather than give up
    // the old page to make room.
    const QByteArray old = full ? QByteArray(40 * 1024, 'o') : QByteArray("old");
    writeBytes(path, old);
    // The inode number is kept to tell later whether the file was overwritten or replaced by a new
    // one of the same name.
    struct stat before {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    if (fileOnly) {
        // The folder would still let another file take this name, yet the save must respect the
        // file's own permission and fail.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    } else if (!full) {
        if (mounted) {
            // Made read-only after the page has been written, as nothing could be put there
            // afterwards.
            QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", folder}), 0);
        } else {
            if (kind == QLatin1String("read-only folder and file"))
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
            // The execute bit stays so that the page inside can still be reached and opened;
            // taking away the write bit is what stops new files.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
    }
    // Where only the folder's permission bits stop new files, a page that may itself be written is
    // written in place.
    const bool inPlace = !mounted && kind == QLatin1String("read-only folder");

    TestProgram program;
    DocumentWindow *document = program.open(path);
    const QString text(60 * 1024, u'n');
    document->editor()->selectAll();
    document->editor()->setSelText(text);
    QString message, reason;
    // No answer is registered for the row that should succeed, so its save is expected to run
    // through without an error box.
    if (!inPlace)
        answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message, &reason);
    document->save();
    if (inPlace) {
        QCOMPARE(readBytes(path), text.toUtf8());
        QVERIFY(!document->editor()->hasUnsavedChanges());
        // The same file, overwritten where it is.
        struct stat after {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
        // The same inode number means that the bytes went into the existing file, not into a new
        // one renamed over it.
        QCOMPARE(after.st_ino, before.st_ino);
    } else {
        QCOMPARE(message, QStringLiteral("Cannot create file %1.").arg(path));
        // The system's own words for the three causes: a permission bit, a file system with no
        // room, and one mounted read-only.
        QCOMPARE(reason, !mounted ? QStringLiteral("Permission denied")
                         : full   ? QStringLiteral("No space left on device")
                                  : QStringLiteral("Read-only file system"));
        QCOMPARE(documentText(document), text.toUtf8());
        QVERIFY(document->editor()->hasUnsavedChanges());
        QCOMPARE(readBytes(path), old);
    }
    // A save that writes to a second file first must not leave it behind after failing. Hidden and
    // system entries are listed as well, so a dot file would show.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("page.htm")});
}

void DocumentWindowsTest::basicPageButton_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray page = MainFrame::basicPage.toUtf8();
    QTest::newRow("empty document") << QByteArray() << 0 << 0 << page;
    QTest::newRow("caret before text") << QByteArray("after") << 0 << 0 << page + "after";
    // Start 2 and length 3 cover "SEL", so the page lands between "a " and " b".
    QTest::newRow("selection replaced") << QByteArray("a SEL b") << 2 << 3 << "a " + page + " b";
    // In a document with CR LF the inserted page must use CR LF too. Position 3 is just behind
    // "x", CR and LF, so "y" ends up after the page.
    QByteArray crlfPage = page;
    crlfPage.replace("\n", "\r\n");
    QTest::newRow("CR LF document") << QByteArray("x\r\ny") << 3 << 0 << "x\r\n" + crlfPage + "y";
}

void DocumentWindowsTest::basicPageButton()
{
    QFETCH(QByteArray, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QByteArray, expected);
    // Pins the page's length in characters, so that an accidental change to the constant shows
    // here; the rows are built from the constant itself and would not notice.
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
    // The 7 is the length of "</HTML>". The caret belongs right behind that tag, ahead of whatever
    // text follows it.
    const qint64 behind = expected.indexOf("</HTML>") + 7;
    QCOMPARE(document->editor()->selStart(), behind);
    QTRY_VERIFY(document->editor()->hasFocus());
    QVERIFY(document->editor()->hasUnsavedChanges());
    // One undo after the button leaves the page standing: inserting it is not a step that undo
    // takes back.
    document->editor()->undo();
    QCOMPARE(documentText(document), expected);
}

void DocumentWindowsTest::windowMenuListsAndActivates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.htm"));
    writeBytes(path, "1");
    TestProgram program;
    DocumentWindow *first = program.open(path);
    DocumentWindow *second = program.newDocument();
    // The entries are made when the menu is about to show, so sending the signal fills it without
    // opening a popup.
    emit frameMenu(program.mainFrame(), "Window1")->aboutToShow();
    QStringList entries;
    QAction *firstEntry = nullptr;
    for (QAction *action : frameMenu(program.mainFrame(), "Window1")->actions()) {
        // The document entries are the checkable items; the menu's commands and separators are
        // left out.
        if (action->isSeparator() || !action->isCheckable())
            continue;
        entries << action->text() + (action->isChecked() ? " *" : "");
        if (action->text().endsWith(QStringLiteral("one.htm")))
            firstEntry = action;
    }
    // Numbered in the order the documents were made, with the active one checked; the star is
    // added by the loop above.
    QCOMPARE(entries, (QStringList{"&1 one.htm", "&2 Untitled *"}));
    QVERIFY(firstEntry);
    // A minimised document chosen here comes back to be typed in.
    first->subWindow()->showMinimized();
    firstEntry->trigger();
    QCOMPARE(program.mainFrame()->activeDocument(), first);
    QVERIFY(!first->subWindow()->isMinimized());
    QCOMPARE(shownItems(frameMenu(program.mainFrame(), "File1")), documentFileItems);
    // Filled afresh each time, never accumulating entries.
    emit frameMenu(program.mainFrame(), "Window1")->aboutToShow();
    // The 2 stands for the two documents' entries. A second fill that added to the first, instead
    // of replacing it, would give at least 8 items and not 6.
    QCOMPARE(frameMenu(program.mainFrame(), "Window1")->actions().size(), 3 + 1 + 2);
    Q_UNUSED(second);
}

void DocumentWindowsTest::menuItemsStayInTheAccessibilityTree_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a click") << "click";
    QTest::newRow("the Window menu") << "window menu";
    QTest::newRow("a closing document") << "close";
    QTest::newRow("a question that activates one") << "question";
}

namespace {

// Every item the menus of the menu bar show is there for a screen reader, under its menu, by its name.
void checkMenusReadAsShown(MainFrame *frame)
{
    // Fills the Window menu before the walk begins, since its document entries are made on this
    // signal. The checks in here end this function but not the test that called it, so callers
    // must ask currentTestFailed() afterwards.
    emit frameMenu(frame, "Window1")->aboutToShow();
    for (QAction *title : frame->menuBar()->actions()) {
        if (!title->isVisible())
            continue;
        // Open, as a reader meets it.
        QMenu *menu = title->menu();
        // The items are read while their menu is open, because the accessible state of an item
        // includes whether it can be seen.
        menu->popup(frame->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(menu->isVisible());
        // Closes the menu however this turn of the loop ends, also when a failed check returns in
        // the middle of it.
        const auto closeMenu = qScopeGuard([menu] { menu->close(); });
        QStringList shown, heard;
        // Readers are given names without the access key mark, so "&Save" is expected to be heard
        // as "Save".
        for (QAction *action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                shown << action->text().remove(u'&');
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(list);
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *item = list->child(i);
            QVERIFY(item);
            // The same items are left out here as from the expected list, so the two can be
            // compared one for one.
            if (item->state().invisible || item->role() == QAccessible::Separator)
                continue;
            // The tree must agree in both directions: the item names this menu as its parent, and
            // the menu finds the item at the index it was reached by.
            QCOMPARE(item->parent()->object(), menu);
            QCOMPARE(list->indexOfChild(item), i);
            heard << item->text(QAccessible::Name);
        }
        QCOMPARE(heard, shown);
    }
}

} // namespace

// The menus read as they show before the active document changes and after.
void DocumentWindowsTest::menuItemsStayInTheAccessibilityTree()
{
    QFETCH(QString, change);
    // Switched on before the program is made, so that menus and documents come into being as they
    // do with a reader already listening.
    QAccessible::setActive(true);
    const auto restore = qScopeGuard([] { QAccessible::setActive(false); });
    QTemporaryDir dir;
    TestProgram program;
    MainFrame *frame = program.mainFrame();
    checkMenusReadAsShown(frame);
    // A failed check in the helper has returned from the helper alone; without this the test would
    // go on with a state already known to be wrong.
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
    if (change == QLatin1String("click")) {
        QTest::mouseClick(first->editor()->viewport(), Qt::LeftButton);
    } else if (change == QLatin1String("window menu")) {
        // The menu is filled first so that the entries match the documents now open. The blank
        // after "&1" keeps the search to the entry numbered 1.
        emit frameMenu(frame, "Window1")->aboutToShow();
        for (QAction *entry : frameMenu(frame, "Window1")->actions())
            if (entry->text().startsWith(QStringLiteral("&1 ")))
                entry->trigger();
    } else if (change == QLatin1String("close")) {
        second->closeDocument();
        QTRY_COMPARE(frame->mdiArea()->subWindowList().size(), 1);
    } else {
        // The changed document is not the active one. Exit asks about it and brings it forward for
        // that, and Cancel then leaves the program running with this document active.
        first->editor()->setSelText(QStringLiteral("changed "));
        answerBox(QStringLiteral("SavePrompt"), QMessageBox::Cancel);
        child<QAction>(frame, "Exit1")->trigger();
        QVERIFY(frame->isVisible());
    }
    // The four ways end in the same state, the first document active, so the checks from here on
    // are shared.
    QTRY_COMPARE(frame->activeDocument(), first);
    QCOMPARE(menuBarTitles(frame), documentMenus());
    checkMenusReadAsShown(frame);
}

void DocumentWindowsTest::windowMenuOpensFromTheWindowIcon()
{
    TestProgram program;
    QMdiSubWindow *sub = program.newDocument()->subWindow();
    const QPoint icon = windowIconAt(sub);
    // A sub window knows which part of its title bar is meant from the last mouse move over it, so
    // the pointer has to arrive before the button goes down.
    QTest::mouseMove(sub, icon);
    QTest::mousePress(sub, Qt::LeftButton, {}, icon);
    QTRY_VERIFY(sub->systemMenu() && sub->systemMenu()->isVisible());
    QStringList texts;
    for (QAction *action : sub->systemMenu()->actions())
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "Stay on &Top", "-", "&Close"}));
    // Restore has nothing to do for a window that is neither minimised nor maximised.
    QCOMPARE(windowMenuItem(sub, "&Restore")->isEnabled(), false);
    sub->systemMenu()->hide();
    QTest::mouseRelease(sub, Qt::LeftButton, {}, icon);
}

void DocumentWindowsTest::windowMenuIsAsQtMakesIt_data()
{
    // Steps taken on a document and on a window with the menu Qt makes: m minimise, x maximise,
    // n normal, s shade, t the menu's Stay on Top.
    QTest::addColumn<QString>("steps");
    QTest::newRow("as made") << "";
    QTest::newRow("minimised, back") << "mn";
    QTest::newRow("maximised, back") << "xn";
    QTest::newRow("maximised, minimised") << "xm";
    QTest::newRow("minimised, maximised, back") << "mxn";
    QTest::newRow("shaded, back") << "sn";
    QTest::newRow("stays on top, then not") << "tt";
}

// Puts a plain QMdiSubWindow, with the menu Qt itself makes, through the same steps as a document
// and compares the two menus after each. The expected items are thus those of the Qt in use and
// not a list written down here.
void DocumentWindowsTest::windowMenuIsAsQtMakesIt()
{
    QFETCH(QString, steps);
    TestProgram program;
    QMdiSubWindow *sub = program.newDocument()->subWindow();
    QMdiArea plainArea;
    // The areas are made the same size so that minimising and maximising happen in like
    // surroundings.
    plainArea.resize(program.mainFrame()->mdiArea()->size());
    plainArea.show();
    QMdiSubWindow *plain = plainArea.addSubWindow(new QWidget);
    plain->show();
    // A press on the frame makes the menu, as one on the window's icon would.
    QTest::mousePress(sub, Qt::LeftButton, {}, QPoint(sub->width() / 2, 2));
    QTest::mouseRelease(sub, Qt::LeftButton, {}, QPoint(sub->width() / 2, 2));
    QVERIFY(sub->systemMenu());
    const auto compare = [&](const QString &after) {
        // The document's menu is told that it is about to show before it is read, as happens when
        // it really opens; Qt's own menu is read as it stands.
        emit sub->systemMenu()->aboutToShow();
        // Both lists are printed when they differ, since the QVERIFY around the call would report
        // no more than a false.
        if (windowMenuItems(sub->systemMenu()) != windowMenuItems(plain->systemMenu()))
            qWarning() << "after" << after << windowMenuItems(sub->systemMenu()) << windowMenuItems(plain->systemMenu());
        return windowMenuItems(sub->systemMenu()) == windowMenuItems(plain->systemMenu());
    };
    QVERIFY(compare({}));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        for (QMdiSubWindow *window : {sub, plain}) {
            switch (steps[i].toLatin1()) {
            case 'm': window->showMinimized(); break;
            case 'x': window->showMaximized(); break;
            case 'n': window->showNormal(); break;
            case 's': window->showShaded(); break;
            case 't': windowMenuItem(window, "Stay on &Top")->trigger(); break;
            }
        }
        // Compared after each step and not just at the end: "mxn" is checked after "m", "mx" and
        // "mxn", so a state that is wrong on the way is not hidden by the return to normal.
        QVERIFY(compare(steps.left(i + 1)));
        // The check mark on Stay on Top is not enough; the window flag behind it must have changed
        // in step as well.
        QCOMPARE(sub->windowFlags() & Qt::WindowStaysOnTopHint, plain->windowFlags() & Qt::WindowStaysOnTopHint);
    }
}

void DocumentWindowsTest::windowMenuMovesAndSizesWithTheKeys_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QRect>("change");
    // The rectangle holds four differences and not a place: x, y, width and height. One arrow key
    // moves or sizes a sub window by 5 pixels, Qt's default step.
    QTest::newRow("move") << "&Move" << QRect(5, 5, 0, 0);
    QTest::newRow("size") << "&Size" << QRect(0, 0, 5, 5);
}

void DocumentWindowsTest::windowMenuMovesAndSizesWithTheKeys()
{
    QFETCH(QString, item);
    QFETCH(QRect, change);
    TestProgram program;
    QMdiSubWindow *sub = program.newDocument()->subWindow();
    // Maximising and coming back gives the window its menu, which must exist before an item can be
    // triggered. It is also back at its normal size, as a maximised window can be neither moved
    // nor sized.
    sub->showMaximized();
    sub->showNormal();
    QVERIFY(sub->systemMenu());
    const QRect before = sub->geometry();
    windowMenuItem(sub, item)->trigger();
    // With Move, Right adds 5 to x and Down 5 to y; with Size the same keys add 5 to the width and
    // the height. Return ends the operation and keeps the result.
    QTest::keyClick(sub, Qt::Key_Right);
    QTest::keyClick(sub, Qt::Key_Down);
    QTest::keyClick(sub, Qt::Key_Return);
    const QRect after = sub->geometry();
    QCOMPARE(QRect(after.x() - before.x(), after.y() - before.y(), after.width() - before.width(),
                   after.height() - before.height()),
             change);
}

void DocumentWindowsTest::ctrlF4ClosesADocumentWhoseMenuNeverShowed()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    // Ensures that the menu does not exist yet. Ctrl+F4 therefore cannot be coming from the
    // shortcut of that menu's Close item and has to work without it.
    QVERIFY(!document->subWindow()->systemMenu());
    QTest::keyClick(document->editor(), Qt::Key_F4, Qt::ControlModifier);
    QTRY_VERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
}

// A document must size its editor just as a layout without margins would. A holder with such a
// layout around a second editor is the reference, and both windows are compared at several sizes.
void DocumentWindowsTest::documentSizesAsItsTextInALayout()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    QMdiSubWindow *sub = document->subWindow();
    // The same text in a layout of its own, in a window of its own.
    QMdiArea plainArea;
    plainArea.resize(program.mainFrame()->mdiArea()->size());
    plainArea.show();
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto *text = new Editor(holder);
    column->addWidget(text);
    holder->resize(document->size());
    QMdiSubWindow *plain = plainArea.addSubWindow(holder);
    plain->show();
    // Layout and resize events are still queued after show(); the sizes are not final until they
    // have been handled.
    QCoreApplication::processEvents();
    // Hints are compared along with real sizes, because the area uses them when it places a window
    // and when it limits a resize.
    const auto sizes = [](QMdiSubWindow *window, QWidget *inside, QWidget *text) {
        return QList<QVariant>{window->sizeHint(), window->minimumSizeHint(), window->size(), inside->size(),
                               text->geometry()};
    };
    QCOMPARE(sizes(sub, document, document->editor()), sizes(plain, holder, text));
    // 1 by 1 is less than a caption needs, so it tests the lower limit; the others are ordinary
    // sizes, one of them with odd numbers.
    for (const QSize &size : {QSize(1, 1), QSize(600, 300), QSize(333, 222)}) {
        sub->resize(size);
        plain->resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(sizes(sub, document, document->editor()), sizes(plain, holder, text));
    }
}

void DocumentWindowsTest::charactersWithoutAGlyphAreNamedHoweverTextComes_data()
{
    // The rows name the way in which the first text reaches the editor, and giveFirstText acts on
    // that name. Names that were set up for some of the ways but not for others would show here.
    QTest::addColumn<QString>("way");
    for (const char *way : {"paste", "drop", "insert", "content", "key", "input method", "control"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void DocumentWindowsTest::charactersWithoutAGlyphAreNamedHoweverTextComes()
{
    QFETCH(QString, way);
    // Each character the control draws as its name, and some it draws as themselves.
    QList<QByteArray> characters;
    // 256 single bytes, of which those from 80 hex up are not whole UTF-8 characters, and then
    // eight characters encoded as UTF-8: 264 lookups for each control.
    for (int byte = 0; byte < 0x100; ++byte)
        characters.append(QByteArray(1, char(byte)));
    for (char16_t c : {u'\u0080', u'\u0085', u'\u009F', u'\u00A0', u'\u2028', u'\u2029', u'\u202A', u'\uFFFD'})
        characters.append(QString(QChar(c)).toUtf8());
    const auto names = [&characters](const QsciScintillaBase &control) {
        QByteArrayList out;
        for (const QByteArray &character : std::as_const(characters)) {
            // Zeroed for each lookup, so that a character without a name gives an empty entry and
            // not the name before it.
            char name[16] = {};
            control.SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION, character.constData(), name);
            out.append(name);
        }
        return out;
    };
    // An untouched control set to UTF-8 supplies the expected names, so they follow the library in
    // use.
    QsciScintilla bare;
    bare.setUtf8(true);
    const QByteArrayList controlsNames = names(bare);
    // Guards the comparison itself: if the lookup gave nothing, two lists of empty names would be
    // equal and prove nothing.
    QVERIFY(controlsNames.contains("NUL") && controlsNames.contains("x80") && controlsNames.contains("PS"));

    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor &editor = *document->editor();
    // An empty document need not carry them, nor one where only a modifier was pressed (on the way
    // to Ctrl+N, say).
    for (Qt::Key modifier : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt})
        QTest::keyClick(&editor, modifier);
    // As many empty names as there are characters: the control has none set yet.
    QCOMPARE(names(editor), QByteArrayList(characters.size()));
    giveFirstText(editor, way, "a");
    QCOMPARE(editor.content(), "a");
    QCOMPARE(names(editor), controlsNames);
    // The text that comes later is drawn with them too, and reads back as it went in.
    const QByteArray named = "\x01\x7F\xC2\x85\xE2\x80\xA8";
    // Puts the caret behind the "a" so that the text is added and replaces nothing. It holds the
    // control characters 01 and 7F, then U+0085 and U+2028 as UTF-8.
    editor.select(editor.length(), 0);
    editor.setSelText(QString::fromUtf8(named));
    QCOMPARE(editor.content(), "a" + named);
    QCOMPARE(names(editor), controlsNames);
    QVERIFY(editor.SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE) == QsciScintillaBase::SC_CP_UTF8);
}

void DocumentWindowsTest::tileStacksFullWidth()
{
    TestProgram program;
    program.mainFrame()->tileSubWindows(); // nothing to arrange: nothing happens
    for (int i = 0; i < 3; ++i)
        program.newDocument();
    program.mainFrame()->tileSubWindows();
    const QRect space = program.mainFrame()->mdiArea()->viewport()->rect();
    // Whole-number division: a space 500 high gives three windows of 166 and leaves 2 pixels free
    // at the bottom.
    const int height = space.height() / 3;
    QList<QRect> geometries;
    for (QMdiSubWindow *sub : program.mainFrame()->mdiArea()->subWindowList())
        geometries << sub->geometry();
    // From top to bottom in the order the documents were made, each beginning where the one above
    // it ends.
    QCOMPARE(geometries, (QList<QRect>{QRect(0, 0, space.width(), height), QRect(0, height, space.width(), height),
                                       QRect(0, 2 * height, space.width(), height)}));

    QList<QMdiSubWindow *> subs = program.mainFrame()->mdiArea()->subWindowList();
    // The first and third are minimised and the second is not, so the icons must close up and
    // leave no gap for the window between them.
    subs[0]->showMinimized();
    subs[2]->showMinimized();
    program.mainFrame()->arrangeIcons();
    // The icons stand on the bottom edge, side by side from the left, the second beginning where
    // the first ends.
    QCOMPARE(subs[0]->y() + subs[0]->height(), space.height());
    QCOMPARE(subs[2]->y(), subs[0]->y());
    QCOMPARE(subs[0]->x(), 0);
    QCOMPARE(subs[2]->x(), subs[0]->width());
}

void DocumentWindowsTest::cascadeShowsEveryCaption()
{
    TestProgram program;
    program.mainFrame()->cascadeSubWindows(); // nothing to arrange: nothing happens
    for (int i = 0; i < 4; ++i)
        program.newDocument();
    QMdiArea *area = program.mainFrame()->mdiArea();
    QList<QMdiSubWindow *> subs = area->subWindowList();
    // Covers the mixed case: a minimised window stays as it is, a maximised one returns to normal
    // size to take its place, and the active one, here not the newest, ends up in front.
    subs[3]->showMinimized();
    subs[2]->showMaximized();
    area->setActiveSubWindow(subs[1]);
    program.mainFrame()->cascadeSubWindows();
    QCOMPARE(area->currentSubWindow(), subs[1]);
    QVERIFY(subs[3]->isMinimized());
    // Stacking order runs from the back to the front, so the last entry is the window on top.
    const QList<QMdiSubWindow *> stacked = area->subWindowList(QMdiArea::StackingOrder);
    QCOMPARE(stacked.last(), subs[1]);
    // Each window's caption lies above every window in front of it.
    for (qsizetype below = 0; below < stacked.size(); ++below) {
        if (stacked[below]->isMinimized())
            continue;
        QVERIFY(!stacked[below]->isMaximized());
        // The caption reaches from the window's top left corner down to where the widget inside
        // begins, and over its full width.
        const QRect caption(stacked[below]->geometry().topLeft(),
                            QSize(stacked[below]->width(), stacked[below]->widget()->geometry().top()));
        QVERIFY(caption.height() > 0);
        for (qsizetype above = below + 1; above < stacked.size(); ++above)
            if (!stacked[above]->isMinimized())
                QVERIFY2(!stacked[above]->geometry().intersects(caption),
                         qPrintable(QStringLiteral("window %1 covers the caption of %2").arg(above).arg(below)));
    }
}

// The editor's accessible name must be the document's caption, without the folder, and has to
// follow when Save As changes it.
void DocumentWindowsTest::editorIsNamedAfterItsDocument()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *untitled = program.newDocument();
    QCOMPARE(untitled->editor()->accessibleName(), QStringLiteral("Untitled"));
    answerFileDialog(dir.filePath(QStringLiteral("renamed.htm")));
    untitled->saveAs();
    QCOMPARE(untitled->editor()->accessibleName(), QStringLiteral("renamed.htm"));
    DocumentWindow *document = program.openWith("text", dir.path(), QStringLiteral("index.htm"));
    QCOMPARE(document->editor()->accessibleName(), QStringLiteral("index.htm"));
}

void DocumentWindowsTest::controlNeverTellsOfChangesItself()
{
    TestProgram program;
    Editor *editor = program.newDocument()->editor();
    // Set up before accessibility is switched on, so that a check failing in between does not
    // leave it on for the tests that follow.
    const auto restore = qScopeGuard([] { QAccessible::setActive(false); });
    auto noticesOn = [editor] {
        // True when both bits are set, the one for inserted and the one for deleted text.
        const long wanted = QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT;
        return (editor->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK) & wanted) == wanted;
    };
    // The notices after a change make the control tell a screen reader of it itself, at a cost that
    // grows with the text before it: neither while none listens (offscreen) nor while one does.
    QVERIFY(!noticesOn());
    QAccessible::setActive(true);
    QVERIFY(!noticesOn());
    // With those notices off, typing and deleting must still work and the editor must still know
    // that it has been changed: "ab" less one Backspace is "a".
    QTest::keyClicks(editor, QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(documentText(program.mainFrame()->activeDocument()), QByteArray("a"));
    QVERIFY(editor->hasUnsavedChanges());
    QAccessible::setActive(false);
    QVERIFY(!noticesOn());
}

void DocumentWindowsTest::closingModifiedDocumentAsks_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveAsCancelled");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::newRow("cancel keeps it") << true << int(QMessageBox::Cancel) << false << false << QByteArray("old");
    QTest::newRow("no discards") << true << int(QMessageBox::No) << false << true << QByteArray("old");
    // The new text goes in at the caret, which stands at the start after opening, so "new " and
    // "old" are saved as "new old".
    QTest::newRow("yes saves") << true << int(QMessageBox::Yes) << false << true << QByteArray("new old");
    // Yes leads on to Save As, as there is no name yet; cancelling that must also call off the
    // closing, or the text would be lost.
    QTest::newRow("yes, untitled, save as cancelled") << false << int(QMessageBox::Yes) << true << false << QByteArray();
}

void DocumentWindowsTest::closingModifiedDocumentAsks()
{
    QFETCH(bool, named);
    QFETCH(int, answer);
    QFETCH(bool, saveAsCancelled);
    QFETCH(bool, closed);
    QFETCH(QByteArray, onDisk);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    if (named)
        writeBytes(path, "old");
    TestProgram program;
    DocumentWindow *document = named ? program.open(path) : program.newDocument();
    // Becomes null when the document is deleted, so the test can ask whether it is gone without
    // touching a dead pointer.
    QPointer<DocumentWindow> watch = document;

    // Unmodified: closes without a question.
    if (!named) {
        // No answer to a question is registered yet, so this extra document has to close by
        // itself. The document under test is made active again afterwards.
        program.newDocument()->closeDocument();
        QTRY_COMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 1);
        program.mainFrame()->mdiArea()->setActiveSubWindow(document->subWindow());
    }
    document->editor()->setSelText(QStringLiteral("new "));
    QString question;
    answerBox(QStringLiteral("SavePrompt"), QMessageBox::StandardButton(answer), &question);
    if (saveAsCancelled)
        whenModal([](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (dialog)
                dialog->reject();
            return dialog != nullptr;
        });
    document->closeDocument();
    QCOMPARE(question, QStringLiteral("Save changes to %1?").arg(named ? "page.htm" : "Untitled"));
    // Deletion follows once events have run, so a document that should go is waited for. One that
    // should stay passes at the first look.
    QTRY_COMPARE(watch.isNull(), closed);
    if (named)
        QCOMPARE(readBytes(path), onDisk);
}

void DocumentWindowsTest::exitAsksForEachModifiedDocument()
{
    TestProgram program;
    program.newDocument(); // unmodified: asked nothing
    DocumentWindow *changed = program.newDocument();
    changed->editor()->setSelText(QStringLiteral("x"));
    answerBox(QStringLiteral("SavePrompt"), QMessageBox::Cancel);
    program.mainFrame()->close();
    // One Cancel calls off the whole exit: the frame stays, and so does the unmodified document
    // that needed no question.
    QVERIFY(program.mainFrame()->isVisible());
    QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 2);

    answerBox(QStringLiteral("SavePrompt"), QMessageBox::No);
    // Shortcuts act in the active window, so the frame is made active again before F12 is sent.
    program.mainFrame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.mainFrame()));
    QTest::keyClick(changed->editor(), Qt::Key_F12);
    QVERIFY(!program.mainFrame()->isVisible());
}

// A full stop is added when the last character's code lies above that of the full stop, 2E hex.
// Thus "-" (2D) and "!" (21) end a message as they are, while "/" (2F), letters and the accented e
// get one; an empty message stays empty.
void DocumentWindowsTest::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter: full stop added") << "Cannot open file /a/b.htm" << "Cannot open file /a/b.htm.";
    QTest::newRow("ends in full stop") << "Done." << "Done.";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("exclamation is below") << "Stop!" << "Stop!";
    QTest::newRow("hyphen is below") << "a-" << "a-";
    QTest::newRow("slash is above") << "/tmp/" << "/tmp/.";
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("caf\u00e9") << QString::fromUtf8("caf\u00e9.");
}

void DocumentWindowsTest::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBox::text(message), shown);
}

void DocumentWindowsTest::errorBoxLooksRight()
{
    TestProgram program;
    QString title, text;
    int buttons = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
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
    // guarded() turns the exception into an error box and returns false. The box is open during
    // this call, so the handler above has filled in the locals by the time it returns. "Broken"
    // gets its full stop on the way.
    const bool ok = guarded([] { throw KavelError(QStringLiteral("Broken")); });
    QVERIFY(!ok);
    QCOMPARE(title, QStringLiteral("Kavel Pad"));
    QCOMPARE(text, QStringLiteral("Broken."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
}

void DocumentWindowsTest::openedAndSavedFileIsByteIdentical()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.htm"));
    // Puts a UTF-8 byte order mark, three kinds of line end and a zero byte into one file. The
    // length comes from sizeof, less the closing zero, since counting up to the first zero would
    // lose "end".
    static const char mixed[] = "\xEF\xBB\xBF<P>\r\nline\rthird\n\0end";
    const QByteArray bytes(mixed, sizeof mixed - 1);
    writeBytes(path, bytes);
    TestProgram program;
    DocumentWindow *document = program.open(path);
    document->save();
    QCOMPARE(readBytes(path), bytes);

    // Three more encodings: single bytes, with 81 and 9D that Windows-1252 leaves unassigned, then
    // UTF-16 in little and in big endian order, each with its mark. The last holds a character
    // beyond U+FFFF as the pair D83D DE00. The lengths 10 and 12 are given because of the zero
    // bytes inside.
    for (const QByteArray &other : {QByteArray("caf\xE9\r\n\x80\x81\x9D"),
                                    QByteArray("\xFF\xFE<\0\r\0\n\0\xE9\0", 10),
                                    QByteArray("\xFE\xFF\0<\0\r\0\n\xD8\x3D\xDE\x00", 12)}) {
        writeBytes(path, other);
        document = program.open(path);
        document->save();
        QCOMPARE(readBytes(path), other);
    }
}

void DocumentWindowsTest::styleRunsDoNotShow()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    editor->setSelText(QStringLiteral("one two <B>three</B>\nfour five"));
    // Styles the text from start to end now; otherwise the control does it when it paints, and the
    // styles read below might not be set yet.
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1L);
    auto styleAt = [&](int pos) { return editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, ulong(pos)); };
    // The runs are there: a blank or "<" differs from the words around it, on every line.
    QVERIFY(styleAt(3) != styleAt(0));
    QVERIFY(styleAt(8) != styleAt(9));
    QVERIFY(styleAt(25) != styleAt(21));
    // And they look alike.
    for (uint message : {QsciScintillaBase::SCI_STYLEGETFORE, QsciScintillaBase::SCI_STYLEGETBACK,
                         QsciScintillaBase::SCI_STYLEGETSIZE, QsciScintillaBase::SCI_STYLEGETBOLD,
                         QsciScintillaBase::SCI_STYLEGETITALIC})
        QCOMPARE(editor->SendScintilla(message, ulong(styleAt(3))), editor->SendScintilla(message, ulong(styleAt(0))));
}

namespace {

// How far apart two colours stand in lightness: 1 for the same, 21 for black on white.
double contrast(QColor a, QColor b)
{
    // Relative luminance from 0 for black to 1 for white. Each channel is made linear before
    // weighting, as the stored values follow a curve; the weights add up to 1.
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. The 0.05 keeps black
    // from dividing by zero and sets the top of the scale: 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the area have, and the one of its pixels farthest from it in lightness.
std::pair<QColor, QColor> groundAndFigure(const QImage &image, const QRect &area)
{
    // The area must lie within the image. QRect's bottom() and right() are the last row and column
    // inside it, so the loops include them.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    // Starting at -1 lets the first colour win at once. Between equally frequent colours the
    // hash's order decides, so an area should have one clear ground.
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    // Begins as the ground itself: an area of a single colour returns that colour twice, which the
    // test uses to show that nothing is drawn there.
    QColor figure = QColor(ground);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrast(QColor(it.key()), QColor(ground)) > contrast(figure, QColor(ground)))
            figure = QColor(it.key());
    return {QColor(ground), figure};
}

QPalette darkPalette(const QColor &highlight, const QColor &highlightedText)
{
    QPalette dark;
    // The first pair's type is spelled out and the other entries take theirs from it. Without a
    // colour group, setColor sets a role for active, inactive and disabled widgets alike.
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(53, 53, 53)}, {QPalette::WindowText, QColor(Qt::white)},
                                {QPalette::Base, QColor(42, 42, 42)}, {QPalette::AlternateBase, QColor(66, 66, 66)},
                                {QPalette::Text, QColor(Qt::white)}, {QPalette::Button, QColor(53, 53, 53)},
                                {QPalette::ButtonText, QColor(Qt::white)}, {QPalette::Highlight, highlight},
                                {QPalette::HighlightedText, highlightedText}})
        dark.setColor(role, colour);
    return dark;
}

} // namespace

void DocumentWindowsTest::paperStaysWhiteUnderADarkPalette_data()
{
    QTest::addColumn<bool>("beforeTheDocument");
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("highlightedText");
    // White against this blue comes to about 4 by contrast(), so it passes both limits in the
    // test, as a ground for white text and as a patch on white paper.
    QTest::newRow("dark from the start") << true << QColor(42, 130, 218) << QColor(Qt::white);
    QTest::newRow("darkened while open") << false << QColor(42, 130, 218) << QColor(Qt::white);
    // A selection the desktop draws light on light, which would vanish on white paper.
    QTest::newRow("selection lost on white") << true << QColor(240, 240, 240) << QColor(Qt::white);
}

void DocumentWindowsTest::paperStaysWhiteUnderADarkPalette()
{
    QFETCH(bool, beforeTheDocument);
    QFETCH(QColor, highlight);
    QFETCH(QColor, highlightedText);
    const QPalette desktop = QApplication::palette();
    // The palette belongs to the whole application, so the desktop's is put back for the tests
    // that follow.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    if (beforeTheDocument)
        QApplication::setPalette(darkPalette(highlight, highlightedText));
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    Editor *editor = document->editor();
    // Two words of eight wide letters: positions 0 to 8 are selected further down, and 9 to 17
    // stay plain to show paper and ink.
    editor->setSelText(QStringLiteral("MWMWMWMW MWMWMWMW"));
    // In this row the editor already exists with its text when the palette changes, so it must
    // hold its colours against the change and not just start with them.
    if (!beforeTheDocument)
        QApplication::setPalette(darkPalette(highlight, highlightedText));
    editor->select(0, 8);
    document->subWindow()->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(editor));

    // What the control was told.
    const auto colour = [&](uint message, ulong style) { return QColor(QRgb(editor->SendScintilla(message, style))).rgb() & 0xFFFFFF; };
    // Checks the default style and the one in use inside the first word, as text may be drawn in a
    // style other than the default.
    for (ulong style : {ulong(QsciScintillaBase::STYLE_DEFAULT), ulong(editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 3ul))}) {
        QCOMPARE(colour(QsciScintillaBase::SCI_STYLEGETBACK, style), 0xFFFFFFu);
        QCOMPARE(colour(QsciScintillaBase::SCI_STYLEGETFORE, style), 0u);
    }
    QCOMPARE(colour(QsciScintillaBase::SCI_STYLEGETBACK, QsciScintillaBase::STYLE_LINENUMBER), 0xFFFFFFu);
    QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_GETCARETFORE) & 0xFFFFFF, 0);

    // What it paints: black on white, the selection readable and standing out from the paper.
    const QImage shot = editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto x = [&](ulong pos) { return int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, pos)); };
    const int lineHeight = int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0ul));
    const auto [selectionGround, selectionText] = groundAndFigure(shot, QRect(x(0), 0, x(8) - x(0), lineHeight));
    QVERIFY2(contrast(selectionGround, selectionText) >= 3, qPrintable(selectionGround.name() + u' ' + selectionText.name()));
    // The third row's highlight of 240 stands at only about 1.14 from white and would fail here,
    // so the editor has to choose another colour for the selection.
    QVERIFY2(contrast(selectionGround, Qt::white) >= 1.3, qPrintable(selectionGround.name()));
    const auto [paper, ink] = groundAndFigure(shot, QRect(x(9), 0, x(17) - x(9), lineHeight));
    QCOMPARE(paper, QColor(Qt::white));
    // Smoothed letter edges are grey, and thin strokes may not reach full black, so the darkest
    // pixel is allowed a little lightness.
    QVERIFY2(qGray(ink.rgb()) < 64, qPrintable(ink.name()));
    // From the third line's place down there is no text, so paper is all that should be found. The
    // figure is the colour farthest from the ground, so even one darker pixel would show in it.
    const auto [below, belowFigure] = groundAndFigure(shot, QRect(0, lineHeight * 2, shot.width(), shot.height() - lineHeight * 2));
    QCOMPARE(below, QColor(Qt::white));
    QCOMPARE(belowFigure, QColor(Qt::white));
}

void DocumentWindowsTest::textFontIsFixedPitch_data()
{
    QTest::addColumn<QFont>("preferred");
    QTest::newRow("the desktop's fixed font") << QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A desktop theme that names no fixed font.
    QTest::newRow("the desktop's general font") << QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QTest::newRow("a proportional family") << QFont(QStringLiteral("DejaVu Serif"), 13);
    QTest::newRow("a family that is nowhere") << QFont(QStringLiteral("No Such Family Anywhere"), 7);
}

// Whatever font is preferred, the result must be fixed in pitch and of the same size. A preferred
// font that is already fixed must come back unchanged.
void DocumentWindowsTest::textFontIsFixedPitch()
{
    QFETCH(QFont, preferred);
    const QFont font = Editor::fixedPitchFont(preferred);
    // QFontInfo describes the font the system really found, not the one asked for, so a missing
    // family that falls back on a proportional one is caught.
    QVERIFY2(QFontInfo(font).fixedPitch(), qPrintable(font.toString()));
    QCOMPARE(font.pointSizeF(), preferred.pointSizeF());
    if (QFontInfo(preferred).fixedPitch())
        QCOMPARE(font, preferred);
}

// Makes the QApplication before the tests run, which the widgets and system fonts need. The class
// with Q_OBJECT is declared in a source file, so the code generated for it has to be included
// below.
QTEST_MAIN(DocumentWindowsTest)
#include "tst_DocumentWindows.moc"
