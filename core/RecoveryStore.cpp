#include "core/RecoveryStore.h"

#include "common/KavelError.h"
#include "core/JournalFile.h"
#include "core/Descriptor.h"
#include "core/Fields.h"
#include "core/StateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray magic("Kavel Pad unsaved text\n");
// 1: file name, caption, format, line break, stamp; 2: no caption (the file name gives it), the
// selection and scroll, the time the text was taken.
constexpr quint32 formatVersion = 2;
constexpr QCryptographicHash::Algorithm checksumAlgorithm = QCryptographicHash::Blake2b_256;
constexpr qsizetype checksumSize = 32;

// The names in the folder: OWNER.lock, the lock a running program holds; OWNER.SLOT.journal and
// OWNER.SLOT.base-G, a document's journal and the base it stands on; OWNER.SLOT.journal-outdated, a
// journal that later edits could not be added to; OWNER.SLOT.copy, a whole copy (of the formats
// before journals); OWNER.SLOT.outdated, the copy before it while a new one is written or when it
// could not be; OWNER.SLOT.part-XXXXXX, a file being written.
const QRegularExpression ownerName(
    QStringLiteral("^([0-9a-f]{16})\\.(?:lock|([0-9]+)\\.(copy|outdated|journal|journal-outdated|base-[0-9]+|part-.*))$"));

QString reason(int error)
{
    return Descriptor::reason(error);
}

KavelError folderFailure(const QString &folder, int error)
{
    return KavelError(QStringLiteral("Cannot keep copies of unsaved text in %1").arg(folder), reason(error));
}

} // namespace

QString RecoveryStore::defaultFolder()
{
    return StateFolder::defaultPath();
}

RecoveryStore::RecoveryStore(const QString &folder) : dir(QDir::cleanPath(folder)) {}

void RecoveryStore::open(const std::function<bool()> &stopped)
{
    try {
        state = std::make_unique<StateFolder>(dir);
    } catch (const KavelError &e) {
        throw KavelError(QStringLiteral("Cannot keep copies of unsaved text in %1").arg(dir), e.detail());
    }
    // One program at a time takes its lock and claims what ended ones left, so that two starting
    // together never offer the same copy.
    // A lock that another user put there while the folder was open to all is none of this user's.
    if (state->planted("claim.lock"))
        ::unlinkat(state->fd(), "claim.lock", 0);
    const Descriptor claimFd = state->openOwn("claim.lock", O_RDWR | O_CREAT);
    if (!claimFd.valid())
        throw folderFailure(dir, errno);
    lockClaims(claimFd.get(), stopped);

    Descriptor fd;
    for (;;) {
        owner = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
        fd = state->openOwn(owner + ".lock", O_RDWR | O_CREAT | O_EXCL);
        if (fd.valid() || errno != EEXIST)
            break;
    }
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        throw folderFailure(dir, errno);
    lockFd = fd.release();
    claimEnded();
}

