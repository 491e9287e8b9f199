#include "BoxAnswer.h"
#include "SystemFaults.h"
#include "TestSupport.h"

#include "app/StoppedSaveQuestions.h"
#include "core/DescriptorReserve.h"
#include "core/JournalFile.h"
#include "core/RecoveryStore.h"
#include "core/SafeWrite.h"
#include "core/SaveRecord.h"
#include "core/StateFolder.h"
#include "core/StoppedSaves.h"
#include "core/TextFile.h"

#include <QDir>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The result is a temporary, so a pointer taken with constData() in a call's arguments lasts until
// that call returns and must not be kept longer.
QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

// Uses lstat(), so a symbolic link is reported as itself and not as the file it points to;
// saveKeepsTheFile() needs this to see that a link is still a link. A failed call gives a mode of
// 0, which no existing file has, as the mode also holds the file's type.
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
    // The names come in one block, each ended by a zero byte. Names that together exceed 4096
    // bytes make listxattr() fail, and the result is then empty, just as for a file without
    // attributes.
    QMap<QByteArray, QByteArray> out;
    QByteArray names(4096, '\0');
    const ssize_t size = listxattr(nativeName(path).constData(), names.data(), names.size());
    if (size <= 0)
        return out;
    for (const QByteArray &name : names.first(size).split('\0')) {
        // The zero byte after the last name gives the split one empty piece: "user.origin\0"
        // becomes "user.origin" and "".
        if (name.isEmpty())
            continue;
        QByteArray value(4096, '\0');
        const ssize_t n = getxattr(nativeName(path).constData(), name.constData(), value.data(), value.size());
        // getxattr() returns -1 on failure; the lower bound of 0 turns that into an empty value,
        // as first() must not be given a negative length.
        out.insert(name, value.first(std::max<ssize_t>(n, 0)));
    }
    return out;
}

// An access ACL as the kernel keeps it: owner rw, the user nobody r, group r, mask r, others nothing.
QByteArray aclGivingNobodyRead()
{
    // The layout is a 32-bit header followed by entries of 8 bytes, little-endian whatever the
    // host: 4 + 5 * 8 = 44 bytes here. The kernel refuses entries out of this order, and it
    // refuses an entry for a named user when no mask is given.
    QByteArray acl;
    const auto put32 = [&](quint32 v) { v = qToLittleEndian(v); acl.append(reinterpret_cast<const char *>(&v), 4); };
    // Tag and permissions share one 32-bit word with the tag in the low half, so the tag comes
    // first in memory. The entry for nobody gives 0x00040002, stored as 02 00 04 00, followed by
    // the id 65534 as FE FF 00 00.
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        put32(quint32(tag) | quint32(perm) << 16);
        put32(id);
    };
    // Fills the id field of the entries that name no particular user or group.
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
    // Mount points with the newest first, the order in which the destructor must unmount them: a
    // file system with another mount inside it is busy.
    QStringList points;

    // Runs the mount program and returns false if it cannot, so that the caller can skip. The
    // mount point must be the last argument, as that is what gets remembered.
    bool mount(const QStringList &arguments)
    {
        if (QProcess::execute(QStringLiteral("mount"), arguments) != 0)
            return false;
        // A remount changes a mount that is already in the list; adding it again would unmount its
        // point twice.
        if (!arguments.join(u' ').contains(QLatin1String("remount")))
            points.prepend(arguments.last());
        return true;
    }
    // Declare a Mounts after the QTemporaryDir that holds its points: it is then destroyed first,
    // and the folder is removed with nothing mounted in it.
    ~Mounts()
    {
        for (const QString &point : points)
            QProcess::execute(QStringLiteral("umount"), {point});
    }
};

// The files of the folder, hidden ones too.
QStringList filesOf(const QString &folder)
{
    // Sorted by name, so the result can be compared directly with a list written in that order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The records of saves in a folder of records (the room kept there for one is none).
QStringList recordsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.record")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Fills the file system of the folder until it takes no more.
void fill(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::Append))
        return;
    const QByteArray chunk(1024, 'f');
    while (filler.write(chunk) == chunk.size() && filler.flush()) {
    }
}

// The records of saves and the copies of old text in the state folder that XDG_STATE_HOME names.
QStringList savesLeftInState()
{
    const QString state = StateFolder::defaultPath();
    QStringList out = recordsIn(state + QStringLiteral("/kept"));
    for (const QString &name : filesOf(state))
        if (name.contains(QLatin1String(".old-")))
            out.append(name);
    return out;
}

// Answers No to every box of the name that comes up until the flag is lowered, remembering that one did.
std::shared_ptr<bool> refuseBoxes(const QString &name, std::shared_ptr<bool> watching)
{
    // Both flags are shared pointers copied into the callback, so they stay valid for as long as
    // the callback is kept, even after the test function has returned.
    auto seen = std::make_shared<bool>(false);
    whenModal([=](QWidget *w) {
        // The callback returns true once the flag is lowered. Until then it returns false, even
        // after answering a box, so that a second box is caught too.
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
    void initTestCase()
    {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // Copies of old text go to a state folder of the test's own.
        QVERIFY(stateHome.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
    }
    void cleanup()
    {
        SystemFaults::clear();
        // Records a failed test left would be told in the next one.
        QDir(StateFolder::defaultPath() + QStringLiteral("/kept")).removeRecursively();
    }
    void openFailsThenSave_data();
    void openFailsThenSave();
    void saveKeepsTheFile_data();
    void saveKeepsTheFile();
    void unsavedChangesAreSignalled();
    void inPlaceSaveOnAFullDisk_data();
    void inPlaceSaveOnAFullCopyOnWriteDisk();
    void inPlaceSaveOnAFullDisk();
    void saveWithAFullStateFolder_data();
    void saveWithAFullStateFolder();
    void anotherProgramsChange_data();
    void anotherProgramsChange();
    void windowsOfOursNeverAsk_data();
    void windowsOfOursNeverAsk();
    void characterTheCodePageLacks_data();
    void characterTheCodePageLacks();
    void failedCallsLeaveTheFileWhole_data();
    void failedCallsLeaveTheFileWhole();
    void foldersAreSynced_data();
    void foldersAreSynced();
    void killedAtEveryMomentOfASave_data();
    void killedAtEveryMomentOfASave();
    void fileSizeLimitGivesTheBox();
    void changedByAnotherProgramDuringTheSave_data();
    void changedByAnotherProgramDuringTheSave();
    void descriptorsExhausted_data();
    void descriptorsExhausted();
    void folderSyncFailureIsNoOtherProgramsChange();
    void stoppedSavesAreToldTruly_data();
    void stoppedSavesAreToldTruly();
    void actingOnAStoppedSave_data();
    void actingOnAStoppedSave();
    void aRestoreThatFailsIsToldTruly_data();
    void aRestoreThatFailsIsToldTruly();
    void aSaveUnderWayIsNoStoppedSave_data();
    void aSaveUnderWayIsNoStoppedSave();
    void anotherUsersRecordIsNotActedOn();
    void folderThatKeepsEveryName_data();
    void folderThatKeepsEveryName();
    void stateFolderIsChecked_data();
    void stateFolderIsChecked();
    void removedCopiesOfUnsavedTextAreSynced();
    void copyThatCannotBeRemovedIsNamed_data();
    void copyThatCannotBeRemovedIsNamed();
    void failedCopyThatCannotBeRemovedIsNamed();
    void recordsHashTheBytesWhateverTheirPieces();

private:
    // A member, so that the folder lasts as long as the test object and is removed with it.
    QTemporaryDir stateHome;
};

// The kind selects how the page is made; the reason is the exact text the box must show.
void SavingTest::openFailsThenSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sparse file over the limit") << "sparse" << "File too large";
    QTest::newRow("named pipe") << "pipe" << "Not a regular file";
    QTest::newRow("device node") << "device" << "Not a regular file";
    QTest::newRow("name not there yet") << "missing" << "No such file or directory";
    QTest::newRow("read ends before the size") << "ends early" << "The file ended after 4000 of its 10000 bytes";
    QTest::newRow("read fails") << "read fails" << "Input/output error";
}

// Opening must fail with a box and leave an untitled window that can be typed in. Saving from that
// window must not touch the thing that could not be opened, unless the name was free.
void SavingTest::openFailsThenSave()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    const QByteArray native = nativeName(path);
    if (kind == QLatin1String("sparse")) {
        QFile f(path);
        // Enlarging an empty file leaves a hole, so 1100 MiB take next to no disk room. The
        // product, 1153433600, still fits an int.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(1100 * 1024 * 1024));
    } else if (kind == QLatin1String("pipe")) {
        // Opening a pipe for reading normally waits for a writer, and there is none here, so a
        // program that does not check the file's type first could hang.
        QCOMPARE(mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("device")) {
        if (mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("device nodes can only be made as root");
    } else if (kind == QLatin1String("ends early") || kind == QLatin1String("read fails")) {
        writeBytes(path, QByteArray(10000, 'o'));
        // The fault starts at byte 4000 of 10000. With error 0 the read just ends there, as if the
        // file had become shorter; with EIO the read itself fails.
        SystemFaults::fail(SystemFaults::Call::Read, path, kind == QLatin1String("read fails") ? EIO : 0, 4000);
    }
    // For the missing name this is all zeros, and it is not compared: that row returns before the
    // checks at the end.
    const struct stat before = statusOf(path);

    TestProgram program;
    QString message, shownReason;
    // Must come before open(), which does not return until the box is answered.
    answerBox(QStringLiteral("ErrorBox"), QMessageBox::Ok, &message, &shownReason);
    DocumentWindow *document = program.open(path);
    // The faults are for the opening alone; the save below runs with working system calls.
    SystemFaults::clear();
    QVERIFY(document);
    QCOMPARE(message, QStringLiteral("Cannot open file %1.").arg(path));
    QCOMPARE(shownReason, reason);
    QCOMPARE(document->caption(), QStringLiteral("Untitled"));
    document->editor()->setSelText(QStringLiteral("typed"));

    const bool free = kind == QLatin1String("missing");
    // Only a free name is kept for Save; otherwise Save asks for a name (cancelled here).
    QCOMPARE(document->filePath(), free ? path : QString());
    // Receives the name the file dialog proposes. It must be the plain "Untitled", not the path
    // that failed to open.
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
    // The mode includes the file's type, so this also shows that a pipe or device was not replaced
    // by a regular file. st_rdev shows that a device node still stands for the same device.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_rdev, before.st_rdev);
}

// Each kind gives the page one property that is easily lost when a new file takes the place of the
// old one.
void SavingTest::saveKeepsTheFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("owner and group") << "owner";
    QTest::newRow("mode with set-group-ID") << "mode";
    QTest::newRow("second hard link") << "hard link";
    QTest::newRow("symbolic link") << "symlink";
    QTest::newRow("extended attribute") << "xattr";
    QTest::newRow("access ACL") << "acl";
    QTest::newRow("owner the new file cannot take") << "owner refused";
    QTest::newRow("file mounted on its own") << "bind mount";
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
    Mounts mounts;
    if (kind == QLatin1String("owner") || kind == QLatin1String("owner refused")) {
        if (chown(native.constData(), 65534, 65534) != 0)
            QSKIP("only root gives a file to another user");
        QCOMPARE(chmod(native.constData(), 0640), 0);
        // As for a user whose group the file's is not: the new file cannot take it.
        if (kind == QLatin1String("owner refused"))
            SystemFaults::fail(SystemFaults::Call::Chown, dir.path(), EPERM);
    } else if (kind == QLatin1String("bind mount")) {
        // A file mounted over a name of the folder, as containers are given theirs: it cannot be
        // renamed over, only written.
        const QString source = dir.filePath(QStringLiteral("source"));
        QVERIFY(QDir().mkpath(source));
        writeBytes(source + QStringLiteral("/page.htm"), "old text\n");
        if (!mounts.mount({"--bind", source + QStringLiteral("/page.htm"), path}))
            QSKIP("no bind mount can be made here (needs the right to mount)");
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
    // Written in place: the same file.
    if (kind == QLatin1String("owner refused") || kind == QLatin1String("bind mount")) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_dev, before.st_dev);
    }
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
    QCOMPARE(savesLeftInState(), QStringList());
}

// Two reasons to write in place, a second hard link and a folder that takes no new file, each with
// text that fits and text that does not.
void SavingTest::inPlaceSaveOnAFullDisk_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("fits");
    QTest::newRow("second hard link, text fits") << false << true;
    QTest::newRow("second hard link, disk full") << false << false;
    QTest::newRow("folder not writable, text fits") << true << true;
    QTest::newRow("folder not writable, disk full") << true << false;
}

