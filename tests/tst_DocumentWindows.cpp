#include "TestSupport.h"

#include "app/ErrorBox.h"
#include "editor/TextFile.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

QStringList menuBarTitles()
{
    QStringList titles;
    for (QAction *action : FrameForm->menuBar()->actions())
        titles << action->text();
    return titles;
}

QList<bool> buttonStates()
{
    QList<bool> states;
    for (QToolButton *button : FrameForm->speedButtons())
        states << button->isEnabled();
    return states;
}

const QList<bool> allEnabled(6, true);
const QList<bool> allDisabled(6, false);

QStringList documentMenus()
{
    return {QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Window"), QStringLiteral("&About")};
}

const QStringList frameMenus = {QStringLiteral("&File"), QStringLiteral("&Window"), QStringLiteral("&About")};

} // namespace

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
    void openFailureLeavesAnUntitledWindowOnThePath();
    void saveUntitledAsksForAName();
    void saveNamedWritesAtOnce();
    void saveAsReplacesAfterConfirmation();
    void saveFailureKeepsTheText();
    void saveWhereItCannotSucceed_data();
    void saveWhereItCannotSucceed();
    void basicPageButton_data();
    void basicPageButton();
    void windowMenuListsAndActivates();
    void tileStacksFullWidth();
    void closingModifiedDocumentAsks_data();
    void closingModifiedDocumentAsks();
    void exitAsksForEachModifiedDocument();
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxLooksRight();
    void openedAndSavedFileIsByteIdentical();
    void styleRunsDoNotShow();
};

