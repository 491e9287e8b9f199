#include "TestSupport.h"
#include "XDisplay.h"

#include "app/UnsavedTextRecovery.h"
#include "common/KavelError.h"
#include "core/RecoveryStore.h"
#include "core/RecoveryWriter.h"
#include "core/TextFile.h"
#include "editor/CopyKeeper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A state folder of its own: XDG_STATE_HOME points into a temporary folder while it lives.
class StateHome
{
public:
    explicit StateHome(const QString &home = {}) : previous(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.isEmpty() ? dir.path() : home));
    }
    ~StateHome() { qputenv("XDG_STATE_HOME", previous); }
    QString home() const { return dir.path(); }
    QString folder() const { return RecoveryStore::defaultFolder(); }

private:
    QTemporaryDir dir;
    QByteArray previous;
};

// The copies in the folder that read back, by file name.
QMap<QString, DocumentCopy> copiesIn(const QString &folder)
{
    QMap<QString, DocumentCopy> copies;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.copy")}, QDir::Files)) {
        try {
            copies.insert(name, RecoveryStore::decode(readBytes(folder + u'/' + name)));
        } catch (const KavelError &) {
        }
    }
    return copies;
}

QSet<QByteArray> textsIn(const QString &folder)
{
    QSet<QByteArray> texts;
    for (const DocumentCopy &copy : copiesIn(folder))
        texts.insert(copy.utf8);
    return texts;
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
}

// Answers every message box of the name with the button while it lives, keeping what the last said.
class BoxAnswer : public QObject
{
public:
    BoxAnswer(const QString &name, QMessageBox::StandardButton button)
    {
        timer.callOnTimeout(this, [this, name, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != name)
                return;
            ++count;
            text = box->text();
            detail = box->informativeText();
            icon = box->icon();
            box->button(button)->click();
        });
        timer.start(10);
    }

    int count = 0;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

private:
    QTimer timer;
};

// A program started as main() starts it: the copies of ended programs claimed, the frame made and
// shown, the question asked. Gone, it ends as a program whose windows went without being asked
// about their text: copies of unsaved text stay.
struct Session
{
    UnsavedTextRecovery recovery;
    TestProgram program;

    Session() { recovery.start(*program.mainFrame()); }

    QList<DocumentWindow *> documents() const
    {
        QList<DocumentWindow *> found;
        for (QMdiSubWindow *sub : program.mainFrame()->mdiArea()->subWindowList())
            found.append(qobject_cast<DocumentWindow *>(sub->widget()));
        return found;
    }
};

// A program that ended without removing its copy of the text; killed, it left its lock file too.
void endedProgram(const QString &folder, const DocumentCopy &copy, bool killed)
{
    QString owner;
    {
        RecoveryStore store(folder);
        const int slot = store.newSlot();
        QVERIFY(store.write(slot, copy));
        owner = QFileInfo(store.pathOf(slot)).fileName().section(u'.', 0, 0);
    }
    if (killed)
        writeBytes(folder + u'/' + owner + QStringLiteral(".lock"), {});
}

