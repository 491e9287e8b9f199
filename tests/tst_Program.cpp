#include "XDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString frameTitle = QStringLiteral("^Kavel Pad$");

// Whether the window, its frame included, stands in the middle of the screen (to the pixel that an odd
// size leaves over).
bool centred(const QRect &outer)
{
    const QPoint off = outer.center() - QRect(QPoint(), XDisplay::screenSize).center();
    return !outer.isEmpty() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Starts the program with its own state folder; true once its frame shows, false (with what it
// wrote on its way out, or why it did not start, in the test's output) when it ends first.
bool startsWithItsFrame(const XDisplay &display, QProcess &program, const QString &stateHome)
{
    display.start(program, stateHome);
    if (!program.waitForStarted()) {
        qWarning("%s", qPrintable(program.errorString()));
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (program.state() == QProcess::Running && display.windows(frameTitle).isEmpty() && waited.elapsed() < 30000)
        QTest::qWait(20);
    if (program.state() != QProcess::Running)
        qWarning("the program ended before its window showed");
    return program.state() == QProcess::Running && !display.windows(frameTitle).isEmpty();
}

// Every core kept busy while it lives, as on a loaded machine.
class BusyCores
{
public:
    explicit BusyCores(bool on)
    {
        for (int i = 0; on && i < std::max(1, QThread::idealThreadCount()); ++i)
            threads.emplace_back([this] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCores()
    {
        stop = true;
        for (std::thread &t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop {false};
    std::vector<std::thread> threads;
};

} // namespace

// The real executable: it starts, ignores a file named on its command line, and keeps running.
class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The programs started here keep their copies of unsaved text in a folder of this run: one
        // left by a failed run would bring up the recovery question first.
        QVERIFY(stateHome.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
    }

    void startsAndIgnoresItsArguments()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("named.htm"));
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<HTML>");
        file.close();

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(qEnvironmentVariable("KAVELPAD"), {page});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        // Still running after a while: start-up did not fail or crash.
        QVERIFY2(!program.waitForFinished(1500), program.readAll().constData());
        // With nothing unsaved, SIGTERM closes the frame at once and the program ends normally.
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QFile(page).size(), 6);
    }

    void signalAsksAboutUnsavedText_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    // Typed text in a new document, then the signal: the save question comes up; Cancel keeps the
    // program and its text, No ends it.
    void signalAsksAboutUnsavedText()
    {
        QFETCH(int, signal);
        XDisplay display;
        if (!display.isRunning())
            QSKIP("needs Xvfb and xdotool (scripts/install-deps installs them)");
        // A state folder of this row's own: the copy of the typed text that a failed row leaves must
        // not bring the recovery question into the next.
        QTemporaryDir rowState;
        QProcess program;
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(5000);
        });
        QVERIFY(startsWithItsFrame(display, program, rowState.path()));
        const QStringList frames = display.windows(frameTitle);
        QCOMPARE(frames.size(), 1);
        const QString frame = frames.constFirst();
        display.keys(frame, {QStringLiteral("ctrl+n"), QStringLiteral("u"), QStringLiteral("n"), QStringLiteral("s"),
                             QStringLiteral("a"), QStringLiteral("v"), QStringLiteral("e"), QStringLiteral("d")});
        // The keys reach the program in order: once the Find window that F3 opens shows, the text is in.
        display.keys(frame, {QStringLiteral("F3")});
        QTRY_COMPARE_WITH_TIMEOUT(display.windows(QStringLiteral("^Find$")).size(), 1, 30000);
        display.keys(display.windows(QStringLiteral("^Find$")).constFirst(), {QStringLiteral("Escape")});
        QTRY_COMPARE_WITH_TIMEOUT(display.windows(QStringLiteral("^Find$")).size(), 0, 30000);

        const auto question = [&] {
            QStringList windows = display.windows(frameTitle);
            windows.removeOne(frame);
            return windows.size() == 1 ? windows.constFirst() : QString();
        };
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!question().isEmpty(), 30000);
        display.keys(question(), {QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(question().isEmpty(), 30000);
        QVERIFY2(!program.waitForFinished(1000), "Cancel did not keep the program running");

        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!question().isEmpty(), 30000);
        display.keys(question(), {QStringLiteral("n")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // A signal while the start asks about what a killed program left does not wait for an answer
    // nobody may give: the program ends, and the next start asks again.
    void signalLeavesTheRecoveryQuestionForTheNextStart()
    {
        XDisplay display;
        if (!display.isRunning())
            QSKIP("needs Xvfb and xdotool (scripts/install-deps installs them)");
        QTemporaryDir rowState;
        const QDir copies(rowState.filePath(QStringLiteral("kavelpad")));
        const auto journals = [&] { return copies.entryList({QStringLiteral("*.journal")}, QDir::Files); };
        const auto questionShows = [&] { return display.windows(frameTitle).size() == 2; };

        {
            QProcess killed;
            QVERIFY(startsWithItsFrame(display, killed, rowState.path()));
            display.keys(display.windows(frameTitle).constFirst(), {QStringLiteral("ctrl+n"), QStringLiteral("k")});
            QTRY_VERIFY_WITH_TIMEOUT(!journals().isEmpty(), 30000);
            killed.kill();
            QVERIFY(killed.waitForFinished(5000));
        }
        for (int start = 0; start < 2; ++start) {
            QProcess program;
            const auto stop = qScopeGuard([&] {
                program.kill();
                program.waitForFinished(5000);
            });
            QVERIFY(startsWithItsFrame(display, program, rowState.path()));
            QTRY_VERIFY_WITH_TIMEOUT(questionShows(), 30000);
            QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
            QVERIFY2(program.waitForFinished(10000), "the signal waited for the recovery question");
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(journals().size(), 1);
        }
    }

    void windowsOpenCentredWithTheirFrames_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("starts");
        QTest::newRow("idle") << false << 3;
        QTest::newRow("every core busy") << true << 12;
    }

    // The frame, and the About box opened with F11 at once after start, each centred on the screen
    // with the window manager's frame, start after start.
    void windowsOpenCentredWithTheirFrames()
    {
        QFETCH(bool, loaded);
        QFETCH(int, starts);
        XDisplay display(XDisplay::WindowManager::Openbox);
        if (!display.isRunning())
            QSKIP("needs Xvfb, xdotool, openbox, xprop and xwininfo (scripts/install-deps test installs them)");
        const BusyCores load(loaded);
        for (int start = 0; start < starts; ++start) {
            QTemporaryDir runState;
            QProcess program;
            display.start(program, runState.path());
            QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
            const auto stop = qScopeGuard([&] {
                program.kill();
                program.waitForFinished(5000);
            });
            QTRY_VERIFY_WITH_TIMEOUT(program.state() != QProcess::Running || display.windows(frameTitle).size() == 1, 30000);
            QVERIFY2(program.state() == QProcess::Running, "the program ended before its window showed");
            const QString frame = display.windows(frameTitle).constFirst();
            display.keys(frame, {QStringLiteral("F11")});
            QTRY_COMPARE_WITH_TIMEOUT(display.windows(QStringLiteral("^About$")).size(), 1, 30000);
            const QString about = display.windows(QStringLiteral("^About$")).constFirst();
            // Once the window manager has framed both, and again a little later: a window that it
            // moves after the program put it in place is not where it was put.
            QTRY_VERIFY_WITH_TIMEOUT(!display.outerGeometry(frame).isEmpty() && !display.outerGeometry(about).isEmpty(), 30000);
            for (int look = 0; look < 2; ++look) {
                QTest::qWait(look * 500);
                const QRect frameOuter = display.outerGeometry(frame);
                const QString where = QStringLiteral("start %1: the frame is %2, the About box %3 on a %4x%5 screen")
                                          .arg(start + 1)
                                          .arg(describe(frameOuter), describe(display.outerGeometry(about)))
                                          .arg(XDisplay::screenSize.width())
                                          .arg(XDisplay::screenSize.height());
                QVERIFY2(centred(frameOuter), qPrintable(where));
                QVERIFY2(centred(display.outerGeometry(about)), qPrintable(where));
            }
        }
    }

private:
    QTemporaryDir stateHome;
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_Program.moc"