// The file system holds 64 KiB and the old page takes 40. Typing 10 more gives 50, which fits;
// typing 60 gives 100, which does not. Even in the fitting case the old and new text together need
// 90 KiB, so the save cannot succeed with a second file on the same disk.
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
        // The remount makes the view read-only while fs stays writable, and the page is bound from
        // fs, so it can be written through the view. The list of points is then page, view, fs,
        // which is the order they are unmounted in.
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

    // The typed text goes in front of the old. On a full disk the page must hold the old text to
    // the last byte, not a shortened mix.
    const QByteArray expected = fits ? typed.toUtf8() + old : old;
    QCOMPARE(readBytes(path), expected);
    if (!second.isEmpty())
        QCOMPARE(readBytes(second), expected);
    QCOMPARE(document->editor()->hasUnsavedChanges(), !fits);
    if (!fits) {
        QCOMPARE(message, QStringLiteral("Cannot create file %1.").arg(path));
        QCOMPARE(reason, QStringLiteral("No space left on device"));
        // A failed save must not cost the user anything typed: the editor still holds the whole
        // new text.
        QCOMPARE(documentText(document), typed.toUtf8() + old);
    }
}

void SavingTest::inPlaceSaveOnAFullCopyOnWriteDisk()
{
    // Overwriting a file in place there takes new room for every byte: reserving the file's size is
    // not enough, and a full disk would stop the write halfway through the page.
    QTemporaryDir dir;
    // The image is a sparse file of 120 MiB; it takes room on the real disk only as Btrfs writes
    // to it.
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
    // The page will grow from 10 to 11 MiB. Removing this spacer later leaves about 3 MiB free,
    // enough for the growth of 1 MiB but far too little for 11 MiB of rewritten blocks.
    writeBytes(spacer, QByteArray(3 * 1024 * 1024, 's'));
    ::sync();
    {
        QFile filler(fs + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray chunk(64 * 1024, 'f');
        // The flush passes each chunk on to the kernel. Without it QFile could hold data in its
        // buffer, and the lack of room would show later than the write that caused it.
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
    }
    // Btrfs gives the blocks of a removed file back when its transaction is committed, which the
    // sync after this brings about.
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

void SavingTest::saveWithAFullStateFolder_data()
{
    QTest::addColumn<bool>("inPlace");
    // Whether the room for a record was kept while there was room.
    QTest::addColumn<bool>("reserve");
    QTest::newRow("in place, the kept room takes the record") << true << true;
    QTest::newRow("no unnamed files, the kept room takes the record") << false << true;
    QTest::newRow("in place, no room kept: the box names the state folder") << true << false;
}

void SavingTest::saveWithAFullStateFolder()
{
    // The page's disk has room but the state folder's is full: the record of what a save puts
    // beside the page is written over the room kept for one, the copy of the old text goes beside
    // the page, and the save is done, again and again. Where no room was kept, the save fails and
    // says that it is the state folder that took no record.
    QFETCH(bool, inPlace);
    QFETCH(bool, reserve);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(home));
    Mounts mounts;
    if (!mounts.mount({"-t", "tmpfs", "-o", "size=64k", "tmpfs", home}))
        QSKIP("no small file system can be mounted here (needs the right to mount)");
    qputenv("XDG_STATE_HOME", QFile::encodeName(home));
    const auto restoreHome = qScopeGuard([&] { qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path())); });
    const QString kept = StateFolder::defaultPath() + QStringLiteral("/kept");
    const Descriptor records = SaveRecord::folderIn(StateFolder());
    if (reserve)
        SaveRecord::keepReserve(records);
    fill(home);

    const QString pages = dir.filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(pages));
    const QString path = pages + QStringLiteral("/page.htm");
    writeBytes(path, "old\n");
    QStringList files {QStringLiteral("page.htm")};
    if (inPlace) {
        QCOMPARE(link(nativeName(path).constData(), nativeName(pages + QStringLiteral("/other.htm")).constData()), 0);
        files.prepend(QStringLiteral("other.htm"));
    } else {
        SystemFaults::fail(SystemFaults::Call::UnnamedFile, pages, EOPNOTSUPP);
    }
    for (const QByteArray &text : {QByteArray("new\n"), QByteArray("newer\n")}) {
        // While the save is under way, its record names what it put beside the page.
        QString recorded;
        SystemFaults::beforeClose(pages, [&] {
            const QStringList names = recordsIn(kept);
            if (names.size() == 1)
                if (const auto contents = SaveRecord::decode(readBytes(kept + u'/' + names[0])))
                    recorded = QFile::decodeName(contents->left);
        });
        const SafeWrite::Result saved = SafeWrite::write(path, {text});
        if (!reserve) {
            QVERIFY(saved.error);
            QCOMPARE(saved.error->detail(),
                     QStringLiteral("No space left on device (while keeping the record of the save in %1)").arg(kept));
            QCOMPARE(readBytes(path), QByteArray("old\n"));
            QCOMPARE(filesOf(pages), files);
            QCOMPARE(savesLeftInState(), QStringList());
            return;
        }
        QVERIFY2(!saved.error, qPrintable(saved.error ? saved.error->detail() : QString()));
        QVERIFY(saved.note.isEmpty());
        QCOMPARE(QFileInfo(recorded).absolutePath(), QFileInfo(path).absolutePath());
        QCOMPARE(readBytes(path), text);
        QCOMPARE(filesOf(pages), files);
        QCOMPARE(savesLeftInState(), QStringList());
    }
}

