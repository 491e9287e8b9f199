/*
 * Drives one in-process program through thousands of random user actions, from typing and
 * selecting to dialogs, helper windows, saving and closing. Each step draws an action number, and
 * a switch carries it out on the document that is active at that moment. Saved pages collect in
 * one temporary folder, from which later steps open them again, so early steps feed late ones. All
 * choices come from the single generator in random: adding, removing or reordering a draw changes
 * everything that follows it for the same seed.
 */
#include "TestSupport.h"

#include "editor/TagCommands.h"
#include "core/TextFile.h"
#include "editor/FindReplaceDialog.h"
#include "helpers/ColourChart.h"
#include "helpers/FrameHelper.h"
#include "helpers/ImageHelper.h"
#include "helpers/LinkHelper.h"
#include "helpers/TextHelper.h"

#include <QClipboard>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>

// A long run of what a user can do, drawn at random but reproducible from the seed
// (KAVEL_RANDOM_SEED and KAVEL_RANDOM_STEPS change them), checking after every step that the toolbar
// is enabled exactly while a document exists and that every saved file reads back as it was saved.
class RandomRunTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt's own dialogs are widgets of this process that a test can find and answer; the platform's
    // native ones are not. This has to be set before the first dialog opens.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void longRandomRun();

private:
    QString randomText(int maxLength);
    DocumentWindow *randomDocument(MainFrame *frame);

    // Seeded once at the start of the run and shared by the helpers, so their draws belong to the
    // same reproducible sequence.
    QRandomGenerator random;
};

// maxLength counts pieces, not characters: "\r\n" and "TD" are two characters each, so
// randomText(6) can return up to 12.
QString RandomRunTest::randomText(int maxLength)
{
    static const QStringList pieces = {"a", "b", "<", ">", " ", "\n", "\t", "\r\n", "\u00e9", "\u20ac", "TD", "\"", "x"};
    QString text;
    // The bound is exclusive, hence the + 1; the count is drawn once, and a count of 0 gives an
    // empty text.
    for (int i = random.bounded(maxLength + 1); i > 0; --i)
        text += pieces[random.bounded(pieces.size())];
    return text;
}

DocumentWindow *RandomRunTest::randomDocument(MainFrame *frame)
{
    const QList<QMdiSubWindow *> windows = frame->mdiArea()->subWindowList();
    // Without windows there is no valid index to draw, so the caller gets null and has to check
    // for it.
    if (windows.isEmpty())
        return nullptr;
    return qobject_cast<DocumentWindow *>(windows[random.bounded(windows.size())]->widget());
}

