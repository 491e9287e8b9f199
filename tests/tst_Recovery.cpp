#include "TestSupport.h"
#include "XDisplay.h"

#include "app/RecoveryQuestion.h"
#include "app/UnsavedTextRecovery.h"
#include "common/KavelError.h"
#include "core/JournalFile.h"
#include "core/StateFolder.h"
#include "core/RecoveryStore.h"
#include "core/RecoveryWriter.h"
#include "core/TextFile.h"
#include "editor/CopyKeeper.h"
#include "editor/Editor.h"
#include "editor/TextStyle.h"

#include "SystemFaults.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A state folder of its own: XDG_STATE_HOME points into a temporary folder while it lives.
class StateHome
{
public:
    // A home passed in is used instead of the temporary folder; one test does so to point at
    // places where nothing can be written.
    explicit StateHome(const QString &home = {}) : previous(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.isEmpty() ? dir.path() : home));
    }
    // initTestCase sets the variable before any test runs, so there is a value to put back, and it
    // is never the user's own folder.
    ~StateHome() { qputenv("XDG_STATE_HOME", previous); }
    // The temporary folder, even where another home was passed to the constructor.
    QString home() const { return dir.path(); }
    // Asked of the store at each call, so the answer fits this object only while its setting of
    // the variable is in force.
    QString folder() const { return RecoveryStore::defaultFolder(); }

private:
    QTemporaryDir dir;
    QByteArray previous;
};

// The copies in the folder that read back, by file name: the current ones, or the outdated ones;
// whole copies and journals replayed over their bases alike.
QMap<QString, DocumentCopy> copiesIn(const QString &folder, const QString &pattern = QStringLiteral("*.copy"))
{
    const QString journals = pattern == QLatin1String("*.outdated") ? QStringLiteral("*.journal-outdated") : QStringLiteral("*.journal");
    QMap<QString, DocumentCopy> copies;
    // Read as the next start would, past any failure put in the program's calls.
    SystemFaults::unwatched([&] {
        const StateFolder state(folder);
        for (const QString &name : QDir(folder).entryList({pattern, journals}, QDir::Files)) {
            try {
                copies.insert(name, name.contains(QLatin1String(".journal")) ? JournalFile::recover(state, name.section(u'.', 0, 1)).copy
                                                                              : RecoveryStore::decode(readBytes(folder + u'/' + name)));
            } catch (const KavelError &) {
            }
        }
    });
    return copies;
}

QSet<QByteArray> textsIn(const QString &folder, const QString &pattern = QStringLiteral("*.copy"))
{
    QSet<QByteArray> texts;
    for (const DocumentCopy &copy : copiesIn(folder, pattern))
        texts.insert(copy.utf8);
    return texts;
}

// Hidden files are listed too, so a leftover whose name starts with a dot cannot escape a check
// for leftovers.
QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
}

// Does the act to every message box of the name while it lives, keeping what the last said.
class BoxAnswer : public QObject
{
public:
    BoxAnswer(const QString &name, std::function<void(QMessageBox *)> act)
    {
        timer.callOnTimeout(this, [this, name, act] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != name)
                return;
            ++count;
            text = box->text();
            detail = box->informativeText();
            icon = box->icon();
            act(box);
        });
        timer.start(10);
    }
    BoxAnswer(const QString &name, QMessageBox::StandardButton button)
        : BoxAnswer(name, [button](QMessageBox *box) { box->button(button)->click(); })
    {
    }

    // Stays 0 when no box of the name came up, which is how tests prove that nothing was asked.
    int count = 0;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

private:
    QTimer timer;
};

// The notice that tells whether unsaved text is kept, once it has been made.
QMessageBox *copyNotice()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("CopyNotice"))
            return qobject_cast<QMessageBox *>(widget);
    return nullptr;
}

bool noticeShows(const QString &text)
{
    QMessageBox *notice = copyNotice();
    return notice && notice->isVisible() && notice->text() == text;
}

// A program started as main() starts it: the frame made and shown, the copies of ended programs
// claimed meanwhile, the question asked. Gone, it ends as a program whose windows went without being
// asked about their text: copies of unsaved text stay.
struct Session
{
    // Declared before program, so it is built before the frame and destroyed after its windows.
    UnsavedTextRecovery recovery;
    TestProgram program;

    explicit Session(std::function<QStringList()> notes = {}) : recovery(RecoveryStore::defaultFolder(), std::move(notes))
    {
        recovery.start(*program.mainFrame());
        QTRY_VERIFY_WITH_TIMEOUT(recovery.settled(), 10000);
    }

    // Built anew from the open windows at each call. Tests with several documents compare texts as
    // sets, as the order in which copies come back is not fixed here.
    QList<DocumentWindow *> documents() const
    {
        QList<DocumentWindow *> found;
        for (QMdiSubWindow *sub : program.mainFrame()->mdiArea()->subWindowList())
            found.append(qobject_cast<DocumentWindow *>(sub->widget()));
        return found;
    }
};

// A whole copy of the format before journals, under the store's slot; returns its file.
QString putCopy(const RecoveryStore &store, int slot, const DocumentCopy &copy)
{
    const QString path = store.folder() + u'/' + store.nameOf(slot) + QStringLiteral(".copy");
    writeBytes(path, RecoveryStore::encode(copy));
    return path;
}

// A program that ended without removing its copy of the text; killed, it left its lock file too.
// Returns the copy's file.
QString endedProgram(const QString &folder, const DocumentCopy &copy, bool killed)
{
    QString path;
    QString owner;
    {
        RecoveryStore store(folder);
        store.open();
        const int slot = store.newSlot();
        path = putCopy(store, slot, copy);
        owner = QFileInfo(path).fileName().section(u'.', 0, 0);
    }
    if (killed)
        writeBytes(folder + u'/' + owner + QStringLiteral(".lock"), {});
    return path;
}

DocumentCopy untitledCopy(const QByteArray &text)
{
    return {{}, {}, std::nullopt, text, {}, 0};
}

// A program killed while it kept a journal of the text with an edit after its base; returns the
// journal's base.
QString endedJournal(const QString &folder, const DocumentCopy &base, const RecoveryJournal::Edit &edit)
{
    RecoveryStore store(folder);
    store.open();
    const int slot = store.newSlot();
    JournalFile journal(store.stateFolder(), store.nameOf(slot));
    journal.startOverText(base);
    journal.append({edit});
    writeBytes(folder + u'/' + store.nameOf(slot).section(u'.', 0, 0) + QStringLiteral(".lock"), {});
    return journal.basePath(1);
}

// A program killed while its journal of a page stood on the page itself, before the copy of it was
// taken, with an edit after it; returns the page.
QString endedOnPage(const QString &folder, const QString &page, const QByteArray &text, const RecoveryJournal::Edit &edit)
{
    const auto saved = TextFile::save(page, text, {});
    if (!saved || saved->error)
        return {};
    RecoveryStore store(folder);
    store.open();
    const int slot = store.newSlot();
    JournalFile journal(store.stateFolder(), store.nameOf(slot));
    if (!journal.startOverPage({page, {}, saved->written, {}, {}, 0}, text.size()))
        return {};
    journal.append({edit});
    journal.sync();
    writeBytes(folder + u'/' + store.nameOf(slot).section(u'.', 0, 0) + QStringLiteral(".lock"), {});
    return page;
}

// A copy in the first format, which kept a caption beside the file name.
QByteArray firstFormat(const QString &filePath, const QString &caption, const QByteArray &text)
{
    QByteArray head("Kavel Pad unsaved text\n");
    const auto number = [&head](auto value) {
        char bytes[sizeof value];
        qToLittleEndian(value, bytes);
        head.append(bytes, sizeof value);
    };
    const auto field = [&](const QByteArray &bytes) {
        number(quint32(bytes.size()));
        head += bytes;
    };
    number(quint32(1));
    field(filePath.toUtf8());
    field(caption.toUtf8());
    field(QByteArray("\0\0", 2));
    field("\n");
    field({});
    number(quint64(text.size()));
    return head + text + RecoveryStore::checksum(head, text);
}

// Encodes by hand, independently of the code under test: the byte order mark FE FF, then each code
// unit with its high byte first, so U+00E9 becomes 00 E9.
QByteArray utf16be(const QString &text)
{
    QByteArray out("\xFE\xFF", 2);
    for (QChar c : text)
        out += char(c.unicode() >> 8), out += char(c.unicode() & 0xFF);
    return out;
}

} // namespace

class RecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // Nothing here reaches the user's own state folder, whatever a test sets.
        QVERIFY(processHome.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(processHome.path()));
    }

    void copyFollowsTheDocument_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("realDelay");
        QTest::newRow("typed into a page") << QString() << true << true << true;
        QTest::newRow("typed into an untitled document") << QString() << false << true << false;
        QTest::newRow("saved") << QStringLiteral("save") << true << false << false;
        QTest::newRow("saved, then typed into again") << QStringLiteral("save,type") << true << true << false;
        QTest::newRow("closed with No") << QStringLiteral("close") << true << false << false;
        QTest::newRow("untitled, closed with No") << QStringLiteral("close") << false << false << false;
        QTest::newRow("undone back to the saved text") << QStringLiteral("undo") << true << false << false;
        QTest::newRow("undone, then typed into again") << QStringLiteral("undo,type") << true << true << false;
        QTest::newRow("renamed by a failed Save As") << QStringLiteral("failed save as") << true << true << false;
        QTest::newRow("caret moved after the copy") << QStringLiteral("move") << true << true << false;
    }

    // A copy of the text is there within two seconds of typing, with what the document knows of its
    // file and where its caret is, while the text differs from the saved one; it goes once the text
    // is saved or given up.
    void copyFollowsTheDocument()
    {
        QFETCH(QString, then);
        QFETCH(bool, named);
        QFETCH(bool, kept);
        QFETCH(bool, realDelay);
        StateHome home;
        QTemporaryDir pages;
        Session session;
        const QByteArray saved = "<P>old</P>\n";
        DocumentWindow *document = named ? session.program.openWith(saved, pages.path()) : session.program.newDocument();
        // One row waits the real second; the others need not.
        if (!realDelay)
            document->copyKeeper()->setDelay(50);
        QByteArray expected = named ? saved : QByteArray();
        QTest::keyClicks(document->editor(), QStringLiteral("new "));
        expected.prepend("new ");
        QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({expected}), 2000);

        for (const QString &step : then.split(u',', Qt::SkipEmptyParts)) {
            if (step == QLatin1String("save")) {
                document->save();
                expected = {};
            } else if (step == QLatin1String("close")) {
                BoxAnswer no(QStringLiteral("SavePrompt"), QMessageBox::No);
                document->closeDocument();
                QCOMPARE(no.count, 1);
            } else if (step == QLatin1String("undo")) {
                while (document->editor()->isUndoAvailable())
                    document->editor()->undo();
                QCOMPARE(documentText(document), saved);
                expected = {};
            } else if (step == QLatin1String("failed save as")) {
                // The document takes the chosen name though nothing could be written there.
                const QString pipe = pages.filePath(QStringLiteral("pipe.htm"));
                QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
                answerFileDialog(pipe);
                confirmReplace();
                BoxAnswer error(QStringLiteral("ErrorBox"), QMessageBox::Ok);
                document->saveAs();
                QCOMPARE(error.count, 1);
                QCOMPARE(document->caption(), QStringLiteral("pipe.htm"));
            } else if (step == QLatin1String("type")) {
                // Wait for the last step's effect first, so that the copy seen afterwards is a new one.
                QTRY_VERIFY_WITH_TIMEOUT(copiesIn(home.folder()).isEmpty(), 5000);
                QTest::keyClicks(document->editor(), QStringLiteral("more "));
            } else if (step == QLatin1String("move")) {
                // Without a change of the text, the copy follows the selection.
                QTest::keyClick(document->editor(), Qt::Key_Right, Qt::ShiftModifier);
                QTest::keyClick(document->editor(), Qt::Key_Right, Qt::ShiftModifier);
            }
        }
        if (!kept) {
            QTRY_VERIFY_WITH_TIMEOUT(copiesIn(home.folder()).isEmpty(), 5000);
            QVERIFY(filesIn(home.folder(), QStringLiteral("*.part-*")).isEmpty());
            return;
        }
        expected = documentText(document);
        const auto caret = [document] { return qint64(document->editor()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)); };
        QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({expected}), 5000);
        // The copy comes back under the name the window shows, with the caret where it is.
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(home.folder()).first().filePath, document->filePath(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(home.folder()).first().view.caret, caret(), 5000);
        const auto copies = copiesIn(home.folder());
        const DocumentCopy &copy = copies.first();
        QCOMPARE(DocumentWindow::captionOf(copy.filePath), document->caption());
        QCOMPARE(copy.view.anchor, qint64(document->editor()->SendScintilla(QsciScintillaBase::SCI_GETANCHOR)));
        QCOMPARE(copy.stamp.has_value(), document->fileStamp().has_value());
        QCOMPARE(copy.stamp.has_value(), named && then != QLatin1String("failed save as"));
        QVERIFY(copy.format == document->textFormat());
        QVERIFY(qAbs(copy.takenAt - QDateTime::currentMSecsSinceEpoch()) < 10000);
        // Readable by its owner only.
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(home.folder()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0700u);
        QCOMPARE(::stat(QFile::encodeName(home.folder() + u'/' + copies.firstKey()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0600u);
        QVERIFY(filesIn(home.folder(), QStringLiteral("*.outdated")).isEmpty());
    }

    void journalFollowsEveryKindOfEdit_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::addColumn<bool>("named");
        const struct
        {
            const char *name;
            const char *edits;
        } rows[] = {
            {"typing with backspaces", "type,back,type,home,type,back"},
            {"paste over a selection", "select,paste,end,paste"},
            {"Replace All", "type,replace all,type"},
            {"undo and redo", "type,home,type,undo,undo,redo,type,undo"},
            {"line breaks typed and removed", "break,type,break,back,home,break,delete"},
            {"text the program inserts", "insert,type,select,insert"},
        };
        for (const auto &row : rows) {
            QTest::addRow("%s, a page", row.name) << QString::fromLatin1(row.edits) << true;
            QTest::addRow("%s, untitled", row.name) << QString::fromLatin1(row.edits) << false;
        }
    }

    // The journal comes back as the document's text whatever the edits were, each batch told by the
    // control before it is made, over the page's file or over nothing.
    void journalFollowsEveryKindOfEdit()
    {
        QFETCH(QString, edits);
        QFETCH(bool, named);
        StateHome home;
        QTemporaryDir pages;
        Session session;
        const QByteArray page = "<P>one a</P>\r\n<P>two a</P>\r\n";
        DocumentWindow *document = named ? session.program.openWith(page, pages.path()) : session.program.newDocument();
        Editor *editor = document->editor();
        for (const QString &edit : edits.split(u',')) {
            if (edit == QLatin1String("type")) {
                QTest::keyClicks(editor, QStringLiteral("xy"));
                editor->setSelText(QStringLiteral("\u00e9\u20ac"));
            }
            else if (edit == QLatin1String("back"))
                QTest::keyClick(editor, Qt::Key_Backspace);
            else if (edit == QLatin1String("delete"))
                QTest::keyClick(editor, Qt::Key_Delete);
            else if (edit == QLatin1String("home"))
                QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
            else if (edit == QLatin1String("end"))
                QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            else if (edit == QLatin1String("break"))
                QTest::keyClick(editor, Qt::Key_Return);
            else if (edit == QLatin1String("select"))
                editor->select(std::min<qint64>(3, editor->length()), std::min<qint64>(5, std::max<qint64>(0, editor->length() - 3)));
            else if (edit == QLatin1String("paste")) {
                QGuiApplication::clipboard()->setText(QStringLiteral("<B>pasted\r\nlines</B>"));
                editor->paste();
            } else if (edit == QLatin1String("replace all"))
                editor->replaceAll("a", "<I>b</I>", {});
            else if (edit == QLatin1String("undo"))
                editor->undo();
            else if (edit == QLatin1String("redo"))
                editor->redo();
            else if (edit == QLatin1String("insert"))
                document->insertText(QStringLiteral("<HR>"));
            // Some edits come in one hand-over, some in the next.
            if (edit == QLatin1String("type"))
                QTest::qWait(CopyKeeper::delayMs / 2);
        }
        const QByteArray expected = documentText(document);
        QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({expected}), 5000);
        QCOMPARE(filesIn(home.folder(), QStringLiteral("*.journal")).size(), 1);
        // A page's journal stands on a copy of its file, an untitled document's on its first text.
        QCOMPARE(filesIn(home.folder(), QStringLiteral("*.base-*")).size(), 1);
        const QString base = home.folder() + u'/' + filesIn(home.folder(), QStringLiteral("*.base-*")).constFirst();
        QCOMPARE(readBytes(base), named ? page : QByteArray());
    }

    // Read back at any moment while the journal starts over on one base after another, it gives one
    // of their texts, whole. A read can only miss a base that the writer has just let go.
    void copiesAreWholeWhileWritten()
    {
        StateHome home;
        RecoveryStore store(home.folder());
        RecoveryWriter writer(store);
        writer.waitUntilDone();
        const int slot = writer.newSlot();
        const DocumentCopy copies[] = {
            {QStringLiteral("/pages/a.htm"), {}, FileStamp::absent(), QByteArray(3 << 20, 'a'), {}, 0},
            {{}, {TextFormat::Encoding::Utf16LE, true, "\r\n"}, std::nullopt, QByteArray(2 << 20, 'b'), {}, 0},
        };
        // Each text is read back over and over until it shows: the reads fall on every moment of
        // its writing, renaming and syncing.
        for (int i = 0; i < 20; ++i) {
            const DocumentCopy &handed = copies[i % 2];
            writer.startOverText(slot, handed);
            writer.append(slot, {{0, 1, "x"}}, {});
            QElapsedTimer waiting;
            waiting.start();
            for (std::optional<QString> shown; shown != handed.filePath;) {
                QVERIFY2(waiting.elapsed() < 20000, "the journal was not written");
                try {
                    const DocumentCopy back = JournalFile::recover(store.stateFolder(), store.nameOf(slot)).copy;
                    const DocumentCopy &written = copies[back.filePath == copies[0].filePath ? 0 : 1];
                    QVERIFY(back.utf8 == written.utf8 || back.utf8 == "x" + written.utf8.mid(1));
                    QVERIFY(back.format == written.format);
                    shown = back.filePath;
                } catch (const KavelError &e) {
                    QVERIFY2(e.message().contains(QLatin1String("No such file")),
                             qPrintable(QStringLiteral("a journal read back torn: ") + e.message()));
                }
            }
        }
        writer.waitUntilDone();
        QVERIFY(filesIn(home.folder(), QStringLiteral("*.part-*")).isEmpty());
        QCOMPARE(filesIn(home.folder(), QStringLiteral("*.base-*")).size(), 1);
        QVERIFY(filesIn(home.folder(), QStringLiteral("*outdated")).isEmpty());
    }

    void copyReadsBackOnlyWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("sample");
        QTest::addColumn<QString>("reason");
        const QByteArray whole = RecoveryStore::encode(samples()[0]);
        const qsizetype text = whole.indexOf("caf\xC3\xA9");
        const auto changed = [&whole](qsizetype at) {
            QByteArray out = whole;
            out[at] = char(out[at] ^ 0x20);
            return out;
        };
        const QString damaged = QStringLiteral("cut off or damaged");
        const QString notFullPath = QStringLiteral("damaged: the file it belongs to is not named by a full path");
        QTest::newRow("whole, a named page") << whole << 0 << QString();
        QTest::newRow("whole, untitled") << RecoveryStore::encode(samples()[1]) << 1 << QString();
        QTest::newRow("whole, a file that was gone") << RecoveryStore::encode(samples()[2]) << 2 << QString();
        QTest::newRow("empty") << QByteArray() << -1 << damaged;
        QTest::newRow("another file") << QByteArray("<HTML>") << -1 << damaged;
        QTest::newRow("cut off in the header") << whole.left(30) << -1 << damaged;
        QTest::newRow("cut off in the text") << whole.left(text + 2) << -1 << damaged;
        QTest::newRow("without its last byte") << whole.chopped(1) << -1 << damaged;
        QTest::newRow("a byte more") << whole + 'x' << -1 << damaged;
        QTest::newRow("a byte of the file name changed") << changed(whole.indexOf("page")) << -1 << damaged;
        QTest::newRow("a byte of the text changed") << changed(text + 1) << -1 << damaged;
        QTest::newRow("a byte of the checksum changed") << changed(whole.size() - 1) << -1 << damaged;
        // Damage behind a checksum that matches it: the fields are checked one by one.
        const auto resealed = [&whole](qsizetype at, char value) {
            QByteArray body = whole.chopped(32);
            body[at] = value;
            return body + RecoveryStore::checksum(body, {});
        };
        const qsizetype pathLength = whole.indexOf('\n') + 1 + 4;
        QTest::newRow("whole, sealed again") << resealed(0, whole[0]) << 0 << QString();
        QTest::newRow("a file name longer than the copy") << resealed(pathLength + 3, char(0x7F)) << -1 << damaged;
        QTest::newRow("a file name that is not UTF-8") << resealed(whole.indexOf("page"), char(0xFF)) << -1 << damaged;
        QTest::newRow("an unknown encoding") << resealed(whole.indexOf("page.htm") + 8 + 4, char(9)) << -1 << damaged;
        QTest::newRow("a text length that is not the text's") << resealed(text - 8, char(8)) << -1 << damaged;
        // A copy must not steer where Save writes: only a full path is taken.
        QTest::newRow("a relative file name") << RecoveryStore::encode({QStringLiteral("notes.htm"), {}, std::nullopt, "<P>", {}, 0})
                                              << -1 << notFullPath;
        QTest::newRow("a file name cut short by a zero")
            << RecoveryStore::encode({QStringLiteral("/pages/a") + QChar(0) + QStringLiteral("/b.htm"), {}, std::nullopt, "<P>", {}, 0})
            << -1 << notFullPath;
        // Copies of the first format still read back; their caption is not taken.
        QTest::newRow("first format, caption and file name disagreeing")
            << firstFormat(QStringLiteral("/pages/victim.htm"), QStringLiteral("notes.htm"), "<P>") << 3 << QString();
        QTest::newRow("first format, a relative file name")
            << firstFormat(QStringLiteral("victim.htm"), QStringLiteral("Untitled"), "<P>") << -1 << notFullPath;
        QTest::newRow("first format, cut off") << firstFormat(QStringLiteral("/pages/victim.htm"), {}, "<P>").chopped(1) << -1
                                               << damaged;
        QByteArray newer = whole;
        newer[whole.indexOf('\n') + 1] = 3;
        QTest::newRow("a newer format") << newer << -1 << QStringLiteral("written by a newer version");
    }

    void copyReadsBackOnlyWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, sample);
        QFETCH(QString, reason);
        try {
            const DocumentCopy back = RecoveryStore::decode(bytes);
            QVERIFY2(sample >= 0, "damaged bytes read back as a copy");
            const DocumentCopy &copy = samples()[sample];
            QCOMPARE(back.filePath, copy.filePath);
            QVERIFY(back.format == copy.format);
            QCOMPARE(back.stamp.has_value(), copy.stamp.has_value());
            if (copy.stamp)
                QCOMPARE(back.stamp->toBytes(), copy.stamp->toBytes());
            QCOMPARE(back.utf8, copy.utf8);
            QVERIFY(back.view == copy.view);
            QCOMPARE(back.takenAt, copy.takenAt);
        } catch (const KavelError &e) {
            QCOMPARE(e.message(), reason);
        }
    }

    // Each program claims only what programs that have ended left: a running one's copies are never
    // offered, and what one program claimed is its own.
    void startUpOffersOnlyCopiesOfEndedPrograms()
    {
        StateHome home;
        RecoveryStore running(home.folder());
        running.open();
        const int slot = running.newSlot();
        const QString runningPath = putCopy(running, slot, untitledCopy("the running program's text"));
        const QByteArray runningCopy = readBytes(runningPath);
        endedProgram(home.folder(), untitledCopy("left at an end"), false);
        endedProgram(home.folder(), untitledCopy("left by a kill"), true);
        {
            RecoveryStore starting(home.folder());
            starting.open();
            QCOMPARE(starting.claimed().size(), 2);
            // Started again, it took the copies over: gone, it leaves them for the next start.
        }

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(yes.count, 1);
        QCOMPARE(yes.text, QStringLiteral("Kavel Pad ended without saving 2 documents. Recover them?"));
        QCOMPARE(yes.icon, QMessageBox::Question);
        QCOMPARE(yes.detail, QStringLiteral("Untitled\nUntitled"));
        QSet<QByteArray> texts;
        for (DocumentWindow *document : session.documents()) {
            texts.insert(documentText(document));
            QCOMPARE(document->caption(), QStringLiteral("Untitled"));
            QVERIFY(document->editor()->hasUnsavedChanges());
        }
        QCOMPARE(texts, QSet<QByteArray>({"left at an end", "left by a kill"}));
        QCOMPARE(readBytes(runningPath), runningCopy);
        // Another program starting now finds every copy owned by a running one.
        RecoveryStore another(home.folder());
        another.open();
        QVERIFY(another.claimed().isEmpty());
        QVERIFY(another.unreadable().isEmpty());
    }

    void onlyNoDiscards_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("discarded");
        QTest::newRow("No") << QStringLiteral("no") << true;
        QTest::newRow("Escape") << QStringLiteral("escape") << false;
        QTest::newRow("the close box") << QStringLiteral("close") << false;
    }

    // No removes the copies, and with none left the next start asks nothing; Escape and the close
    // box leave every copy, and the next start asks again.
    void onlyNoDiscards()
    {
        QFETCH(QString, answer);
        QFETCH(bool, discarded);
        StateHome home;
        endedProgram(home.folder(), untitledCopy("maybe wanted"), true);
        endedProgram(home.folder(), {QStringLiteral("/pages/page.htm"), {}, std::nullopt, "also", {}, 0}, true);
        {
            BoxAnswer asked(QStringLiteral("RecoverPrompt"), [answer](QMessageBox *box) {
                if (answer == QLatin1String("no"))
                    box->button(QMessageBox::No)->click();
                else if (answer == QLatin1String("escape"))
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->close();
            });
            Session session;
            QCOMPARE(asked.count, 1);
            QCOMPARE(asked.text, QStringLiteral("Kavel Pad ended without saving 2 documents. Recover them?"));
            QVERIFY(session.documents().isEmpty());
            session.recovery.writer()->waitUntilDone();
            QCOMPARE(textsIn(home.folder()), discarded ? QSet<QByteArray>() : QSet<QByteArray>({"maybe wanted", "also"}));
        }
        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(yes.count, discarded ? 0 : 1);
        QCOMPARE(session.documents().size(), discarded ? 0 : 2);
    }

    void recoveredDocumentIsAsItWas_data()
    {
        // An empty file column stands for an untitled document. encoding holds the enum as an int,
        // and savedAs is the exact content of the file after Save.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("lineBreak");
        QTest::addColumn<QByteArray>("savedAs");
        QTest::addColumn<bool>("changedMeanwhile");
        using E = TextFormat::Encoding;
        QTest::newRow("Windows-1252 page") << QByteArray("caf\xE9\r\n<P>") << QStringLiteral("new ") << int(E::Windows1252)
                                           << QByteArray("\r\n") << QByteArray("new caf\xE9\r\n<P>") << false;
        QTest::newRow("UTF-16 page") << utf16be(QStringLiteral("<P>\u00E9t\u00E9</P>\r")) << QStringLiteral("x")
                                     << int(E::Utf16BE) << QByteArray("\r")
                                     << utf16be(QStringLiteral("x<P>\u00E9t\u00E9</P>\r")) << false;
        QTest::newRow("untitled") << QByteArray() << QStringLiteral("draft") << int(E::Utf8) << QByteArray("\n")
                                  << QByteArray("draft") << false;
        // savedAs stays empty because the test ends before using it: the save is refused.
        QTest::newRow("page changed by another program since") << QByteArray("caf\xE9\r\n<P>") << QStringLiteral("new ")
                                                                << int(E::Windows1252) << QByteArray("\r\n")
                                                                << QByteArray() << true;
    }

    // Yes brings a document back with its caption, file, encoding, line break and text, unsaved;
    // Save writes it to its file in its encoding, after the usual check for another program's change.
    void recoveredDocumentIsAsItWas()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, typed);
        QFETCH(int, encoding);
        QFETCH(QByteArray, lineBreak);
        QFETCH(QByteArray, savedAs);
        QFETCH(bool, changedMeanwhile);
        StateHome home;
        QTemporaryDir pages;
        const QString page = pages.filePath(QStringLiteral("page.htm"));
        QByteArray text;
        {
            Session ended;
            DocumentWindow *document = file.isEmpty() ? ended.program.newDocument() : ended.program.openWith(file, pages.path());
            document->copyKeeper()->setDelay(50);
            QTest::keyClicks(document->editor(), typed);
            text = documentText(document);
            QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({text}), 5000);
        }
        if (changedMeanwhile)
            writeBytes(page, "another program's");

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(yes.count, 1);
        // The question names the document by its caption and folder.
        QCOMPARE(yes.detail, file.isEmpty() ? QStringLiteral("Untitled") : QStringLiteral("page.htm in ") + pages.path());
        QCOMPARE(session.documents().size(), 1);
        DocumentWindow *document = session.documents().constFirst();
        QCOMPARE(documentText(document), text);
        QCOMPARE(document->caption(), file.isEmpty() ? QStringLiteral("Untitled") : QStringLiteral("page.htm"));
        QCOMPARE(document->filePath(), file.isEmpty() ? QString() : page);
        QCOMPARE(int(document->textFormat().encoding), encoding);
        QCOMPARE(document->textFormat().lineBreak, lineBreak);
        QCOMPARE(document->editor()->lineBreak(), lineBreak);
        QVERIFY(document->editor()->hasUnsavedChanges());

        if (changedMeanwhile) {
            BoxAnswer no(QStringLiteral("OverwritePrompt"), QMessageBox::No);
            document->save();
            QCOMPARE(no.count, 1);
            QCOMPARE(readBytes(page), QByteArray("another program's"));
            QVERIFY(document->editor()->hasUnsavedChanges());
            return;
        }
        const QString target = file.isEmpty() ? pages.filePath(QStringLiteral("draft.htm")) : page;
        if (file.isEmpty())
            answerFileDialog(target);
        BoxAnswer noQuestion(QStringLiteral("OverwritePrompt"), QMessageBox::No);
        document->save();
        QCOMPARE(noQuestion.count, 0);
        QCOMPARE(readBytes(target), savedAs);
        QVERIFY(!document->editor()->hasUnsavedChanges());
        session.recovery.writer()->waitUntilDone();
        QVERIFY(copiesIn(home.folder()).isEmpty());
    }

    void questionNamesTheDocuments_data()
    {
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("last");
        QTest::newRow("one") << 1 << 1 << QStringLiteral("page1.htm in /pages");
        QTest::newRow("twenty") << 20 << 20 << QStringLiteral("page20.htm in /pages");
        QTest::newRow("twenty-one") << 21 << 21 << QStringLiteral("and 1 more");
        QTest::newRow("a hundred") << 100 << 21 << QStringLiteral("and 80 more");
    }

    // Up to a screen's height of documents are named under the question, the rest counted.
    void questionNamesTheDocuments()
    {
        QFETCH(int, documents);
        QList<RecoveryStore::Claimed> claimed;
        for (int i = 1; i <= documents; ++i)
            claimed.append({i, {QStringLiteral("/pages/page%1.htm").arg(i), {}, std::nullopt, {}, {}, 0}, false});
        RecoveryQuestion question(claimed, {}, {}, nullptr);
        const QStringList lines = question.informativeText().split(u'\n');
        QTEST(int(lines.size()), "lines");
        QCOMPARE(lines.first(), QStringLiteral("page1.htm in /pages"));
        QTEST(lines.last(), "last");
    }

    void recoveredDocumentOpensWhereItWas_data()
    {
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("caret");
        QTest::addColumn<qint64>("firstLine");
        QTest::addColumn<qint64>("xOffset");
        QTest::addColumn<qint64>("expectedAnchor");
        QTest::addColumn<qint64>("expectedCaret");
        QTest::addColumn<qint64>("expectedFirstLine");
        QTest::addColumn<qint64>("expectedXOffset");
        const qint64 length = longText().size();
        const qint64 accent = longText().indexOf("\xC3\xA9");
        QTest::newRow("selected forwards, scrolled down and right")
            << qint64(10'000) << qint64(10'500) << qint64(120) << qint64(300) << qint64(10'000) << qint64(10'500) << qint64(120)
            << qint64(300);
        QTest::newRow("selected backwards, scrolled down") << qint64(10'500) << qint64(10'000) << qint64(40) << qint64(0)
                                                           << qint64(10'500) << qint64(10'000) << qint64(40) << qint64(0);
        QTest::newRow("positions past either end") << (qint64(1) << 40) << qint64(-5) << qint64(-1) << qint64(-3) << length
                                                   << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("a caret inside a character") << accent + 1 << accent + 1 << qint64(0) << qint64(0) << accent << accent
                                                    << qint64(0) << qint64(0);
    }

    // Yes brings the caret, the selection and the scroll back as the copy holds them, taken to where
    // characters start and to the text's bounds.
    void recoveredDocumentOpensWhereItWas()
    {
        QFETCH(qint64, anchor);
        QFETCH(qint64, caret);
        QFETCH(qint64, firstLine);
        QFETCH(qint64, xOffset);
        StateHome home;
        endedProgram(home.folder(), {QStringLiteral("/pages/long.htm"), {}, std::nullopt, longText(), {anchor, caret, firstLine, xOffset}, 0},
                     true);
        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(session.documents().size(), 1);
        Editor *editor = session.documents().constFirst()->editor();
        QCOMPARE(documentText(session.documents().constFirst()), longText());
        const DocumentCopy::View shown = CopyKeeper::viewOf(*editor);
        QTEST(shown.anchor, "expectedAnchor");
        QTEST(shown.caret, "expectedCaret");
        QTEST(shown.firstLine, "expectedFirstLine");
        QTEST(shown.xOffset, "expectedXOffset");
    }

    // A line too long for the control comes back in the view of long lines, which keeps its own
    // horizontal scroll: the selection at the end of the line shows.
    void recoveredLongLineShowsItsSelection()
    {
        StateHome home;
        const QByteArray text = "start " + QByteArray(200'000, 'w') + "END\nsecond line\n";
        const qint64 end = text.indexOf("END") + 3;
        endedProgram(home.folder(), {QStringLiteral("/pages/long.htm"), {}, std::nullopt, text, {end - 5, end, 0, 1'600'000}, 0}, true);
        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(session.documents().size(), 1);
        Editor *editor = session.documents().constFirst()->editor();
        QVERIFY(editor->showsLongLines());
        QCOMPARE(CopyKeeper::viewOf(*editor).anchor, end - 5);
        QCOMPARE(CopyKeeper::viewOf(*editor).caret, end);
        // Painted: some of the first row is in the selection's colour.
        const QColor selection = TextStyle::forPalette(editor->palette()).selection;
        QTRY_VERIFY([&] {
            const QImage look = editor->viewport()->grab().toImage();
            for (int x = 0; x < look.width(); ++x)
                if (look.pixelColor(x, 3) == selection)
                    return true;
            return false;
        }());
    }

    // A copy that does not read back is never opened and never removed; the question names it.
    void unreadableCopyIsLeftAndNamed()
    {
        StateHome home;
        endedProgram(home.folder(), untitledCopy("readable"), true);
        QDir().mkpath(home.folder());
        // The name follows the pattern of real copies, owner, slot and ending, but no running
        // program owns it.
        const QString damaged = home.folder() + QStringLiteral("/0123456789abcdef.1.copy");
        // Cutting 10 bytes off the end goes into the 32-byte checksum, so the text itself is
        // complete and the copy still has to be refused.
        const QByteArray damagedBytes = RecoveryStore::encode(untitledCopy("cut off by a failing disk")).chopped(10);
        writeBytes(damaged, damagedBytes);
        {
            BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
            Session session;
            QCOMPARE(yes.count, 1);
            // Only copies that read back are counted; the damaged one is named in the smaller text
            // below.
            QCOMPARE(yes.text, QStringLiteral("Kavel Pad ended without saving 1 document. Recover it?"));
            QVERIFY2(yes.detail.contains(damaged + QStringLiteral(" (cut off or damaged)")), qPrintable(yes.detail));
            QCOMPARE(session.documents().size(), 1);
            QCOMPARE(documentText(session.documents().constFirst()), QByteArray("readable"));
            BoxAnswer no(QStringLiteral("SavePrompt"), QMessageBox::No);
            // Answering No to the save question gives the recovered text up and its copy goes with
            // it, so that the next session finds only the damaged one.
            QVERIFY(session.program.mainFrame()->queryCloseDocuments());
        }
        QCOMPARE(readBytes(damaged), damagedBytes);
        // With nothing left that Yes could open, no question: a note names the copy.
        BoxAnswer question(QStringLiteral("RecoverPrompt"), QMessageBox::No);
        BoxAnswer note(QStringLiteral("RecoverNotes"), QMessageBox::Ok);
        {
            Session session;
            QCOMPARE(question.count, 0);
            QCOMPARE(note.count, 1);
            QVERIFY2(note.detail.contains(damaged + QStringLiteral(" (cut off or damaged)")), qPrintable(note.detail));
            QVERIFY(session.documents().isEmpty());
        }
        QCOMPARE(readBytes(damaged), damagedBytes);
    }

    // The question needs the journals' headers alone: a base that is not the one named shows only
    // after Yes, where the journal is named, left where it is, and asked about again next time.
    void journalIsReadWholeOnlyAfterYes()
    {
        StateHome home;
        QDir().mkpath(home.folder());
        endedJournal(home.folder(), untitledCopy("whole"), {5, 0, " again"});
        const QString damaged = endedJournal(home.folder(), untitledCopy("damaged"), {0, 0, "x"});
        writeBytes(damaged, "DAMAGED");
        for (int start = 0; start < 2; ++start) {
            BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
            BoxAnswer note(QStringLiteral("RecoverNotes"), QMessageBox::Ok);
            Session session;
            QCOMPARE(yes.count, 1);
            QCOMPARE(yes.text, start == 0 ? QStringLiteral("Kavel Pad ended without saving 2 documents. Recover them?")
                                          : QStringLiteral("Kavel Pad ended without saving 1 document. Recover it?"));
            QCOMPARE(note.count, 1);
            QVERIFY2(note.detail.contains(QStringLiteral(".journal (its base is not the text it was written over)")), qPrintable(note.detail));
            QCOMPARE(session.documents().size(), 1 - start);
            if (start == 0) {
                DocumentWindow *document = session.documents().constFirst();
                QCOMPARE(documentText(document), QByteArray("whole again"));
                // Edits of a recovered document are added to the journal it came from, on its base.
                const QStringList bases = filesIn(home.folder(), QStringLiteral("*.base-*"));
                document->editor()->setSelText(QStringLiteral("!"));
                QTRY_VERIFY_WITH_TIMEOUT(textsIn(home.folder()).contains(documentText(document)), 5000);
                QCOMPARE(filesIn(home.folder(), QStringLiteral("*.base-*")), bases);
                BoxAnswer no(QStringLiteral("SavePrompt"), QMessageBox::No);
                QVERIFY(session.program.mainFrame()->queryCloseDocuments());
            }
        }
        QCOMPARE(filesIn(home.folder(), QStringLiteral("*.journal")).size(), 1);
        QCOMPARE(readBytes(home.folder() + u'/' + filesIn(home.folder(), QStringLiteral("*.base-*")).constFirst()), QByteArray("DAMAGED"));
    }

    // A journal left standing on its page comes back over the page as it is; one whose page another
    // program changed since is named and kept, never replayed onto the other text. The recovered
    // document's edits go on in its journal, which moves onto a copy of the page.
    void journalOnItsPageAfterAKill()
    {
        StateHome home;
        QTemporaryDir pages;
        QDir().mkpath(home.folder());
        const QString kept = endedOnPage(home.folder(), pages.filePath(QStringLiteral("kept.htm")), "<P>kept</P>\n", {11, 0, "more"});
        const QString changed = endedOnPage(home.folder(), pages.filePath(QStringLiteral("changed.htm")), "<P>old</P>\n", {0, 0, "x"});
        QVERIFY(!kept.isEmpty() && !changed.isEmpty());
        QVERIFY(filesIn(home.folder(), QStringLiteral("*.base-*")).isEmpty());
        writeBytes(changed, "<P>another program's</P>\n");
        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        BoxAnswer note(QStringLiteral("RecoverNotes"), QMessageBox::Ok);
        Session session;
        QCOMPARE(yes.text, QStringLiteral("Kavel Pad ended without saving 2 documents. Recover them?"));
        QCOMPARE(note.count, 1);
        QVERIFY2(note.detail.contains(QStringLiteral(".journal (its file %1 is no longer the text it was written over)")
                                          .arg(QDir::toNativeSeparators(changed))),
                 qPrintable(note.detail));
        QCOMPARE(session.documents().size(), 1);
        DocumentWindow *document = session.documents().constFirst();
        QCOMPARE(document->filePath(), kept);
        QCOMPARE(documentText(document), QByteArray("<P>kept</P>more\n"));
        QCOMPARE(filesIn(home.folder(), QStringLiteral("*.journal")).size(), 2);
        document->editor()->setSelText(QStringLiteral("!"));
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(home.folder(), QStringLiteral("*.base-*")).size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(textsIn(home.folder()).contains(documentText(document)), 5000);
        BoxAnswer no(QStringLiteral("SavePrompt"), QMessageBox::No);
        QVERIFY(session.program.mainFrame()->queryCloseDocuments());
    }

    // While typing, the edits reach the journal within a second and at most once a second; an idle
    // document's journal is left alone.
    void handsOverAtMostOnceASecond()
    {
        StateHome home;
        QTemporaryDir pages;
        Session session;
        DocumentWindow *document = session.program.openWith("<P>page</P>\n", pages.path());
        QElapsedTimer clock;
        clock.start();
        QList<qint64> sizes;
        qint64 lastKey = 0, caughtUp = -1;
        const auto journalSize = [&home] {
            const QStringList journals = filesIn(home.folder(), QStringLiteral("*.journal"));
            return journals.isEmpty() ? qint64(-1) : QFileInfo(home.folder() + u'/' + journals.constFirst()).size();
        };
        for (int key = 0; clock.elapsed() < 6000; QTest::qWait(10)) {
            if (clock.elapsed() < 3000 && clock.elapsed() >= key * 100) {
                QTest::keyClick(document->editor(), Qt::Key_X);
                lastKey = clock.elapsed();
                ++key;
            }
            const qint64 size = journalSize();
            if (sizes.isEmpty() || size != sizes.last())
                sizes.append(size);
            if (caughtUp < 0 && clock.elapsed() > 3000 && textsIn(home.folder()) == QSet<QByteArray>({documentText(document)}))
                caughtUp = clock.elapsed();
        }
        // No journal, then one that grows once for each second of typing (the first key's at once).
        QVERIFY2(sizes.size() >= 3 && sizes.size() <= 6, qPrintable(QString::number(sizes.size())));
        QVERIFY2(caughtUp >= 0 && caughtUp - lastKey <= 1300, qPrintable(QString::number(caughtUp - lastKey)));
        QCOMPARE(textsIn(home.folder()), QSet<QByteArray>({documentText(document)}));
    }

    // A journal that outgrows its text starts over on a new base of the text, and the old base goes:
    // made of the old base and the journal where the base's bytes are the text's (an untitled
    // document's, a UTF-8 page's after its mark), handed over whole otherwise.
    void journalStartsOverWhenItOutgrowsTheText_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("untitled") << QByteArray();
        QTest::newRow("a UTF-8 page with a mark") << QByteArray("\xEF\xBB\xBF<P>caf\xC3\xA9</P>\r\n");
        QTest::newRow("a Windows-1252 page") << QByteArray("<P>caf\xE9</P>\r\n");
    }
    void journalStartsOverWhenItOutgrowsTheText()
    {
        QFETCH(QByteArray, page);
        StateHome home;
        QTemporaryDir pages;
        Session session;
        DocumentWindow *document = page.isEmpty() ? session.program.newDocument() : session.program.openWith(page, pages.path());
        const QString piece = QString(600'000, u'p');
        for (int i = 0; i < 3; ++i) {
            document->editor()->setSelText(piece);
            QTest::qWait(CopyKeeper::delayMs + 200);
        }
        QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({documentText(document)}), 5000);
        const QStringList bases = filesIn(home.folder(), QStringLiteral("*.base-*"));
        QCOMPARE(bases.size(), 1);
        QVERIFY2(!bases.constFirst().endsWith(QLatin1String(".base-1")), qPrintable(bases.constFirst()));
        QVERIFY(QFileInfo(home.folder() + u'/' + bases.constFirst()).size() >= 1'200'000);
    }

    void notesStandUnderTheQuestion_data()
    {
        QTest::addColumn<bool>("withCopy");
        QTest::newRow("with a copy to recover") << true;
        QTest::newRow("alone") << false;
    }

    // What else the last run left unfinished is said with the question, or on its own without one.
    void notesStandUnderTheQuestion()
    {
        QFETCH(bool, withCopy);
        StateHome home;
        if (withCopy)
            endedProgram(home.folder(), untitledCopy("left"), true);
        const QStringList notes = {QStringLiteral("A first note."), QStringLiteral("A second note.")};
        BoxAnswer question(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        BoxAnswer alone(QStringLiteral("RecoverNotes"), QMessageBox::Ok);
        Session session([notes] { return notes; });
        const BoxAnswer &shown = withCopy ? question : alone;
        QCOMPARE(question.count + alone.count, 1);
        QCOMPARE(shown.count, 1);
        // The document to recover comes first.
        QStringList detail = notes;
        if (withCopy)
            detail.prepend(QStringLiteral("Untitled"));
        QCOMPARE(shown.detail, detail.join(QStringLiteral("\n\n")));
        QCOMPARE(shown.icon, withCopy ? QMessageBox::Question : QMessageBox::Information);
        QCOMPARE(session.documents().size(), withCopy ? 1 : 0);
    }

    void stateFolderFailureIsTold_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("state folder cannot be made") << QStringLiteral("proc") << QString();
        QTest::newRow("state folder is a file") << QStringLiteral("file") << QString::fromLocal8Bit(std::strerror(ENOTDIR));
        QTest::newRow("state folder full") << QStringLiteral("full") << QString::fromLocal8Bit(std::strerror(EFBIG));
    }

    // Where no copy can be written, the user is told where and why, once, without a box in the way:
    // typing and saving go on.
    void stateFolderFailureIsTold()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        QTemporaryDir pages;
        const QString blocker = pages.filePath(QStringLiteral("state"));
        writeBytes(blocker, {});
        const QString home = failure == QLatin1String("proc") ? QStringLiteral("/proc/self/state")
                           : failure == QLatin1String("file") ? blocker
                                                              : pages.filePath(QStringLiteral("home"));
        StateHome state(home);
        const QByteArray page(2000, 'p');
        struct rlimit unlimited {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &unlimited);
            std::signal(SIGXFSZ, SIG_DFL);
        });

        BoxAnswer errors(QStringLiteral("ErrorBox"), QMessageBox::Ok);
        Session session;
        RecoveryWriter *writer = session.recovery.writer();
        DocumentWindow *document = session.program.openWith(page, pages.path());
        QTest::keyClicks(document->editor(), QStringLiteral("typed"));
        if (failure == QLatin1String("full")) {
            // A file may grow to a little less than the page, never to a copy of it: writes past
            // that fail as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit small {rlim_t(page.size() - 64), unlimited.rlim_max};
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        document->copyKeeper()->update();
        writer->waitUntilDone();
        QVERIFY(filesIn(state.folder(), QStringLiteral("*.copy")).isEmpty());
        QVERIFY(filesIn(state.folder(), QStringLiteral("*.journal")).isEmpty());
        QVERIFY(filesIn(state.folder(), QStringLiteral("*.part-*")).isEmpty());
        QTRY_VERIFY(noticeShows(QStringLiteral("Unsaved text is no longer being kept.")));
        const QString detail = copyNotice()->informativeText();
        QVERIFY2(detail.contains(QStringLiteral(" in ") + state.folder() + QStringLiteral(": ") + reason), qPrintable(detail));
        QVERIFY(copyNotice()->windowModality() == Qt::NonModal);
        QVERIFY(copyNotice()->testAttribute(Qt::WA_ShowWithoutActivating));

        copyNotice()->close();
        QTest::keyClicks(document->editor(), QStringLiteral(" on"));
        document->copyKeeper()->update();
        writer->waitUntilDone();
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        document->save();
        QCOMPARE(readBytes(pages.filePath(QStringLiteral("page.htm"))), "typed on" + page);
        QVERIFY(!document->editor()->hasUnsavedChanges());
        QCOMPARE(errors.count, 0);
        // Told once: the same reason again says nothing more.
        QCoreApplication::processEvents();
        QVERIFY(!copyNotice()->isVisible());
    }

    void failingCopyIsToldOnce_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("newBase");
        QTest::addColumn<bool>("setApart");
        using Call = SystemFaults::Call;
        // Edits added to the journal write and sync; a new base also makes, closes and renames files.
        QTest::newRow("write, over quota") << int(Call::Write) << EDQUOT << false << true;
        QTest::newRow("write, no space halfway") << int(Call::Write) << ENOSPC << false << true;
        QTest::newRow("sync, input/output error") << int(Call::Sync) << EIO << false << true;
        QTest::newRow("create, no space") << int(Call::Open) << ENOSPC << true << true;
        QTest::newRow("new base, write, no space") << int(Call::Write) << ENOSPC << true << true;
        QTest::newRow("close, input/output error") << int(Call::Close) << EIO << true << true;
        // Where no rename works, the last journal cannot be set apart either: it stays as it was.
        QTest::newRow("rename, no space") << int(Call::Rename) << ENOSPC << true << false;
    }

    // A copy that can no longer be written over the last one is told once for its reason, however
    // much is typed, and once when copies are written again; the last copy is never lost meanwhile,
    // and where it could be set apart, the next start offers it as what it is.
    void failingCopyIsToldOnce()
    {
        QFETCH(int, call);
        QFETCH(int, error);
        QFETCH(bool, newBase);
        QFETCH(bool, setApart);
        StateHome home;
        const auto clearFaults = qScopeGuard([] { SystemFaults::clear(); });
        qint64 firstTaken = 0;
        {
            Session session;
            RecoveryWriter *writer = session.recovery.writer();
            DocumentWindow *document = session.program.newDocument();
            document->copyKeeper()->setDelay(20);
            QTest::keyClicks(document->editor(), QStringLiteral("kept"));
            QTRY_COMPARE(textsIn(home.folder()), QSet<QByteArray>({"kept"}));
            firstTaken = copiesIn(home.folder()).first().takenAt;

            const auto failing = SystemFaults::Call(call);
            SystemFaults::fail(failing, home.folder(), error, failing == SystemFaults::Call::Write && error == ENOSPC ? 100 : 0);
            QTest::keyClicks(document->editor(), QStringLiteral(" and more"));
            // A new name for the document starts the journal over on a new base.
            if (newBase)
                document->copyKeeper()->describedAnew();
            QTRY_VERIFY(noticeShows(QStringLiteral("Unsaved text is no longer being kept.")));
            const QString detail = copyNotice()->informativeText();
            // Closed, it stays closed while the reason holds, however much is typed.
            copyNotice()->close();
            for (int key = 0; key < 5; ++key) {
                QTest::keyClicks(document->editor(), QStringLiteral(" x"));
                QTest::qWait(40);
                writer->waitUntilDone();
            }
            QCoreApplication::processEvents();
            QVERIFY(!copyNotice()->isVisible());
            QCOMPARE(copyNotice()->informativeText(), detail);
            QVERIFY2(copyNotice()->informativeText().contains(QString::fromLocal8Bit(std::strerror(error))),
                     qPrintable(copyNotice()->informativeText()));
            QVERIFY(copyNotice()->informativeText().contains(home.folder()));
            // Nothing unsaved is deleted: the last copy is there, set apart as outdated where it could be.
            QCOMPARE(textsIn(home.folder(), setApart ? QStringLiteral("*.outdated") : QStringLiteral("*.copy")),
                     QSet<QByteArray>({"kept"}));
            QVERIFY(filesIn(home.folder(), QStringLiteral("*.part-*")).isEmpty());
            // The copy that ends with the program cannot be written either.
        }
        SystemFaults::clear();

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(yes.count, 1);
        QCOMPARE(yes.detail, setApart ? QStringLiteral("Untitled (holds the text as it was at %1)").arg(RecoveryQuestion::timeText(firstTaken))
                                      : QStringLiteral("Untitled"));
        QCOMPARE(session.documents().size(), 1);
        DocumentWindow *document = session.documents().constFirst();
        QCOMPARE(documentText(document), QByteArray("kept"));
    }

    void copyThatCannotBeRemovedIsTold_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("error");
        QTest::newRow("its removal refused") << int(SystemFaults::Call::Unlink) << EACCES;
        QTest::newRow("the folder's sync fails") << int(SystemFaults::Call::FolderSync) << EIO;
    }

    // A journal that cannot be removed, or whose removal may not outlast a power cut, once its text
    // is the saved one again would offer saved text at the next start: that is told as a failed
    // write is, and the removal is tried again until it is done.
    void copyThatCannotBeRemovedIsTold()
    {
        QFETCH(int, call);
        QFETCH(int, error);
        StateHome home;
        const auto clearFaults = qScopeGuard([] { SystemFaults::clear(); });
        {
            Session session;
            RecoveryWriter *writer = session.recovery.writer();
            // Tried again sooner than a user's 5 s, so that the row sees several tries quickly.
            writer->setRetryAfter(std::chrono::milliseconds(300));
            DocumentWindow *document = session.program.newDocument();
            document->copyKeeper()->setDelay(20);
            QTest::keyClicks(document->editor(), QStringLiteral("typed"));
            QTRY_COMPARE(textsIn(home.folder()), QSet<QByteArray>({"typed"}));
            writer->waitUntilDone();

            SystemFaults::fail(SystemFaults::Call(call), home.folder(), error);
            document->editor()->undo();
            QVERIFY(document->editor()->holdsSavedText());
            QTRY_VERIFY(noticeShows(QStringLiteral("Unsaved text is no longer being kept.")));
            QVERIFY2(copyNotice()->informativeText().contains(QString::fromLocal8Bit(std::strerror(error))),
                     qPrintable(copyNotice()->informativeText()));
            copyNotice()->close();
            // Told once, however often it is tried.
            QTest::qWait(int(writer->retryAfter().count()) * 3);
            QVERIFY(!copyNotice()->isVisible());

            SystemFaults::clear();
            QTRY_VERIFY_WITH_TIMEOUT(noticeShows(QStringLiteral("Unsaved text is being kept again.")), 10000);
            writer->waitUntilDone();
            QVERIFY(copiesIn(home.folder()).isEmpty());
            QCOMPARE(filesIn(home.folder(), QStringLiteral("*.*.*")), QStringList());
        }
        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(yes.count, 0);
    }

    // A new journal whose name the folder's sync could not put on the disk may be lost to a power
    // cut: told as a copy that cannot be kept, its text left as it is, and synced again later.
    void journalWhoseNameIsNotSyncedIsTold()
    {
        StateHome home;
        const auto clearFaults = qScopeGuard([] { SystemFaults::clear(); });
        Session session;
        RecoveryWriter *writer = session.recovery.writer();
        // Tried again sooner than a user's 5 s, so that the row sees several tries quickly.
        writer->setRetryAfter(std::chrono::milliseconds(300));
        DocumentWindow *document = session.program.newDocument();
        document->copyKeeper()->setDelay(20);
        QTest::keyClicks(document->editor(), QStringLiteral("kept"));
        QTRY_COMPARE(textsIn(home.folder()), QSet<QByteArray>({"kept"}));
        writer->waitUntilDone();

        // The new base is named and synced; the journal that names it is not.
        SystemFaults::fail(SystemFaults::Call::FolderSync, home.folder(), EIO, 1);
        document->copyKeeper()->describedAnew();
        QTRY_VERIFY(noticeShows(QStringLiteral("Unsaved text is no longer being kept.")));
        QVERIFY2(copyNotice()->informativeText().contains(QString::fromLocal8Bit(std::strerror(EIO))),
                 qPrintable(copyNotice()->informativeText()));
        writer->waitUntilDone();
        QCOMPARE(textsIn(home.folder()), QSet<QByteArray>({"kept"}));
        QVERIFY(textsIn(home.folder(), QStringLiteral("*.outdated")).isEmpty());

        SystemFaults::clear();
        QTRY_VERIFY_WITH_TIMEOUT(noticeShows(QStringLiteral("Unsaved text is being kept again.")), 10000);
        writer->waitUntilDone();
        // Synced, the base of the journal before it goes.
        QCOMPARE(filesIn(home.folder(), QStringLiteral("*.base-*")).size(), 1);
        QCOMPARE(textsIn(home.folder()), QSet<QByteArray>({"kept"}));
    }

    void plantedCopyIsRemovedUnread_data()
    {
        QTest::addColumn<bool>("journal");
        QTest::addColumn<bool>("link");
        QTest::newRow("a link as a whole copy") << false << true;
        QTest::newRow("a link as a journal") << true << true;
        QTest::newRow("another user's whole copy") << false << false;
        QTest::newRow("another user's journal") << true << false;
    }

    // What another user put in the state folder while it was open to all, or a link to a copy
    // elsewhere, is no copy of this user's: never offered, never read, removed without following a
    // link; the files it names and links to are left as they are.
    void plantedCopyIsRemovedUnread()
    {
        QFETCH(bool, journal);
        QFETCH(bool, link);
        if (!link && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        StateHome home;
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim.htm"));
        writeBytes(victim, "the victim's own");
        const DocumentCopy planted {victim, {}, std::nullopt, "planted", {}, 0};
        const QString owner = QStringLiteral("0123456789abcdef.1");
        // Made in a folder of their own, then put in the state folder as links or as files.
        const QString made = elsewhere.filePath(QStringLiteral("made"));
        QVERIFY(QDir().mkpath(made));
        if (journal) {
            const StateFolder folder(made);
            JournalFile(folder, owner).startOverText(planted);
        } else {
            writeBytes(made + u'/' + owner + QStringLiteral(".copy"), RecoveryStore::encode(planted));
        }
        QVERIFY(QDir().mkpath(home.folder()));
        const QStringList names = QDir(made).entryList(QDir::Files);
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            const QByteArray from = QFile::encodeName(made + u'/' + name);
            const QByteArray to = QFile::encodeName(home.folder() + u'/' + name);
            if (link) {
                QCOMPARE(::symlink(from.constData(), to.constData()), 0);
            } else {
                QCOMPARE(::rename(from.constData(), to.constData()), 0);
                QCOMPARE(::chown(to.constData(), 65534, 65534), 0);
            }
        }

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        BoxAnswer note(QStringLiteral("RecoverNotes"), QMessageBox::Ok);
        Session session;
        QCOMPARE(yes.count, 0);
        QCOMPARE(note.count, 0);
        QVERIFY(session.documents().isEmpty());
        QCOMPARE(QDir(home.folder()).entryList(QDir::Files | QDir::System).filter(QStringLiteral("0123456789abcdef")), QStringList());
        QCOMPARE(readBytes(victim), QByteArray("the victim's own"));
        if (link)
            QCOMPARE(QDir(made).entryList(QDir::Files), names);
    }

    // While the disk fails, moving about the text does not make a whole copy at every move: the
    // journal that could not be written gets a new base when the writer's retry comes round.
    void movingOnAFailingDiskMakesNoCopies()
    {
        StateHome home;
        const auto clearFaults = qScopeGuard([] { SystemFaults::clear(); });
        Session session;
        RecoveryWriter *writer = session.recovery.writer();
        DocumentWindow *document = session.program.newDocument();
        document->copyKeeper()->setDelay(20);
        QTest::keyClicks(document->editor(), QStringLiteral("kept text"));
        QTRY_COMPARE(textsIn(home.folder()), QSet<QByteArray>({"kept text"}));
        SystemFaults::fail(SystemFaults::Call::Write, home.folder(), ENOSPC);
        QTest::keyClicks(document->editor(), QStringLiteral("!"));
        QTRY_VERIFY(noticeShows(QStringLiteral("Unsaved text is no longer being kept.")));
        writer->waitUntilDone();

        SystemFaults::count(home.folder());
        QElapsedTimer moving;
        moving.start();
        while (moving.elapsed() < 2000) {
            QTest::keyClick(document->editor(), moving.elapsed() % 200 < 100 ? Qt::Key_Left : Qt::Key_Right);
            QTest::qWait(30);
        }
        writer->waitUntilDone();
        // At most the one new base that the retry asks for: a few calls, where a copy at every
        // hand-over made some for each of the 60 moves.
        QVERIFY2(SystemFaults::calls() <= 10, qPrintable(QString::number(SystemFaults::calls())));
    }

    // Copies that could not be written are told about again once they are: by the next change, or
    // by the writer trying again on its own.
    void copiesWrittenAgainAreTold()
    {
        StateHome home;
        const auto clearFaults = qScopeGuard([] { SystemFaults::clear(); });
        Session session;
        RecoveryWriter *writer = session.recovery.writer();
        // Tried again sooner than a user's 5 s, so that the row sees several tries quickly.
        writer->setRetryAfter(std::chrono::milliseconds(300));
        DocumentWindow *document = session.program.newDocument();
        document->copyKeeper()->setDelay(20);
        SystemFaults::fail(SystemFaults::Call::Write, home.folder(), ENOSPC);
        QTest::keyClicks(document->editor(), QStringLiteral("typed"));
        QTRY_VERIFY(noticeShows(QStringLiteral("Unsaved text is no longer being kept.")));
        writer->waitUntilDone();
        QVERIFY(textsIn(home.folder()).isEmpty());
        SystemFaults::clear();
        QTRY_VERIFY_WITH_TIMEOUT(noticeShows(QStringLiteral("Unsaved text is being kept again.")), 10000);
        QVERIFY2(copyNotice()->informativeText().contains(home.folder()), qPrintable(copyNotice()->informativeText()));
        QCOMPARE(textsIn(home.folder()), QSet<QByteArray>({"typed"}));
    }

    // The frame shows and takes typing while another program holds the state folder: the question
    // comes once the folder is free, and what was typed meanwhile is kept from then on.
    void startingDoesNotWaitForTheFolder()
    {
        StateHome home;
        endedProgram(home.folder(), untitledCopy("left"), true);
        const int claim = ::open(QFile::encodeName(home.folder() + QStringLiteral("/claim.lock")).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(claim >= 0);
        const auto release = qScopeGuard([claim] { ::close(claim); });
        QCOMPARE(::flock(claim, LOCK_EX), 0);

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        QElapsedTimer started;
        started.start();
        UnsavedTextRecovery recovery;
        TestProgram program;
        recovery.start(*program.mainFrame());
        QVERIFY2(started.elapsed() < 1000, qPrintable(QString::number(started.elapsed())));
        program.mainFrame()->newDocument();
        DocumentWindow *typedInto = program.mainFrame()->activeDocument();
        typedInto->copyKeeper()->setDelay(20);
        QTest::keyClicks(typedInto->editor(), QStringLiteral("typed meanwhile"));
        QTest::qWait(300);
        QVERIFY(!recovery.settled());
        QCOMPARE(yes.count, 0);

        QCOMPARE(::flock(claim, LOCK_UN), 0);
        QTRY_VERIFY(recovery.settled());
        QCOMPARE(yes.count, 1);
        QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), 2);
        recovery.writer()->waitUntilDone();
        QCOMPARE(textsIn(home.folder()), QSet<QByteArray>({"left", "typed meanwhile"}));
    }

    // What stopped saves left is sorted out after the folder is open, reading their pages, which may
    // take long (a big page, a slow or hung disk): copies of unsaved text are written meanwhile, and
    // the question with its notes comes once that is done.
    void copiesAreKeptWhileStoppedSavesAreSortedOut()
    {
        StateHome home;
        std::atomic<bool> sorted = false;
        const auto finish = qScopeGuard([&] { sorted = true; });
        BoxAnswer note(QStringLiteral("RecoverNotes"), QMessageBox::Ok);
        UnsavedTextRecovery recovery(RecoveryStore::defaultFolder(), [&] {
            while (!sorted)
                QThread::msleep(5);
            return QStringList {QStringLiteral("a note of a stopped save")};
        });
        TestProgram program;
        recovery.start(*program.mainFrame());
        program.mainFrame()->newDocument();
        DocumentWindow *typedInto = program.mainFrame()->activeDocument();
        typedInto->copyKeeper()->setDelay(20);
        QTest::keyClicks(typedInto->editor(), QStringLiteral("typed meanwhile"));
        QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({"typed meanwhile"}), 5000);
        QVERIFY(!recovery.settled());
        sorted = true;
        QTRY_VERIFY(recovery.settled());
        QTRY_COMPARE(note.count, 1);
        QVERIFY(note.detail.contains(QLatin1String("a note of a stopped save")));
    }

    void craftedCopyCannotSteerTheSave_data()
    {
        QTest::addColumn<QString>("filePath");
        QTest::addColumn<bool>("firstFormatCopy");
        QTest::addColumn<bool>("refused");
        // An empty file name stands for the full path of a page in the test's folder.
        QTest::newRow("caption and file name disagreeing") << QString() << true << false;
        QTest::newRow("a relative file name, first format") << QStringLiteral("victim.htm") << true << true;
        QTest::newRow("a relative file name") << QStringLiteral("victim.htm") << false << true;
    }

    // A recovered window is captioned after the file that Save writes to, whatever caption the copy
    // holds; a copy that names its file other than by a full path is refused, named as damaged and
    // left where it is.
    void craftedCopyCannotSteerTheSave()
    {
        QFETCH(QString, filePath);
        QFETCH(bool, firstFormatCopy);
        QFETCH(bool, refused);
        StateHome home;
        QTemporaryDir pages;
        const QString victim = pages.filePath(QStringLiteral("victim.htm"));
        writeBytes(victim, "the victim's own");
        if (filePath.isEmpty())
            filePath = victim;
        QVERIFY(QDir().mkpath(home.folder()));
        const QString planted = home.folder() + QStringLiteral("/0123456789abcdef.1.copy");
        writeBytes(planted, firstFormatCopy ? firstFormat(filePath, QStringLiteral("notes.htm"), "planted")
                                            : RecoveryStore::encode({filePath, {}, std::nullopt, "planted", {}, 0}));

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        BoxAnswer note(QStringLiteral("RecoverNotes"), QMessageBox::Ok);
        Session session;
        if (refused) {
            QCOMPARE(yes.count, 0);
            QCOMPARE(note.count, 1);
            QVERIFY2(note.detail.contains(planted + QStringLiteral(" (damaged: the file it belongs to is not named by a full path)")),
                     qPrintable(note.detail));
            QVERIFY(session.documents().isEmpty());
            QVERIFY(QFile::exists(planted));
            return;
        }
        QCOMPARE(yes.count, 1);
        QCOMPARE(yes.detail, QStringLiteral("victim.htm in ") + pages.path());
        QCOMPARE(session.documents().size(), 1);
        DocumentWindow *document = session.documents().constFirst();
        QCOMPARE(document->caption(), QStringLiteral("victim.htm"));
        QCOMPARE(document->filePath(), victim);
    }

    // The real program, typed into and killed: started again with the same home, Yes brings its
    // texts back.
    void killedProgramsTextComesBack()
    {
        XDisplay display;
        if (!display.isRunning())
            QSKIP("needs Xvfb and xdotool (scripts/install-deps installs them)");
        StateHome home;
        QProcess program;
        // The program gets the same home that this process has set, so both work on one state
        // folder.
        display.start(program, home.home());
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(5000);
        });

        const QString frameTitle = QStringLiteral("^Kavel Pad$");
        QTRY_COMPARE_WITH_TIMEOUT(display.windows(frameTitle).size(), 1, 10000);
        const QString frame = display.windows(frameTitle).constFirst();
        display.keys(frame, {QStringLiteral("ctrl+n")});
        display.type(frame, QStringLiteral("first text"));
        display.keys(frame, {QStringLiteral("ctrl+n")});
        display.type(frame, QStringLiteral("second text"));
        // Both copies must be on disk before the kill, since text that had not been copied yet
        // would be lost with the process.
        QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({"first text", "second text"}), 10000);
        // SIGKILL cannot be caught, so the program has no chance to ask, save or tidy up.
        QCOMPARE(::kill(pid_t(program.processId()), SIGKILL), 0);
        QVERIFY(program.waitForFinished(5000));
        // QProcess reports an end by a signal as a crash, which confirms that the program did not
        // close normally.
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(filesIn(home.folder(), QStringLiteral("*.lock")).size(), 2);

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        // The second start happens in this process; claiming the copies depends only on the folder
        // they share.
        Session session;
        QCOMPARE(yes.count, 1);
        QCOMPARE(yes.text, QStringLiteral("Kavel Pad ended without saving 2 documents. Recover them?"));
        QSet<QByteArray> texts;
        for (DocumentWindow *document : session.documents())
            texts.insert(documentText(document));
        QCOMPARE(texts, QSet<QByteArray>({"first text", "second text"}));
    }

