#include "core/JournalFile.h"

#include "common/KavelError.h"
#include "core/Descriptor.h"
#include "core/FastHash.h"
#include "core/StateFolder.h"
#include "core/TextFormat.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>

#include "core/TextBytes.h"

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

} // namespace

JournalFile::JournalFile(const StateFolder &folder, const QString &name)
    : state(folder), dir(folder.path()), prefix(QFile::encodeName(name))
{
}

JournalFile::~JournalFile()
{
    dropNewBase();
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
    dropNewBase();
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

// A new base being made: the runs it is made of, the bytes copied so far, and hashed as they are
// read back; the header that will name it, and the journal as of the text it holds.
struct JournalFile::NewBase
{
    struct Run
    {
        int fd;
        qint64 at;
        qint64 length;
    };
    // Where the runs come from: the page or the old base, and the journal.
    Descriptor from, journal;
    Descriptor to;
    QByteArray temporary;
    std::vector<Run> runs;
    size_t run = 0;
    qint64 runDone = 0;
    qint64 size = 0;
    qint64 copied = 0;
    qint64 hashed = 0;
    FastHash hash;
    // A whole page is cloned where the file system can.
    bool clone = false;
    // Made of the page, which must still be the one named once it is whole.
    bool ofPage = false;
    RecoveryJournal::Header next;
    // The journal as it was when the base was begun: the records after it are carried.
    RecoveryJournal::Read mark;
    qint64 markAt = 0;
    // How the kernel copies between these files, from the quickest way on.
    enum class Way { Range, Send, Read } way = Way::Range;

    // Copies up to count bytes from source at in to where the base is: how many, 0 where the source
    // ends early, -1 with errno set on an error.
    qint64 copyOn(int source, qint64 in, qint64 count)
    {
        off_t from = in, out = copied;
        for (;;) {
            ssize_t n = 0;
            switch (way) {
            case Way::Range:
                n = ::copy_file_range(source, &from, to.get(), &out, size_t(count), 0);
                // Between two file systems that cannot, the kernel still copies through its cache.
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                    way = Way::Send;
                    continue;
                }
                break;
            case Way::Send:
                if (::lseek(to.get(), copied, SEEK_SET) != copied)
                    return -1;
                n = ::sendfile(to.get(), source, &from, size_t(count));
                if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                    way = Way::Read;
                    continue;
                }
                break;
            case Way::Read: {
                QByteArray piece(qsizetype(std::min<qint64>(count, 1 << 20)), Qt::Uninitialized);
                n = ::pread(source, piece.data(), size_t(piece.size()), from);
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
    dropNewBase();
    struct stat status {};
    Descriptor from = openPage(header.description, status);
    if (!from.valid() || status.st_size != header.baseSize)
        return false;
    auto copy = std::make_unique<NewBase>();
    copy->size = status.st_size;
    if (copy->size > 0)
        copy->runs.push_back({from.get(), 0, copy->size});
    copy->from = std::move(from);
    copy->clone = copy->ofPage = true;
    copy->next = header;
    copy->next.baseKind = RecoveryJournal::BaseKind::FileBytes;
    copy->mark.textLength = header.textLength;
    copy->mark.chain = RecoveryJournal::chainStart(RecoveryJournal::encodeHeader(header));
    copy->mark.where = {header.description.view, header.description.takenAt};
    copy->markAt = headerSize;
    // Read back for its hash.
    copy->to.reset(createTemporary(copy->temporary, O_RDWR));
    newBase = std::move(copy);
    return true;
}

bool JournalFile::startCompaction()
{
    // One already being made of the text goes on: it holds the records up to it, the rest are carried.
    if (fd < 0 || (newBase && newBase->next.baseKind == RecoveryJournal::BaseKind::Text))
        return fd >= 0;
    const bool onPage = header.baseKind == RecoveryJournal::BaseKind::Page;
    // Where the text's bytes start in the base: a UTF-8 file's are its own after its mark.
    qint64 skip = 0;
    if (header.baseKind != RecoveryJournal::BaseKind::Text) {
        const TextFormat &format = header.description.format;
        skip = format.byteOrderMark ? TextFormat::utf8Mark.size() : 0;
        if (format.encoding != TextFormat::Encoding::Utf8 || header.textLength != header.baseSize - skip)
            return false;
    }
    struct stat status {};
    Descriptor from = onPage ? openPage(header.description, status) : state.openOwn(baseName(header.generation), O_RDONLY);
    if (!from.valid())
        return false;
    char mark[3];
    if (skip && (::pread(from.get(), mark, 3, 0) != 3 || QByteArrayView(mark, 3) != TextFormat::utf8Mark))
        return false;
    Descriptor journal = state.openOwn(journalName(), O_RDONLY);
    if (!journal.valid())
        throw failure(dir, errno);
    std::vector<RecoveryJournal::Shape> shapes;
    shapes.reserve(spans.size());
    for (const Span &span : spans)
        shapes.push_back(span.shape);
    auto made = std::make_unique<NewBase>();
    for (const RecoveryJournal::Piece &piece : RecoveryJournal::pieces(header.textLength, shapes)) {
        const NewBase::Run run = piece.edit < 0 ? NewBase::Run {from.get(), skip + piece.start, piece.length}
                                                : NewBase::Run {journal.get(), spans[size_t(piece.edit)].at + piece.start, piece.length};
        // The base's runs in a row are one where nothing was edited between them.
        if (!made->runs.empty() && made->runs.back().fd == run.fd && made->runs.back().at + made->runs.back().length == run.at)
            made->runs.back().length += run.length;
        else
            made->runs.push_back(run);
        made->size += piece.length;
    }
    if (made->size != length)
        throw KavelError(QStringLiteral("Cannot keep the unsaved text in %1").arg(QDir::toNativeSeparators(journalPath())),
                         QStringLiteral("its records do not make a text of %1 bytes").arg(length));
    dropNewBase();
    made->from = std::move(from);
    made->journal = std::move(journal);
    made->ofPage = onPage;
    made->next = header;
    made->next.description.view = lastWhere.view;
    made->next.description.takenAt = lastWhere.takenAt;
    made->next.baseKind = RecoveryJournal::BaseKind::Text;
    made->next.baseSize = made->next.textLength = length;
    made->mark.textLength = length;
    made->mark.chain = chain;
    made->mark.where = lastWhere;
    made->markAt = size;
    made->to.reset(createTemporary(made->temporary, O_RDWR));
    newBase = std::move(made);
    return true;
}

void JournalFile::dropNewBase()
{
    if (!newBase)
        return;
    newBase->to.reset();
    removeName(state, newBase->temporary);
    newBase.reset();
}

bool JournalFile::buildBase(qint64 most)
{
    if (!newBase)
        return true;
    NewBase &made = *newBase;
    const auto fail = [this](int error) {
        dropNewBase();
        return failure(dir, error);
    };
    if (made.clone) {
        made.clone = false;
        if (::ioctl(made.to.get(), FICLONE, made.from.get()) == 0) {
            made.copied = made.size;
            made.run = made.runs.size();
        }
    }
    for (qint64 budget = most; made.copied < made.size && budget > 0;) {
        const NewBase::Run &run = made.runs[made.run];
        const qint64 n = made.copyOn(run.fd, run.at + made.runDone, std::min(budget, run.length - made.runDone));
        if (n < 0)
            throw fail(errno);
        // A page that ends before its size was cut short since it was opened.
        if (n == 0) {
            dropNewBase();
            return false;
        }
        made.copied += n;
        made.runDone += n;
        budget -= n;
        if (made.runDone == run.length) {
            ++made.run;
            made.runDone = 0;
        }
    }
    if (made.hashed < made.copied && !made.hashOn(std::min(most, made.copied - made.hashed)))
        throw fail(errno);
    if (made.hashed < made.size)
        return true;
    if (::fdatasync(made.to.get()) != 0)
        throw fail(errno);
    // What was copied of a page is its text only when the file was the one read or saved all along.
    struct stat copied {};
    if (::fstat(made.to.get(), &copied) != 0 || copied.st_size != made.size ||
        (made.ofPage && !header.description.stamp->describes(header.description.filePath))) {
        dropNewBase();
        return false;
    }
    // The records added since the base was begun, carried onto it.
    RecoveryJournal::Read carried = std::move(made.mark);
    QByteArray records(qsizetype(size - made.markAt), Qt::Uninitialized);
    Descriptor journal = state.openOwn(journalName(), O_RDONLY);
    if (!journal.valid() || ::pread(journal.get(), records.data(), size_t(records.size()), made.markAt) != records.size())
        throw fail(journal.valid() ? EIO : errno);
    RecoveryJournal::decodeRecords(records, made.markAt, carried);
    if (carried.droppedBytes != 0 || carried.textLength != length)
        throw fail(EIO);
    RecoveryJournal::Header next = std::move(made.next);
    next.baseSize = made.size;
    next.baseHash = made.hash.result();
    QByteArray temporary = std::exchange(made.temporary, {});
    const int to = made.to.release();
    newBase.reset();
    startOver(to, temporary, std::move(next), &carried);
    return true;
}

bool JournalFile::startOverFile(const DocumentCopy &description, qint64 textLength)
{
    if (!startOverPage(description, textLength))
        return false;
    while (buildingBase())
        if (!buildBase())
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
    dropNewBase();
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
    std::vector<Span> nextSpans;
    RecoveryJournal::Where nextWhere {next.description.view, next.description.takenAt};
    if (carried) {
        for (const RecoveryJournal::Edit &edit : carried->edits) {
            nextSpans.push_back({{edit.position, edit.removed, edit.inserted.size()}, head.size() + records.size() + RecoveryJournal::insertedOffset});
            records.append(RecoveryJournal::encodeEdit(edit, nextChain, nextLength));
        }
        nextWhere = carried->where;
        records.append(RecoveryJournal::encodeWhere(nextWhere, nextChain));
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
    lastWhere = nextWhere;
    spans = std::move(nextSpans);
    synced = {size, chain, length, lastWhere, spans.size()};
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
    lastWhere = read.where;
    spans.clear();
    for (qsizetype i = 0; i < read.edits.size(); ++i) {
        const RecoveryJournal::Edit &edit = read.edits[i];
        spans.push_back({{edit.position, edit.removed, edit.inserted.size()}, read.insertedAt[i]});
    }
    synced = {size, chain, length, lastWhere, spans.size()};
    // A journal on a page that changed since cannot be added to; one on the page as it was gets its copy.
    bool copying = !onPage;
    try {
        copying = copying || beginPageCopy();
    } catch (const KavelError &) {
    }
    if (!copying)
        ::close(std::exchange(fd, -1));
    return copying;
}

int JournalFile::removeOtherBases(quint64 kept) const
{
    const QByteArray keep = kept ? baseName(kept) : QByteArray();
    int error = 0;
    for (const QByteArray &other : state.names()) {
        if (!other.startsWith(prefix + '.') || other == keep || (newBase && other == newBase->temporary))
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
    // The records in pieces: small ones gathered into one, the bytes of a big insert (a paste, a
    // Replace All) written from the edit itself, never copied beside it.
    constexpr qsizetype ownPiece = 1 << 16;
    QList<QByteArray> pieces {QByteArray()};
    qint64 recordBytes = 0;
    const auto add = [&](const QByteArray &bytes) {
        if (bytes.size() >= ownPiece) {
            pieces.append(bytes);
            pieces.append(QByteArray());
        } else {
            pieces.last().append(bytes);
        }
        recordBytes += bytes.size();
    };
    quint64 nextChain = chain;
    qint64 nextLength = length;
    const size_t spansBefore = spans.size();
    try {
        for (const RecoveryJournal::Edit &edit : edits) {
            spans.push_back({{edit.position, edit.removed, edit.inserted.size()}, size + recordBytes + RecoveryJournal::insertedOffset});
            const RecoveryJournal::EncodedEdit record = RecoveryJournal::encodeEditInParts(edit, nextChain, nextLength);
            add(record.head);
            add(record.inserted);
            add(record.tail);
        }
    } catch (const KavelError &) {
        spans.resize(spansBefore);
        throw;
    }
    if (where)
        add(RecoveryJournal::encodeWhere(*where, nextChain));
    for (const QByteArray &piece : std::as_const(pieces)) {
        if (writeAll(fd, piece))
            continue;
        const int error = errno;
        // A part of a record would hide every record after it.
        if (::ftruncate(fd, size) != 0)
            ::close(std::exchange(fd, -1));
        spans.resize(spansBefore);
        throw failure(dir, error);
    }
    size += recordBytes;
    chain = nextChain;
    length = nextLength;
    if (where)
        lastWhere = *where;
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
        lastWhere = synced.where;
        spans.resize(synced.spans);
        // A base begun of records that are taken back would hold them.
        if (newBase && newBase->markAt > size)
            dropNewBase();
        throw failure(dir, error);
    }
    synced = {size, chain, length, lastWhere, spans.size()};
    // The journal's name, where it was not on the disk yet.
    if (nameUnsynced) {
        nameUnsynced = syncFolder(state) ? 0 : errno;
        if (!nameUnsynced)
            removeOtherBases(header.generation);
    }
}

void JournalFile::remove()
{
    dropNewBase();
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
    TextBytes text;
    replay(journal, text);
    Recovered out;
    out.copy = journal.read.header.description;
    out.copy.view = journal.read.where.view;
    out.copy.takenAt = journal.read.where.takenAt;
    out.copy.utf8 = std::move(text.utf8);
    out.droppedBytes = journal.read.droppedBytes;
    return out;
}
