#include "TestSupport.h"
#include "FrameMenus.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Presses Enter in the name field's completion list once it shows (as a user who waits for it), or
// accepts the dialog when no list comes (offscreen shows no popups). A dialog that the Enter left
// open is cancelled, so that the test fails instead of waiting on it for ever.
void enterWhenListed(QFileDialog *dialog, QLineEdit *name, bool *listShown, int n = 100)
{
    QAbstractItemView *list = name->completer() ? name->completer()->popup() : nullptr;
    if (list && list->isVisible()) {
        *listShown = true;
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        QTimer::singleShot(2000, dialog, [dialog] { dialog->reject(); });
    } else if (n == 0) {
        QMetaObject::invokeMethod(dialog, "accept");
    } else {
        // The list follows the folder's entries, which are read in the background.
        QTimer::singleShot(10, name, [=] { enterWhenListed(dialog, name, listShown, n - 1); });
    }
}

// Once the dialog shows the folder, types the name over the field's text, as a user does.
void typeNameWhenIn(QFileDialog *dialog, QLineEdit *name, const QString &path, bool *listShown, int n = 500)
{
    if (dialog->directory().absolutePath() != QFileInfo(path).absolutePath() && n > 0) {
        QTimer::singleShot(10, name, [=] { typeNameWhenIn(dialog, name, path, listShown, n - 1); });
        return;
    }
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QFileInfo(path).fileName());
    enterWhenListed(dialog, name, listShown);
}

// Types the file's folder and then its name into the next file dialog's name field as a user does,
// then presses Enter. The keys go once the window manager has given the dialog the focus, as a
// user's do: keys that come before reach a field that shows no completion list.
void typeIntoFileDialog(const QString &path, bool *listShown)
{
    whenModal([=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name || !dialog->isActiveWindow() || QApplication::focusWidget() != name)
            return false;
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QFileInfo(path).absolutePath() + u'/');
        QTest::keyClick(name, Qt::Key_Return);
        typeNameWhenIn(dialog, name, path, listShown);
        return true;
    });
}

// Answers the next file dialog once it has the focus, as a user answers it.
void answerFileDialogWith(const std::function<void(QFileDialog *, QLineEdit *)> &answer)
{
    whenModal([=](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name || !dialog->isActiveWindow())
            return false;
        answer(dialog, name);
        return true;
    });
}

} // namespace

// Opening and saving through the file dialogs, what the dialogs remember, what a failed save keeps,
// and the questions about unsaved text when a document or the program closes.
class OpenAndSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openLoadsTheFile();
    void openCancelledCreatesNoWindow();
    void fileDialogsRemember_data();
    void fileDialogsRemember();
    void fileDialogLeavesNothingBehind_data();
    void fileDialogLeavesNothingBehind();
    void fileDialogButtonsShowTheirPictures();
    void saveUntitledAsksForAName();
    void saveNamedWritesAtOnce();
    void saveAsReplacesAfterConfirmation();
    void saveFailureKeepsTheText();
    void failedSaveAsTakesTheName_data();
    void failedSaveAsTakesTheName();
    void saveWhereItCannotSucceed_data();
    void saveWhereItCannotSucceed();
    void openedAndSavedFileIsByteIdentical();
    void closingModifiedDocumentAsks_data();
    void closingModifiedDocumentAsks();
    void exitAsksForEachModifiedDocument();
};

void OpenAndSaveTest::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void OpenAndSaveTest::openLoadsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("index.htm"));
    writeBytes(path, "<HTML>\r\nline two\r\n");
    TestProgram program;
    DocumentWindow *document = program.open(path);
    QVERIFY(document);
    QCOMPARE(document->caption(), QStringLiteral("index.htm"));
    QCOMPARE(document->filePath(), path);
    QCOMPARE(documentText(document), QByteArray("<HTML>\r\nline two\r\n"));
    QCOMPARE(document->editor()->selStart(), 0);
    QCOMPARE(document->editor()->selLength(), 0);
    QVERIFY(!document->editor()->hasUnsavedChanges());
    QCOMPARE(buttonStates(program.mainFrame()), allEnabled);

    // The same file again opens a second, independent window.
    DocumentWindow *again = program.open(path);
    QVERIFY(again != document);
    QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 2);
}

