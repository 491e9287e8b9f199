/*
 * Checks that a page's bytes survive the way through TextFile: decoded to UTF-8 with a TextFormat
 * beside it, then encoded and written again in that format. The tables hold bytes next to the
 * format expected of them, and the same bytes are decoded whole, in pieces and from a file, so
 * that the three must agree. Other tests take the failures of reading and of SafeWrite, and
 * whether a FileStamp taken at reading still describes the file later. They work on real files in
 * a temporary folder of their own, apart from one that reads /proc. Process-wide settings changed
 * by a test are put back before its checks, since a failed check leaves the function at once.
 */
#include "common/KavelError.h"
#include "core/OwnSaves.h"
#include "core/SafeWrite.h"
#include "core/TextBytes.h"
#include "core/TextDecoder.h"
#include "core/TextFile.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using Encoding = TextFormat::Encoding;

namespace {

// Overwrites the file in place. A failed check here marks the test as failed but returns only from
// this helper, so the caller goes on. The bytes are all in the file once f is destroyed at the
// return.
void writeBytesTo(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The bytes handed to a decoder in pieces cut at the offsets, again from the first whenever it asks.
TextFile::Decoded decodeInPieces(QByteArrayView bytes, const QList<qsizetype> &cuts)
{
    // The loop never empties this text between passes: a decoder that starts again has to drop
    // what it gave before.
    TextBytes text;
    TextDecoder decoder(text);
    // UTF-16, then Windows-1252 at the most.
    for (int pass = 0; pass < 3; ++pass) {
        bool whole = true;
        qsizetype from = 0;
        // The size as the last cut brings in the rest: cuts 2 and 5 in 8 bytes give the pieces
        // 0-2, 2-5 and 5-8. The cuts must ascend and stay within the size, or a piece would get a
        // negative length; equal cuts give an empty piece.
        for (const qsizetype cut : cuts + QList<qsizetype> {bytes.size()}) {
            // False asks for the bytes again from the first, so the remaining pieces of this pass
            // are not handed over.
            whole = decoder.feed(bytes.sliced(from, cut - from));
            if (!whole)
                break;
            from = cut;
        }
        // The end can ask for another pass too: a character cut short by the end of the bytes is
        // found out only here.
        if (whole && decoder.finish())
            return {text.utf8, decoder.format()};
    }
    // No row decodes to this text, so the caller's comparison fails instead of the loop running
    // on.
    return {"the decoder asked for a fourth pass", {}};
}

} // namespace

// Qt Test finds the slots by name: one ending in _data fills the table, and the slot of the same
// name without it runs once for each row. Rename the two together, or the test runs without its
// rows.
class TextFileTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTripIsByteIdentical_data();
    void roundTripIsByteIdentical();
    void readInPiecesAsWhole_data();
    void readInPiecesAsWhole();
    void editedUtf16KeepsItsForm_data();
    void editedUtf16KeepsItsForm();
    void windows1252MatchesTheSystemCodec();
    void characterTheCodePageLacksIsNotSaved();
    void unreadablePathsFail_data();
    void unreadablePathsFail();
    void readsToTheEndWhateverTheSizeSaid();
    void unwritablePathsFail_data();
    void unwritablePathsFail();
    void failedSaveLeavesOldFileWhole();
    void stampTellsAnotherProgramsChange_data();
    void stampTellsAnotherProgramsChange();
    void namesOfAnyLength_data();
    void namesOfAnyLength();
    void fileNamePart_data();
    void fileNamePart();
};

