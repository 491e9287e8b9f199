#include "TestSupport.h"

#include "core/TextFile.h"

#include <QDir>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

struct stat statusOf(const QString &path)
{
    struct stat st {};
    if (lstat(nativeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// Every extended attribute of the file with its value.
QMap<QByteArray, QByteArray> attributesOf(const QString &path)
{
    QMap<QByteArray, QByteArray> out;
    QByteArray names(4096, '\0');
    const ssize_t size = listxattr(nativeName(path).constData(), names.data(), names.size());
    if (size <= 0)
        return out;
    for (const QByteArray &name : names.first(size).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(4096, '\0');
        const ssize_t n = getxattr(nativeName(path).constData(), name.constData(), value.data(), value.size());
        out.insert(name, value.first(std::max<ssize_t>(n, 0)));
    }
    return out;
}

// An access ACL as the kernel keeps it: owner rw, the user nobody r, group r, mask r, others nothing.
QByteArray aclGivingNobodyRead()
{
    QByteArray acl;
    const auto put32 = [&](quint32 v) { v = qToLittleEndian(v); acl.append(reinterpret_cast<const char *>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        put32(quint32(tag) | quint32(perm) << 16);
        put32(id);
    };
    const quint32 none = 0xFFFFFFFF;
    put32(2);
    entry(0x01, 6, none);  // owner
    entry(0x02, 4, 65534); // nobody
    entry(0x04, 4, none);  // group
    entry(0x10, 4, none);  // mask
    entry(0x20, 0, none);  // others
    return acl;
}

// Small file systems and binds made for one test, undone in reverse order.
struct Mounts
{
    QStringList points;

    bool mount(const QStringList &arguments)
    {
        if (QProcess::execute(QStringLiteral("mount"), arguments) != 0)
            return false;
        if (!arguments.join(u' ').contains(QLatin1String("remount")))
            points.prepend(arguments.last());
        return true;
    }
    ~Mounts()
    {
        for (const QString &point : points)
            QProcess::execute(QStringLiteral("umount"), {point});
    }
};

// Answers No to every box of the name that comes up until the flag is lowered, remembering that one did.
std::shared_ptr<bool> refuseBoxes(const QString &name, std::shared_ptr<bool> watching)
{
    auto seen = std::make_shared<bool>(false);
    whenModal([=](QWidget *w) {
        if (!*watching)
            return true;
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->objectName() == name) {
            *seen = true;
            box->button(QMessageBox::No)->click();
        }
        return false;
    });
    return seen;
}

} // namespace

class SavingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void openFailsThenSave_data();
    void openFailsThenSave();
    void saveKeepsTheFile_data();
    void saveKeepsTheFile();
    void unsavedChangesAreSignalled();
    void inPlaceSaveOnAFullDisk_data();
    void inPlaceSaveOnAFullCopyOnWriteDisk();
    void inPlaceSaveOnAFullDisk();
    void anotherProgramsChange_data();
    void anotherProgramsChange();
    void windowsOfOursNeverAsk();
    void characterTheCodePageLacks_data();
    void characterTheCodePageLacks();
};

void SavingTest::openFailsThenSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sparse file over the limit") << "sparse" << "File too large";
    QTest::newRow("named pipe") << "pipe" << "Not a regular file";
    QTest::newRow("device node") << "device" << "Not a regular file";
    QTest::newRow("name not there yet") << "missing" << "No such file or directory";
}

void SavingTest::openFailsThenSave()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    const QByteArray native = nativeName(path);
    if (kind == QLatin1String("sparse")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(1100 * 1024 * 1024));
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("device")) {
        if (mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("device nodes can only be made as root");
    }
    const struct stat before = statusOf(path);

    TestProgram program;
    QString message, shownReason;
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message, &shownReason);
    DocumentWindow *document = program.open(path);
    QVERIFY(document);
    QCOMPARE(message, QStringLiteral("Cannot open file %1.").arg(path));
    QCOMPARE(shownReason, reason);
    QCOMPARE(document->caption(), QStringLiteral("Untitled"));
    document->editor()->setSelText(QStringLiteral("typed"));

    const bool free = kind == QLatin1String("missing");
    // Only a free name is kept for Save; otherwise Save asks for a name (cancelled here).
    QCOMPARE(document->filePath(), free ? path : QString());
    QString offered;
    if (!free)
        answerFileDialog(QString(), &offered);
    document->save();
    if (free) {
        QCOMPARE(readBytes(path), QByteArray("typed"));
        return;
    }
    QCOMPARE(offered, QStringLiteral("Untitled"));
    QVERIFY(document->editor()->hasUnsavedChanges());
    const struct stat after = statusOf(path);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_rdev, before.st_rdev);
}