void OpenAndSaveTest::openCancelledCreatesNoWindow()
{
    TestProgram program;
    answerFileDialog(QString());
    program.mainFrame()->openDocument();
    QVERIFY(program.mainFrame()->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(buttonStates(program.mainFrame()), allDisabled);
}

void OpenAndSaveTest::fileDialogsRemember_data()
{
    // The first dialog is shown the temporary folder and given a name in its subfolder "sub"; a second
    // of the same kind is cancelled or not; the last one starts in "sub", offering the name.
    QTest::addColumn<bool>("firstSaves");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("thenSaves");
    QTest::addColumn<QString>("offered");
    QTest::newRow("Open after a typed sub-path") << false << false << false << "inner.htm";
    QTest::newRow("Open after a cancelled Open") << false << true << false << "inner.htm";
    QTest::newRow("Save As after saving elsewhere") << true << false << true << "Untitled";
    QTest::newRow("Save As after a cancelled Save As") << true << true << true << "Untitled";
    QTest::newRow("Save As after opening elsewhere") << false << false << true << "Untitled";
    QTest::newRow("Open after saving elsewhere") << true << false << false << "";
}

void OpenAndSaveTest::fileDialogsRemember()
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
    auto watching = std::make_shared<bool>(true);
    whenModal([error, watching](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (*watching && box && box->objectName() == QLatin1String("ErrorBox")) {
            *error = box->text();
            box->button(QMessageBox::Ok)->click();
        }
        return !*watching;
    });
    const int documents = program.mainFrame()->mdiArea()->subWindowList().size();
    runDialog(thenSaves);
    *watching = false;
    QCOMPARE(*folder, QDir(sub).absolutePath());
    QCOMPARE(*shown, offered);
    if (thenSaves) {
        QCOMPARE(program.mainFrame()->activeDocument()->filePath(), sub + QStringLiteral("/Untitled.htm"));
        QVERIFY(QFileInfo(sub + QStringLiteral("/Untitled.htm")).isFile());
    } else if (!offered.isEmpty()) {
        QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), documents + 1);
        QCOMPARE(program.mainFrame()->activeDocument()->filePath(), sub + QStringLiteral("/inner.htm"));
        QCOMPARE(documentText(program.mainFrame()->activeDocument()), QByteArray("inner"));
    }
    QCOMPARE(*error, QString());
}

void OpenAndSaveTest::fileDialogLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("Open") << false;
    QTest::newRow("Save As") << true;
}

void OpenAndSaveTest::fileDialogLeavesNothingBehind()
{
    QFETCH(bool, save);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("offscreen shows no popups; run this on a desktop");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alpha.htm"));
    writeBytes(path, "alpha");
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
        QCOMPARE(save ? document->filePath() : program.mainFrame()->activeDocument()->filePath(), path);
        if (!listShown)
            QSKIP("the name field showed no completion list here");
        // Nothing of the dialog stays to take the next key or click.
        QVERIFY(!QApplication::activePopupWidget());
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || w == program.mainFrame(), qPrintable(w->metaObject()->className()));
    }
}

// Every dialog's tool buttons, Open and Save As by turns, show what those of a dialog of Qt's own show
// (they share their pictures, so that the pictures drawn recur under the same names).
void OpenAndSaveTest::fileDialogButtonsShowTheirPictures()
{
    const auto pictures = [](QFileDialog *dialog) {
        QMap<QString, QByteArray> shown;
        for (QToolButton *button : dialog->findChildren<QToolButton *>()) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                const QImage image = button->icon().pixmap(button->iconSize(), mode).toImage();
                shown.insert(button->objectName() + QString::number(mode),
                             QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
            }
        }
        return shown;
    };
    QFileDialog plain;
    const QMap<QString, QByteArray> expected = pictures(&plain);
    QVERIFY(expected.size() >= 8);
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    for (int use = 0; use < 4; ++use) {
        const bool save = use % 2;
        QMap<QString, QByteArray> shown;
        answerFileDialogWith([&](QFileDialog *dialog, QLineEdit *) {
            shown = pictures(dialog);
            dialog->reject();
        });
        if (save)
            document->saveAs();
        else
            program.mainFrame()->openDocument();
        QCOMPARE(shown.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(shown.value(it.key()) == it.value(), qPrintable(QStringLiteral("use %1: %2").arg(use).arg(it.key())));
    }
}