private:
    // 300 lines wide enough to scroll across, one with a character of two bytes.
    static const QByteArray &longText()
    {
        static const QByteArray text = [] {
            QByteArray out;
            for (int line = 0; line < 300; ++line)
                out += "line " + QByteArray::number(line) + ' ' + QByteArray(200, 'x') + '\n';
            return out.insert(5000, "caf\xC3\xA9");
        }();
        return text;
    }

    // A named page with a stamp, an untitled document, a page whose file was not there, and a page
    // of a copy of the first format.
    static const QList<DocumentCopy> &samples()
    {
        static const QList<DocumentCopy> copies = [] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("page.htm"));
            writeBytes(path, "caf\xE9\r\n");
            FileStamp stamp;
            TextFile::read(path, &stamp);
            return QList<DocumentCopy> {
                {path, {TextFormat::Encoding::Windows1252, false, "\r\n"}, stamp, "caf\xC3\xA9\r\n", {6, 2, 0, 0},
                 1'700'000'000'123},
                {{}, {TextFormat::Encoding::Utf16LE, true, "\r"}, std::nullopt, {}, {0, 0, 0, 0}, 1},
                {QStringLiteral("/gone/new.htm"), {}, FileStamp::absent(), "<P>", {3, 0, 7, 120}, 1'700'000'000'000},
                {QStringLiteral("/pages/victim.htm"), {}, std::nullopt, "<P>", {}, 0},
            };
        }();
        return copies;
    }

    // The state folder for moments when no StateHome is alive; it lasts as long as the test
    // object.
    QTemporaryDir processHome;
};

QTEST_MAIN(RecoveryTest)
#include "tst_Recovery.moc"