void SavingTest::saveKeepsTheFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("owner and group") << "owner";
    QTest::newRow("mode with set-group-ID") << "mode";
    QTest::newRow("second hard link") << "hard link";
    QTest::newRow("symbolic link") << "symlink";
    QTest::newRow("extended attribute") << "xattr";
    QTest::newRow("access ACL") << "acl";
}

void SavingTest::saveKeepsTheFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    const QString other = dir.filePath(QStringLiteral("other.htm"));
    const QByteArray native = nativeName(path);
    writeBytes(path, "old text\n");
    QString opened = path;
    if (kind == QLatin1String("owner")) {
        if (chown(native.constData(), 65534, 65534) != 0)
            QSKIP("only root gives a file to another user");
        QCOMPARE(chmod(native.constData(), 0640), 0);
    } else if (kind == QLatin1String("mode")) {
        QCOMPARE(chmod(native.constData(), 02754), 0);
    } else if (kind == QLatin1String("hard link")) {
        QCOMPARE(link(native.constData(), nativeName(other).constData()), 0);
    } else if (kind == QLatin1String("symlink")) {
        QCOMPARE(symlink("page.htm", nativeName(other).constData()), 0);
        opened = other;
    } else if (kind == QLatin1String("xattr")) {
        if (setxattr(native.constData(), "user.origin", "kept", 4, 0) != 0)
            QSKIP("this file system keeps no extended attributes");
    } else if (kind == QLatin1String("acl")) {
        const QByteArray acl = aclGivingNobodyRead();
        if (setxattr(native.constData(), "system.posix_acl_access", acl.constData(), acl.size(), 0) != 0)
            QSKIP("this file system keeps no ACLs");
    }
    const struct stat before = statusOf(path);
    const QMap<QByteArray, QByteArray> attributes = attributesOf(path);

    TestProgram program;
    DocumentWindow *document = program.open(opened);
    QVERIFY(document);
    document->editor()->setSelText(QStringLiteral("new "));
    document->save();
    QVERIFY(!document->editor()->hasUnsavedChanges());

    QCOMPARE(readBytes(path), QByteArray("new old text\n"));
    const struct stat after = statusOf(path);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(attributesOf(path), attributes);
    if (kind == QLatin1String("hard link")) {
        QCOMPARE(readBytes(other), QByteArray("new old text\n"));
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
    }
    if (kind == QLatin1String("symlink")) {
        QVERIFY(S_ISLNK(statusOf(other).st_mode));
        QCOMPARE(QFileInfo(other).symLinkTarget(), path);
    }
    // No temporary file is left behind.
    QStringList expected {QStringLiteral("page.htm")};
    if (kind == QLatin1String("hard link") || kind == QLatin1String("symlink"))
        expected.prepend(QStringLiteral("other.htm"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
}

void SavingTest::inPlaceSaveOnAFullDisk_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("fits");
    QTest::newRow("second hard link, text fits") << false << true;
    QTest::newRow("second hard link, disk full") << false << false;
    QTest::newRow("folder not writable, text fits") << true << true;
    QTest::newRow("folder not writable, disk full") << true << false;
}