// The answer is stored as an int because the column then needs no registered type; the test turns
// it back into a button.
void SavingTest::anotherProgramsChange_data()
{
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("answer");
    QTest::newRow("save, yes overwrites") << false << int(QMessageBox::Yes);
    QTest::newRow("save, no keeps theirs") << false << int(QMessageBox::No);
    QTest::newRow("closing, yes overwrites") << true << int(QMessageBox::Yes);
    QTest::newRow("closing, no keeps the window") << true << int(QMessageBox::No);
}

// The page is changed behind the window's back, between opening and saving. Yes must put the
// window's text on disk, and No must leave the other program's text there and the window unsaved.
void SavingTest::anotherProgramsChange()
{
    QFETCH(bool, closing);
    QFETCH(int, answer);
    const bool overwrite = answer == QMessageBox::Yes;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TestProgram program;
    DocumentWindow *document = program.openWith("loaded\n", dir.path());
    // Turns null when the window is deleted, which is how the closing rows find out whether it
    // went away.
    QPointer<DocumentWindow> watch = document;
    document->editor()->setSelText(QStringLiteral("mine "));
    // The new text has 19 bytes against the 7 loaded, so the change shows in the size even if both
    // writes get the same time stamp.
    writeBytes(path, "theirs, and longer\n");

    QString question;
    answerBox(QStringLiteral("OverwritePrompt"), QMessageBox::StandardButton(answer), &question);
    if (closing) {
        // Closing raises two boxes, first whether to save and then whether to overwrite. Both
        // answers are arranged beforehand, each tied to its box by name.
        answerBox(QStringLiteral("SavePrompt"), QMessageBox::Yes);
        document->closeDocument();
    } else {
        document->save();
    }
    QCOMPARE(question, QStringLiteral("page.htm was changed by another program. Overwrite it?"));
    QCOMPARE(readBytes(path), overwrite ? QByteArray("mine loaded\n") : QByteArray("theirs, and longer\n"));
    if (closing) {
        // Retries for a while, since a closed window may be deleted only when the event loop runs
        // again.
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
        // The caret stayed behind "mine ", so the second insertion lands between it and "loaded".
        QCOMPARE(readBytes(path), QByteArray("mine again loaded\n"));
    }
}

void SavingTest::windowsOfOursNeverAsk_data()
{
    QTest::addColumn<QString>("secondName");
    QTest::newRow("same name") << "";
    QTest::newRow("second hard link") << "hard link";
    QTest::newRow("symbolic link") << "symlink";
}

// Two windows on the same file save in turn, and neither may ask about the other's save. The last
// save wins with that window's whole text; nothing is merged.
void SavingTest::windowsOfOursNeverAsk()
{
    QFETCH(QString, secondName);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    const QString other = dir.filePath(QStringLiteral("other.htm"));
    writeBytes(path, "text\n");
    QString secondPath = path;
    if (secondName == QLatin1String("hard link")) {
        QCOMPARE(link(nativeName(path).constData(), nativeName(other).constData()), 0);
        secondPath = other;
    } else if (secondName == QLatin1String("symlink")) {
        QCOMPARE(symlink("page.htm", nativeName(other).constData()), 0);
        secondPath = other;
    }
    TestProgram program;
    DocumentWindow *first = program.open(path);
    DocumentWindow *second = program.open(secondPath);
    // Opening the same file again must give a second window and not bring back the first, or the
    // rest would test nothing.
    QVERIFY(first != second);
    auto watching = std::make_shared<bool>(true);
    const auto asked = refuseBoxes(QStringLiteral("OverwritePrompt"), watching);
    first->editor()->setSelText(QStringLiteral("first "));
    second->editor()->setSelText(QStringLiteral("second "));
    first->save();
    QCOMPARE(readBytes(path), QByteArray("first text\n"));
    second->save();
    // The second window loaded "text" before the first one saved, so "first " disappears from the
    // disk here. It returns with the next save, since the first window still has it.
    QCOMPARE(readBytes(path), QByteArray("second text\n"));
    first->editor()->setSelText(QStringLiteral("more "));
    first->save();
    *watching = false;
    QVERIFY(!*asked);
    QCOMPARE(readBytes(path), QByteArray("first more text\n"));
    // Read through the second name, this shows that a hard link still leads to the same file after
    // three saves.
    QCOMPARE(readBytes(secondPath), QByteArray("first more text\n"));
}

void SavingTest::characterTheCodePageLacks_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes saves UTF-8") << int(QMessageBox::Yes);
    QTest::newRow("no saves nothing") << int(QMessageBox::No);
}

// The byte E9 followed by a line end is not valid UTF-8, so the page is read as Windows-1252. The
// arrow typed next has no place in that code page, and the save must ask before changing the
// encoding.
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
    // The literal is split after \x92 because a hex escape runs on through all following hex
    // digits, and the c, a and f of "caf" are such digits.
    QCOMPARE(readBytes(path), yes ? QByteArray("\xE2\x86\x92" "caf\xC3\xA9\n") : QByteArray("caf\xE9\n"));
    QCOMPARE(document->editor()->hasUnsavedChanges(), !yes);
    // After a Yes the document itself is UTF-8 from then on; after a No it keeps its encoding, so
    // the same question can come again.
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
    // Counts the changes of the flag, not the edits. Two are expected: one to true at the
    // replacement and one to false at the save. The typing in between finds the flag already true
    // and signals nothing.
    QSignalSpy spy(editor, &Editor::unsavedChangesChanged);
    QCOMPARE(editor->replaceAll("two", "2", {}), 1);
    QVERIFY(editor->hasUnsavedChanges());
    // Here the two flags differ: the control reports no change although "two" has become "2",
    // while the document's own flag stays set.
    QVERIFY(!editor->isModified());
    editor->setSelText(QStringLiteral("and "));
    document->save();
    QVERIFY(!editor->hasUnsavedChanges());
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy[0][0].toBool(), true);
    QCOMPARE(spy[1][0].toBool(), false);
    // The replacement leaves the caret behind the "2", so "and " follows it directly.
    QCOMPARE(readBytes(document->filePath()), QByteArray("one 2and \n"));
}

namespace {

// Sets the file's times to an hour ago, so that a later save or restore shows in them.
void ageFile(const QString &path)
{
    // The nanoseconds are set too, and differ between access and modification time, so a restore
    // that keeps whole seconds only, or mixes up the two, is noticed.
    const struct timespec times[2] = {{time(nullptr) - 3600, 111}, {time(nullptr) - 3600, 222}};
    QCOMPARE(utimensat(AT_FDCWD, nativeName(path).constData(), times, 0), 0);
}

} // namespace

// Each row makes one kind of system call fail during a save and names the start of the reason the
// box must give. For writes, fromByte is where the trouble begins: 5000 lies within the new text
// of 20000 bytes.
void SavingTest::failedCallsLeaveTheFileWhole_data()
{
    using Call = SystemFaults::Call;
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("fromByte");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("reason");
    // There is no field for named files; the loop below makes that variant itself from the rows
    // that replace the file.
    struct Row
    {
        const char *name;
        Call call;
        int error;
        qint64 fromByte;
        bool inPlace;
        const char *reason;
    };
    const Row rows[] = {
        {"sync fails", Call::Sync, EIO, 0, false, "Input/output error"},
        {"sync over the quota", Call::Sync, EDQUOT, 0, false, "Disk quota exceeded"},
        {"close fails", Call::Close, EIO, 0, false, "Input/output error"},
        {"write stops, disk full", Call::Write, ENOSPC, 5000, false, "No space left on device"},
        {"writes taken but not kept", Call::LostWrite, 0, 5000, false, "Input/output error"},
        {"rename fails", Call::Rename, EIO, 0, false, "Input/output error"},
        {"descriptors exhausted", Call::Open, EMFILE, 0, false, "Too many open files"},
        {"in place, write stops", Call::Write, ENOSPC, 5000, true, "No space left on device"},
        {"in place, close fails", Call::Close, EIO, 0, true, "Input/output error"},
        // The old bytes cannot be synced back either: the copy is named.
        {"in place, sync fails", Call::Sync, EIO, 0, true, "Input/output error. The old text is kept in "},
    };
    for (const Row &row : rows) {
        QTest::newRow(row.name) << int(row.call) << row.error << row.fromByte << row.inPlace << false
                                << QString::fromLatin1(row.reason);
        // Where the file system has no unnamed files, the new file has a name from the start.
        if (!row.inPlace && row.call != Call::Open)
            QTest::addRow("%s, no unnamed files", row.name) << int(row.call) << row.error << row.fromByte << false
                                                           << true << QString::fromLatin1(row.reason);
    }
}

