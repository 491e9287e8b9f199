#include "core/RecoveryStore.h"

#include "common/KavelError.h"
#include "core/Descriptor.h"
#include "core/StateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray magic("Kavel Pad unsaved text\n");
constexpr quint32 formatVersion = 1;
constexpr QCryptographicHash::Algorithm checksumAlgorithm = QCryptographicHash::Blake2b_256;
constexpr qsizetype checksumSize = 32;

// The names in the folder: OWNER.lock, the lock a running program holds; OWNER.SLOT.copy, a copy;
// OWNER.SLOT.part-XXXXXX, a copy being written.
const QRegularExpression ownerName(QStringLiteral("^([0-9a-f]{16})\\.(?:lock|([0-9]+)\\.(copy|part-.*))$"));

QString reason(int error)
{
    return Descriptor::reason(error);
}

KavelError folderFailure(const QString &folder, int error)
{
    return KavelError(QStringLiteral("Cannot keep copies of unsaved text in %1").arg(folder), reason(error));
}

int openLock(const QString &path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
}

// The fields in order, each behind its length.
void putField(QByteArray &out, QByteArrayView field)
{
    char length[4];
    qToLittleEndian(quint32(field.size()), length);
    out.append(length, 4);
    out.append(field);
}

class FieldReader
{
public:
    explicit FieldReader(QByteArrayView bytes) : rest(bytes) {}
    QByteArrayView field()
    {
        if (rest.size() < 4)
            throw damage();
        const quint32 length = qFromLittleEndian<quint32>(rest.data());
        if (rest.size() - 4 < qsizetype(length))
            throw damage();
        const QByteArrayView out = rest.sliced(4, length);
        rest = rest.sliced(4 + length);
        return out;
    }
    QByteArrayView remaining() const { return rest; }
    static KavelError damage() { return KavelError(QStringLiteral("cut off or damaged")); }

private:
    QByteArrayView rest;
};

} // namespace

QString RecoveryStore::defaultFolder()
{
    return StateFolder::defaultPath();
}

RecoveryStore::RecoveryStore(const QString &folder) : dir(QDir::cleanPath(folder))
{
    try {
        state = std::make_unique<StateFolder>(dir);
    } catch (const KavelError &e) {
        throw KavelError(QStringLiteral("Cannot keep copies of unsaved text in %1").arg(dir), e.detail());
    }
    // One program at a time takes its lock and claims what ended ones left, so that two starting
    // together never offer the same copy.
    const int claimFd = openLock(dir + QStringLiteral("/claim.lock"), O_CREAT);
    if (claimFd < 0)
        throw folderFailure(dir, errno);
    const auto releaseClaim = qScopeGuard([claimFd] { ::close(claimFd); });
    while (::flock(claimFd, LOCK_EX) != 0)
        if (errno != EINTR)
            throw folderFailure(dir, errno);

    for (;;) {
        owner = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
        lockFd = openLock(dir + u'/' + QString::fromLatin1(owner) + QStringLiteral(".lock"), O_CREAT | O_EXCL);
        if (lockFd >= 0 || errno != EEXIST)
            break;
    }
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (lockFd >= 0)
            ::close(lockFd);
        throw folderFailure(dir, error);
    }
    claimEnded();
}

RecoveryStore::~RecoveryStore()
{
    ::unlink(QFile::encodeName(dir + u'/' + QString::fromLatin1(owner) + QStringLiteral(".lock")).constData());
    ::close(lockFd);
}

void RecoveryStore::claimEnded()
{
    // Every other owner named in the folder, with its copies in slot order.
    QMap<QString, QMap<int, QString>> copies;
    QMap<QString, QStringList> files;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QRegularExpressionMatch m = ownerName.match(name);
        if (!m.hasMatch() || m.captured(1).toLatin1() == owner)
            continue;
        files[m.captured(1)].append(name);
        if (m.captured(3) == QLatin1String("copy"))
            copies[m.captured(1)].insert(m.captured(2).toInt(), name);
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString lockPath = dir + u'/' + it.key() + QStringLiteral(".lock");
        // A running program holds its lock; one that ended lost it, and its file may be gone too.
        if (const int fd = openLock(lockPath, 0); fd >= 0) {
            const bool running = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            if (running)
                continue;
        } else if (errno != ENOENT) {
            continue;
        }
        for (const QString &name : copies.value(it.key())) {
            const QString path = dir + u'/' + name;
            QFile file(path);
            try {
                if (!file.open(QIODevice::ReadOnly))
                    throw KavelError(file.errorString());
                Claimed claim {newSlot(), decode(file.readAll())};
                file.close();
                if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(pathOf(claim.slot)).constData()) != 0)
                    throw KavelError(reason(errno));
                found.append(std::move(claim));
            } catch (const KavelError &e) {
                damaged.append(QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(path), e.message()));
            }
        }
        // What was being written when the program ended is never a whole copy.
        for (const QString &name : it.value())
            if (name.contains(QLatin1String(".part-")))
                QFile::remove(dir + u'/' + name);
        QFile::remove(lockPath);
    }
}