void DocumentWindowsTest::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void DocumentWindowsTest::startsWithTheFrameAlone()
{
    Program program;
    QList<QWidget *> visible;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            visible << w;
    QCOMPARE(visible, QList<QWidget *>{FrameForm});
    QCOMPARE(FrameForm->windowTitle(), QStringLiteral("Kavel Pad"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kavel Pad"));
    QCOMPARE(buttonStates(), allDisabled);
    QCOMPARE(menuBarTitles(), frameMenus);
    QVERIFY(FrameForm->mdiArea()->subWindowList().isEmpty());
    QStringList hints;
    for (QToolButton *button : FrameForm->speedButtons())
        hints << button->text() + u' ' + button->toolTip();
    QCOMPARE(hints, (QStringList{"W Basic Web Page Code", "F Frame Helper", "I Image Helper", "L Link Helper",
                                 "T Text Helper", "C Colour Helper"}));
}

void DocumentWindowsTest::buttonsAndMenusFollowTheDocuments()
{
    Program program;
    TEditForm *first = program.newDocument();
    QVERIFY(first);
    QCOMPARE(first->caption(), QStringLiteral("Untitled"));
    QCOMPARE(first->FileName, UntitledName);
    QCOMPARE(EditForm, first);
    QCOMPARE(buttonStates(), allEnabled);
    QCOMPARE(menuBarTitles(), documentMenus());
    QCOMPARE(FrameForm->menuBar()->actions().first(), first->File1->menuAction());

    TEditForm *second = program.newDocument();
    QVERIFY(second != first);
    QCOMPARE(second->caption(), QStringLiteral("Untitled"));
    QCOMPARE(FrameForm->menuBar()->actions().first(), second->File1->menuAction());

    second->Close1Click();
    QTRY_COMPARE(FrameForm->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(TEditForm::activeDocument(), first);
    QCOMPARE(buttonStates(), allEnabled);
    QTRY_COMPARE(FrameForm->menuBar()->actions().first(), first->File1->menuAction());

    first->Close1Click();
    QTRY_VERIFY(FrameForm->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(buttonStates(), allDisabled);
    QTRY_COMPARE(menuBarTitles(), frameMenus);
    QCOMPARE(FrameForm->menuBar()->actions().first(), FrameForm->File1->menuAction());
}

void DocumentWindowsTest::onlyTheShownMenusShortcutsAct()
{
    Program program;
    QTest::keyClick(FrameForm, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(FrameForm->mdiArea()->subWindowList().size(), 1);
    TEditForm *document = TEditForm::activeDocument();
    // Ctrl+N stands in both File menus; only the shown one acts, once.
    QTest::keyClick(document->Editor, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(FrameForm->mdiArea()->subWindowList().size(), 2);
    QTest::keyClick(TEditForm::activeDocument()->Editor, Qt::Key_F2);
    QTRY_COMPARE(FrameForm->mdiArea()->subWindowList().size(), 1);
    QTest::keyClick(TEditForm::activeDocument()->Editor, Qt::Key_F2);
    QTRY_COMPARE(FrameForm->mdiArea()->subWindowList().size(), 0);
    QTRY_COMPARE(menuBarTitles(), frameMenus);
    // No document: F2 belongs to no shown menu and does nothing.
    QTest::keyClick(FrameForm, Qt::Key_F2);
    QVERIFY(FrameForm->isVisible());
}

void DocumentWindowsTest::openLoadsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("index.htm"));
    writeBytes(path, "<HTML>\r\nline two\r\n");
    Program program;
    TEditForm *document = program.open(path);
    QVERIFY(document);
    QCOMPARE(document->caption(), QStringLiteral("index.htm"));
    QCOMPARE(document->FileName, path);
    QCOMPARE(documentText(document), QByteArray("<HTML>\r\nline two\r\n"));
    QCOMPARE(document->Editor->selStart(), 0);
    QCOMPARE(document->Editor->selLength(), 0);
    QVERIFY(!document->Editor->modified());
    QCOMPARE(buttonStates(), allEnabled);

    // The same file again opens a second, independent window.
    TEditForm *again = program.open(path);
    QVERIFY(again != document);
    QCOMPARE(FrameForm->mdiArea()->subWindowList().size(), 2);
}

void DocumentWindowsTest::openCancelledCreatesNoWindow()
{
    Program program;
    answerFileDialog(QString());
    FrameForm->Open1Click();
    QVERIFY(FrameForm->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(buttonStates(), allDisabled);
}

void DocumentWindowsTest::openFailureLeavesAnUntitledWindowOnThePath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typed.htm"));
    Program program;
    QString message;
    answerFileDialog(path);
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message);
    FrameForm->Open1Click();
    QCOMPARE(message, QStringLiteral("Cannot open file %1.").arg(path));
    TEditForm *document = TEditForm::activeDocument();
    QVERIFY(document);
    QCOMPARE(document->caption(), QStringLiteral("Untitled"));
    QCOMPARE(document->FileName, path);
    QCOMPARE(documentText(document), QByteArray());

    // Save now writes to that path without a dialog.
    document->Editor->setSelText(QStringLiteral("typed later"));
    document->Save1Click();
    QCOMPARE(readBytes(path), QByteArray("typed later"));
}

void DocumentWindowsTest::saveUntitledAsksForAName()
{
    QTemporaryDir dir;
    Program program;
    FrameForm->SaveFileDialog->setDirectory(dir.path());
    TEditForm *document = program.newDocument();
    document->Editor->setSelText(QStringLiteral("<P>\n"));
    QVERIFY(document->Editor->modified());

    // Cancelled: nothing changes.
    answerFileDialog(QString());
    document->Save1Click();
    QCOMPARE(document->FileName, UntitledName);
    QVERIFY(document->Editor->modified());

    QString offered;
    answerFileDialog(dir.filePath(QStringLiteral("Untitled")), &offered);
    document->Save1Click();
    QCOMPARE(offered, QStringLiteral("Untitled"));
    const QString path = dir.filePath(QStringLiteral("Untitled.htm"));
    QCOMPARE(document->FileName, path);
    QCOMPARE(document->caption(), QStringLiteral("Untitled.htm"));
    QCOMPARE(readBytes(path), QByteArray("<P>\n"));
    QVERIFY(!document->Editor->modified());
}

void DocumentWindowsTest::saveNamedWritesAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.txt"));
    writeBytes(path, "old\n");
    Program program;
    TEditForm *document = program.open(path);
    document->Editor->select(0, 3);
    document->Editor->setSelText(QStringLiteral("new"));
    // A dialog would hold Save1Click until answered: answer it, and remember that it came.
    auto dialogShown = std::make_shared<bool>(false);
    auto watching = std::make_shared<bool>(true);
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
    document->Save1Click();
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    *watching = false;
    QVERIFY(!document->Editor->modified());
    QVERIFY(!*dialogShown);
}

void DocumentWindowsTest::saveAsReplacesAfterConfirmation()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("there.htm"));
    writeBytes(existing, "keep me");
    Program program;
    TEditForm *document = program.newDocument();
    document->Editor->setSelText(QStringLiteral("replacement"));

    QString question;
    answerFileDialog(existing);
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return false;
        question = box->text();
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    document->SaveAs1Click();
    QVERIFY2(question.contains(QStringLiteral("already exists")), qPrintable(question));
    QCOMPARE(readBytes(existing), QByteArray("replacement"));
    QCOMPARE(document->caption(), QStringLiteral("there.htm"));
}