void TextFileTest::roundTripIsByteIdentical_data()
{
    // The line break is expected as characters in UTF-8, whatever the file's encoding. Rows
    // without any line break expect LF.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QByteArray>("lineBreak");

    // 0x80 straight after 0x7F cannot be UTF-8, so these bytes are Windows-1252. LF (10) comes
    // before CR (13), so the line break is LF.
    QByteArray all256;
    for (int i = 0; i < 256; ++i)
        all256.append(char(i));
    const int utf8 = int(Encoding::Utf8);
    const int cp1252 = int(Encoding::Windows1252);
    const int le = int(Encoding::Utf16LE);
    const int be = int(Encoding::Utf16BE);
    QTest::newRow("utf8 text") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC\n") << utf8 << false << QByteArray("\n");
    QTest::newRow("utf8 with mark") << QByteArray("\xEF\xBB\xBFmark\r\n") << utf8 << true << QByteArray("\r\n");
    QTest::newRow("all 256 byte values") << all256 << cp1252 << false << QByteArray("\n");
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character assigned in Windows-1252, yet they must
    // come back as the same bytes.
    QTest::newRow("1252 accents, CR") << QByteArray("caf\xE9\r\x80\x81\x8D\x8F\x90\x9D") << cp1252 << false << QByteArray("\r");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << utf8 << false << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("a\nb\n") << utf8 << false << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("a\rb\r") << utf8 << false << QByteArray("\r");
    // The first break names the format's line break; the others stay in the text as they are, or
    // the bytes would not come back.
    QTest::newRow("mixed, LF first") << QByteArray("a\nb\r\nc\rd") << utf8 << false << QByteArray("\n");
    // A CR may be the first half of CR LF, so here only the end of the bytes settles which break
    // it is.
    QTest::newRow("CR at the very end") << QByteArray("ab\r") << utf8 << false << QByteArray("\r");
    QTest::newRow("empty") << QByteArray() << utf8 << false << QByteArray("\n");
    QTest::newRow("no final line break") << QByteArray("one\r\ntwo") << utf8 << false << QByteArray("\r\n");
    // The size is given because the literal would otherwise end at its first NUL.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\0\n", 5) << utf8 << false << QByteArray("\n");
    QTest::newRow("truncated utf8 sequence") << QByteArray("ab\xE2\x82") << cp1252 << false << QByteArray("\n");
    QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << utf8 << true << QByteArray("\n");
    // Two bytes of a three-byte mark: a decoder waiting for the third has to give them back as
    // text when the bytes end.
    QTest::newRow("part of a mark") << QByteArray("\xEF\xBB") << cp1252 << false << QByteArray("\n");
    QTest::newRow("four-byte character, CR LF") << QByteArray("a\xF0\x9F\x98\x80\r\nb") << utf8 << false << QByteArray("\r\n");
    QTest::newRow("utf8, then a byte that is not") << QByteArray("\xC3\xA9\xF0\x9F\x98\x80\n\xF0\x9F\x98") << cp1252 << false << QByteArray("\n");
    // 0xC0 0xAF is "/" spelled in two bytes, a form UTF-8 forbids; a decoder that took it would
    // save one byte instead of two.
    QTest::newRow("overlong two bytes") << QByteArray("a\xC0\xAF") << cp1252 << false << QByteArray("\n");
    QTest::newRow("surrogate in utf8") << QByteArray("\xED\xA0\x80") << cp1252 << false << QByteArray("\n");
    // The mark and six characters of two bytes each make the 14 bytes.
    QTest::newRow("utf16 LE, CR LF") << QByteArray("\xFF\xFE<\0P\0>\0\r\0\n\0\xE9\0", 14) << le << true << QByteArray("\r\n");
    QTest::newRow("utf16 BE, surrogate pair, LF") << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\x00\n", 8) << be << true << QByteArray("\n");
    QTest::newRow("utf16 LE mark alone") << QByteArray("\xFF\xFE") << le << true << QByteArray("\n");
    // Only the first mark belongs to the format; the second is the character U+FEFF and has to be
    // written back. The literal is split because the A would otherwise be read as a further digit
    // of the hex escape.
    QTest::newRow("utf16 LE, a second mark is text") << QByteArray("\xFF\xFE\xFF\xFE" "A\0", 6) << le << true << QByteArray("\n");
    QTest::newRow("utf16 mark, odd length: 1252") << QByteArray("\xFF\xFE<") << cp1252 << false << QByteArray("\n");
    // The unit 0xD800 opens a pair, but "A" follows. Such text has no valid UTF-8 form, so the
    // mark's promise is dropped and all six bytes, mark included, become Windows-1252 text.
    QTest::newRow("utf16 mark, lone surrogate: 1252") << QByteArray("\xFF\xFE\x00\xD8" "A\0", 6) << cp1252 << false << QByteArray("\n");
    QTest::newRow("utf16 BE, high surrogate at the end: 1252") << QByteArray("\xFE\xFF\x00" "A\xD8\x3D", 6) << cp1252 << false << QByteArray("\n");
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
    // Holds for the rows whose bytes are not UTF-8 as well: the decoded text is UTF-8 whatever the
    // file was.
    QVERIFY(QByteArrayView(d.utf8).isValidUtf8());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    QVERIFY(TextFile::save(path, d.utf8, d.format));
    QCOMPARE(TextFile::read(path), bytes);

    // A file is read in pieces: cut anywhere, in two or three, the bytes read as they do whole.
    for (qsizetype i = 0; i <= bytes.size(); ++i)
        for (qsizetype j = i; j <= bytes.size(); ++j) {
            // Cuts at 0, at the size and twice at one place are included, so empty pieces are fed
            // too. The 256-byte row makes 257 * 258 / 2 = 33153 pairs of cuts.
            const TextFile::Decoded pieces = decodeInPieces(bytes, {i, j});
            if (pieces.utf8 != d.utf8 || !(pieces.format == d.format))
                QFAIL(qPrintable(QStringLiteral("cut at %1 and %2: %3").arg(i).arg(j).arg(QString::fromUtf8(pieces.utf8.toHex(' ')))));
        }
}