void SavingTest::failedCallsLeaveTheFileWhole()
{
    QFETCH(int, call);
    QFETCH(int, error);
    QFETCH(qint64, fromByte);
    QFETCH(bool, inPlace);
    QFETCH(bool, named);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    const QString other = dir.filePath(QStringLiteral("other.htm"));
    const QByteArray old(10000, 'o');
    writeBytes(path, old);
    ageFile(path);
    QStringList files {QStringLiteral("page.htm")};
    if (inPlace) {
        QCOMPARE(link(nativeName(path).constData(), nativeName(other).constData()), 0);
        files.prepend(QStringLiteral("other.htm"));
    }
    const struct stat before = statusOf(path);

    TestProgram program;
    DocumentWindow *document = program.open(path);
    QVERIFY(document);
    const QByteArray typed(20000, 'n');
    document->editor()->selectAll();
    document->editor()->setSelText(QString::fromLatin1(typed));
    // In place, only the page's own calls fail, not those of the copy kept beside it.
    SystemFaults::fail(SystemFaults::Call(call), inPlace ? path : dir.path(), error, fromByte);
    if (named)
        SystemFaults::fail(SystemFaults::Call::UnnamedFile, dir.path(), EOPNOTSUPP);
    {
        const BoxAnswer box(QStringLiteral("ErrorBox"), QMessageBox::Ok);
        document->save();
        SystemFaults::clear();
        QCOMPARE(box.text(), QStringLiteral("Cannot create file %1.").arg(path));
        QVERIFY2(box.reason().startsWith(reason), qPrintable(box.reason()));
        const qsizetype kept = box.reason().indexOf(QLatin1String("kept in "));
        if (kept >= 0) {
            // The old bytes went back but could not be synced: the copy and its record stay until
            // a start finds the page whole again, which then removes both without a word.
            const QString copy = box.reason().mid(kept + 8);
            QCOMPARE(readBytes(copy), old);
            QCOMPARE(savesLeftInState().size(), 1);
            QCOMPARE(StoppedSaves::sortOut(StateFolder()).size(), 0);
            QVERIFY(!QFileInfo::exists(copy));
        }
    }
    QVERIFY(readBytes(path) == old);
    QVERIFY(document->editor()->hasUnsavedChanges());
    QCOMPARE(filesOf(dir.path()), files);
    QCOMPARE(savesLeftInState(), QStringList());
    const struct stat after = statusOf(path);
    QCOMPARE(after.st_ino, before.st_ino);
    if (inPlace) {
        QVERIFY(readBytes(other) == old);
        // Its old times back: the next save asks no question about another program.
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    auto watching = std::make_shared<bool>(true);
    const auto asked = refuseBoxes(QStringLiteral("OverwritePrompt"), watching);
    document->save();
    *watching = false;
    QVERIFY(!*asked);
    QVERIFY(!document->editor()->hasUnsavedChanges());
    QVERIFY(readBytes(path) == typed);
    QCOMPARE(filesOf(dir.path()), files);
}

void SavingTest::foldersAreSynced_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("new file renamed into place") << false;
    QTest::newRow("written in place, copy removed") << true;
}

void SavingTest::foldersAreSynced()
{
    // A name put in a folder or taken from it survives a power cut only once the folder is synced.
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(path, "old\n");
    if (inPlace)
        QCOMPARE(link(nativeName(path).constData(), nativeName(dir.filePath(QStringLiteral("other.htm"))).constData()), 0);
    SystemFaults::count(dir.path());
    QVERIFY(!SafeWrite::write(path, {"new\n"}).error);
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    const QList<QByteArray> synced = SystemFaults::syncedFolders();
    QVERIFY(!synced.isEmpty());
    QCOMPARE(synced.last(), nativeName(QFileInfo(dir.path()).canonicalFilePath()));
}

void SavingTest::killedAtEveryMomentOfASave_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("named");
    // The state folder's disk is full: the records are written over the room kept for one.
    QTest::addColumn<bool>("stateFull");
    QTest::newRow("new file renamed into place") << false << false << false;
    QTest::newRow("new file renamed into place, no unnamed files") << false << true << false;
    QTest::newRow("written in place") << true << false << false;
    QTest::newRow("new file renamed into place, no unnamed files, the state folder full") << false << true << true;
    QTest::newRow("written in place, the state folder full") << true << false << true;
}

void SavingTest::killedAtEveryMomentOfASave()
{
    // The saver is killed before each system call of a save on the page's folder and the state
    // folder in turn, and in the middle of each write: the page is then the old one or the new one,
    // or, in place, a kept copy holds the old one. The next start removes whatever is no longer
    // needed and names exactly what is left, and acting on what it names leaves nothing behind.
    QFETCH(bool, inPlace);
    QFETCH(bool, named);
    QFETCH(bool, stateFull);
    const QString saver = qEnvironmentVariable("KAVEL_SAVER");
    if (saver.isEmpty())
        QSKIP("KAVEL_SAVER names no saver (run through ctest)");
    QTemporaryDir dir;
    const QString pages = dir.filePath(QStringLiteral("pages"));
    const QString stateHome = dir.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(pages));
    Mounts mounts;
    if (stateFull && (!QDir().mkpath(stateHome) || !mounts.mount({"-t", "tmpfs", "-o", "size=64k", "tmpfs", stateHome})))
        QSKIP("no small file system can be mounted here (needs the right to mount)");
    const QString path = pages + QStringLiteral("/page.htm");
    const QByteArray old(3 * 1024 * 1024, 'o');
    const QByteArray written(2 * 1024 * 1024, 'n');
    QStringList names {QStringLiteral("page.htm")};
    if (inPlace)
        names.prepend(QStringLiteral("other.htm"));
    const auto prepare = [&] {
        for (const QString &name : filesOf(pages))
            QFile::remove(pages + u'/' + name);
        QDir(stateHome).removeRecursively();
        writeBytes(path, old);
        if (inPlace)
            QCOMPARE(link(nativeName(path).constData(), nativeName(pages + QStringLiteral("/other.htm")).constData()), 0);
        if (stateFull) {
            // As a start leaves it, then full.
            SaveRecord::keepReserve(SaveRecord::folderIn(StateFolder(stateHome + QStringLiteral("/kavelpad"))));
            fill(stateHome);
        }
    };
    const auto run = [&](int moment) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        process.setProcessEnvironment(environment);
        QStringList arguments {dir.path(), path, QStringLiteral("n"), QString::number(written.size()), QString::number(moment)};
        if (named)
            arguments << QStringLiteral("named");
        process.start(saver, arguments);
        const bool finished = process.waitForFinished(60000);
        const int code = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return std::pair(code, process.readAllStandardOutput().trimmed().toInt());
    };
    prepare();
    const auto [code, moments] = run(0);
    QCOMPARE(code, 0);
    QVERIFY(moments > 3);
    int torn = 0, leftWhole = 0;
    for (int moment = 1; moment <= moments; ++moment) {
        prepare();
        QCOMPARE(run(moment).first, -1);
        const QString at = QStringLiteral("after a kill at moment %1 of %2").arg(moment).arg(moments);
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
        const auto restoreHome = qScopeGuard([&] { qputenv("XDG_STATE_HOME", QFile::encodeName(this->stateHome.path())); });
        const StateFolder state;
        const QList<StoppedSaves::Left> left = StoppedSaves::sortOut(state);
        const QByteArray now = readBytes(path);
        QStringList expected = names;
        for (const StoppedSaves::Left &l : left)
            expected.append(QFileInfo(l.file).fileName());
        expected.sort();
        QVERIFY2(left.size() <= 1, qPrintable(at));
        QCOMPARE(filesOf(pages), expected);
        QCOMPARE(recordsIn(state.path() + QStringLiteral("/kept")).size(), left.size());
        if (now != old && now != written) {
            ++torn;
            QVERIFY2(inPlace, qPrintable(QStringLiteral("mixed page ") + at));
            QCOMPARE(left.size(), 1);
            QCOMPARE(int(left[0].kind), int(StoppedSaves::Left::Kind::PartlyWritten));
            QVERIFY(readBytes(left[0].file) == old);
            StoppedSaves::restore(state, left[0]);
            QVERIFY(readBytes(path) == old);
        } else if (!left.isEmpty()) {
            ++leftWhole;
            QVERIFY2(!inPlace && now == old, qPrintable(at));
            QCOMPARE(int(left[0].kind), int(StoppedSaves::Left::Kind::NewTextLeft));
            QVERIFY(readBytes(left[0].file) == written);
            StoppedSaves::discard(state, left[0]);
        }
        QCOMPARE(filesOf(pages), names);
        QCOMPARE(recordsIn(state.path() + QStringLiteral("/kept")), QStringList());
        QVERIFY2(StoppedSaves::sortOut(state).isEmpty(), qPrintable(at));
    }
    QCOMPARE(torn > 0, inPlace);
    QCOMPARE(leftWhole > 0, !inPlace);
}

void SavingTest::fileSizeLimitGivesTheBox()
{
    // The program ignores SIGXFSZ, so that a write past the limit fails with its reason instead of
    // ending the program.
    const QString binary = qEnvironmentVariable("KAVELPAD");
    if (binary.isEmpty())
        QSKIP("KAVELPAD names no program (run through ctest)");
    QProcess started;
    started.start(binary, {});
    QVERIFY(started.waitForStarted());
    const auto ignored = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(started.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        // SigIgn is a hexadecimal mask in which signal n has bit n - 1. Where SIGXFSZ is 25, the
        // mask 0000000001000000 shifted right by 24 gives 1, so the signal is ignored. The 7 skips
        // the label "SigIgn:".
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigIgn:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1)) & 1) != 0;
        return false;
    };
    // Polled, because the program needs some time after its start before it sets the signal's
    // handling.
    QTRY_VERIFY_WITH_TIMEOUT(ignored(), 20000);
    started.kill();
    started.waitForFinished();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TestProgram program;
    DocumentWindow *document = program.openWith("old\n", dir.path());
    document->editor()->setSelText(QString(64 * 1024, u'n'));
    // This test has its own main(), so it must ignore the signal itself: by default SIGXFSZ ends
    // the process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit before {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    // Lowers only the soft limit. The hard one stays, which is what allows an ordinary user to
    // raise the limit again afterwards. The text of over 64 KiB cannot fit in 16.
    small.rlim_cur = 16 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        const BoxAnswer box(QStringLiteral("ErrorBox"), QMessageBox::Ok);
        document->save();
        // Limit and handler are put back before the first check, since a failed check returns at
        // once and the later tests would run with the small limit.
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, oldHandler);
        QCOMPARE(box.reason(), QStringLiteral("File too large"));
    }
    QCOMPARE(readBytes(path), QByteArray("old\n"));
    QVERIFY(document->editor()->hasUnsavedChanges());
}