void OpenAndSaveTest::saveUntitledAsksForAName()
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
    answerFileDialog(dir.filePath(QStringLiteral("Untitled")), &offered);
    document->save();
    QCOMPARE(offered, QStringLiteral("Untitled"));
    const QString path = dir.filePath(QStringLiteral("Untitled.htm"));
    QCOMPARE(document->filePath(), path);
    QCOMPARE(document->caption(), QStringLiteral("Untitled.htm"));
    QCOMPARE(readBytes(path), QByteArray("<P>\n"));
    QVERIFY(!document->editor()->hasUnsavedChanges());
}

void OpenAndSaveTest::saveNamedWritesAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.txt"));
    writeBytes(path, "old\n");
    TestProgram program;
    DocumentWindow *document = program.open(path);
    document->editor()->select(0, 3);
    document->editor()->setSelText(QStringLiteral("new"));
    // A dialog would hold the save until answered: answer it, and remember that it came.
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
    document->save();
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    *watching = false;
    QVERIFY(!document->editor()->hasUnsavedChanges());
    QVERIFY(!*dialogShown);
}

void OpenAndSaveTest::saveAsReplacesAfterConfirmation()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("there.htm"));
    writeBytes(existing, "keep me");
    TestProgram program;
    DocumentWindow *document = program.newDocument();
    document->editor()->setSelText(QStringLiteral("replacement"));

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
    document->saveAs();
    QVERIFY2(question.contains(QStringLiteral("already exists")), qPrintable(question));
    QCOMPARE(readBytes(existing), QByteArray("replacement"));
    QCOMPARE(document->caption(), QStringLiteral("there.htm"));
}

void OpenAndSaveTest::saveFailureKeepsTheText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(path, "text");
    TestProgram program;
    DocumentWindow *document = program.open(path);
    document->editor()->setSelText(QStringLiteral("more "));
    // The file became a folder meanwhile.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QString message, reason;
    // Another program's change: asked first.
    answerBox(QStringLiteral("OverwritePrompt"), QMessageBox::Yes);
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message, &reason);
    document->save();
    QCOMPARE(message, QStringLiteral("Cannot create file %1.").arg(path));
    QCOMPARE(reason, QStringLiteral("Is a directory"));
    QCOMPARE(documentText(document), QByteArray("more text"));
    QVERIFY(document->editor()->hasUnsavedChanges());
    QVERIFY(QFileInfo(path).isDir());
}

void OpenAndSaveTest::failedSaveAsTakesTheName_data()
{
    QTest::addColumn<bool>("pipe");
    // A name that can be chosen but not saved under; the save fails and the error box says so.
    QTest::newRow("named pipe refused") << true;
    // A text the page's code page cannot hold, and No to saving it as UTF-8.
    QTest::newRow("UTF-8 declined") << false;
}

void OpenAndSaveTest::failedSaveAsTakesTheName()
{
    QFETCH(bool, pipe);
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("page.htm"));
    const QString chosen = dir.filePath(pipe ? QStringLiteral("pipe.htm") : QStringLiteral("other.htm"));
    if (pipe)
        QCOMPARE(mkfifo(QFile::encodeName(chosen).constData(), 0644), 0);
    TestProgram program;
    DocumentWindow *document = program.openWith("caf\xE9", dir.path());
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
    QCOMPARE(document->editor()->hasUnsavedChanges(), pipe);
    if (!pipe)
        QCOMPARE(readBytes(chosen), QByteArray("\xE2\x86\x92" "caf\xC3\xA9"));
    QCOMPARE(readBytes(old), QByteArray("caf\xE9"));
}