void SavingTest::inPlaceSaveOnAFullDisk()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, fits);
    QTemporaryDir dir;
    const QString fs = dir.filePath(QStringLiteral("fs"));
    QVERIFY(QDir().mkpath(fs));
    Mounts mounts;
    if (!mounts.mount({"-t", "tmpfs", "-o", "size=64k", "tmpfs", fs}))
        QSKIP("no small file system can be mounted here (needs the right to mount)");
    const QString page = fs + QStringLiteral("/page.htm");
    const QByteArray old(40 * 1024, 'o');
    writeBytes(page, old);
    QString path = page;
    QString second;
    if (readOnlyFolder) {
        // The folder seen read-only, which stops root too, with the page itself writable in it.
        const QString view = dir.filePath(QStringLiteral("view"));
        QVERIFY(QDir().mkpath(view));
        path = view + QStringLiteral("/page.htm");
        if (!mounts.mount({"--bind", fs, view}) || !mounts.mount({"-o", "remount,bind,ro", view}) ||
            !mounts.mount({"--bind", page, path}))
            QSKIP("no read-only bind mount can be made here");
    } else {
        second = fs + QStringLiteral("/second.htm");
        QCOMPARE(link(nativeName(page).constData(), nativeName(second).constData()), 0);
    }

    TestProgram program;
    DocumentWindow *document = program.open(path);
    QVERIFY(document);
    const QString typed((fits ? 10 : 60) * 1024, u'n');
    document->editor()->setSelText(typed);
    QString message, reason;
    if (!fits)
        answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message, &reason);
    document->save();

    const QByteArray expected = fits ? typed.toUtf8() + old : old;
    QCOMPARE(readBytes(path), expected);
    if (!second.isEmpty())
        QCOMPARE(readBytes(second), expected);
    QCOMPARE(document->editor()->hasUnsavedChanges(), !fits);
    if (!fits) {
        QCOMPARE(message, QStringLiteral("Cannot create file %1.").arg(path));
        QCOMPARE(reason, QStringLiteral("No space left on device"));
        QCOMPARE(documentText(document), typed.toUtf8() + old);
    }
}

void SavingTest::inPlaceSaveOnAFullCopyOnWriteDisk()
{
    // Overwriting a file in place there takes new room for every byte: reserving the file's size is
    // not enough, and a full disk would stop the write halfway through the page.
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("btrfs.img"));
    const QString fs = dir.filePath(QStringLiteral("fs"));
    QVERIFY(QDir().mkpath(fs));
    {
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(120 * 1024 * 1024));
    }
    Mounts mounts;
    if (QProcess::execute(QStringLiteral("mkfs.btrfs"), {"-q", "-f", image}) != 0 ||
        !mounts.mount({"-o", "loop", image, fs}))
        QSKIP("no Btrfs file system can be made and mounted here (needs btrfs-progs and loop devices)");
    const QString page = fs + QStringLiteral("/page.htm");
    const QString second = fs + QStringLiteral("/second.htm");
    const QByteArray old(10 * 1024 * 1024, 'o');
    writeBytes(page, old);
    QCOMPARE(link(nativeName(page).constData(), nativeName(second).constData()), 0);
    // Full but for a little more than the page grows by.
    const QString spacer = fs + QStringLiteral("/spacer");
    writeBytes(spacer, QByteArray(3 * 1024 * 1024, 's'));
    ::sync();
    {
        QFile filler(fs + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(64 * 1024, 'f');
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
    }
    QVERIFY(QFile::remove(spacer));
    ::sync();

    TestProgram program;
    DocumentWindow *document = program.open(page);
    QVERIFY(document);
    document->editor()->setSelText(QString(1024 * 1024, u'n'));
    QString message, reason;
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message, &reason);
    document->save();
    QCOMPARE(reason, QStringLiteral("No space left on device"));
    QVERIFY(readBytes(page) == old);
    QVERIFY(readBytes(second) == old);
    QVERIFY(document->editor()->hasUnsavedChanges());
}

void SavingTest::anotherProgramsChange_data()
{
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("answer");
    QTest::newRow("save, yes overwrites") << false << int(QMessageBox::Yes);
    QTest::newRow("save, no keeps theirs") << false << int(QMessageBox::No);
    QTest::newRow("closing, yes overwrites") << true << int(QMessageBox::Yes);
    QTest::newRow("closing, no keeps the window") << true << int(QMessageBox::No);
}

