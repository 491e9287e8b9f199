/*
 * Works the Find and Replace dialogs of a document as a user would and reads the outcome from the
 * document's editor. A test opens a document, shows a dialog through the document or the menu,
 * fills a field with type, clicks with press and compares the selection or the text. The dialogs
 * are looked up by name beneath their document, so they have to be shown before they can be found.
 * Expected positions are start and length pairs that follow from the short texts the tests open.
 */
#include "TestSupport.h"

#include "editor/FindReplaceDialog.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Searches by type and object name together and gives null if nothing fits both. One test relies
// on that null to show that a button does not exist; elsewhere the result is used directly, so the
// name must be right.
template <class T>
T *control(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Key by key; a letter beyond ASCII as a keyboard whose layout has it sends it: a key event with its text.
void type(QWidget *dialog, const char *field, const QString &text)
{
    auto *edit = control<QLineEdit>(dialog, field);
    // Clearing first lets a test call this twice on one field, as upwardAndOptions does with "x"
    // and then "TD".
    edit->clear();
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Catches input the field refused or altered. A failure here is recorded but returns from this
    // helper alone; the calling test runs on.
    QCOMPARE(edit->text(), text);
}

// click() does nothing on a disabled button, so such a press shows up just in what the test
// compares next.
void press(QWidget *dialog, const char *button)
{
    control<QPushButton>(dialog, button)->click();
}

// Start and length of the selection; a bare caret has length 0, as in {1, 0}.
QPair<qint64, qint64> selection(DocumentWindow *document)
{
    return {document->editor()->selStart(), document->editor()->selLength()};
}

} // namespace

class FindDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void menuItemsOpenTheDialogsWithoutSearching();
    void buttonsNeedAFindText();
    void findNextThroughTheDialog();
    void upwardAndOptions();
    void matchCaseOffFoldsEveryLetter_data();
    void matchCaseOffFoldsEveryLetter();
    void replaceReplacesWhateverIsSelected();
    void replaceAllInTheWholeText();
    void dialogOfAnInactiveDocumentSearchesItsOwn();
    void dialogsCloseWithTheirDocument();
};

void FindDialogsTest::menuItemsOpenTheDialogsWithoutSearching()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("find me", dir.path());
    QCOMPARE(child<QAction>(program.mainFrame(), "Find1")->text(), QStringLiteral("&Find..."));
    QCOMPARE(child<QAction>(program.mainFrame(), "Find1")->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(child<QAction>(program.mainFrame(), "Search1")->text(), QStringLiteral("&Replace..."));
    program.mainFrame()->activateWindow();
    // The frame must be active before F3 is sent, since a shortcut does not fire in an inactive
    // window.
    QVERIFY(QTest::qWaitForWindowActive(program.mainFrame()));
    QTest::keyClick(document->editor(), Qt::Key_F3);
    // Retries while events are processed, and looks the dialog up anew on each try.
    QTRY_VERIFY(child<FindReplaceDialog>(document, "FindDialog1")->isVisible());
    QCOMPARE(selection(document), qMakePair(qint64(0), qint64(0)));
    QVERIFY(control<QRadioButton>(child<FindReplaceDialog>(document, "FindDialog1"), "Down")->isChecked());
    QCOMPARE(control<QLineEdit>(child<FindReplaceDialog>(document, "FindDialog1"), "FindWhat")->maxLength(), 255);

    // Again while open: the same window, keeping its text.
    type(child<FindReplaceDialog>(document, "FindDialog1"), "FindWhat", QStringLiteral("me"));
    child<QAction>(program.mainFrame(), "Find1")->trigger();
    // Choosing the item again must reuse the open dialog; a second one with the same name would
    // make this 2.
    QCOMPARE(document->findChildren<FindReplaceDialog *>(QStringLiteral("FindDialog1")).size(), 1);
    QCOMPARE(child<FindReplaceDialog>(document, "FindDialog1")->findText(), QStringLiteral("me"));
    // Cancel hides the dialog but keeps it and its text, as the lookups after it show. Although
    // "me" stands at 5 in the text, the selection must stay at 0 because opening never searches.
    press(child<FindReplaceDialog>(document, "FindDialog1"), "Cancel");
    QVERIFY(!child<FindReplaceDialog>(document, "FindDialog1")->isVisible());
    child<QAction>(program.mainFrame(), "Find1")->trigger();
    QCOMPARE(child<FindReplaceDialog>(document, "FindDialog1")->findText(), QStringLiteral("me"));
    QCOMPARE(selection(document), qMakePair(qint64(0), qint64(0)));

    child<QAction>(program.mainFrame(), "Search1")->trigger();
    QVERIFY(child<FindReplaceDialog>(document, "ReplaceDialog1")->isVisible());
    QVERIFY(!control<QRadioButton>(child<FindReplaceDialog>(document, "ReplaceDialog1"), "Up"));
}

