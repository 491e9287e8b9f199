#include "core/JournalFile.h"

#include "common/KavelError.h"
#include "core/Descriptor.h"
#include "core/FastHash.h"
#include "core/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

KavelError failure(const QString &path, int error)
{
    return KavelError(QStringLiteral("Cannot keep the unsaved text in %1").arg(QDir::toNativeSeparators(path)),
                      QString::fromLocal8Bit(std::strerror(error)));
}

// The shared calls on descriptors this class does not hand over: true, or false with errno set.
bool succeeded(int error)
{
    errno = error;
    return error == 0;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    Descriptor file(fd);
    const int error = file.writeFully({bytes});
    file.release();
    return succeeded(error);
}

bool syncFolder(const StateFolder &folder)
{
    return succeeded(folder.sync());
}

// Removes a name from the folder; 0 or the error (none for a name already gone).
int removeName(const StateFolder &folder, const QByteArray &name)
{
    return ::unlinkat(folder.fd(), name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

bool renameIn(const StateFolder &folder, const QByteArray &from, const QByteArray &to)
{
    return ::renameat(folder.fd(), from.constData(), folder.fd(), to.constData()) == 0;
}

bool exists(const StateFolder &folder, const QByteArray &name)
{
    struct stat status {};
    return ::fstatat(folder.fd(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Copies count bytes from the start of one file into an empty other in the kernel: a clone where
// the file system shares blocks, else a copy within the kernel.
bool kernelCopy(int from, int to, qint64 count)
{
    Descriptor source(from), target(to);
    const int error = target.copyFrom(source, count);
    source.release();
    target.release();
    return succeeded(error);
}

// The hash of a file's bytes, read a piece at a time; false when it cannot be read.
bool hashFile(int fd, qint64 size, quint64 &result)
{
    FastHash hash;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::pread(fd, piece.data(), size_t(std::min<qint64>(piece.size(), size - done)), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        hash.add(QByteArrayView(piece).first(n));
        done += n;
    }
    result = hash.result();
    return true;
}

} // namespace

JournalFile::JournalFile(const StateFolder &folder, const QString &name)
    : state(folder), dir(folder.path()), prefix(QFile::encodeName(name))
{
}

JournalFile::~JournalFile()
{
    if (fd >= 0)
        ::close(fd);
}

QByteArray JournalFile::journalName() const
{
    return prefix + ".journal";
}

QByteArray JournalFile::outdatedJournalName() const
{
    return journalName() + "-outdated";
}

QByteArray JournalFile::baseName(quint64 generation) const
{
    return prefix + ".base-" + QByteArray::number(generation);
}

QString JournalFile::journalPath() const
{
    return dir + u'/' + QFile::decodeName(journalName());
}

QString JournalFile::outdatedJournalPath() const
{
    return dir + u'/' + QFile::decodeName(outdatedJournalName());
}

QString JournalFile::basePath(quint64 generation) const
{
    return dir + u'/' + QFile::decodeName(baseName(generation));
}

void JournalFile::markOutdated()
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
    nameUnsynced = 0;
    renameIn(state, journalName(), outdatedJournalName());
}

int JournalFile::createTemporary(QByteArray &name, int flags) const
{
    // Made readable by its owner only, under a name of its own.
    Descriptor fd;
    do {
        name = prefix + ".part-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = state.openOwn(name, O_CREAT | O_EXCL | flags);
    } while (!fd.valid() && errno == EEXIST);
    if (!fd.valid())
        throw failure(dir, errno);
    return fd.release();
}

void JournalFile::step(int n) const
{
    if (afterStep)
        afterStep(n);
}

bool JournalFile::startOverFile(const DocumentCopy &description, qint64 textLength)
{
    const std::optional<FileStamp> &stamp = description.stamp;
    if (description.filePath.isEmpty() || !stamp || !stamp->describes(description.filePath))
        return false;
    const QByteArray source = QFile::encodeName(description.filePath);
    const int from = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (from < 0)
        return false;
    const auto closeSource = qScopeGuard([from] { ::close(from); });
    struct stat status {};
    if (::fstat(from, &status) != 0 || !S_ISREG(status.st_mode) ||
        FileStamp::Identity {quint64(status.st_dev), quint64(status.st_ino)} != stamp->identity())
        return false;

    QByteArray temporary;
    // Read back for its hash.
    const int to = createTemporary(temporary, O_RDWR);
    bool kept = false;
    const auto cleanUp = qScopeGuard([&] {
        if (!kept) {
            ::close(to);
            removeName(state, temporary);
        }
    });
    quint64 hash = 0;
    if (!kernelCopy(from, to, status.st_size) || !hashFile(to, status.st_size, hash) || ::fdatasync(to) != 0)
        throw failure(dir, errno);
    // What was copied is the text only when the file was the one read or saved all along.
    struct stat copied {};
    if (::fstat(to, &copied) != 0 || copied.st_size != status.st_size || !stamp->describes(description.filePath))
        return false;

    RecoveryJournal::Header next;
    next.description = description;
    next.description.utf8.clear();
    next.baseKind = RecoveryJournal::BaseKind::FileBytes;
    next.baseSize = status.st_size;
    next.baseHash = hash;
    next.textLength = textLength;
    kept = true;
    startOver(to, temporary, std::move(next));
    return true;
}

void JournalFile::startOverText(const DocumentCopy &copy)
{
    QByteArray temporary;
    const int to = createTemporary(temporary, O_WRONLY);
    if (!writeAll(to, copy.utf8) || ::fdatasync(to) != 0) {
        const int error = errno;
        ::close(to);
        removeName(state, temporary);
        throw failure(dir, error);
    }
    RecoveryJournal::Header next;
    next.description = copy;
    next.description.utf8.clear();
    next.baseKind = RecoveryJournal::BaseKind::Text;
    next.baseSize = copy.utf8.size();
    next.baseHash = FastHash::of(copy.utf8);
    next.textLength = copy.utf8.size();
    startOver(to, temporary, std::move(next));
}

void JournalFile::startOver(int baseFd, QByteArray &baseTemporary, RecoveryJournal::Header next)
{
    // The new generation follows every base there, whoever wrote it.
    quint64 current = header.generation;
    const QByteArray name = prefix + ".base-";
    for (const QByteArray &other : state.names())
        if (other.startsWith(name))
            current = std::max<quint64>(current, other.sliced(name.size()).toULongLong());
    next.generation = current + 1;
    const QByteArray base = baseName(next.generation);
    QByteArray journalTemporary;
    int journalFd = -1;
    const auto cleanUp = qScopeGuard([&] {
        if (!baseTemporary.isEmpty())
            removeName(state, baseTemporary);
        if (journalFd >= 0) {
            ::close(journalFd);
            removeName(state, journalTemporary);
        }
    });
    // A base whose last writes only its closing tells of failed is no base.
    if (::close(baseFd) != 0)
        throw failure(dir, errno);
    step(1);
    if (!renameIn(state, baseTemporary, base))
        throw failure(dir, errno);
    baseTemporary.clear();
    step(2);
    // The base is named on the disk before any journal names it.
    if (!syncFolder(state)) {
        const int error = errno;
        removeName(state, base);
        throw failure(dir, error);
    }
    step(3);
    const QByteArray head = RecoveryJournal::encodeHeader(next);
    try {
        journalFd = createTemporary(journalTemporary, O_WRONLY | O_APPEND);
    } catch (const KavelError &) {
        removeName(state, base);
        throw;
    }
    if (!writeAll(journalFd, head) || ::fdatasync(journalFd) != 0) {
        const int error = errno;
        removeName(state, base);
        throw failure(dir, error);
    }
    step(4);
    if (!renameIn(state, journalTemporary, journalName())) {
        const int error = errno;
        removeName(state, base);
        throw failure(dir, error);
    }
    step(5);
    if (fd >= 0)
        ::close(fd);
    fd = std::exchange(journalFd, -1);
    header = std::move(next);
    headerSize = size = head.size();
    chain = RecoveryJournal::chainStart(head);
    length = header.textLength;
    synced = {size, chain, length};
    // A journal that is not on the disk yet leaves the old one there, and its base must stay; the
    // next sync tries again.
    nameUnsynced = syncFolder(state) ? 0 : errno;
    if (nameUnsynced)
        return;
    step(6);
    removeOtherBases(header.generation);
    step(7);
}

bool JournalFile::reopen()
{
    if (fd >= 0)
        return true;
    RecoveryJournal::Read read;
    try {
        read = RecoveryJournal::decode(state.read(journalName()));
    } catch (const KavelError &) {
        return false;
    }
    if (!exists(state, baseName(read.header.generation)))
        return false;
    Descriptor opened = state.openOwn(journalName(), O_WRONLY | O_APPEND);
    if (!opened.valid())
        return false;
    if (read.droppedBytes > 0 && (::ftruncate(opened.get(), read.wholeBytes) != 0 || ::fdatasync(opened.get()) != 0))
        return false;
    fd = opened.release();
    header = read.header;
    headerSize = read.headerBytes;
    size = read.wholeBytes;
    chain = read.chain;
    length = read.textLength;
    synced = {size, chain, length};
    return true;
}

int JournalFile::removeOtherBases(quint64 kept) const
{
    const QByteArray keep = kept ? baseName(kept) : QByteArray();
    int error = 0;
    for (const QByteArray &other : state.names()) {
        if (!other.startsWith(prefix + '.') || other == keep)
            continue;
        const QByteArray kind = other.sliced(prefix.size() + 1);
        if (kind.startsWith("base-") || kind.startsWith("part-") || kind == "copy" || kind == "outdated" ||
            kind == "journal-outdated")
            if (const int failed = removeName(state, other); failed && !error)
                error = failed;
    }
    return error;
}

void JournalFile::append(const QList<RecoveryJournal::Edit> &edits, const std::optional<RecoveryJournal::Where> &where)
{
    if (fd < 0 || (edits.isEmpty() && !where))
        return;
    QByteArray records;
    quint64 nextChain = chain;
    qint64 nextLength = length;
    for (const RecoveryJournal::Edit &edit : edits)
        records.append(RecoveryJournal::encodeEdit(edit, nextChain, nextLength));
    if (where)
        records.append(RecoveryJournal::encodeWhere(*where, nextChain));
    if (!writeAll(fd, records)) {
        const int error = errno;
        // A part of a record would hide every record after it.
        if (::ftruncate(fd, size) != 0)
            ::close(std::exchange(fd, -1));
        throw failure(dir, error);
    }
    size += records.size();
    chain = nextChain;
    length = nextLength;
}

void JournalFile::sync()
{
    if (fd < 0)
        return;
    if (::fdatasync(fd) != 0) {
        const int error = errno;
        // What may not be on the disk is taken back: the journal holds what it surely holds.
        if (::ftruncate(fd, synced.size) != 0)
            ::close(std::exchange(fd, -1));
        size = synced.size;
        chain = synced.chain;
        length = synced.length;
        throw failure(dir, error);
    }
    synced = {size, chain, length};
    // The journal's name, where it was not on the disk yet.
    if (nameUnsynced) {
        nameUnsynced = syncFolder(state) ? 0 : errno;
        if (!nameUnsynced)
            removeOtherBases(header.generation);
    }
}

void JournalFile::remove()
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
    nameUnsynced = 0;
    int error = removeName(state, journalName());
    if (const int others = removeOtherBases(0); !error)
        error = others;
    // Synced, so that a power cut soon after a save does not bring back the journal of its text.
    if (!error && !syncFolder(state))
        error = errno;
    if (error)
        throw failure(dir, error);
}

RecoveryJournal::Header JournalFile::readHeader(const StateFolder &folder, const QByteArray &journalName)
{
    // A header is the description and a few numbers: far less than this unless a path is very long.
    const QByteArray start = folder.read(journalName, 1 << 16);
    try {
        return RecoveryJournal::decodeHeader(start);
    } catch (const KavelError &) {
        if (start.size() < (1 << 16))
            throw;
    }
    return RecoveryJournal::decodeHeader(folder.read(journalName, (1 << 16) + (1 << 20)));
}

JournalFile::Recovered JournalFile::recover(const StateFolder &folder, const QString &name)
{
    JournalFile files(folder, name);
    const QByteArray journal = exists(folder, files.journalName()) ? files.journalName() : files.outdatedJournalName();
    const RecoveryJournal::Read read = RecoveryJournal::decode(folder.read(journal));
    QByteArray base = folder.read(files.baseName(read.header.generation));
    Recovered out;
    out.copy = read.header.description;
    out.copy.view = read.where.view;
    out.copy.takenAt = read.where.takenAt;
    out.copy.utf8 = RecoveryJournal::replay(RecoveryJournal::baseText(read.header, std::move(base)), read.edits, read.textLength);
    out.droppedBytes = read.droppedBytes;
    return out;
}