void SavingTest::anotherProgramsChange()
{
    QFETCH(bool, closing);
    QFETCH(int, answer);
    const bool overwrite = answer == QMessageBox::Yes;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TestProgram program;
    DocumentWindow *document = program.openWith("loaded\n", dir.path());
    QPointer<DocumentWindow> watch = document;
    document->editor()->setSelText(QStringLiteral("mine "));
    writeBytes(path, "theirs, and longer\n");

    QString question;
    answerBox(QStringLiteral("OverwritePrompt"), QMessageBox::StandardButton(answer), &question);
    if (closing) {
        answerBox(QStringLiteral("SavePrompt"), QMessageBox::Yes);
        document->closeDocument();
    } else {
        document->save();
    }
    QCOMPARE(question, QStringLiteral("page.htm was changed by another program. Overwrite it?"));
    QCOMPARE(readBytes(path), overwrite ? QByteArray("mine loaded\n") : QByteArray("theirs, and longer\n"));
    if (closing) {
        QTRY_COMPARE(watch.isNull(), overwrite);
        return;
    }
    QCOMPARE(documentText(document), QByteArray("mine loaded\n"));
    QCOMPARE(document->editor()->hasUnsavedChanges(), !overwrite);

    // The window's own save is no other program's change: the next save asks nothing.
    if (overwrite) {
        auto watching = std::make_shared<bool>(true);
        const auto asked = refuseBoxes(QStringLiteral("OverwritePrompt"), watching);
        document->editor()->setSelText(QStringLiteral("again "));
        document->save();
        *watching = false;
        QVERIFY(!*asked);
        QCOMPARE(readBytes(path), QByteArray("mine again loaded\n"));
    }
}

void SavingTest::windowsOfOursNeverAsk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TestProgram program;
    DocumentWindow *first = program.openWith("text\n", dir.path());
    DocumentWindow *second = program.open(path);
    QVERIFY(first != second);
    auto watching = std::make_shared<bool>(true);
    const auto asked = refuseBoxes(QStringLiteral("OverwritePrompt"), watching);
    first->editor()->setSelText(QStringLiteral("first "));
    second->editor()->setSelText(QStringLiteral("second "));
    first->save();
    QCOMPARE(readBytes(path), QByteArray("first text\n"));
    second->save();
    QCOMPARE(readBytes(path), QByteArray("second text\n"));
    first->editor()->setSelText(QStringLiteral("more "));
    first->save();
    *watching = false;
    QVERIFY(!*asked);
    QCOMPARE(readBytes(path), QByteArray("first more text\n"));
}

void SavingTest::characterTheCodePageLacks_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes saves UTF-8") << int(QMessageBox::Yes);
    QTest::newRow("no saves nothing") << int(QMessageBox::No);
}

void SavingTest::characterTheCodePageLacks()
{
    QFETCH(int, answer);
    const bool yes = answer == QMessageBox::Yes;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TestProgram program;
    DocumentWindow *document = program.openWith("caf\xE9\n", dir.path());
    QCOMPARE(document->textFormat().encoding, TextFormat::Encoding::Windows1252);
    document->editor()->setSelText(QStringLiteral("\u2192"));

    QString question;
    answerBox(QStringLiteral("Utf8Prompt"), QMessageBox::StandardButton(answer), &question);
    document->save();
    QCOMPARE(question, QStringLiteral("page.htm holds characters that Windows-1252 cannot store. Save it as UTF-8?"));
    QCOMPARE(readBytes(path), yes ? QByteArray("\xE2\x86\x92" "caf\xC3\xA9\n") : QByteArray("caf\xE9\n"));
    QCOMPARE(document->editor()->hasUnsavedChanges(), !yes);
    QCOMPARE(document->textFormat().encoding, yes ? TextFormat::Encoding::Utf8 : TextFormat::Encoding::Windows1252);
}

// A change that empties the control's undo history leaves its own save point reading "unmodified":
// the document's flag must not follow it.
void SavingTest::unsavedChangesAreSignalled()
{
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("one two\n", dir.path());
    QVERIFY(document);
    Editor *editor = document->editor();
    QSignalSpy spy(editor, &Editor::unsavedChangesChanged);
    QCOMPARE(editor->replaceAll("two", "2", {}), 1);
    QVERIFY(editor->hasUnsavedChanges());
    QVERIFY(!editor->isModified());
    editor->setSelText(QStringLiteral("and "));
    document->save();
    QVERIFY(!editor->hasUnsavedChanges());
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy[0][0].toBool(), true);
    QCOMPARE(spy[1][0].toBool(), false);
    QCOMPARE(readBytes(document->filePath()), QByteArray("one 2and \n"));
}

QTEST_MAIN(SavingTest)
#include "tst_Saving.moc"