// All three action buttons depend on FindWhat alone: one letter there enables them while the
// replacement is still empty. Cancel stays usable.
void FindDialogsTest::buttonsNeedAFindText()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    document->showReplace();
    QWidget *dialog = child<FindReplaceDialog>(document, "ReplaceDialog1");
    const QStringList buttons = {"FindNext", "Replace", "ReplaceAll"};
    for (const QString &name : buttons)
        QVERIFY(!dialog->findChild<QPushButton *>(name)->isEnabled());
    type(dialog, "FindWhat", QStringLiteral("x"));
    for (const QString &name : buttons)
        QVERIFY(dialog->findChild<QPushButton *>(name)->isEnabled());
    QVERIFY(control<QPushButton>(dialog, "Cancel")->isEnabled());
}

void FindDialogsTest::findNextThroughTheDialog()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("aaaa", dir.path());
    document->showFind();
    type(child<FindReplaceDialog>(document, "FindDialog1"), "FindWhat", QStringLiteral("aa"));
    QList<QPair<qint64, qint64>> seen;
    for (int i = 0; i < 4; ++i) {
        press(child<FindReplaceDialog>(document, "FindDialog1"), "FindNext");
        seen << selection(document);
    }
    // Matches may overlap: "aa" is found in "aaaa" at 0, then at 1, then at 2. The fourth press
    // finds nothing further and leaves the last match selected instead of wrapping to the start.
    QCOMPARE(seen, (QList<QPair<qint64, qint64>>{{0, 2}, {1, 2}, {2, 2}, {2, 2}}));
    // The focus stays in the dialog; Enter there searches too.
    QTRY_VERIFY(child<FindReplaceDialog>(document, "FindDialog1")->isActiveWindow());
    // Moves the caret back from the last match, so that {0, 2} can come just from the search that
    // Enter starts.
    document->editor()->select(0, 0);
    QTest::keyClick(control<QLineEdit>(child<FindReplaceDialog>(document, "FindDialog1"), "FindWhat"), Qt::Key_Return);
    QCOMPARE(selection(document), qMakePair(qint64(0), qint64(2)));
}

void FindDialogsTest::upwardAndOptions()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("x x x <TDX> <TD> <td>", dir.path());
    document->showFind();
    QWidget *find = child<FindReplaceDialog>(document, "FindDialog1");
    type(find, "FindWhat", QStringLiteral("x"));
    control<QRadioButton>(find, "Up")->click();
    // The caret is placed behind the third "x", at 4. Searching upward then gives 4, 2 and 0, and
    // the fourth press stays at 0 rather than wrapping to the end.
    document->editor()->select(5, 0);
    QList<qint64> starts;
    for (int i = 0; i < 4; ++i) {
        press(find, "FindNext");
        starts << document->editor()->selStart();
    }
    QCOMPARE(starts, (QList<qint64>{4, 2, 0, 0}));

    control<QRadioButton>(find, "Down")->click();
    type(find, "FindWhat", QStringLiteral("TD"));
    control<QCheckBox>(find, "WholeWord")->click();
    control<QCheckBox>(find, "MatchCase")->click();
    document->editor()->select(0, 0);
    press(find, "FindNext");
    // Whole word skips the "TD" of "TDX" at 7, so the first hit is the one at 13.
    QCOMPARE(selection(document), qMakePair(qint64(13), qint64(2)));
    press(find, "FindNext");
    // The remaining "td" at 18 differs in case, so with MatchCase on the selection does not move.
    QCOMPARE(selection(document), qMakePair(qint64(13), qint64(2)));
    // A click toggles the box, so this second one turns MatchCase off, and "td" at 18 becomes a
    // match.
    control<QCheckBox>(find, "MatchCase")->click();
    press(find, "FindNext");
    QCOMPARE(selection(document), qMakePair(qint64(18), qint64(2)));
}

void FindDialogsTest::matchCaseOffFoldsEveryLetter_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("found"); // the selection after Find Next; empty for none

    const QString cafe = QStringLiteral("CAF\u00C9"), sisyphus = QStringLiteral("\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3");
    QTest::newRow("café finds CAFÉ") << ("x " + cafe).toUtf8() << QStringLiteral("caf\u00E9") << false << cafe;
    QTest::newRow("σίσυφος finds ΣΊΣΥΦΟΣ") << ("x " + sisyphus).toUtf8()
                                           << QStringLiteral("\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2") << false
                                           << sisyphus;
    QTest::newRow("matching case, café misses CAFÉ") << ("x " + cafe).toUtf8() << QStringLiteral("caf\u00E9") << true
                                                     << QString();
    // The file is read as Windows-1252, the control holds it as UTF-8 all the same.
    QTest::newRow("CAFÉ in a Windows-1252 file") << QByteArray("x CAF\xC9") << QStringLiteral("caf\u00E9") << false
                                                 << cafe;
}