void DocumentWindowsTest::saveFailureKeepsTheText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(path, "text");
    Program program;
    TEditForm *document = program.open(path);
    document->Editor->setSelText(QStringLiteral("more "));
    // The file became a folder meanwhile.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QString message;
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message);
    document->Save1Click();
    QCOMPARE(message, QStringLiteral("Cannot create file %1.").arg(path));
    QCOMPARE(documentText(document), QByteArray("more text"));
    QVERIFY(document->Editor->modified());
    QVERIFY(QFileInfo(path).isDir());
}

void DocumentWindowsTest::saveWhereItCannotSucceed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("full file system") << "full file system";
}

void DocumentWindowsTest::saveWhereItCannotSucceed()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("place"));
    QVERIFY(QDir().mkpath(folder));
    // A small file system made for the test where the machine allows it: of 64 KiB, or read-only,
    // which stops root too; otherwise permission bits, which stop everyone else.
    const bool full = kind == QLatin1String("full file system");
    const bool mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) == 0;
    if (!mounted && (full || geteuid() == 0))
        QSKIP("no small file system can be mounted here (needs the right to mount), and permission bits do not stop root");
    const QString path = folder + QStringLiteral("/page.htm");
    const QByteArray old = full ? QByteArray(40 * 1024, 'o') : QByteArray("old");
    writeBytes(path, old);
    if (!full) {
        if (mounted)
            QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", folder}), 0);
        else
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    Program program;
    TEditForm *document = program.newDocument();
    document->FileName = path;
    const QString text(60 * 1024, u'n');
    document->Editor->setSelText(text);
    QString message;
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message);
    document->Save1Click();
    QCOMPARE(message, QStringLiteral("Cannot create file %1.").arg(path));
    QCOMPARE(documentText(document), text.toUtf8());
    QVERIFY(document->Editor->modified());
    QCOMPARE(readBytes(path), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("page.htm")});
    if (mounted)
        QProcess::execute(QStringLiteral("umount"), {folder});
    else
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void DocumentWindowsTest::basicPageButton_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray page = TFrameForm::basicPage.toUtf8();
    QTest::newRow("empty document") << QByteArray() << 0 << 0 << page;
    QTest::newRow("caret before text") << QByteArray("after") << 0 << 0 << page + "after";
    QTest::newRow("selection replaced") << QByteArray("a SEL b") << 2 << 3 << "a " + page + " b";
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
    QCOMPARE(TFrameForm::basicPage.size(), 98);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(path, text);
    Program program;
    TEditForm *document = program.open(path);
    document->Editor->select(selStart, selLength);
    FrameForm->SpeedButton1->click();
    QCOMPARE(documentText(document), expected);
    QCOMPARE(document->Editor->selLength(), 0);
    const qint64 behind = expected.indexOf("</HTML>") + 7;
    QCOMPARE(document->Editor->selStart(), behind);
    QTRY_VERIFY(document->Editor->hasFocus());
    QVERIFY(document->Editor->modified());
    document->Editor->undo();
    QCOMPARE(documentText(document), expected);
}

void DocumentWindowsTest::windowMenuListsAndActivates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.htm"));
    writeBytes(path, "1");
    Program program;
    TEditForm *first = program.open(path);
    TEditForm *second = program.newDocument();
    emit FrameForm->Window1->aboutToShow();
    QStringList entries;
    QAction *firstEntry = nullptr;
    for (QAction *action : FrameForm->Window1->actions()) {
        if (action->isSeparator() || !action->isCheckable())
            continue;
        entries << action->text() + (action->isChecked() ? " *" : "");
        if (action->text().endsWith(QStringLiteral("one.htm")))
            firstEntry = action;
    }
    QCOMPARE(entries, (QStringList{"&1 one.htm", "&2 Untitled *"}));
    QVERIFY(firstEntry);
    firstEntry->trigger();
    QCOMPARE(TEditForm::activeDocument(), first);
    QCOMPARE(FrameForm->menuBar()->actions().first(), first->File1->menuAction());
    // Filled afresh each time, never accumulating entries.
    emit FrameForm->Window1->aboutToShow();
    QCOMPARE(FrameForm->Window1->actions().size(), 3 + 1 + 2);
    Q_UNUSED(second);
}

