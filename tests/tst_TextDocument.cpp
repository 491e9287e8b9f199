#include "core/TextBytes.h"
#include "core/TextDocument.h"
#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using Outcome = TextDocument::SaveResult::Outcome;
using Encoding = TextFormat::Encoding;

namespace {

// Opening for writing truncates, so the bytes replace the whole file. A failed check returns from
// this helper only: the test is marked as failed, but the caller runs on.
void writeBytesTo(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A missing file reads as empty, which is what the "folder gone" rows expect.
QByteArray bytesAt(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TextDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void saveTellsWhatItNeeds_data();
    void saveTellsWhatItNeeds();
    void loadTellsWhyItFailed_data();
    void loadTellsWhyItFailed();
    void recoveredFileKnownAgain_data();
    void recoveredFileKnownAgain();
};

// The rows vary the text, the event and the two permissions, and state one outcome each. Where the
// outcome is not Saved, the expected bytes are what the event left behind, since a refused save
// must not touch the file.
void TextDocumentTest::saveTellsWhatItNeeds_data()
{
    QTest::addColumn<QByteArray>("text");
    // What happens to the file between the load and the save: "", "changed", "folder gone", "renamed"
    // (the document is renamed onto another file that is there), "saved here" (another document of the
    // same program saves over it), "saved elsewhere" (a document of another record of own saves does).
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<int>("outcome");
    // The bytes in the document's file after the save; the file's encoding after it.
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<int>("encoding");

    const QByteArray page = "caf\xe9\r\n";
    // Both characters exist in Windows-1252: c3 a9 becomes e9 and e2 82 ac becomes 80, hence the
    // expected bytes "caf\xe9\r\n\x80". The snowman below has no place in that code page, so it
    // forces the UTF-8 question.
    const QByteArray euro = "caf\xc3\xa9\r\n\xe2\x82\xac";
    const QByteArray snowman = "caf\xc3\xa9\r\n\xe2\x98\x83";
    // Must match the text that the "changed" and "saved" branches of the test write.
    const QByteArray other = "another program's text";
    // Enum values travel as int, a type that QTest columns take without registration.
    const int cp = int(Encoding::Windows1252);
    const int u8 = int(Encoding::Utf8);
    QTest::newRow("saved in its code page") << euro << "" << false << false << int(Outcome::Saved)
                                            << QByteArray("caf\xe9\r\n\x80") << cp;
    QTest::newRow("code page lacks a character") << snowman << "" << false << false << int(Outcome::NeedsUtf8)
                                                 << page << cp;
    QTest::newRow("code page lacks it, UTF-8 agreed") << snowman << "" << false << true << int(Outcome::Saved)
                                                      << snowman << u8;
    QTest::newRow("changed by another program") << euro << "changed" << false << false
                                                << int(Outcome::ChangedByAnotherProgram) << other << cp;
    QTest::newRow("changed, overwrite agreed") << euro << "changed" << true << false << int(Outcome::Saved)
                                               << QByteArray("caf\xe9\r\n\x80") << cp;
    // The change is told first: the UTF-8 question comes only once overwriting is agreed.
    QTest::newRow("changed and code page lacks") << snowman << "changed" << false << false
                                                 << int(Outcome::ChangedByAnotherProgram) << other << cp;
    // Agreeing to overwrite answers the first question only; the file still holds the other text
    // until UTF-8 is agreed as well.
    QTest::newRow("changed and code page lacks, overwrite agreed")
        << snowman << "changed" << true << false << int(Outcome::NeedsUtf8) << other << cp;
    QTest::newRow("changed and code page lacks, both agreed")
        << snowman << "changed" << true << true << int(Outcome::Saved) << snowman << u8;
    // A file removed is a change too.
    QTest::newRow("folder gone") << euro << "folder gone" << false << false << int(Outcome::ChangedByAnotherProgram)
                                 << QByteArray() << cp;
    // A failed save keeps the document's format: the next save asks about UTF-8 again.
    QTest::newRow("folder gone, overwrite agreed") << euro << "folder gone" << true << false << int(Outcome::Failed)
                                                   << QByteArray() << cp;
    // UTF-8 was agreed and still the encoding stays Windows-1252, because nothing was written.
    QTest::newRow("folder gone, both agreed") << snowman << "folder gone" << true << true << int(Outcome::Failed)
                                              << QByteArray() << cp;
    // This row and the next differ only in the record the other document uses: a shared one makes
    // its save known here and no question comes up, a separate one makes it foreign.
    QTest::newRow("saved by another document here") << euro << "saved here" << false << false << int(Outcome::Saved)
                                                    << QByteArray("caf\xe9\r\n\x80") << cp;
    QTest::newRow("saved by another program's document") << euro << "saved elsewhere" << false << false
                                                         << int(Outcome::ChangedByAnotherProgram) << other << cp;
    // Whoever chose the new name has asked about the file there.
    QTest::newRow("renamed onto another file") << euro << "renamed" << false << false << int(Outcome::Saved)
                                               << QByteArray("caf\xe9\r\n\x80") << cp;
}

// Loads, lets the event happen, saves once and compares; after a successful save it saves a second
// time to show that the document is in step with its file.
void TextDocumentTest::saveTellsWhatItNeeds()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, meanwhile);
    QFETCH(bool, overwrite);
    QFETCH(bool, utf8);
    QFETCH(int, outcome);
    QFETCH(QByteArray, onDisk);
    QFETCH(int, encoding);