void TextFileTest::readInPiecesAsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");

    // More than two pieces of the reader's size, so that characters straddle their ends.
    const qsizetype size = qsizetype(9) << 20;
    // 9 MiB divides by 3 and by 4, so the characters fill it exactly: 3145728 euro signs of three
    // bytes are 9437184 bytes.
    const QByteArray euros = QByteArray("\xE2\x82\xAC").repeated(size / 3);
    QTest::newRow("utf8") << euros + "\r\n" << int(Encoding::Utf8);
    QTest::newRow("utf8 with mark") << "\xEF\xBB\xBF" + euros << int(Encoding::Utf8);
    // Everything before the last byte is good UTF-8, so the reader learns only at the very end
    // that it has to begin again.
    QTest::newRow("one byte at the end is not utf8") << euros + "\xE2" << int(Encoding::Windows1252);
    // The two-byte mark shifts the four-byte pairs: a piece whose length is a multiple of four
    // ends between the two halves of a pair.
    QTest::newRow("utf16 surrogate pairs") << "\xFF\xFE" + QByteArray("\x3D\xD8\x00\xDE", 4).repeated(size / 4) << int(Encoding::Utf16LE);
    QTest::newRow("utf16, a lone surrogate at the end") << "\xFE\xFF" + QByteArray("\xD8\x3D\xDE\x00", 4).repeated(size / 4) + "\xD8\x3D" << int(Encoding::Windows1252);
}

void TextFileTest::readInPiecesAsWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytesTo(path, bytes);
    const TextFile::Decoded whole = TextFile::decode(bytes);
    QCOMPARE(int(whole.format.encoding), encoding);

    // The reader gets this as a TextBytes and calls the virtual clear() when it throws away what
    // it has decoded, which makes the restarts countable.
    struct Counting : TextBytes
    {
        int clears = 0;
        void clear() override
        {
            ++clears;
            // The text must really be emptied, or the second reading would be added to the first.
            TextBytes::clear();
        }
    } text;
    FileStamp stamp;
    const TextFormat format = TextFile::read(path, text, &stamp);
    QCOMPARE(format, whole.format);
    QVERIFY(text.utf8 == whole.utf8);
    // Read again only when the bytes turn out not to be what they began as.
    QCOMPARE(text.clears, encoding == int(Encoding::Windows1252) ? 1 : 0);
    // The stamp is filled by the same call that read the bytes, and nothing has touched the file
    // since.
    QVERIFY(stamp.describes(path));
}

void TextFileTest::editedUtf16KeepsItsForm_data()
{
    // The columns are the file's bytes, the text decoded from them, the text added at its end, and
    // the bytes expected after saving.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("LE page, accent typed")
        << QByteArray("\xFF\xFE<\0P\0>\0\r\0\n\0", 12) << QStringLiteral("<P>\r\n") << QStringLiteral("\u00e9")
        << QByteArray("\xFF\xFE<\0P\0>\0\r\0\n\0\xE9\0", 14);
    // U+2192 becomes 21 92 and U+1F600 the pair D8 3D DE 00, high byte first: 6 bytes grow to 12.
    QTest::newRow("BE page, arrow and emoji typed")
        << QByteArray("\xFE\xFF\0<\0\n", 6) << QStringLiteral("<\n") << QStringLiteral("\u2192\U0001F600")
        << QByteArray("\xFE\xFF\0<\0\n\x21\x92\xD8\x3D\xDE\x00", 12);
}

void TextFileTest::editedUtf16KeepsItsForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);
    const TextFile::Decoded d = TextFile::decode(bytes);
    // The mark is not part of the text; it lives in the format, and the save below writes it again
    // from there.
    QCOMPARE(QString::fromUtf8(d.utf8), shown);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    QVERIFY(TextFile::save(path, d.utf8 + typed.toUtf8(), d.format));
    QCOMPARE(TextFile::read(path), saved);
}