void DocumentWindowsTest::tileStacksFullWidth()
{
    Program program;
    FrameForm->Tile1Click(); // nothing to arrange: nothing happens
    for (int i = 0; i < 3; ++i)
        program.newDocument();
    FrameForm->Tile1Click();
    const QRect space = FrameForm->mdiArea()->viewport()->rect();
    const int height = space.height() / 3;
    QList<QRect> geometries;
    for (QMdiSubWindow *sub : FrameForm->mdiArea()->subWindowList())
        geometries << sub->geometry();
    QCOMPARE(geometries, (QList<QRect>{QRect(0, 0, space.width(), height), QRect(0, height, space.width(), height),
                                       QRect(0, 2 * height, space.width(), height)}));

    QList<QMdiSubWindow *> subs = FrameForm->mdiArea()->subWindowList();
    subs[0]->showMinimized();
    subs[2]->showMinimized();
    FrameForm->ArrangeIcons1Click();
    QCOMPARE(subs[0]->y() + subs[0]->height(), space.height());
    QCOMPARE(subs[2]->y(), subs[0]->y());
    QCOMPARE(subs[0]->x(), 0);
    QCOMPARE(subs[2]->x(), subs[0]->width());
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
    QTest::newRow("yes saves") << true << int(QMessageBox::Yes) << false << true << QByteArray("new old");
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
    Program program;
    TEditForm *document = named ? program.open(path) : program.newDocument();
    QPointer<TEditForm> watch = document;

    // Unmodified: closes without a question.
    if (!named) {
        program.newDocument()->Close1Click();
        QTRY_COMPARE(FrameForm->mdiArea()->subWindowList().size(), 1);
        FrameForm->mdiArea()->setActiveSubWindow(document->subWindow());
    }
    document->Editor->setSelText(QStringLiteral("new "));
    QString question;
    answerBox(QStringLiteral("SavePrompt"), QMessageBox::StandardButton(answer), &question);
    if (saveAsCancelled)
        whenModal([](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (dialog)
                dialog->reject();
            return dialog != nullptr;
        });
    document->Close1Click();
    QCOMPARE(question, QStringLiteral("Save changes to %1?").arg(named ? "page.htm" : "Untitled"));
    QTRY_COMPARE(watch.isNull(), closed);
    if (named)
        QCOMPARE(readBytes(path), onDisk);
}

void DocumentWindowsTest::exitAsksForEachModifiedDocument()
{
    Program program;
    program.newDocument(); // unmodified: asked nothing
    TEditForm *changed = program.newDocument();
    changed->Editor->setSelText(QStringLiteral("x"));
    answerBox(QStringLiteral("SavePrompt"), QMessageBox::Cancel);
    FrameForm->Exit1Click();
    QVERIFY(FrameForm->isVisible());
    QCOMPARE(FrameForm->mdiArea()->subWindowList().size(), 2);

    answerBox(QStringLiteral("SavePrompt"), QMessageBox::No);
    FrameForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FrameForm));
    QTest::keyClick(changed->Editor, Qt::Key_F12);
    QVERIFY(!FrameForm->isVisible());
}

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
    Program program;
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
    static const char mixed[] = "\xEF\xBB\xBF<P>\r\nline\rthird\n\0end";
    const QByteArray bytes(mixed, sizeof mixed - 1);
    writeBytes(path, bytes);
    Program program;
    TEditForm *document = program.open(path);
    document->Save1Click();
    QCOMPARE(readBytes(path), bytes);

    QByteArray cp1252("caf\xE9\r\n\x80\x81\x9D");
    writeBytes(path, cp1252);
    document = program.open(path);
    document->Save1Click();
    QCOMPARE(readBytes(path), cp1252);
}

void DocumentWindowsTest::styleRunsDoNotShow()
{
    Program program;
    TEditForm *document = program.newDocument();
    Editor *editor = document->Editor;
    editor->setSelText(QStringLiteral("one two <B>three</B>\nfour five"));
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

QTEST_MAIN(DocumentWindowsTest)
#include "tst_DocumentWindows.moc"
