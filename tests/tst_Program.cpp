#include "XDisplay.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QString frameTitle = QStringLiteral("^Kavel Pad$");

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
        display.start(program, rowState.path());
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(5000);
        });

        // The frame shows, or the program has ended: then what it wrote on its way out is above.
        QTRY_VERIFY_WITH_TIMEOUT(program.state() != QProcess::Running || display.windows(frameTitle).size() == 1, 30000);
        QVERIFY2(program.state() == QProcess::Running, "the program ended before its window showed");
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

private:
    QTemporaryDir stateHome;
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_Program.moc"