void TextFileTest::windows1252MatchesTheSystemCodec()
{
    // The program's own table, for systems without the codec, is the codec: every byte both ways,
    // and the same characters refused.
    QStringDecoder system("windows-1252", QStringConverter::Flag::Stateless);
    if (!system.isValid())
        QSKIP("this Qt has no Windows-1252 codec to compare with");
    for (int b = 0; b < 256; ++b) {
        // One byte at a time, so that a failure concerns a single entry of the table.
        const QByteArray one(1, char(b));
        const QByteArray utf8 = TextFile::windows1252TableToUtf8(one);
        QCOMPARE(QString::fromUtf8(utf8), QString(system(one)));
        QCOMPARE(TextFile::windows1252ToUtf8(one), utf8);
        QByteArray byTable, bySystem;
        // The way back must give the very byte it began with, so no two bytes may share a
        // character.
        QVERIFY(TextFile::utf8ToWindows1252ByTable(utf8, byTable));
        QVERIFY(TextFile::utf8ToWindows1252(utf8, bySystem));
        QCOMPARE(byTable, one);
        QCOMPARE(bySystem, one);
    }
    // U+2603, U+0100 and U+1F600 alone, then "a" before U+2192: one lacking character refuses the
    // whole text, even after others that fit.
    for (const char *lacking : {"\xE2\x98\x83", "\xC4\x80", "\xF0\x9F\x98\x80", "a\xE2\x86\x92"}) {
        QByteArray out;
        QVERIFY(!TextFile::utf8ToWindows1252ByTable(lacking, out));
        QVERIFY(!TextFile::utf8ToWindows1252(lacking, out));
    }
}

