#include "app/KavelError.h"
#include "editor/TextFile.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using Encoding = TextFormat::Encoding;

class TextFileTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTripIsByteIdentical_data();
    void roundTripIsByteIdentical();
    void windows1252MatchesTheSystemCodec();
    void unmappableCharacterSwitchesToUtf8();
    void unreadablePathsFail_data();
    void unreadablePathsFail();
    void unwritablePathsFail_data();
    void unwritablePathsFail();
    void failedSaveLeavesOldFileWhole();
    void fileNamePart_data();
    void fileNamePart();
};

void TextFileTest::roundTripIsByteIdentical_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QByteArray>("lineBreak");

    QByteArray all256;
    for (int i = 0; i < 256; ++i)
        all256.append(char(i));
    const int utf8 = int(Encoding::Utf8);
    const int cp1252 = int(Encoding::Windows1252);
    QTest::newRow("utf8 text") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC\n") << utf8 << false << QByteArray("\n");
    QTest::newRow("utf8 with mark") << QByteArray("\xEF\xBB\xBFmark\r\n") << utf8 << true << QByteArray("\r\n");
    QTest::newRow("all 256 byte values") << all256 << cp1252 << false << QByteArray("\n");
    QTest::newRow("1252 accents, CR") << QByteArray("caf\xE9\r\x80\x81\x8D\x8F\x90\x9D") << cp1252 << false << QByteArray("\r");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << utf8 << false << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("a\nb\n") << utf8 << false << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("a\rb\r") << utf8 << false << QByteArray("\r");
    QTest::newRow("mixed, LF first") << QByteArray("a\nb\r\nc\rd") << utf8 << false << QByteArray("\n");
    QTest::newRow("CR at the very end") << QByteArray("ab\r") << utf8 << false << QByteArray("\r");
    QTest::newRow("empty") << QByteArray() << utf8 << false << QByteArray("\n");
    QTest::newRow("no final line break") << QByteArray("one\r\ntwo") << utf8 << false << QByteArray("\r\n");
    QTest::newRow("NUL bytes") << QByteArray("a\0b\0\n", 5) << utf8 << false << QByteArray("\n");
    QTest::newRow("truncated utf8 sequence") << QByteArray("ab\xE2\x82") << cp1252 << false << QByteArray("\n");
    QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << utf8 << true << QByteArray("\n");
}

void TextFileTest::roundTripIsByteIdentical()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(bool, mark);
    QFETCH(QByteArray, lineBreak);

    TextFile::Decoded d = TextFile::decode(bytes);
    QCOMPARE(int(d.format.encoding), encoding);
    QCOMPARE(d.format.byteOrderMark, mark);
    QCOMPARE(d.format.lineBreak, lineBreak);
    QVERIFY(QByteArrayView(d.utf8).isValidUtf8());

    const TextFormat before = d.format;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TextFile::save(path, d.utf8, d.format);
    QVERIFY(d.format == before);
    QCOMPARE(TextFile::read(path), bytes);
}

void TextFileTest::windows1252MatchesTheSystemCodec()
{
    QStringDecoder system("windows-1252", QStringConverter::Flag::Stateless);
    if (!system.isValid())
        QSKIP("this Qt has no Windows-1252 codec to compare with");
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        QCOMPARE(QString::fromUtf8(TextFile::windows1252ToUtf8(one)), QString(system(one)));
    }
}

void TextFileTest::unmappableCharacterSwitchesToUtf8()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TextFile::Decoded d = TextFile::decode("caf\xE9");
    QCOMPARE(d.format.encoding, Encoding::Windows1252);
    TextFile::save(path, d.utf8 + "\xE2\x98\x83", d.format); // a snowman, which Windows-1252 lacks
    QCOMPARE(d.format.encoding, Encoding::Utf8);
    QCOMPARE(TextFile::read(path), QByteArray("caf\xC3\xA9\xE2\x98\x83"));

    TextFile::Decoded euro = TextFile::decode("x\x80");
    TextFile::save(path, euro.utf8 + "\xE2\x80\x94", euro.format); // an em dash, which it has
    QCOMPARE(TextFile::read(path), QByteArray("x\x80\x97"));
    QCOMPARE(euro.format.encoding, Encoding::Windows1252);
}

void TextFileTest::unreadablePathsFail_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing file") << QStringLiteral("missing.htm");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("through a missing folder") << QStringLiteral("nowhere/page.htm");
    QTest::newRow("through a regular file") << QStringLiteral("plain.txt/page.htm");
    QTest::newRow("larger than 1 GiB") << QStringLiteral("huge.htm");
}

void TextFileTest::unreadablePathsFail()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    TextFile::write(dir.filePath(QStringLiteral("plain.txt")), {"x"});
    QFile huge(dir.filePath(QStringLiteral("huge.htm")));
    // Sparse: no disk is used for it.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(TextFile::maxSize + 1));
    huge.close();
    const QString path = dir.filePath(relative);
    try {
        TextFile::read(path);
        QFAIL("reading succeeded");
    } catch (const KavelError &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot open file ") + path);
    }
}

void TextFileTest::unwritablePathsFail_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("through a missing folder") << QStringLiteral("nowhere/page.htm");
    QTest::newRow("through a regular file") << QStringLiteral("plain.txt/page.htm");
}

void TextFileTest::unwritablePathsFail()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    TextFile::write(dir.filePath(QStringLiteral("plain.txt")), {"x"});
    const QString path = dir.filePath(relative);
    try {
        TextFile::write(path, {"text"});
        QFAIL("writing succeeded");
    } catch (const KavelError &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot create file ") + path);
    }
    QCOMPARE(TextFile::read(dir.filePath(QStringLiteral("plain.txt"))), QByteArray("x"));
}

void TextFileTest::failedSaveLeavesOldFileWhole()
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    TextFile::write(page, {"old text"});
    QFile::setPermissions(page, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // A file size limit makes the write come up short as on a full disk, for root too.
    struct rlimit before {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        TextFile::write(page, {QByteArray(1 << 20, 'x')});
    } catch (const KavelError &e) {
        failed = e.message() == QStringLiteral("Cannot create file ") + page;
    }
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);

    QVERIFY(failed);
    QCOMPARE(TextFile::read(page), QByteArray("old text"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.htm")});

    TextFile::write(page, {"new text"});
    QCOMPARE(TextFile::read(page), QByteArray("new text"));
    QCOMPARE(QFile::permissions(page) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

void TextFileTest::fileNamePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("full path") << QStringLiteral("/home/u/site/index.htm") << QStringLiteral("index.htm");
    QTest::newRow("no folder") << QStringLiteral("index.htm") << QStringLiteral("index.htm");
    QTest::newRow("ends in separator") << QStringLiteral("/home/u/") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("colon and backslash are name characters")
        << QStringLiteral("/tmp/a:b\\c.htm") << QStringLiteral("a:b\\c.htm");
}

void TextFileTest::fileNamePart()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(TextFile::fileNamePart(path), name);
}

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_TextFile.moc"