void SavingTest::changedByAnotherProgramDuringTheSave_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QString>("disturbance");
    // The close of the page fails just after, so that the old text must go back.
    QTest::addColumn<bool>("closeFails");
    // What the box says of what is on the disk; empty for the page's own path.
    QTest::addColumn<QString>("reason");
    const QString changed = QStringLiteral("The file was changed by another program during the save");
    QTest::newRow("new file renamed into place, theirs renamed over it") << false << "file" << false << changed;
    QTest::newRow("written in place, theirs renamed over it")
        << true << "file" << false
        << changed + QStringLiteral(": the new text went to the file it replaced, which keeps its other names");
    QTest::newRow("written in place, folder renamed")
        << true << "folder" << false << QStringLiteral("The file was moved during the save: the new text is in ");
    QTest::newRow("written in place, theirs renamed over it, the close fails")
        << true << "file" << true
        << QStringLiteral("Input/output error. ") + changed +
               QStringLiteral(": its old text went back to the file it replaced, which keeps its other names");
    QTest::newRow("written in place, folder renamed, the close fails")
        << true << "folder" << true << QStringLiteral("Input/output error. The file was moved during the save: its old text is back in ");
}

void SavingTest::changedByAnotherProgramDuringTheSave()
{
    // Another program renames its own file over the page, or renames the page's folder, while the
    // new text is written: its version is not replaced unasked, the save is not reported done, and
    // the box says where the text went. A failed close puts the old text back into the file that
    // was written, never into theirs. Nothing of the save is left behind.
    QFETCH(bool, inPlace);
    QFETCH(QString, disturbance);
    QFETCH(bool, closeFails);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("pages"));
    const QString moved = dir.filePath(QStringLiteral("moved"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/page.htm");
    QStringList files {QStringLiteral("page.htm")};
    writeBytes(path, "loaded\n");
    if (inPlace) {
        QCOMPARE(link(nativeName(path).constData(), nativeName(folder + QStringLiteral("/other.htm")).constData()), 0);
        files.prepend(QStringLiteral("other.htm"));
    }
    TestProgram program;
    DocumentWindow *document = program.open(path);
    QVERIFY(document);
    document->editor()->setSelText(QStringLiteral("mine "));
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    SystemFaults::beforeClose(folder, [&] {
        if (disturbance == QLatin1String("folder")) {
            QCOMPARE(::rename(nativeName(folder).constData(), nativeName(moved).constData()), 0);
            return;
        }
        writeBytes(theirs, "theirs\n");
        QCOMPARE(::rename(nativeName(theirs).constData(), nativeName(path).constData()), 0);
    });
    if (closeFails)
        SystemFaults::fail(SystemFaults::Call::Close, folder, EIO);
    const QByteArray ours = closeFails ? "loaded\n" : "mine loaded\n";
    {
        const BoxAnswer box(QStringLiteral("ErrorBox"), QMessageBox::Ok);
        document->save();
        SystemFaults::clear();
        QVERIFY2(box.reason().startsWith(reason), qPrintable(box.reason()));
        if (disturbance == QLatin1String("folder"))
            QCOMPARE(box.reason(), reason + moved + QStringLiteral("/page.htm"));
    }
    QVERIFY(document->editor()->hasUnsavedChanges());
    QCOMPARE(savesLeftInState(), QStringList());
    if (disturbance == QLatin1String("folder")) {
        QCOMPARE(readBytes(moved + QStringLiteral("/page.htm")), ours);
        QCOMPARE(filesOf(moved), files);
        return;
    }
    QCOMPARE(readBytes(path), QByteArray("theirs\n"));
    if (inPlace)
        QCOMPARE(readBytes(folder + QStringLiteral("/other.htm")), ours);
    QCOMPARE(filesOf(folder), files);
    // The next Save asks as for any other change.
    const BoxAnswer question(QStringLiteral("OverwritePrompt"), QMessageBox::No);
    document->save();
    QVERIFY(question.shown());
    QCOMPARE(readBytes(path), QByteArray("theirs\n"));
}

void SavingTest::descriptorsExhausted_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("fails");
    QTest::newRow("new file, the spare descriptors serve") << false << false;
    QTest::newRow("in place, the spare descriptors serve") << true << false;
    QTest::newRow("no descriptor to be had, the box says why") << false << true;
}

void SavingTest::descriptorsExhausted()
{
    // With no descriptor left, a save that the few kept back can serve is done, again and again; one
    // that still gets none fails with the reason, and its box shows and can be answered, each time.
    QFETCH(bool, inPlace);
    QFETCH(bool, fails);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TestProgram program;
    DocumentWindow *document = program.openWith("old\n", dir.path());
    if (inPlace)
        QCOMPARE(link(nativeName(path).constData(), nativeName(dir.filePath(QStringLiteral("other.htm"))).constData()), 0);
    struct rlimit before {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &before), 0);
    QList<int> taken;
    const auto release = qScopeGuard([&] {
        for (int fd : taken)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &before);
    });
    struct rlimit few = before;
    few.rlim_cur = 256;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &few), 0);
    for (int fd; (fd = ::dup(0)) >= 0;)
        taken.append(fd);
    QCOMPARE(errno, EMFILE);
    if (fails)
        SystemFaults::fail(SystemFaults::Call::Open, dir.path(), EMFILE);
    QByteArray expected = "old\n";
    for (int round = 0; round < 2; ++round) {
        document->editor()->setSelText(QStringLiteral("new "));
        const BoxAnswer box(QStringLiteral("ErrorBox"), QMessageBox::Ok);
        document->save();
        QCOMPARE(box.shown(), fails);
        if (fails) {
            QCOMPARE(box.reason(), QStringLiteral("Too many open files"));
            QVERIFY(document->editor()->hasUnsavedChanges());
        } else {
            expected = documentText(document);
            QVERIFY(!document->editor()->hasUnsavedChanges());
        }
        // The test reads the file with a descriptor of its own, then takes it again.
        ::close(taken.takeLast());
        QCOMPARE(readBytes(path), expected);
        taken.append(::dup(0));
        QVERIFY(taken.last() >= 0);
    }
    QCOMPARE(savesLeftInState(), QStringList());
}

void SavingTest::folderSyncFailureIsNoOtherProgramsChange()
{
    // The new text is in place but the folder could not be synced: the save fails with that reason,
    // and the next save, which makes sure of it, asks nothing about another program.
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("old\n", dir.path());
    const QString path = document->filePath();
    document->editor()->setSelText(QStringLiteral("new "));
    SystemFaults::fail(SystemFaults::Call::FolderSync, dir.path(), EIO);
    {
        const BoxAnswer box(QStringLiteral("ErrorBox"), QMessageBox::Ok);
        document->save();
        SystemFaults::clear();
        QCOMPARE(box.reason(), QStringLiteral("Input/output error (the new text is in place but may not be on the disk)"));
    }
    QCOMPARE(readBytes(path), QByteArray("new old\n"));
    QVERIFY(document->editor()->hasUnsavedChanges());
    auto watching = std::make_shared<bool>(true);
    const auto asked = refuseBoxes(QStringLiteral("OverwritePrompt"), watching);
    document->editor()->setSelText(QStringLiteral("again "));
    document->save();
    *watching = false;
    QVERIFY(!*asked);
    QVERIFY(!document->editor()->hasUnsavedChanges());
    QCOMPARE(readBytes(path), QByteArray("new again old\n"));
}

namespace {

// What a save stopped by a kill left, made by hand: the page, the file beside it and the record.
struct StoppedSave
{
    QString page;
    QString left;

    StoppedSave(const QString &folder, SaveRecord::Kind kind, const QByteArray &pageNow, const QByteArray &leftNow,
                const QByteArray &newText, bool copied = true)
        : page(folder + QStringLiteral("/page.htm")),
          left(folder + (kind == SaveRecord::Kind::InPlace ? QStringLiteral("/.page.htm.old-abcdef")
                                                            : QStringLiteral("/.page.htm.new-abcdef")))
    {
        writeBytes(page, pageNow);
        ageFile(page);
        writeBytes(left, leftNow);
        SaveRecord::Contents contents;
        contents.kind = kind;
        contents.page = nativeName(page);
        contents.left = nativeName(left);
        contents.newSize = newText.size();
        contents.newHash = SaveRecord::hashOf({newText});
        contents.modified = {1000, 500};
        contents.accessed = {1000, 400};
        if (copied)
            contents.copyInode = statusOf(left).st_ino;
        // Let go at once, as by the save that a kill stopped.
        SaveRecord record;
        QCOMPARE(record.create(SaveRecord::folderIn(StateFolder()), contents, true), 0);
    }
};

} // namespace