    QTemporaryDir dir;
    // The page lies in a subfolder, so that one row can remove the folder while the temporary
    // directory stays.
    const QString folder = dir.filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkdir(folder));
    const QString loaded = folder + QStringLiteral("/page.htm");
    writeBytesTo(loaded, "caf\xe9\r\n");

    OwnSaves ownSaves;
    TextDocument document(ownSaves);
    TextBytes loadedText;
    document.load(loaded, loadedText);
    // The load hands out UTF-8: the single byte e9 arrives as c3 a9.
    QCOMPARE(loadedText.utf8, QByteArray("caf\xc3\xa9\r\n"));
    QCOMPARE(document.format().encoding, Encoding::Windows1252);
    QCOMPARE(document.format().lineBreak, QByteArray("\r\n"));
    QCOMPARE(document.fileName(), QStringLiteral("page.htm"));
    QVERIFY(document.stamp());

    QString path = loaded;
    if (meanwhile == QLatin1String("changed")) {
        // Writes behind the document's back, without going through any record of own saves.
        writeBytesTo(loaded, "another program's text");
    } else if (meanwhile == QLatin1String("folder gone")) {
        QVERIFY(QDir(folder).removeRecursively());
    } else if (meanwhile.startsWith(QLatin1String("saved"))) {
        OwnSaves elsewhere;
        TextDocument another(meanwhile == QLatin1String("saved here") ? ownSaves : elsewhere);
        TextBytes anotherText;
        another.load(loaded, anotherText);
        // No permissions are needed here: this document has just loaded the file, and its plain
        // ASCII text fits the code page.
        QCOMPARE(int(another.save("another program's text", {}).outcome), int(Outcome::Saved));
    } else if (meanwhile == QLatin1String("renamed")) {
        path = dir.filePath(QStringLiteral("there.htm"));
        writeBytesTo(path, "a file that is there");
        document.rename(path);
        // A rename drops the stamp, as it described the old file; the row then expects the save to
        // go through unasked.
        QVERIFY(!document.stamp());
        QCOMPARE(document.fileName(), QStringLiteral("there.htm"));
    }
    // Taken after the event, because a rename alone already changes whether there is a stamp.
    const std::optional<FileStamp> before = document.stamp();

    const TextDocument::SaveResult result = document.save(text, {overwrite, utf8});
    QCOMPARE(int(result.outcome), outcome);
    // An error comes with a failed save and with no other outcome; the two questions are not
    // errors.
    QCOMPARE(result.error.has_value(), result.outcome == Outcome::Failed);
    if (result.error) {
        // The save does not create the missing folder again, so creating the file fails, and the
        // message must name the document's current path.
        QCOMPARE(result.error->message(), QStringLiteral("Cannot create file ") + path);
        QCOMPARE(result.error->detail(), QStringLiteral("No such file or directory"));
    }
    QCOMPARE(document.path(), path);
    QCOMPARE(bytesAt(path), onDisk);
    QCOMPARE(int(document.format().encoding), encoding);
    QCOMPARE(document.format().lineBreak, QByteArray("\r\n"));
    if (result.outcome == Outcome::Saved) {
        // The stamp is the file just written: a second save asks nothing.
        QVERIFY(document.stamp() && document.stamp()->describes(path));
        // Neither permission is given. For the snowman rows this also shows that the switch to
        // UTF-8 lasts, since the same text no longer raises the question.
        QCOMPARE(int(document.save(text, {}).outcome), int(Outcome::Saved));
    } else {
        // Compares only whether a stamp is there, not what it holds: a save that wrote nothing
        // must neither drop nor gain one.
        QCOMPARE(document.stamp().has_value(), before.has_value());
    }
}