void FindDialogsTest::matchCaseOffFoldsEveryLetter()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, what);
    QFETCH(bool, matchCase);
    QFETCH(QString, found);

    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith(file, dir.path());
    document->showFind();
    QWidget *find = child<FindReplaceDialog>(document, "FindDialog1");
    type(find, "FindWhat", what);
    // The box starts unchecked in a new dialog, so it is clicked just for rows that want it on.
    if (matchCase)
        control<QCheckBox>(find, "MatchCase")->click();
    press(find, "FindNext");
    QCOMPARE(document->editor()->selText(), found);
    // Each file begins with "x ", which puts a match at 2 and keeps it apart from the untouched
    // caret at 0 when nothing is found.
    QCOMPARE(selection(document).first, found.isEmpty() ? 0 : 2);
}

void FindDialogsTest::replaceReplacesWhateverIsSelected()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("one two", dir.path());
    document->showReplace();
    QWidget *dialog = child<FindReplaceDialog>(document, "ReplaceDialog1");
    type(dialog, "FindWhat", QStringLiteral("two"));
    type(dialog, "ReplaceWith", QStringLiteral("2"));
    press(dialog, "Replace"); // nothing selected: nothing happens
    QCOMPARE(documentText(document), QByteArray("one two"));
    document->editor()->select(0, 3); // not an occurrence: replaced all the same
    press(dialog, "Replace");
    QCOMPARE(documentText(document), QByteArray("2 two"));
    // The caret ends behind the inserted "2", and Replace does not go on to the next occurrence by
    // itself; FindNext has to be pressed to select "two" at 2.
    QCOMPARE(selection(document), qMakePair(qint64(1), qint64(0)));
    press(dialog, "FindNext");
    QCOMPARE(selection(document), qMakePair(qint64(2), qint64(3)));
    press(dialog, "Replace");
    QCOMPARE(documentText(document), QByteArray("2 2"));
}

void FindDialogsTest::replaceAllInTheWholeText()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("<td>a</td> <TD>b</TD>", dir.path());
    // The caret stands in the middle, with two occurrences before it. They must be replaced as
    // well, so the work can't start from the caret.
    document->editor()->select(12, 0);
    document->showReplace();
    QWidget *dialog = child<FindReplaceDialog>(document, "ReplaceDialog1");
    type(dialog, "FindWhat", QStringLiteral("td"));
    type(dialog, "ReplaceWith", QStringLiteral("TH"));
    press(dialog, "ReplaceAll");
    QCOMPARE(documentText(document), QByteArray("<TH>a</TH> <TH>b</TH>"));
    // The last occurrence starts at 18, and "TH" is as long as "td", so the caret ends at 20,
    // right behind the last replacement.
    QCOMPARE(selection(document), qMakePair(qint64(20), qint64(0)));
    QVERIFY(document->editor()->hasUnsavedChanges());
}

void FindDialogsTest::dialogOfAnInactiveDocumentSearchesItsOwn()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *first = program.openWith("alpha beta", dir.path(), QStringLiteral("first.htm"));
    first->showFind();
    type(child<FindReplaceDialog>(first, "FindDialog1"), "FindWhat", QStringLiteral("beta"));
    // The second text has "beta" too, at 0. If the first document's dialog searched the active
    // document, the selection would appear here as {0, 4} instead of at 6 in the first.
    DocumentWindow *second = program.openWith("beta first", dir.path(), QStringLiteral("second.htm"));
    QCOMPARE(program.mainFrame()->activeDocument(), second);
    press(child<FindReplaceDialog>(first, "FindDialog1"), "FindNext");
    QCOMPARE(selection(first), qMakePair(qint64(6), qint64(4)));
    QCOMPARE(selection(second), qMakePair(qint64(0), qint64(0)));
}

void FindDialogsTest::dialogsCloseWithTheirDocument()
{
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    document->showFind();
    document->showReplace();
    // QPointer turns null when its object is destroyed, so it can be tested after the document is
    // gone, where a plain pointer would dangle.
    QPointer<QWidget> find = child<FindReplaceDialog>(document, "FindDialog1"), replace = child<FindReplaceDialog>(document, "ReplaceDialog1");
    document->closeDocument();
    // The deletion may wait for the event loop, so the check is retried until both dialogs are
    // gone.
    QTRY_VERIFY(find.isNull() && replace.isNull());
}

QTEST_MAIN(FindDialogsTest)
#include "tst_FindDialogs.moc"