void SavingTest::stoppedSavesAreToldTruly_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("page");
    // The file beside the page: "old" or "new" (whole), "part" (of the new text), "gone", "another"
    // (another file now has its name), "not whole yet" (a copy made but never marked whole).
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("unremovable");
    // What the start names: "" for nothing, else the kind it tells.
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("leftStays");
    const int inPlace = int(SaveRecord::Kind::InPlace), newFile = int(SaveRecord::Kind::NewFile),
              whole = int(SaveRecord::Kind::WholeNewFile);
    const QByteArray neither = "old text, half new";
    QTest::newRow("in place, the page holds the new text") << inPlace << QByteArray("new text") << "old" << false << "" << false;
    QTest::newRow("in place, the page holds its old text") << inPlace << QByteArray("old text") << "old" << false << "" << false;
    QTest::newRow("in place, the page holds neither") << inPlace << neither << "old" << false << "partly written" << true;
    QTest::newRow("in place, copy gone, the page holds the new text") << inPlace << QByteArray("new text") << "gone" << false << "" << false;
    QTest::newRow("in place, copy gone, the page holds neither") << inPlace << neither << "gone" << false << "copy gone" << false;
    QTest::newRow("in place, another file under the copy's name") << inPlace << neither << "another" << false << "copy gone" << true;
    QTest::newRow("in place, copy not whole yet") << inPlace << QByteArray("old text") << "not whole yet" << false << "" << false;
    QTest::newRow("in place, copy no longer needed but not removable") << inPlace << QByteArray("new text") << "old" << true << "cannot remove" << true;
    QTest::newRow("new file, cut off") << newFile << QByteArray("old text") << "part" << false << "" << false;
    QTest::newRow("new file, whole, the page not replaced") << newFile << QByteArray("old text") << "new" << false << "new text left" << true;
    QTest::newRow("new file, whole, the page holds it anyway") << newFile << QByteArray("new text") << "new" << false << "" << false;
    QTest::newRow("unnamed until whole, the page not replaced") << whole << QByteArray("old text") << "new" << false << "new text left" << true;
}

void SavingTest::stoppedSavesAreToldTruly()
{
    // A start names a stopped save only when the page holds neither its old text nor all of the new
    // one, or the new text was left whole beside a page it did not replace; everything else that
    // the save left goes without a word, or is named as no longer needed where it cannot go.
    QFETCH(int, kind);
    QFETCH(QByteArray, page);
    QFETCH(QString, left);
    QFETCH(bool, unremovable);
    QFETCH(QString, told);
    QFETCH(bool, leftStays);
    using Kind = StoppedSaves::Left::Kind;
    const QMap<QString, Kind> kinds {{QStringLiteral("partly written"), Kind::PartlyWritten},
                                     {QStringLiteral("copy gone"), Kind::CopyGone},
                                     {QStringLiteral("new text left"), Kind::NewTextLeft},
                                     {QStringLiteral("cannot remove"), Kind::CannotRemove}};
    QTemporaryDir dir;
    const QByteArray leftBytes = left == QLatin1String("new") ? QByteArray("new text")
                               : left == QLatin1String("part") ? QByteArray("new") : QByteArray("old text");
    StoppedSave stopped(dir.path(), SaveRecord::Kind(kind), page, leftBytes, "new text", left != QLatin1String("not whole yet"));
    if (left == QLatin1String("gone"))
        QVERIFY(QFile::remove(stopped.left));
    if (left == QLatin1String("another")) {
        const QString theirs = dir.filePath(QStringLiteral("theirs"));
        writeBytes(theirs, "someone else's");
        QCOMPARE(::rename(nativeName(theirs).constData(), nativeName(stopped.left).constData()), 0);
    }
    const QByteArray leftNow = readBytes(stopped.left);
    if (unremovable)
        SystemFaults::fail(SystemFaults::Call::Unlink, stopped.left, EPERM);

    const QList<StoppedSaves::Left> found = StoppedSaves::sortOut(StateFolder());
    SystemFaults::clear();
    QCOMPARE(readBytes(stopped.page), page);
    QCOMPARE(QFileInfo::exists(stopped.left), leftStays || left == QLatin1String("another"));
    if (QFileInfo::exists(stopped.left))
        QCOMPARE(readBytes(stopped.left), leftNow);
    if (told.isEmpty()) {
        QVERIFY(found.isEmpty());
        QCOMPARE(savesLeftInState(), QStringList());
        return;
    }
    QCOMPARE(found.size(), 1);
    QCOMPARE(int(found[0].kind), int(kinds.value(told)));
    QCOMPARE(found[0].page, stopped.page);
    QCOMPARE(found[0].file, stopped.left);
    // The next start: a file no longer needed goes once it can; the others are told again.
    const QStringList notes = StoppedSaveQuestions().sortOut();
    if (unremovable) {
        QCOMPARE(StoppedSaveQuestions::note(found[0]),
                 QStringLiteral("%1, left by a save of %2, is no longer needed but could not be removed: Operation not permitted.")
                     .arg(stopped.left, stopped.page));
        QCOMPARE(notes, QStringList());
        QVERIFY(!QFileInfo::exists(stopped.left));
        QCOMPARE(savesLeftInState(), QStringList());
        return;
    }
    QCOMPARE(StoppedSaves::sortOut(StateFolder()).size(), 1);
    QCOMPARE(notes, QStringList());
    QVERIFY(StoppedSaveQuestions::question(found[0]).contains(stopped.page));
    QVERIFY(StoppedSaveQuestions::question(found[0]).contains(stopped.left));
    // Acting on it leaves nothing, and a file that is someone else's where the copy was stays theirs.
    StoppedSaves::discard(StateFolder(), found[0]);
    QCOMPARE(QFileInfo::exists(stopped.left), left == QLatin1String("another"));
    QCOMPARE(readBytes(stopped.page), page);
    QCOMPARE(savesLeftInState(), QStringList());
}

void SavingTest::actingOnAStoppedSave_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("restore the old text") << "RestoreOldText";
    QTest::newRow("keep the file as it is") << "KeepFileAsItIs";
    QTest::newRow("ask again later") << "AskAgainLater";
    QTest::newRow("escape") << "escape";
    QTest::newRow("the close box") << "close";
}

void SavingTest::actingOnAStoppedSave()
{
    // The question about a page that holds neither text acts on an explicit answer only.
    QFETCH(QString, answer);
    QTemporaryDir dir;
    const QByteArray torn = "old text, half new";
    StoppedSave stopped(dir.path(), SaveRecord::Kind::InPlace, torn, "old text", "new text");
    TestProgram program;
    const BoxAnswer error(QStringLiteral("ErrorBox"), QMessageBox::Ok);
    bool asked = false;
    whenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || box->objectName() != QLatin1String("StoppedSavePrompt"))
            return false;
        asked = true;
        if (answer == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == QLatin1String("close"))
            box->close();
        else
            box->findChild<QPushButton *>(answer)->click();
        return true;
    });
    {
        StoppedSaveQuestions questions;
        QCOMPARE(questions.sortOut(), QStringList());
        questions.ask(program.mainFrame());
    }
    QVERIFY(asked);
    QVERIFY2(!error.shown(), qPrintable(error.text() + u' ' + error.reason()));
    if (answer == QLatin1String("RestoreOldText")) {
        QCOMPARE(readBytes(stopped.page), QByteArray("old text"));
        // The times that went with the old text come back with it.
        QCOMPARE(statusOf(stopped.page).st_mtim.tv_sec, time_t(1000));
        QCOMPARE(statusOf(stopped.page).st_mtim.tv_nsec, 500L);
    } else {
        QCOMPARE(readBytes(stopped.page), torn);
    }
    const bool kept = answer != QLatin1String("RestoreOldText") && answer != QLatin1String("KeepFileAsItIs");
    QCOMPARE(QFileInfo::exists(stopped.left), kept);
    QCOMPARE(StoppedSaves::sortOut(StateFolder()).size(), kept ? 1 : 0);
    QCOMPARE(filesOf(dir.path()).size(), kept ? 2 : 1);
}

void SavingTest::aRestoreThatFailsIsToldTruly_data()
{
    using Call = SystemFaults::Call;
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("error");
    // Where the fault is: the page, or the record of the save.
    QTest::addColumn<bool>("inRecord");
    QTest::addColumn<QByteArray>("pageAfter");
    QTest::addColumn<QString>("reason");
    // Whether the next start asks again, and tells of the restore that did not finish.
    QTest::addColumn<bool>("askedAgain");
    QTest::addColumn<bool>("toldOfTheRestore");
    const QString partly = QStringLiteral(". PAGE may now hold part of its old text. Its old text is still kept whole in COPY");
    QTest::newRow("the copy stops part-way") << int(Call::Copy) << ENOSPC << false << QByteArray("old text, cut")
                                             << QStringLiteral("No space left on device") + partly << true << true;
    // The page read back holds the old text whole: the next start removes the copy.
    QTest::newRow("the sync fails") << int(Call::Sync) << EIO << false << QByteArray("old text")
                                    << QStringLiteral("Input/output error") + partly << false << false;
    QTest::newRow("the restore cannot be noted")
        << int(Call::Write) << ENOSPC << true << QByteArray("new text, cut")
        << QStringLiteral("No space left on device (while noting the restore in its record). The file is as it was. "
                          "Its old text is still kept in COPY")
        << true << false;
}

