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

#include "core/TextSink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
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

// The document's file at the description's path, open for reading, where it is still the file that
// the description's stamp describes (none where it is not); status is then its status.
Descriptor openPage(const DocumentCopy &description, struct stat &status)
{
    const std::optional<FileStamp> &stamp = description.stamp;
    if (description.filePath.isEmpty() || !stamp || !stamp->describes(description.filePath))
        return Descriptor();
    Descriptor page(::open(QFile::encodeName(description.filePath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!page.valid() || ::fstat(page.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        FileStamp::Identity {quint64(status.st_dev), quint64(status.st_ino)} != stamp->identity())
        return Descriptor();
    return page;
}

KavelError pageChanged(const RecoveryJournal::Header &header)
{
    return KavelError(QStringLiteral("its file %1 is no longer the text it was written over")
                          .arg(QDir::toNativeSeparators(header.description.filePath)));
}

// Takes a text piece by piece into one array.
class Collected : public TextSink
{
public:
    QByteArray text;
    void expect(qint64 bytes) override { text.reserve(bytes); }
    void append(QByteArrayView utf8) override { text.append(utf8); }
    void clear() override { text.clear(); }
};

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
    dropPageCopy();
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

// A copy of the page being taken: the bytes copied so far, and hashed as they are read back.
struct JournalFile::PageCopy
{
    Descriptor from, to;
    QByteArray temporary;
    qint64 size = 0;
    qint64 copied = 0;
    qint64 hashed = 0;
    FastHash hash;
    // How the kernel copies between these two files, from the quickest way on.
    enum class Way { Clone, Range, Send, Read } way = Way::Clone;

    // Copies up to count bytes on from where the copy is: how many, 0 where the page ends
    // early, -1 with errno set on an error.
    qint64 copyOn(qint64 count)
    {
        off_t in = copied, out = copied;
        for (;;) {
            ssize_t n = 0;
            switch (way) {
            case Way::Clone:
                way = Way::Range;
                if (::ioctl(to.get(), FICLONE, from.get()) == 0)
                    return size - copied;
                continue;
            case Way::Range:
                n = ::copy_file_range(from.get(), &in, to.get(), &out, size_t(count), 0);
                // Between two file systems that cannot, the kernel still copies through its cache.
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                    way = Way::Send;
                    continue;
                }
                break;
            case Way::Send:
                if (::lseek(to.get(), copied, SEEK_SET) != copied)
                    return -1;
                n = ::sendfile(to.get(), from.get(), &in, size_t(count));
                if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                    way = Way::Read;
                    continue;
                }
                break;
            case Way::Read: {
                QByteArray piece(qsizetype(std::min<qint64>(count, 1 << 20)), Qt::Uninitialized);
                n = ::pread(from.get(), piece.data(), size_t(piece.size()), in);
                if (n > 0) {
                    Descriptor target(to.get());
                    errno = ::lseek(to.get(), copied, SEEK_SET) == copied ? target.writeFully({QByteArrayView(piece).first(n)}) : errno;
                    target.release();
                    if (errno)
                        return -1;
                }
                break;
            }
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    // Reads back up to count bytes of what was copied into the hash; false with errno set on an error.
    bool hashOn(qint64 count)
    {
        QByteArray piece(qsizetype(std::min<qint64>(count, 1 << 20)), Qt::Uninitialized);
        for (const qint64 end = hashed + count; hashed < end;) {
            const ssize_t n = ::pread(to.get(), piece.data(), size_t(std::min<qint64>(piece.size(), end - hashed)), hashed);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return false;
            }
            hash.add(QByteArrayView(piece).first(n));
            hashed += n;
        }
        return true;
    }
};

bool JournalFile::startOverPage(const DocumentCopy &description, qint64 textLength)
{
    struct stat status {};
    if (!openPage(description, status).valid())
        return false;
    RecoveryJournal::Header next;
    next.description = description;
    next.description.utf8.clear();
    next.baseKind = RecoveryJournal::BaseKind::Page;
    next.baseSize = status.st_size;
    next.textLength = textLength;
    QByteArray noBase;
    startOver(-1, noBase, std::move(next));
    return beginPageCopy();
}

bool JournalFile::beginPageCopy()
{
    dropPageCopy();
    struct stat status {};
    Descriptor from = openPage(header.description, status);
    if (!from.valid() || status.st_size != header.baseSize)
        return false;
    auto copy = std::make_unique<PageCopy>();
    copy->from = std::move(from);
    copy->size = status.st_size;
    // Read back for its hash.
    copy->to.reset(createTemporary(copy->temporary, O_RDWR));
    pageCopy = std::move(copy);
    return true;
}

void JournalFile::dropPageCopy()
{
    if (!pageCopy)
        return;
    pageCopy->to.reset();
    removeName(state, pageCopy->temporary);
    pageCopy.reset();
}

bool JournalFile::copyPage(qint64 most)
{
    if (!pageCopy)
        return true;
    PageCopy &copy = *pageCopy;
    const auto fail = [this](int error) {
        dropPageCopy();
        return failure(dir, error);
    };
    if (copy.copied < copy.size) {
        const qint64 n = copy.copyOn(std::min(most, copy.size - copy.copied));
        if (n < 0)
            throw fail(errno);
        // A page that ends before its size was cut short since it was opened.
        if (n == 0) {
            dropPageCopy();
            return false;
        }
        copy.copied += n;
    }
    if (copy.hashed < copy.copied && !copy.hashOn(std::min(most, copy.copied - copy.hashed)))
        throw fail(errno);
    if (copy.hashed < copy.size)
        return true;
    if (::fdatasync(copy.to.get()) != 0)
        throw fail(errno);
    // What was copied is the text only when the file was the one read or saved all along.
    struct stat copied {};
    if (::fstat(copy.to.get(), &copied) != 0 || copied.st_size != copy.size ||
        !header.description.stamp->describes(header.description.filePath)) {
        dropPageCopy();
        return false;
    }
    // The journal's records so far, carried onto the copy.
    RecoveryJournal::Read carried;
    try {
        carried = RecoveryJournal::decode(state.read(journalName()));
    } catch (const KavelError &e) {
        dropPageCopy();
        throw KavelError(QStringLiteral("Cannot keep the unsaved text in %1").arg(QDir::toNativeSeparators(journalPath())), e.message());
    }
    RecoveryJournal::Header next = header;
    next.baseKind = RecoveryJournal::BaseKind::FileBytes;
    next.baseHash = copy.hash.result();
    QByteArray temporary = std::exchange(copy.temporary, {});
    const int to = copy.to.release();
    pageCopy.reset();
    startOver(to, temporary, std::move(next), &carried);
    return true;
}

bool JournalFile::startOverFile(const DocumentCopy &description, qint64 textLength)
{
    if (!startOverPage(description, textLength))
        return false;
    while (copyingPage())
        if (!copyPage())
            return false;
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

void JournalFile::startOver(int baseFd, QByteArray &baseTemporary, RecoveryJournal::Header next,
                            const RecoveryJournal::Read *carried)
{
    dropPageCopy();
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
    // A journal that stands on the page has no base of its own to put in place.
    if (baseFd >= 0) {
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
    }
    const QByteArray head = RecoveryJournal::encodeHeader(next);
    quint64 nextChain = RecoveryJournal::chainStart(head);
    qint64 nextLength = next.textLength;
    QByteArray records;
    if (carried) {
        for (const RecoveryJournal::Edit &edit : carried->edits)
            records.append(RecoveryJournal::encodeEdit(edit, nextChain, nextLength));
        records.append(RecoveryJournal::encodeWhere(carried->where, nextChain));
    }
    try {
        journalFd = createTemporary(journalTemporary, O_WRONLY | O_APPEND);
    } catch (const KavelError &) {
        removeName(state, base);
        throw;
    }
    if (!writeAll(journalFd, head) || !writeAll(journalFd, records) || ::fdatasync(journalFd) != 0) {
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
    headerSize = head.size();
    size = head.size() + records.size();
    chain = nextChain;
    length = nextLength;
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
    const bool onPage = read.header.baseKind == RecoveryJournal::BaseKind::Page;
    if (!onPage && !exists(state, baseName(read.header.generation)))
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
    // A journal on a page that changed since cannot be added to; one on the page as it was gets its copy.
    if (onPage && !beginPageCopy()) {
        ::close(std::exchange(fd, -1));
        return false;
    }
    return true;
}

int JournalFile::removeOtherBases(quint64 kept) const
{
    const QByteArray keep = kept ? baseName(kept) : QByteArray();
    int error = 0;
    for (const QByteArray &other : state.names()) {
        if (!other.startsWith(prefix + '.') || other == keep || (pageCopy && other == pageCopy->temporary))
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
    dropPageCopy();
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

JournalFile::Opened JournalFile::open(const StateFolder &folder, const QString &name)
{
    const JournalFile files(folder, name);
    const QByteArray journal = exists(folder, files.journalName()) ? files.journalName() : files.outdatedJournalName();
    Opened out;
    out.read = RecoveryJournal::decode(folder.read(journal));
    const RecoveryJournal::Header &header = out.read.header;
    if (header.baseKind == RecoveryJournal::BaseKind::Page) {
        struct stat status {};
        out.base = openPage(header.description, status);
        if (!out.base.valid() || status.st_size != header.baseSize)
            throw pageChanged(header);
    } else {
        out.base = folder.openOwn(files.baseName(header.generation), O_RDONLY);
        if (!out.base.valid())
            throw KavelError(Descriptor::reason(errno));
    }
    return out;
}

void JournalFile::replay(const Opened &journal, TextSink &sink)
{
    RecoveryJournal::replay(journal.read, journal.base, sink);
    const RecoveryJournal::Header &header = journal.read.header;
    // The page's name is its stamp: what was read of it is its text only when the stamp still
    // describes it after the read.
    if (header.baseKind == RecoveryJournal::BaseKind::Page && !header.description.stamp->describes(header.description.filePath)) {
        sink.clear();
        throw pageChanged(header);
    }
}

JournalFile::Recovered JournalFile::recover(const StateFolder &folder, const QString &name)
{
    const Opened journal = open(folder, name);
    Collected text;
    replay(journal, text);
    Recovered out;
    out.copy = journal.read.header.description;
    out.copy.view = journal.read.where.view;
    out.copy.takenAt = journal.read.where.takenAt;
    out.copy.utf8 = std::move(text.text);
    out.droppedBytes = journal.read.droppedBytes;
    return out;
}