QString RecoveryStore::pathOf(int slot) const
{
    return QStringLiteral("%1/%2.%3.copy").arg(dir, QString::fromLatin1(owner)).arg(slot);
}

bool RecoveryStore::write(int slot, const DocumentCopy &copy) const
{
    QByteArray temporary = QFile::encodeName(QStringLiteral("%1/%2.%3.part-XXXXXX").arg(dir, QString::fromLatin1(owner)).arg(slot));
    // Made readable by its owner only.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool done = false;
    const auto cleanUp = qScopeGuard([&] {
        if (!done)
            ::unlink(temporary.constData());
    });
    const QByteArray head = header(copy);
    Descriptor out(fd);
    int error = out.writeFully({head, copy.utf8, checksum(head, copy.utf8)});
    if (!error)
        error = out.sync();
    if (const int closed = out.close(); !error)
        error = closed;
    if (error)
        return false;
    if (::rename(temporary.constData(), QFile::encodeName(pathOf(slot)).constData()) != 0)
        return false;
    done = true;
    syncFolder();
    return true;
}

void RecoveryStore::remove(int slot) const
{
    // Synced, so that a power cut soon after a save does not bring back the copy of its text.
    if (::unlink(QFile::encodeName(pathOf(slot)).constData()) == 0)
        syncFolder();
}

int RecoveryStore::syncFolder() const
{
    return state->sync();
}

QByteArray RecoveryStore::header(const DocumentCopy &copy)
{
    QByteArray out = magic;
    char version[4];
    qToLittleEndian(formatVersion, version);
    out.append(version, 4);
    putField(out, copy.filePath.toUtf8());
    putField(out, copy.caption.toUtf8());
    const char format[2] = {char(copy.format.encoding), char(copy.format.byteOrderMark)};
    putField(out, QByteArrayView(format, 2));
    putField(out, copy.format.lineBreak);
    putField(out, copy.stamp ? copy.stamp->toBytes() : QByteArray());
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
        throw FieldReader::damage();
    const quint32 version = qFromLittleEndian<quint32>(bytes.data() + magic.size());
    if (version > formatVersion)
        throw KavelError(QStringLiteral("written by a newer version"));
    if (version != formatVersion || bytes.size() < magic.size() + 4 + checksumSize)
        throw FieldReader::damage();
    const QByteArrayView body = bytes.first(bytes.size() - checksumSize);
    if (checksum(body, {}) != bytes.last(checksumSize))
        throw FieldReader::damage();

    FieldReader fields(body.sliced(magic.size() + 4));
    DocumentCopy copy;
    const QByteArrayView filePath = fields.field();
    const QByteArrayView caption = fields.field();
    if (!filePath.isValidUtf8() || !caption.isValidUtf8())
        throw FieldReader::damage();
    copy.filePath = QString::fromUtf8(filePath);
    copy.caption = QString::fromUtf8(caption);
    const QByteArrayView format = fields.field();
    if (format.size() != 2 || quint8(format[0]) > quint8(TextFormat::Encoding::Utf16BE) || quint8(format[1]) > 1)
        throw FieldReader::damage();
    copy.format.encoding = TextFormat::Encoding(format[0]);
    copy.format.byteOrderMark = format[1];
    copy.format.lineBreak = fields.field().toByteArray();
    if (copy.format.lineBreak != "\n" && copy.format.lineBreak != "\r\n" && copy.format.lineBreak != "\r")
        throw FieldReader::damage();
    if (const QByteArrayView stamp = fields.field(); !stamp.isEmpty()) {
        copy.stamp = FileStamp::fromBytes(stamp);
        if (!copy.stamp)
            throw FieldReader::damage();
    }
    const QByteArrayView rest = fields.remaining();
    if (rest.size() < 8 || qFromLittleEndian<quint64>(rest.data()) != quint64(rest.size() - 8))
        throw FieldReader::damage();
    copy.utf8 = rest.sliced(8).toByteArray();
    return copy;
}