void RecoveryStore::lockClaims(int claimFd, const std::function<bool()> &stopped)
{
    // Tried again and again rather than waited for, so that a program ending meanwhile is not held
    // up by another one's claim.
    using namespace std::chrono_literals;
    while (::flock(claimFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw folderFailure(dir, errno);
        if (stopped && stopped())
            throw folderFailure(dir, EINTR);
        std::this_thread::sleep_for(20ms);
    }
}

RecoveryStore::~RecoveryStore()
{
    if (!isOpen())
        return;
    ::unlinkat(state->fd(), (owner + ".lock").constData(), 0);
    ::close(lockFd);
}

void RecoveryStore::claimEnded()
{
    // Every other owner named in the folder, with its copies in slot order: the current one of each
    // slot and the outdated one.
    struct Slot
    {
        QByteArray copy;
        QByteArray outdated;
        QByteArray journal;
        QByteArray outdatedJournal;
    };
    const int at = state->fd();
    const auto removeName = [at](const QByteArray &name) { ::unlinkat(at, name.constData(), 0); };
    const auto exists = [at](const QByteArray &name) {
        struct stat status {};
        return ::fstatat(at, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const auto shown = [this](const QByteArray &name) { return QDir::toNativeSeparators(dir + u'/' + QFile::decodeName(name)); };
    QMap<QByteArray, QMap<int, Slot>> copies;
    QMap<QByteArray, QList<QByteArray>> files;
    for (const QByteArray &name : state->names()) {
        const QRegularExpressionMatch m = ownerName.match(QString::fromLatin1(name));
        if (!m.hasMatch() || m.captured(1).toLatin1() == owner)
            continue;
        // No program of this user's writes another user's file or a link: they were put there while
        // the folder was open to all, to be offered as copies that name files of their choosing.
        if (state->planted(name)) {
            removeName(name);
            continue;
        }
        const QByteArray ended = m.captured(1).toLatin1();
        files[ended].append(name);
        if (m.captured(2).isEmpty())
            continue;
        const QString kind = m.captured(3);
        Slot &slot = copies[ended][m.captured(2).toInt()];
        if (kind == QLatin1String("copy"))
            slot.copy = name;
        else if (kind == QLatin1String("outdated"))
            slot.outdated = name;
        else if (kind == QLatin1String("journal"))
            slot.journal = name;
        else if (kind == QLatin1String("journal-outdated"))
            slot.outdatedJournal = name;
    }
    // A journal is taken over from its header alone, the rest read after the question.
    const auto claimJournalNamed = [&](const QByteArray &name, bool outdated) {
        try {
            found.append(claimJournal(QString::fromLatin1(name).section(u'.', 0, 1), outdated));
            return true;
        } catch (const KavelError &e) {
            damaged.append(QStringLiteral("%1 (%2)").arg(shown(name), e.message()));
            return false;
        }
    };
    // Takes the copy over under a slot of this program's; false when it does not read back, and then
    // it is named and left where it is.
    const auto claim = [&](const QByteArray &name, bool outdated) {
        try {
            Claimed claim {newSlot(), decode(state->read(name)), outdated};
            // A copy of the first format says not when it was taken: it was written about then.
            struct stat status {};
            if (claim.copy.takenAt == 0 && ::fstatat(at, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                claim.copy.takenAt = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
            const QByteArray to = nameOf(claim.slot).toLatin1() + (outdated ? ".outdated" : ".copy");
            if (::renameat(at, name.constData(), at, to.constData()) != 0)
                throw KavelError(reason(errno));
            found.append(std::move(claim));
            return true;
        } catch (const KavelError &e) {
            damaged.append(QStringLiteral("%1 (%2)").arg(shown(name), e.message()));
            return false;
        }
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QByteArray lockName = it.key() + ".lock";
        // A running program holds its lock; one that ended lost it, and its file may be gone too.
        if (const Descriptor fd = state->openOwn(lockName, O_RDWR); fd.valid()) {
            if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
        } else if (errno != ENOENT) {
            continue;
        }
        for (const Slot &slot : copies.value(it.key())) {
            // A slot's journal is newer than any whole copy of it: a journal starts over a copy
            // that was recovered, and the copy goes once the journal is in place.
            if (!slot.journal.isEmpty() || !slot.outdatedJournal.isEmpty()) {
                if (!slot.journal.isEmpty() ? claimJournalNamed(slot.journal, false) : claimJournalNamed(slot.outdatedJournal, true))
                    for (const QByteArray &older : {slot.copy, slot.outdated, slot.journal.isEmpty() ? QByteArray() : slot.outdatedJournal})
                        if (!older.isEmpty())
                            removeName(older);
                continue;
            }
            // The outdated copy of a slot that has a current one that reads back was replaced by it.
            if (!slot.copy.isEmpty() && claim(slot.copy, false)) {
                if (!slot.outdated.isEmpty())
                    removeName(slot.outdated);
            } else if (!slot.outdated.isEmpty()) {
                claim(slot.outdated, true);
            }
        }
        // What was being written when the program ended is never a whole copy, and a base that no
        // journal left there stands on was left by a switch to a new base.
        for (const QByteArray &name : it.value()) {
            const QByteArray journal = QString::fromLatin1(name).section(u'.', 0, 1).toLatin1() + ".journal";
            if (name.contains(".part-") || (name.contains(".base-") && !exists(journal) && !exists(journal + "-outdated")))
                removeName(name);
        }
        removeName(lockName);
    }
}

RecoveryStore::Claimed RecoveryStore::claimJournal(const QString &name, bool outdated)
{
    const int at = state->fd();
    const JournalFile ended(*state, name);
    const QByteArray endedName = outdated ? ended.outdatedJournalName() : ended.journalName();
    const RecoveryJournal::Header header = JournalFile::readHeader(*state, endedName);
    // A journal that stands on the document's file has no base here.
    const bool onPage = header.baseKind == RecoveryJournal::BaseKind::Page;
    const QByteArray base = ended.baseName(header.generation);
    struct stat status {};
    if (!onPage && ::fstatat(at, base.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throw KavelError(QStringLiteral("its base %1 is missing").arg(QDir::toNativeSeparators(ended.basePath(header.generation))));
    Claimed claim {newSlot(), header.description, outdated, true};
    // The base takes its new name first, under both names for a moment, so that a stop at any point
    // leaves the journal beside its base.
    const JournalFile mine(*state, nameOf(claim.slot));
    const QByteArray mineName = outdated ? mine.outdatedJournalName() : mine.journalName();
    if ((!onPage && ::linkat(at, base.constData(), at, mine.baseName(header.generation).constData(), 0) != 0) ||
        ::renameat(at, endedName.constData(), at, mineName.constData()) != 0)
        throw KavelError(reason(errno));
    if (!onPage)
        ::unlinkat(at, base.constData(), 0);
    return claim;
}

DocumentCopy RecoveryStore::recover(const Claimed &claimed) const
{
    if (!claimed.journal)
        return claimed.copy;
    return JournalFile::recover(*state, nameOf(claimed.slot)).copy;
}

QString RecoveryStore::nameOf(int slot) const
{
    return QStringLiteral("%1.%2").arg(QString::fromLatin1(owner)).arg(slot);
}

QByteArray RecoveryStore::header(const DocumentCopy &copy)
{
    QByteArray out = magic;
    char version[4];
    qToLittleEndian(formatVersion, version);
    out.append(version, 4);
    Fields::putField(out, copy.filePath.toUtf8());
    const char format[2] = {char(copy.format.encoding), char(copy.format.byteOrderMark)};
    Fields::putField(out, QByteArrayView(format, 2));
    Fields::putField(out, copy.format.lineBreak);
    Fields::putField(out, copy.stamp ? copy.stamp->toBytes() : QByteArray());
    char view[32];
    qToLittleEndian(copy.view.anchor, view);
    qToLittleEndian(copy.view.caret, view + 8);
    qToLittleEndian(copy.view.firstLine, view + 16);
    qToLittleEndian(copy.view.xOffset, view + 24);
    Fields::putField(out, QByteArrayView(view, 32));
    char taken[8];
    qToLittleEndian(copy.takenAt, taken);
    Fields::putField(out, QByteArrayView(taken, 8));
    // The text's length; the text itself follows, then the checksum.
    char length[8];
    qToLittleEndian(quint64(copy.utf8.size()), length);
    out.append(length, 8);
    return out;
}

QByteArray RecoveryStore::checksum(QByteArrayView head, QByteArrayView text)
{
    QCryptographicHash hash(checksumAlgorithm);
    hash.addData(head);
    hash.addData(text);
    return hash.result();
}

QByteArray RecoveryStore::encode(const DocumentCopy &copy)
{
    const QByteArray head = header(copy);
    return head + copy.utf8 + checksum(head, copy.utf8);
}

DocumentCopy RecoveryStore::decode(QByteArrayView bytes)
{
    if (!bytes.startsWith(magic) || bytes.size() < magic.size() + 4)
        throw Fields::damage();
    const quint32 version = qFromLittleEndian<quint32>(bytes.data() + magic.size());
    if (version > formatVersion)
        throw KavelError(QStringLiteral("written by a newer version"));
    if (version == 0 || bytes.size() < magic.size() + 4 + checksumSize)
        throw Fields::damage();
    const QByteArrayView body = bytes.first(bytes.size() - checksumSize);
    if (checksum(body, {}) != bytes.last(checksumSize))
        throw Fields::damage();

    Fields::Reader fields(body.sliced(magic.size() + 4));
    DocumentCopy copy;
    const QByteArrayView filePath = fields.field();
    if (!filePath.isValidUtf8())
        throw Fields::damage();
    copy.filePath = QString::fromUtf8(filePath);
    // The caption that the first format kept beside the file name: the file name alone gives it now.
    if (version == 1 && !fields.field().isValidUtf8())
        throw Fields::damage();
    // A document is saved only to the file that a full path names: never somewhere that depends on
    // where the program was started, nor to a name cut short at a zero.
    if (!copy.filePath.isEmpty() && (!QDir::isAbsolutePath(copy.filePath) || copy.filePath.contains(QChar(0))))
        throw KavelError(QStringLiteral("damaged: the file it belongs to is not named by a full path"));
    const QByteArrayView format = fields.field();
    if (format.size() != 2 || quint8(format[0]) > quint8(TextFormat::Encoding::Utf16BE) || quint8(format[1]) > 1)
        throw Fields::damage();
    copy.format.encoding = TextFormat::Encoding(format[0]);
    copy.format.byteOrderMark = format[1];
    copy.format.lineBreak = fields.field().toByteArray();
    if (copy.format.lineBreak != "\n" && copy.format.lineBreak != "\r\n" && copy.format.lineBreak != "\r")
        throw Fields::damage();
    if (const QByteArrayView stamp = fields.field(); !stamp.isEmpty()) {
        copy.stamp = FileStamp::fromBytes(stamp);
        if (!copy.stamp)
            throw Fields::damage();
    }
    if (version >= 2) {
        const QByteArrayView view = fields.field();
        const QByteArrayView taken = fields.field();
        if (view.size() != 32 || taken.size() != 8)
            throw Fields::damage();
        copy.view = {qFromLittleEndian<qint64>(view.data()), qFromLittleEndian<qint64>(view.data() + 8),
                     qFromLittleEndian<qint64>(view.data() + 16), qFromLittleEndian<qint64>(view.data() + 24)};
        copy.takenAt = qFromLittleEndian<qint64>(taken.data());
    }
    const QByteArrayView rest = fields.remaining();
    if (rest.size() < 8 || qFromLittleEndian<quint64>(rest.data()) != quint64(rest.size() - 8))
        throw Fields::damage();
    copy.utf8 = rest.sliced(8).toByteArray();
    return copy;
}