void SavingTest::aRestoreThatFailsIsToldTruly()
{
    // Restore the Old Text that fails says what the page now holds and where the whole old text is,
    // and so does the next start's question, which a restore that then succeeds answers for good.
    QFETCH(int, call);
    QFETCH(int, error);
    QFETCH(bool, inRecord);
    QFETCH(QByteArray, pageAfter);
    QFETCH(QString, reason);
    QFETCH(bool, askedAgain);
    QFETCH(bool, toldOfTheRestore);
    QTemporaryDir dir;
    const QByteArray torn = "new text, cut";
    StoppedSave stopped(dir.path(), SaveRecord::Kind::InPlace, torn, "old text", "new text");
    reason.replace(QLatin1String("PAGE"), stopped.page).replace(QLatin1String("COPY"), stopped.left);
    TestProgram program;
    const auto answer = [&] {
        whenModal([](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || box->objectName() != QLatin1String("StoppedSavePrompt"))
                return false;
            box->findChild<QPushButton *>(QStringLiteral("RestoreOldText"))->click();
            return true;
        });
        StoppedSaveQuestions questions;
        QCOMPARE(questions.sortOut(), QStringList());
        questions.ask(program.mainFrame());
    };
    {
        const BoxAnswer box(QStringLiteral("ErrorBox"), QMessageBox::Ok);
        SystemFaults::fail(SystemFaults::Call(call), inRecord ? StateFolder::defaultPath() + QStringLiteral("/kept") : stopped.page,
                           error, 4);
        answer();
        SystemFaults::clear();
        QCOMPARE(box.text(), QStringLiteral("Cannot create file %1.").arg(stopped.page));
        QCOMPARE(box.reason(), reason);
    }
    QCOMPARE(readBytes(stopped.page), pageAfter);
    QCOMPARE(readBytes(stopped.left), QByteArray("old text"));

    const QList<StoppedSaves::Left> found = StoppedSaves::sortOut(StateFolder());
    QCOMPARE(found.size(), askedAgain ? 1 : 0);
    if (!askedAgain) {
        QVERIFY(!QFileInfo::exists(stopped.left));
        QCOMPARE(savesLeftInState(), QStringList());
        return;
    }
    QCOMPARE(int(found[0].kind), int(StoppedSaves::Left::Kind::PartlyWritten));
    const QString question = StoppedSaveQuestions::question(found[0]);
    QCOMPARE(question.contains(QLatin1String("putting its old text back did not finish either: the file may hold part of "
                                             "its old text")),
             toldOfTheRestore);
    QVERIFY(question.endsWith(QStringLiteral("Its old text is kept whole in %1.").arg(stopped.left)));
    {
        const BoxAnswer box(QStringLiteral("ErrorBox"), QMessageBox::Ok);
        answer();
        QVERIFY2(!box.shown(), qPrintable(box.reason()));
    }
    QCOMPARE(readBytes(stopped.page), QByteArray("old text"));
    QCOMPARE(statusOf(stopped.page).st_mtim.tv_sec, time_t(1000));
    QCOMPARE(filesOf(dir.path()), QStringList {QStringLiteral("page.htm")});
    QCOMPARE(savesLeftInState(), QStringList());
}

void SavingTest::aSaveUnderWayIsNoStoppedSave_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("named");
    QTest::newRow("new file renamed into place") << false << false;
    QTest::newRow("new file renamed into place, no unnamed files") << false << true;
    QTest::newRow("written in place") << true << false;
}

void SavingTest::aSaveUnderWayIsNoStoppedSave()
{
    // Another program starting (or this one's start, still sorting out) while a save is under way
    // finds that save's record: it is no stopped save, and its files are not the start's to remove
    // or ask about.
    QFETCH(bool, inPlace);
    QFETCH(bool, named);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(path, "old\n");
    if (inPlace)
        QCOMPARE(link(nativeName(path).constData(), nativeName(dir.filePath(QStringLiteral("other.htm"))).constData()), 0);
    if (named)
        SystemFaults::fail(SystemFaults::Call::UnnamedFile, dir.path(), EOPNOTSUPP);
    QList<StoppedSaves::Left> found;
    QStringList before, after, recordsBefore, recordsAfter;
    SystemFaults::beforeClose(dir.path(), [&] {
        before = filesOf(dir.path());
        recordsBefore = savesLeftInState();
        found = StoppedSaves::sortOut(StateFolder());
        after = filesOf(dir.path());
        recordsAfter = savesLeftInState();
    });
    const SafeWrite::Result saved = SafeWrite::write(path, {"new\n"});
    QVERIFY2(!saved.error, qPrintable(saved.error ? saved.error->detail() : QString()));
    QVERIFY(saved.note.isEmpty());
    QCOMPARE(recordsBefore.size(), 1);
    QCOMPARE(before.size(), inPlace ? 3 : 2);
    QCOMPARE(found.size(), 0);
    QCOMPARE(after, before);
    QCOMPARE(recordsAfter, recordsBefore);
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    QCOMPARE(filesOf(dir.path()).size(), inPlace ? 2 : 1);
    QCOMPARE(savesLeftInState(), QStringList());
}

void SavingTest::anotherUsersRecordIsNotActedOn()
{
    // A record that another user put in the state folder while it was open to all (it is made this
    // user's alone only when found so) names pages and copies of their choosing: it is never asked
    // about, so that no answer puts their file over a page, and it goes.
    QTemporaryDir dir;
    const QByteArray torn = "old text, half new";
    StoppedSave planted(dir.path(), SaveRecord::Kind::InPlace, torn, "their text", "new text");
    const QString kept = StateFolder::defaultPath() + QStringLiteral("/kept");
    const QStringList records = recordsIn(kept);
    QCOMPARE(records.size(), 1);
    if (::chown(nativeName(kept + u'/' + records[0]).constData(), 65534, 65534) != 0)
        QSKIP("only root gives a file to another user");
    QCOMPARE(StoppedSaves::sortOut(StateFolder()).size(), 0);
    QCOMPARE(readBytes(planted.page), torn);
    QCOMPARE(readBytes(planted.left), QByteArray("their text"));
    QCOMPARE(savesLeftInState(), QStringList());
}

void SavingTest::folderThatKeepsEveryName_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::newRow("append-only folder") << "+a";
    QTest::newRow("immutable folder") << "+i";
}

void SavingTest::folderThatKeepsEveryName()
{
    // A folder that lets no name go (append-only) or takes none (immutable): even a page of one name
    // is written in place, its copy kept in the state folder, from which it goes again; the page's
    // folder gets nothing it could not lose.
    QFETCH(QString, attribute);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/page.htm");
    writeBytes(path, "old\n");
    if (QProcess::execute(QStringLiteral("chattr"), {attribute, folder}) != 0)
        QSKIP("this folder's attributes cannot be set here (needs root and a file system that keeps them)");
    const auto undo = qScopeGuard([&] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-ai"), folder}); });
    const ino_t inode = statusOf(path).st_ino;
    TestProgram program;
    DocumentWindow *document = program.open(path);
    QVERIFY(document);
    document->editor()->setSelText(QStringLiteral("new "));
    auto watching = std::make_shared<bool>(true);
    const auto noted = refuseBoxes(QStringLiteral("SaveNote"), watching);
    document->save();
    *watching = false;
    QVERIFY(!*noted);
    QVERIFY(!document->editor()->hasUnsavedChanges());
    QCOMPARE(readBytes(path), QByteArray("new old\n"));
    QCOMPARE(statusOf(path).st_ino, inode);
    QCOMPARE(filesOf(folder), QStringList {QStringLiteral("page.htm")});
    QCOMPARE(savesLeftInState(), QStringList());
}

void SavingTest::stateFolderIsChecked_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("a symbolic link") << "link";
    QTest::newRow("another user's folder") << "owner";
    QTest::newRow("this user's folder, open to all") << "mode";
}