void RandomRunTest::longRandomRun()
{
    const quint32 seed = qEnvironmentVariableIsSet("KAVEL_RANDOM_SEED") ? qEnvironmentVariableIntValue("KAVEL_RANDOM_SEED") : 1712;
    // A variable that is set but is no number reads as 0; with 0 steps nothing is saved and the
    // check after the loop fails.
    const int steps = qEnvironmentVariableIsSet("KAVEL_RANDOM_STEPS") ? qEnvironmentVariableIntValue("KAVEL_RANDOM_STEPS") : 3000;
    random.seed(seed);
    // Printed at the start so that a failing run can be repeated with the same two values.
    qInfo("seed %u, %d steps", seed, steps);

    QTemporaryDir dir;
    TestProgram program;
    int saves = 0;
    for (int step = 0; step < steps; ++step) {
        // Fetched anew in each step, because the step before may have closed or switched the
        // document.
        DocumentWindow *document = program.mainFrame()->activeDocument();
        // The bound matches the cases 0 to 17 below; a new case needs a higher bound, which also
        // changes the run that a given seed produces.
        const int action = random.bounded(18);
        const QByteArray where = "step " + QByteArray::number(step) + " action " + QByteArray::number(action);
        // Actions 0 to 2 work without a document. A higher number drawn without one makes a
        // document instead, so the cases from 3 on may use the pointer without a null check.
        if (!document && action > 2) {
            program.mainFrame()->newDocument();
            continue;
        }
        switch (action) {
        case 0:
            program.mainFrame()->newDocument();
            break;
        case 1: { // open one of the files saved so far, or one that does not exist
            const QStringList files = QDir(dir.path()).entryList(QDir::Files);
            // One open in four asks for missing.htm, as does every open before the first save.
            // Saves use names of the form page<step>.htm, so that file never comes into being.
            const QString path = files.isEmpty() || random.bounded(4) == 0
                                     ? dir.filePath(QStringLiteral("missing.htm"))
                                     : dir.filePath(files[random.bounded(files.size())]);
            // The answers are arranged before openDocument(), since the dialogs come up inside
            // that call.
            answerFileDialog(path);
            if (!QFile::exists(path))
                answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok);
            program.mainFrame()->openDocument();
            break;
        }
        case 2:
            if (DocumentWindow *other = randomDocument(program.mainFrame()))
                program.mainFrame()->mdiArea()->setActiveSubWindow(other->subWindow());
            break;
        case 3: {
            // Typed keys: the simulated keyboard has only Latin-1 keys.
            QString typed = randomText(6).remove(u'\r');
            // With the carriage returns gone too, only ASCII is left, and a "\r\n" piece is typed
            // as a single Return.
            typed.removeIf([](QChar c) { return c.unicode() > 127; });
            document->editor()->setFocus();
            for (QChar c : typed) {
                if (c == u'\n')
                    QTest::keyClick(document->editor(), Qt::Key_Return);
                else if (c == u'\t')
                    QTest::keyClick(document->editor(), Qt::Key_Tab);
                else
                    QTest::keyClick(document->editor(), c.toLatin1());
            }
            break;
        }
        case 4: {
            // Both ends on characters, as a user's selection always is: a byte offset may fall inside one.
            const QByteArray text = documentText(document);
            const auto toCharacter = [&](qint64 at) {
                while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                    --at;
                return at;
            };
            const qint64 start = toCharacter(random.bounded(text.size() + 1));
            // Rounding back cannot pass start, because start already lies on a character.
            const qint64 end = toCharacter(start + random.bounded(text.size() - start + 1));
            document->editor()->select(start, end - start);
            break;
        }
        case 5: {
            const auto table = TagCommands::table();
            program.mainFrame()->findChild<QAction *>(QString::fromLatin1(table[random.bounded(int(table.size()))].item))->trigger();
            break;
        }
        case 6:
            child<QToolButton>(program.mainFrame(), "SpeedButton1")->click();
            break;
        case 7: {
            const QList<QPushButton *> adds = {child<QPushButton>(program.frameHelper(), "Button1"),
                                               child<QPushButton>(program.frameHelper(), "Button2"),
                                               child<QPushButton>(program.textHelper(), "Button1"),
                                               child<QPushButton>(program.imageHelper(), "Button1"),
                                               child<QPushButton>(program.linkHelper(), "Button1")};
            // Runs parallel to adds: the window at an index owns the button at that index, so
            // frameHelper stands here twice for its two buttons.
            const QList<HelperWindow *> windows = {program.frameHelper(), program.frameHelper(), program.textHelper(), program.imageHelper(), program.linkHelper()};
            const int which = random.bounded(adds.size());
            windows[which]->bringUp();
            adds[which]->click();
            break;
        }
        case 8: {
            const bool find = random.bounded(2);
            find ? document->showFind() : document->showReplace();
            FindReplaceDialog *dialog = child<FindReplaceDialog>(document, find ? "FindDialog1" : "ReplaceDialog1");
            dialog->findChild<QLineEdit *>(QStringLiteral("FindWhat"))->setText(randomText(2));
            // Looked up rather than assumed, as a dialog without this field gives null.
            if (auto *with = dialog->findChild<QLineEdit *>(QStringLiteral("ReplaceWith")))
                with->setText(randomText(3).remove(u'\n').remove(u'\r'));
            const char *button = find ? "FindNext" : random.bounded(2) ? "ReplaceAll" : "Replace";
            if (auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button)); b && b->isEnabled())
                b->click();
            dialog->hide();
            break;
        }
        case 9:
            child<QAction>(program.mainFrame(), "Undo1")->trigger();
            break;
        case 10: {
            const QList<QAction *> edits = {child<QAction>(program.mainFrame(), "Cut1"), child<QAction>(program.mainFrame(), "Copy1"), child<QAction>(program.mainFrame(), "Paste1"), child<QAction>(program.mainFrame(), "Delete1"),
                                            child<QAction>(program.mainFrame(), "SelectAll1")};
            // The menu is never really opened, so its signal is sent by hand, for whatever is
            // connected to it to run before the enabled states are read.
            emit child<QMenu>(program.mainFrame(), "Edit1")->aboutToShow();
            if (QAction *edit = edits[random.bounded(edits.size())]; edit->isEnabled())
                edit->trigger();
            break;
        }
        case 11:
            QGuiApplication::clipboard()->setText(randomText(5));
            break;
        case 12:
        case 13: { // save, and the file reads back to the text that was saved
            // Only an untitled document needs a name. The step number makes it new each time, so
            // no question about replacing a file comes up.
            if (document->filePath().isEmpty())
                answerFileDialog(dir.filePath(QStringLiteral("page%1.htm").arg(step)));
            const QByteArray saved = documentText(document);
            QVERIFY2(QByteArrayView(saved).isValidUtf8(), where.constData());
            document->save();
            // The decoded text is compared, not the raw bytes, as the file may be in another
            // encoding than the editor's UTF-8.
            const TextFile::Decoded back = TextFile::decode(TextFile::read(document->filePath()));
            QVERIFY2(back.utf8 == saved, where.constData());
            QVERIFY2(!document->editor()->hasUnsavedChanges(), where.constData());
            ++saves;
            break;
        }
        case 14:
            if (document->editor()->hasUnsavedChanges())
                answerBox(QStringLiteral("SavePrompt"), QMessageBox::No);
            document->closeDocument();
            // Closing may finish only in the event loop, hence the wait. The old pointer is
            // compared but not followed, since the document may be gone.
            QTRY_VERIFY2(program.mainFrame()->activeDocument() != document || program.mainFrame()->mdiArea()->subWindowList().isEmpty(),
                         where.constData());
            break;
        case 15:
            program.mainFrame()->tileSubWindows();
            break;
        case 16:
            program.mainFrame()->cascadeSubWindows();
            break;
        case 17:
            program.colourChart()->bringUp();
            break;
        }
        // Lets posted events take effect before the toolbar is looked at.
        QCoreApplication::processEvents();
        const bool anyDocument = !program.mainFrame()->mdiArea()->subWindowList().isEmpty();
        for (QToolButton *button : program.mainFrame()->toolbarButtons())
            QVERIFY2(button->isEnabled() == anyDocument, where.constData());
    }
    // Without a single save the read-back check would have tested nothing, so such a run counts as
    // failed.
    QVERIFY(saves > 0);
}

QTEST_MAIN(RandomRunTest)
#include "tst_RandomRun.moc"