DocumentCopy untitledCopy(const QByteArray &text)
{
    return {{}, QStringLiteral("Untitled"), {}, std::nullopt, text};
}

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
        QTest::newRow("typed into a page") << QString() << true << true;
        QTest::newRow("typed into an untitled document") << QString() << false << true;
        QTest::newRow("saved") << QStringLiteral("save") << true << false;
        QTest::newRow("saved, then typed into again") << QStringLiteral("save,type") << true << true;
        QTest::newRow("closed with No") << QStringLiteral("close") << true << false;
        QTest::newRow("untitled, closed with No") << QStringLiteral("close") << false << false;
        QTest::newRow("undone back to the saved text") << QStringLiteral("undo") << true << false;
        QTest::newRow("undone, then typed into again") << QStringLiteral("undo,type") << true << true;
        QTest::newRow("renamed by a failed Save As") << QStringLiteral("failed save as") << true << true;
    }

    // A copy of the text is there within two seconds of typing, with what the document knows of its
    // file, while the text differs from the saved one; it goes once the text is saved or given up.
    void copyFollowsTheDocument()
    {
        QFETCH(QString, then);
        QFETCH(bool, named);
        QFETCH(bool, kept);
        StateHome home;
        QTemporaryDir pages;
        Session session;
        const QByteArray saved = "<P>old</P>\n";
        DocumentWindow *document = named ? session.program.openWith(saved, pages.path()) : session.program.newDocument();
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
            }
        }
        if (!kept) {
            QTRY_VERIFY_WITH_TIMEOUT(copiesIn(home.folder()).isEmpty(), 5000);
            QVERIFY(filesIn(home.folder(), QStringLiteral("*.part-*")).isEmpty());
            return;
        }
        expected = documentText(document);
        QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({expected}), 5000);
        // The copy comes back under the name the window shows.
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(home.folder()).first().caption, document->caption(), 5000);
        const auto copies = copiesIn(home.folder());
        const DocumentCopy &copy = copies.first();
        QCOMPARE(copy.caption, named ? QFileInfo(document->filePath()).fileName() : QStringLiteral("Untitled"));
        QCOMPARE(copy.filePath, document->filePath());
        QCOMPARE(copy.stamp.has_value(), document->fileStamp().has_value());
        QCOMPARE(copy.stamp.has_value(), named && then != QLatin1String("failed save as"));
        QVERIFY(copy.format == document->textFormat());
        // Readable by its owner only.
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(home.folder()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0700u);
        QCOMPARE(::stat(QFile::encodeName(home.folder() + u'/' + copies.firstKey()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0600u);
    }

    // Read back at any moment while copies are written over one another, the copy is one of them,
    // whole.
    void copiesAreWholeWhileWritten()
    {
        StateHome home;
        RecoveryStore store(home.folder());
        RecoveryWriter writer(store);
        const int slot = writer.newSlot();
        const DocumentCopy copies[] = {
            {QStringLiteral("/pages/a.htm"), QStringLiteral("a.htm"), {}, FileStamp::absent(), QByteArray(3 << 20, 'a')},
            {{}, QStringLiteral("Untitled"), {TextFormat::Encoding::Utf16LE, true, "\r\n"}, std::nullopt, QByteArray(2 << 20, 'b')},
        };
        // Each copy is read back over and over until it shows: the reads fall on every moment of
        // its writing, renaming and syncing.
        for (int i = 0; i < 20; ++i) {
            const DocumentCopy &handed = copies[i % 2];
            writer.keep(slot, handed);
            QElapsedTimer waiting;
            waiting.start();
            for (QString shown; shown != handed.caption;) {
                QVERIFY2(waiting.elapsed() < 20000, "the copy was not written");
                QFile file(store.pathOf(slot));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                try {
                    const DocumentCopy back = RecoveryStore::decode(file.readAll());
                    const DocumentCopy &written = copies[back.caption == copies[0].caption ? 0 : 1];
                    QCOMPARE(back.utf8, written.utf8);
                    QVERIFY(back.format == written.format);
                    shown = back.caption;
                } catch (const KavelError &e) {
                    QFAIL(qPrintable(QStringLiteral("a copy read back torn: ") + e.message()));
                }
            }
        }
        writer.waitUntilDone();
        QVERIFY(filesIn(home.folder(), QStringLiteral("*.part-*")).isEmpty());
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
        QTest::newRow("an unknown encoding") << resealed(whole.indexOf("page.htm", whole.indexOf("page.htm") + 1) + 8 + 4, char(9))
                                             << -1 << damaged;
        QTest::newRow("a text length that is not the text's") << resealed(text - 8, char(8)) << -1 << damaged;
        QByteArray newer = whole;
        newer[whole.indexOf('\n') + 1] = 2;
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
            QCOMPARE(back.caption, copy.caption);
            QVERIFY(back.format == copy.format);
            QCOMPARE(back.stamp.has_value(), copy.stamp.has_value());
            if (copy.stamp)
                QCOMPARE(back.stamp->toBytes(), copy.stamp->toBytes());
            QCOMPARE(back.utf8, copy.utf8);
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
        const int slot = running.newSlot();
        QVERIFY(running.write(slot, untitledCopy("the running program's text")));
        const QByteArray runningCopy = readBytes(running.pathOf(slot));
        endedProgram(home.folder(), untitledCopy("left at an end"), false);
        endedProgram(home.folder(), untitledCopy("left by a kill"), true);
        {
            RecoveryStore starting(home.folder());
            QCOMPARE(starting.claimed().size(), 2);
            // Started again, it took the copies over: gone, it leaves them for the next start.
        }

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(yes.count, 1);
        QCOMPARE(yes.text, QStringLiteral("Kavel Pad ended without saving 2 documents. Recover them?"));
        QCOMPARE(yes.icon, QMessageBox::Question);
        QCOMPARE(yes.detail, QString());
        QSet<QByteArray> texts;
        for (DocumentWindow *document : session.documents()) {
            texts.insert(documentText(document));
            QCOMPARE(document->caption(), QStringLiteral("Untitled"));
            QVERIFY(document->editor()->hasUnsavedChanges());
        }
        QCOMPARE(texts, QSet<QByteArray>({"left at an end", "left by a kill"}));
        QCOMPARE(readBytes(running.pathOf(slot)), runningCopy);
        // Another program starting now finds every copy owned by a running one.
        RecoveryStore another(home.folder());
        QVERIFY(another.claimed().isEmpty());
        QVERIFY(another.unreadable().isEmpty());
    }

    // No removes the copies; with none left, nothing is asked.
    void noRemovesTheCopies()
    {
        StateHome home;
        endedProgram(home.folder(), untitledCopy("not wanted"), true);
        {
            BoxAnswer no(QStringLiteral("RecoverPrompt"), QMessageBox::No);
            Session session;
            QCOMPARE(no.count, 1);
            QCOMPARE(no.text, QStringLiteral("Kavel Pad ended without saving 1 document. Recover it?"));
            QVERIFY(session.documents().isEmpty());
            session.recovery.writer()->waitUntilDone();
            QVERIFY(copiesIn(home.folder()).isEmpty());
        }
        BoxAnswer any(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(any.count, 0);
        QVERIFY(session.documents().isEmpty());
    }

    void recoveredDocumentIsAsItWas_data()
    {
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
            QTest::keyClicks(document->editor(), typed);
            text = documentText(document);
            QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({text}), 5000);
        }
        if (changedMeanwhile)
            writeBytes(page, "another program's");

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(yes.count, 1);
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

    // A copy that does not read back is never opened and never removed; the question names it.
    void unreadableCopyIsLeftAndNamed()
    {
        StateHome home;
        endedProgram(home.folder(), untitledCopy("readable"), true);
        QDir().mkpath(home.folder());
        const QString damaged = home.folder() + QStringLiteral("/0123456789abcdef.1.copy");
        const QByteArray damagedBytes = RecoveryStore::encode(untitledCopy("cut off by a failing disk")).chopped(10);
        writeBytes(damaged, damagedBytes);
        {
            BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
            Session session;
            QCOMPARE(yes.count, 1);
            QCOMPARE(yes.text, QStringLiteral("Kavel Pad ended without saving 1 document. Recover it?"));
            QVERIFY2(yes.detail.contains(damaged + QStringLiteral(" (cut off or damaged)")), qPrintable(yes.detail));
            QCOMPARE(session.documents().size(), 1);
            QCOMPARE(documentText(session.documents().constFirst()), QByteArray("readable"));
            BoxAnswer no(QStringLiteral("SavePrompt"), QMessageBox::No);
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
        UnsavedTextRecovery recovery;
        TestProgram program;
        recovery.start(*program.mainFrame(), notes);
        const BoxAnswer &shown = withCopy ? question : alone;
        QCOMPARE(question.count + alone.count, 1);
        QCOMPARE(shown.count, 1);
        QCOMPARE(shown.detail, notes.join(QStringLiteral("\n\n")));
        QCOMPARE(shown.icon, withCopy ? QMessageBox::Question : QMessageBox::Information);
        QCOMPARE(program.mainFrame()->mdiArea()->subWindowList().size(), withCopy ? 1 : 0);
    }

    void stateFolderFailureLeavesTypingAlone_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("state folder cannot be made") << QStringLiteral("proc");
        QTest::newRow("state folder is a file") << QStringLiteral("file");
        QTest::newRow("state folder full") << QStringLiteral("full");
    }

    // Where no copy can be written, typing and saving go on without a word.
    void stateFolderFailureLeavesTypingAlone()
    {
        QFETCH(QString, failure);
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
        QCOMPARE(session.recovery.writer() != nullptr, failure == QLatin1String("full"));
        DocumentWindow *document = session.program.openWith(page, pages.path());
        QTest::keyClicks(document->editor(), QStringLiteral("typed"));
        if (RecoveryWriter *writer = session.recovery.writer()) {
            // A file may grow to a little more than the page, never to a copy of it: writes past
            // that fail as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit small {rlim_t(page.size() + 64), unlimited.rlim_max};
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            QVERIFY(document->copyKeeper());
            document->copyKeeper()->update();
            writer->waitUntilDone();
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
            QVERIFY(filesIn(state.folder(), QStringLiteral("*.copy")).isEmpty());
            QVERIFY(filesIn(state.folder(), QStringLiteral("*.part-*")).isEmpty());
        }
        QTest::keyClicks(document->editor(), QStringLiteral(" on"));
        document->save();
        QCOMPARE(readBytes(pages.filePath(QStringLiteral("page.htm"))), "typed on" + page);
        QVERIFY(!document->editor()->hasUnsavedChanges());
        QCOMPARE(errors.count, 0);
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
        QTRY_COMPARE_WITH_TIMEOUT(textsIn(home.folder()), QSet<QByteArray>({"first text", "second text"}), 10000);
        QCOMPARE(::kill(pid_t(program.processId()), SIGKILL), 0);
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(filesIn(home.folder(), QStringLiteral("*.lock")).size(), 2);

        BoxAnswer yes(QStringLiteral("RecoverPrompt"), QMessageBox::Yes);
        Session session;
        QCOMPARE(yes.count, 1);
        QCOMPARE(yes.text, QStringLiteral("Kavel Pad ended without saving 2 documents. Recover them?"));
        QSet<QByteArray> texts;
        for (DocumentWindow *document : session.documents())
            texts.insert(documentText(document));
        QCOMPARE(texts, QSet<QByteArray>({"first text", "second text"}));
    }

private:
    // A named page with a stamp, an untitled document, and a page whose file was not there.
    static const QList<DocumentCopy> &samples()
    {
        static const QList<DocumentCopy> copies = [] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("page.htm"));
            writeBytes(path, "caf\xE9\r\n");
            FileStamp stamp;
            TextFile::read(path, &stamp);
            return QList<DocumentCopy> {
                {path, QStringLiteral("page.htm"), {TextFormat::Encoding::Windows1252, false, "\r\n"}, stamp,
                 "caf\xC3\xA9\r\n"},
                {{}, QStringLiteral("Untitled"), {TextFormat::Encoding::Utf16LE, true, "\r"}, std::nullopt, {}},
                {QStringLiteral("/gone/new.htm"), QStringLiteral("new.htm"), {}, FileStamp::absent(), "<P>"},
            };
        }();
        return copies;
    }

    QTemporaryDir processHome;
};

QTEST_MAIN(RecoveryTest)
#include "tst_Recovery.moc"