void SavingTest::stateFolderIsChecked()
{
    // The state folder is used only when it is this user's own and no link, so that nobody else can
    // take or plant the records and copies a save keeps there. Where it cannot be had, copies of old
    // text go beside the page, and a save whose page's folder takes none either says why.
    QFETCH(QString, planted);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString state = home + QStringLiteral("/kavelpad");
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(elsewhere));
    if (planted == QLatin1String("link")) {
        QCOMPARE(symlink(nativeName(elsewhere).constData(), nativeName(state).constData()), 0);
    } else {
        QVERIFY(QDir().mkpath(state));
        if (planted == QLatin1String("owner") && chown(nativeName(state).constData(), 65534, 65534) != 0)
            QSKIP("only root gives a folder to another user");
        QCOMPARE(chmod(nativeName(state).constData(), 0777), 0);
    }
    qputenv("XDG_STATE_HOME", QFile::encodeName(home));
    const auto restoreHome = qScopeGuard([&] { qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path())); });

    const QString refusal = planted == QLatin1String("link") ? QStringLiteral("It is a symbolic link")
                          : planted == QLatin1String("owner") ? QStringLiteral("It belongs to another user") : QString();
    try {
        const StateFolder folder;
        QVERIFY2(refusal.isEmpty(), "a state folder that is not this user's own was taken");
        QCOMPARE(statusOf(state).st_mode & 0777, mode_t(0700));
    } catch (const KavelError &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot use the folder %1").arg(state));
        QCOMPARE(e.detail(), refusal);
    }
    QCOMPARE(RecoveryStore::defaultFolder(), state);
    bool storeRefused = false;
    try {
        RecoveryStore store;
        store.open();
    } catch (const KavelError &e) {
        storeRefused = e.detail() == refusal;
    }
    QCOMPARE(storeRefused, !refusal.isEmpty());

    // A save in place keeps its copy beside the page, and nothing goes where the link points.
    const QString pages = dir.filePath(QStringLiteral("pages"));
    QVERIFY(QDir().mkpath(pages));
    const QString path = pages + QStringLiteral("/page.htm");
    writeBytes(path, "old\n");
    QCOMPARE(link(nativeName(path).constData(), nativeName(pages + QStringLiteral("/other.htm")).constData()), 0);
    SystemFaults::beforeClose(pages, [&] {
        QCOMPARE(filesOf(elsewhere), QStringList());
        if (!refusal.isEmpty())
            QCOMPARE(filesOf(pages).size(), 3);
    });
    const SafeWrite::Result saved = SafeWrite::write(path, {"new\n"});
    QVERIFY(!saved.error);
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    QCOMPARE(filesOf(pages), (QStringList {QStringLiteral("other.htm"), QStringLiteral("page.htm")}));
    QCOMPARE(filesOf(elsewhere), QStringList());
    if (refusal.isEmpty() || QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), pages}) != 0)
        return;
    // A folder that takes no copy either: the save says why.
    const auto undo = qScopeGuard([&] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), pages}); });
    const SafeWrite::Result refused = SafeWrite::write(path, {"newer\n"});
    QVERIFY(refused.error);
    QCOMPARE(refused.error->detail(),
             QStringLiteral("Operation not permitted (while keeping a copy of the old text). Cannot use the folder %1: %2")
                 .arg(state, refusal));
    QCOMPARE(readBytes(path), QByteArray("new\n"));
}

void SavingTest::removedCopiesOfUnsavedTextAreSynced()
{
    // A copy of unsaved text removed after a save stays removed after a power cut: its folder is
    // synced, so that the next start does not offer a document saved just before.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state"));
    RecoveryStore store(folder);
    store.open();
    JournalFile journal(store.stateFolder(), store.nameOf(store.newSlot()));
    journal.startOverText(DocumentCopy {QStringLiteral("/page.htm"), {}, std::nullopt, "text", {}, 0});
    SystemFaults::count(dir.path());
    journal.remove();
    QVERIFY(!QFileInfo::exists(journal.journalPath()));
    QCOMPARE(SystemFaults::syncedFolders(), QList<QByteArray> {nativeName(QFileInfo(folder).canonicalFilePath())});
}

void SavingTest::copyThatCannotBeRemovedIsNamed_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("its removal refused") << false;
    // The copy is gone, but a power cut could bring it back: its record stays to find it by.
    QTest::newRow("removed, its folder not synced") << true;
}

void SavingTest::copyThatCannotBeRemovedIsNamed()
{
    // A save in place that is done but cannot remove its copy of the old text says so and where it
    // is, and says nothing of one it removed; the next start removes the copy and its record without
    // a word, also after a later save has changed the page again.
    QFETCH(bool, removed);
    QTemporaryDir dir;
    TestProgram program;
    DocumentWindow *document = program.openWith("old\n", dir.path());
    const QString path = document->filePath();
    QCOMPARE(link(nativeName(path).constData(), nativeName(dir.filePath(QStringLiteral("other.htm"))).constData()), 0);
    document->editor()->setSelText(QStringLiteral("new "));
    if (removed)
        SystemFaults::beforeClose(dir.path(), [&] { SystemFaults::fail(SystemFaults::Call::FolderSync, dir.path(), EIO); });
    else
        SystemFaults::fail(SystemFaults::Call::Unlink, dir.path(), EPERM);
    QString copy;
    {
        const BoxAnswer note(QStringLiteral("SaveNote"), QMessageBox::Ok);
        document->save();
        SystemFaults::clear();
        if (removed) {
            QVERIFY2(!note.shown(), qPrintable(note.reason()));
            QVERIFY(!document->editor()->hasUnsavedChanges());
            QCOMPARE(readBytes(path), QByteArray("new old\n"));
            QCOMPARE(filesOf(dir.path()), (QStringList {QStringLiteral("other.htm"), QStringLiteral("page.htm")}));
            QCOMPARE(savesLeftInState().size(), 1);
        } else {
            QCOMPARE(note.text(), QStringLiteral("page.htm was saved."));
            const QString start = QStringLiteral("The copy of its old text could not be removed: ");
            const QString end = QStringLiteral(" (Operation not permitted)");
            QVERIFY2(note.reason().startsWith(start) && note.reason().endsWith(end), qPrintable(note.reason()));
            copy = note.reason().mid(start.size(), note.reason().size() - start.size() - end.size());
            QVERIFY(!document->editor()->hasUnsavedChanges());
            QCOMPARE(readBytes(path), QByteArray("new old\n"));
            QCOMPARE(readBytes(copy), QByteArray("old\n"));
        }
    }
    document->editor()->setSelText(QStringLiteral("newer "));
    document->save();
    QCOMPARE(readBytes(path), QByteArray("new newer old\n"));
    QCOMPARE(StoppedSaves::sortOut(StateFolder()).size(), 0);
    QCOMPARE(filesOf(dir.path()), (QStringList {QStringLiteral("other.htm"), QStringLiteral("page.htm")}));
    QCOMPARE(savesLeftInState(), QStringList());
}

void SavingTest::failedCopyThatCannotBeRemovedIsNamed()
{
    // A save in place that fails while it keeps the copy of the old text, and cannot remove what it
    // made of it, names it; the next start removes it without a word.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    writeBytes(path, "old\n");
    QCOMPARE(link(nativeName(path).constData(), nativeName(dir.filePath(QStringLiteral("other.htm"))).constData()), 0);
    SystemFaults::fail(SystemFaults::Call::Sync, dir.path(), EIO);
    SystemFaults::fail(SystemFaults::Call::Unlink, dir.path(), EIO);
    const SafeWrite::Result saved = SafeWrite::write(path, {"new\n"});
    SystemFaults::clear();
    QVERIFY(saved.error);
    const QString start = QStringLiteral("Input/output error (while keeping a copy of the old text). A part of a copy of "
                                         "the old text is left in ");
    QVERIFY2(saved.error->detail().startsWith(start), qPrintable(saved.error->detail()));
    const QString part = saved.error->detail().sliced(start.size());
    QVERIFY(QFileInfo::exists(part));
    QCOMPARE(QFileInfo(part).absolutePath(), QFileInfo(path).absolutePath());
    QCOMPARE(readBytes(path), QByteArray("old\n"));
    QCOMPARE(StoppedSaves::sortOut(StateFolder()).size(), 0);
    QCOMPARE(filesOf(dir.path()), (QStringList {QStringLiteral("other.htm"), QStringLiteral("page.htm")}));
    QCOMPARE(savesLeftInState(), QStringList());
}

void SavingTest::recordsHashTheBytesWhateverTheirPieces()
{
    // A save hands its bytes in pieces (a mark, then the text; either may be empty), a start reads
    // the file in its own: the same bytes must give the same hash, and other bytes another.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    QByteArray bytes;
    for (int i = 0; i < 3 * (1 << 20) + 77; ++i)
        bytes.append(char('a' + i % 23));
    writeBytes(path, bytes);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<quint64> onDisk = SaveRecord::hashOfFile(file.handle());
    QVERIFY(onDisk);
    for (const qsizetype cut : {0, 1, 3, 31, 32, 33, 64, 1 << 20, int(bytes.size()) - 1, int(bytes.size())}) {
        const QByteArrayView whole(bytes);
        QCOMPARE(SaveRecord::hashOf({whole.first(cut), whole.sliced(cut)}), *onDisk);
        QCOMPARE(SaveRecord::hashOf({whole.first(cut), QByteArrayView(), whole.sliced(cut)}), *onDisk);
    }
    QByteArray other = bytes;
    other[other.size() / 2] = 'Z';
    QVERIFY(SaveRecord::hashOf({other}) != *onDisk);
    QVERIFY(SaveRecord::hashOf({QByteArrayView(bytes).chopped(1)}) != *onDisk);
    QVERIFY(SaveRecord::hashOf({"\xEF\xBB\xBF", QByteArrayView()}) != SaveRecord::hashOf({QByteArrayView()}));
}

// Supplies main() with an application object, which the windows and boxes need. The moc output is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(SavingTest)
#include "tst_Saving.moc"