void TextFileTest::characterTheCodePageLacksIsNotSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    SafeWrite::write(path, {"caf\xE9"});
    TextFile::Decoded d = TextFile::decode(TextFile::read(path));
    QCOMPARE(d.format.encoding, Encoding::Windows1252);
    // A snowman, which Windows-1252 lacks: nothing is written.
    QVERIFY(!TextFile::save(path, d.utf8 + "\xE2\x98\x83", d.format));
    // The refused save must not have touched the file: neither cut short nor written up to the
    // snowman.
    QCOMPARE(TextFile::read(path), QByteArray("caf\xE9"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.htm")});

    // An em dash, which it has.
    QVERIFY(TextFile::save(path, d.utf8 + "\xE2\x80\x94", d.format));
    // The em dash, three bytes in UTF-8, is the single byte 0x97 in Windows-1252.
    QCOMPARE(TextFile::read(path), QByteArray("caf\xE9\x97"));
}

// A folder holding one of each kind of thing that is not a page to read or write.
struct Oddities
{
    // The folder and all in it are removed with this object, so it has to live as long as the
    // paths are in use.
    QTemporaryDir dir;
    bool deviceMade = false;

    Oddities()
    {
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        SafeWrite::write(dir.filePath(QStringLiteral("plain.txt")), {"x"});
        // One byte above the largest size that may be read.
        QFile huge(dir.filePath(QStringLiteral("huge.htm")));
        // Sparse: no disk is used for it.
        if (!huge.open(QIODevice::WriteOnly) || !huge.resize(TextFile::maxSize + 1))
            qWarning("no sparse file");
        // Nobody writes to this pipe, so a plain blocking open for reading would hang the test
        // instead of failing.
        mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0644);
        // The device that /dev/null is, made here: only root may.
        deviceMade = mknod(QFile::encodeName(dir.filePath(QStringLiteral("device"))).constData(),
                           S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    mode_t kind(const QString &relative) const
    {
        // lstat looks at the thing itself without following a link; 0 stands for nothing there.
        struct stat st {};
        return lstat(QFile::encodeName(path(relative)).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    }
};

void addOddityRows(bool reading)
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("reason");
    // A missing file is a failure for reading only: a save simply creates it.
    if (reading) {
        QTest::newRow("missing file") << "missing.htm" << "No such file or directory";
        QTest::newRow("larger than 1 GiB") << "huge.htm" << "File too large";
    }
    QTest::newRow("folder") << "folder" << "Is a directory";
    QTest::newRow("through a missing folder") << "nowhere/page.htm" << "No such file or directory";
    QTest::newRow("through a regular file") << "plain.txt/page.htm" << "Not a directory";
    // The reason in the last two rows is not one of the system's error texts, unlike "Not a
    // directory" above.
    QTest::newRow("named pipe") << "pipe" << "Not a regular file";
    QTest::newRow("device node") << "device" << "Not a regular file";
}

void TextFileTest::unreadablePathsFail_data()
{
    addOddityRows(true);
}

void TextFileTest::unreadablePathsFail()
{
    QFETCH(QString, relative);
    QFETCH(QString, reason);
    const Oddities odd;
    if (relative == QLatin1String("device") && !odd.deviceMade)
        QSKIP("device nodes can only be made as root");
    const QString path = odd.path(relative);
    try {
        // Reading reports its failure by throwing, so reaching the next line is itself the
        // failure.
        TextFile::read(path);
        QFAIL("reading succeeded");
    } catch (const KavelError &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot open file ") + path);
        QCOMPARE(e.detail(), reason);
    }
}

void TextFileTest::readsToTheEndWhateverTheSizeSaid()
{
    // The system gives /proc files the size 0.
    const QString path = QStringLiteral("/proc/version");
    // Read through a standard stream, so that the expected bytes do not come from the code under
    // test.
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in)
        QSKIP("no /proc/version here");
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The precondition of the test: a reader that trusted this size would return no bytes at all.
    QCOMPARE(QFileInfo(path).size(), 0);
    QVERIFY(!expected.empty());
    QCOMPARE(TextFile::read(path), QByteArray::fromStdString(expected));
}

void TextFileTest::unwritablePathsFail_data()
{
    addOddityRows(false);
}

void TextFileTest::unwritablePathsFail()
{
    QFETCH(QString, relative);
    QFETCH(QString, reason);
    const Oddities odd;
    if (relative == QLatin1String("device") && !odd.deviceMade)
        QSKIP("device nodes can only be made as root");
    // Taken before the write to compare with afterwards. For a path through a missing folder it is
    // 0 and has to stay 0.
    const mode_t kind = odd.kind(relative);
    const QString path = odd.path(relative);
    // Unlike reading, SafeWrite returns its error instead of throwing it.
    const SafeWrite::Result result = SafeWrite::write(path, {"text"});
    QVERIFY2(result.error, "writing succeeded");
    QCOMPARE(result.error->message(), QStringLiteral("Cannot create file ") + path);
    QCOMPARE(result.error->detail(), reason);
    // Whatever was there is what it was.
    QCOMPARE(odd.kind(relative), kind);
    // The row through plain.txt must not have replaced that file with a folder or a new text.
    QCOMPARE(TextFile::read(odd.path(QStringLiteral("plain.txt"))), QByteArray("x"));
}

void TextFileTest::failedSaveLeavesOldFileWhole()
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    SafeWrite::write(page, {"old text"});
    // Permissions set by hand, so that the last check can tell whether a save keeps them.
    QFile::setPermissions(page, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // A file size limit makes the write come up short as on a full disk, for root too.
    struct rlimit before {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with "File too large".
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without root.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 1048576 bytes against a limit of 4096: the write fails after it has begun, not at opening.
    const SafeWrite::Result result = SafeWrite::write(page, {QByteArray(1 << 20, 'x')});
    // Kept in a variable rather than checked here: a failed check would return with the limit and
    // the ignored signal left in force for the tests that follow.
    const bool failed = result.error && result.error->message() == QStringLiteral("Cannot create file ") + page &&
                        result.error->detail() == QStringLiteral("File too large");
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);

    QVERIFY(failed);
    QCOMPARE(TextFile::read(page), QByteArray("old text"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.htm")});

    // After the failure, with the limit lifted, the same path can be saved as usual.
    SafeWrite::write(page, {"new text"});
    QCOMPARE(TextFile::read(page), QByteArray("new text"));
    // The User flags tell what the current user may do and depend on who runs the test, so they
    // are masked out.
    QCOMPARE(QFile::permissions(page) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

void TextFileTest::stampTellsAnotherProgramsChange_data()
{
    QTest::addColumn<QString>("change");
    // Recent gives the file a time 60 seconds ahead, otherwise an hour back. A stamp of a recent
    // file also keeps a hash of the content.
    QTest::addColumn<bool>("recent");
    QTest::addColumn<bool>("changed");
    QTest::newRow("none") << "none" << false << false;
    QTest::newRow("none, within the clock's resolution") << "none" << true << false;
    QTest::newRow("bytes appended") << "append" << false << true;
    QTest::newRow("a new file put in its place") << "replace" << false << true;
    QTest::newRow("only its time changed") << "touch" << false << true;
    QTest::newRow("removed") << "remove" << false << true;
    QTest::newRow("same size and time, other bytes") << "same stamp" << true << true;
}

void TextFileTest::stampTellsAnotherProgramsChange()
{
    QFETCH(QString, change);
    QFETCH(bool, recent);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    const QByteArray native = QFile::encodeName(path);
    SafeWrite::write(path, {"first text"});
    // A time in the future, or an hour ago: a later change may or may not get the same time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + (recent ? 60 : -3600), 123456789}};
    QCOMPARE(utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    FileStamp stamp;
    TextFile::read(path, &stamp);
    // With a time not yet past, a later write could leave size and time alike, so only then is the
    // hash needed.
    QCOMPARE(stamp.keepsContentHash(), recent);

    // Writes into the existing file without truncating it, so the inode stays the same. A failed
    // check returns from the lambda only.
    const auto overwrite = [&](const QByteArray &bytes, int flags) {
        const int fd = ::open(native.constData(), O_WRONLY | flags);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), bytes.size()), bytes.size());
        ::close(fd);
    };
    if (change == QLatin1String("append")) {
        overwrite(" and more", O_APPEND);
    } else if (change == QLatin1String("replace")) {
        // Same bytes and same time as the first file. Both exist at once before the rename, so
        // their inodes differ, and that alone gives the change away.
        const QString other = dir.filePath(QStringLiteral("other"));
        writeBytesTo(other, "first text");
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
        QCOMPARE(::rename(QFile::encodeName(other).constData(), native.constData()), 0);
    } else if (change == QLatin1String("touch")) {
        struct timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        QCOMPARE(utimensat(AT_FDCWD, native.constData(), now, 0), 0);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("same stamp")) {
        // Both texts have 10 bytes, so the size stays. With the time set back below, nothing but
        // the content hash can tell the difference.
        overwrite("other text", 0);
        QCOMPARE(utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    }
    QCOMPARE(!stamp.describes(path), changed);
    // A fresh OwnSaves has no save of its own on record to excuse a change, so its answer must
    // match the stamp's.
    QCOMPARE(OwnSaves().changedByAnotherProgram(path, stamp), changed);
}

void TextFileTest::namesOfAnyLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("secondLink");
    const QString longest = QString(251, u'a') + QStringLiteral(".htm");
    // 125 characters of two bytes, 4 for ".htm" and 1 for the "a" make 255 bytes in only 130
    // characters: code that counted characters would take this name for a short one.
    const QString twoByte = QString(125, u'\u00e9') + QStringLiteral(".htm") + u'a';
    QTest::newRow("255 bytes") << longest << false;
    QTest::newRow("255 bytes, two-byte characters") << twoByte << false;
    QTest::newRow("255 bytes, second hard link") << longest << true;
}

void TextFileTest::namesOfAnyLength()
{
    // The temporary files of a save fit beside a file whatever its name's length.
    QFETCH(QString, name);
    QFETCH(bool, secondLink);
    // 255 bytes is the longest name common Linux file systems take, so a temporary name made by
    // adding to this one could not be created.
    QCOMPARE(QFile::encodeName(name).size(), 255);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    SafeWrite::write(path, {"old"});
    if (secondLink)
        QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath(QStringLiteral("b"))).constData()), 0);
    // The file exists by now, in one row with a second link, so this save replaces where the first
    // one created.
    SafeWrite::write(path, {"new"});
    QCOMPARE(TextFile::read(path), QByteArray("new"));
    QStringList expected {name};
    if (secondLink)
        expected.append(QStringLiteral("b"));
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show.
    // Sorted by name, "b" comes after the name made of "a".
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TextFileTest::fileNamePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("full path") << QStringLiteral("/home/u/site/index.htm") << QStringLiteral("index.htm");
    QTest::newRow("no folder") << QStringLiteral("index.htm") << QStringLiteral("index.htm");
    // Nothing follows the last separator, so the name is empty, not "u".
    QTest::newRow("ends in separator") << QStringLiteral("/home/u/") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces kept") << QStringLiteral("/srv/my site/page two.htm") << QStringLiteral("page two.htm");
    // Only "/" separates folders here; splitting at the colon or the backslash would cut the name
    // short.
    QTest::newRow("colon and backslash are name characters")
        << QStringLiteral("/tmp/a:b\\c.htm") << QStringLiteral("a:b\\c.htm");
}

void TextFileTest::fileNamePart()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(TextFile::fileNamePart(path), name);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_TextFile.moc"