void TextDocumentTest::loadTellsWhyItFailed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // Whether the document keeps the path for Save: only where nothing of that name is there.
    QTest::addColumn<bool>("keepsPath");
    QTest::newRow("name not there") << "missing.htm" << "No such file or directory" << true;
    QTest::newRow("a folder") << "folder" << "Is a directory" << false;
}

void TextDocumentTest::loadTellsWhyItFailed()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(bool, keepsPath);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(name);
    OwnSaves ownSaves;
    TextDocument document(ownSaves);
    TextBytes text;
    const TextDocument::LoadResult result = document.load(path, text);
    QVERIFY(!result.loaded());
    QCOMPARE(result.error->message(), QStringLiteral("Cannot open file ") + path);
    QCOMPARE(result.error->detail(), reason);
    QCOMPARE(document.path(), keepsPath ? path : QString());
    QCOMPARE(document.stamp().has_value(), keepsPath);

    QVERIFY(document.load(dir.filePath(QStringLiteral("folder")), text).error);
    writeBytesTo(dir.filePath(QStringLiteral("page.htm")), "text");
    QVERIFY(document.load(dir.filePath(QStringLiteral("page.htm")), text).loaded());
}

void TextDocumentTest::recoveredFileKnownAgain_data()
{
    // Which field of the stamp a copy of unsaved text kept differs from the file's now.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("outcome");
    // A disk attached again (a loop or USB disk) may come back under another device number.
    QTest::newRow("another device number") << 2 << int(Outcome::Saved);
    QTest::newRow("another inode") << 3 << int(Outcome::ChangedByAnotherProgram);
    QTest::newRow("another time") << 1 << int(Outcome::ChangedByAnotherProgram);
}

void TextDocumentTest::recoveredFileKnownAgain()
{
    QFETCH(int, field);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytesTo(path, "text");
    // Written long enough ago that its time tells every later change.
    const struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), hourAgo, 0), 0);
    OwnSaves ownSaves;
    TextDocument loaded(ownSaves);
    TextBytes text;
    QVERIFY(loaded.load(path, text).loaded());
    // The stamp's fields in order after two flags: size, time, device, inode, hash.
    QByteArray bytes = loaded.stamp()->toBytes();
    bytes[2 + 8 * field] = char(bytes[2 + 8 * field] ^ 0x5A);
    const std::optional<FileStamp> kept = FileStamp::fromBytes(bytes);
    QVERIFY(kept);

    OwnSaves afterRestart;
    TextDocument recovered(afterRestart);
    recovered.recover({path, loaded.format(), kept, "recovered", {}, 0});
    QCOMPARE(int(recovered.save("recovered", {}).outcome), outcome);
}

QTEST_GUILESS_MAIN(TextDocumentTest)
#include "tst_TextDocument.moc"