void OpenAndSaveTest::saveWhereItCannotSucceed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("read-only folder and file") << "read-only folder and file";
    QTest::newRow("read-only file") << "read-only file";
    QTest::newRow("full file system") << "full file system";
}

void OpenAndSaveTest::saveWhereItCannotSucceed()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("place"));
    QVERIFY(QDir().mkpath(folder));
    // A small file system made for the test where the machine allows it: of 64 KiB, or read-only,
    // which stops root too; otherwise permission bits, which stop everyone else.
    const bool full = kind == QLatin1String("full file system");
    const bool mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) == 0;
    // Undone however the test ends, so that the temporary folder can go.
    const auto restore = qScopeGuard([&] {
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
    const QByteArray old = full ? QByteArray(40 * 1024, 'o') : QByteArray("old");
    writeBytes(path, old);
    struct stat before {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    if (fileOnly) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    } else if (!full) {
        if (mounted) {
            QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", folder}), 0);
        } else {
            if (kind == QLatin1String("read-only folder and file"))
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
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
    if (!inPlace)
        answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message, &reason);
    document->save();
    if (inPlace) {
        QCOMPARE(readBytes(path), text.toUtf8());
        QVERIFY(!document->editor()->hasUnsavedChanges());
        // The same file, overwritten where it is.
        struct stat after {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
    } else {
        QCOMPARE(message, QStringLiteral("Cannot create file %1.").arg(path));
        QCOMPARE(reason, !mounted ? QStringLiteral("Permission denied")
                         : full   ? QStringLiteral("No space left on device")
                                  : QStringLiteral("Read-only file system"));
        QCOMPARE(documentText(document), text.toUtf8());
        QVERIFY(document->editor()->hasUnsavedChanges());
        QCOMPARE(readBytes(path), old);
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("page.htm")});
}

void OpenAndSaveTest::openedAndSavedFileIsByteIdentical()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.htm"));
    static const char mixed[] = "\xEF\xBB\xBF<P>\r\nline\rthird\n\0end";
    const QByteArray bytes(mixed, sizeof mixed - 1);
    writeBytes(path, bytes);
    TestProgram program;
    DocumentWindow *document = program.open(path);
    document->save();
    QCOMPARE(readBytes(path), bytes);

    for (const QByteArray &other : {QByteArray("caf\xE9\r\n\x80\x81\x9D"),
                                    QByteArray("\xFF\xFE<\0\r\0\n\0\xE9\0", 10),
                                    QByteArray("\xFE\xFF\0<\0\r\0\n\xD8\x3D\xDE\x00", 12)}) {
        writeBytes(path, other);
        document = program.open(path);
        document->save();
        QCOMPARE(readBytes(path), other);
    }
}

void OpenAndSaveTest::closingModifiedDocumentAsks_data()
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

void OpenAndSaveTest::closingModifiedDocumentAsks()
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
    QPointer<DocumentWindow> watch = document;

    // Unmodified: closes without a question.
    if (!named) {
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
    QTRY_COMPARE(watch.isNull(), closed);
    if (named)
        QCOMPARE(readBytes(path), onDisk);
}

void OpenAndSaveTest::exitAsksForEachModifiedDocument()
{
    TestProgram program;
    program.newDocument(); // unmodified: asked nothing
    DocumentWindow *changed = program.newDocument();
    changed->editor()->setSelText(QStringLiteral("x"));
    answerBox(QStringLiteral("SavePrompt"), QMessageBox::Cancel);
    program.mainFrame()->close();
    QVERIFY(program.mainFrame()->isVisible());
    QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 2);

    answerBox(QStringLiteral("SavePrompt"), QMessageBox::No);
    program.mainFrame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.mainFrame()));
    QTest::keyClick(changed->editor(), Qt::Key_F12);
    QVERIFY(!program.mainFrame()->isVisible());
}

QTEST_MAIN(OpenAndSaveTest)
#include "tst_OpenAndSave.moc"
