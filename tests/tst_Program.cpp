#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real executable: it starts, ignores a file named on its command line, and keeps running.
class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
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
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(QFile(page).size(), 6);
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_Program.moc"
