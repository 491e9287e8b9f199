/*
 * Reaches the program's state through one folder descriptor, opened and checked when the object is
 * made. The constructor makes missing parents by path, then hands the last part of the path to
 * openChecked, which subfolder also uses for folders inside. Files are opened relative to that
 * descriptor by openOwn, and read builds on it. Folders that cannot be had end in a KavelError,
 * while openOwn leaves its reason in errno for the caller.
 */
#include "core/StateFolder.h"

#include "common/KavelError.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

KavelError unusable(const QString &path, const QString &why)
{
    return KavelError(QStringLiteral("Cannot use the folder %1").arg(path), why);
}

// Opens the folder named below at, which must be this user's own and no symbolic link, and leaves
// it open to them alone.
Descriptor openChecked(int at, const QByteArray &name, const QString &shown)
{
    // Making first and accepting EEXIST needs no separate test for the folder; whatever already
    // has the name is judged below, once open.
    if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST)
        throw unusable(shown, Descriptor::reason(errno));
    Descriptor fd(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Linux can answer ENOTDIR both for a link and for a plain file here, so the name itself is
    // looked at to give the right reason.
    if (!fd.valid() && (errno == ELOOP || errno == ENOTDIR)) {
        struct stat status {};
        if (::fstatat(at, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
            throw unusable(shown, QStringLiteral("It is a symbolic link"));
    }
    if (!fd.valid())
        throw unusable(shown, Descriptor::reason(errno));
    // Owner and mode are taken from the open descriptor, so they belong to the very folder that is
    // returned, even if the name changes meanwhile.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        throw unusable(shown, Descriptor::reason(errno));
    if (status.st_uid != ::geteuid())
        throw unusable(shown, QStringLiteral("It belongs to another user"));
    // Any bit for group or others counts: 0755 & 077 is 055, so the folder is set to 0700, while
    // 0700 gives 0 and is left alone.
    if ((status.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        throw unusable(shown, Descriptor::reason(errno));
    return fd;
}

} // namespace

QString StateFolder::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/kavelpad"));
}

StateFolder::StateFolder(const QString &path) : folderPath(QDir::cleanPath(path))
{
    const QByteArray native = QFile::encodeName(folderPath);
    const qsizetype cut = native.lastIndexOf('/');
    if (cut < 0)
        throw unusable(folderPath, QStringLiteral("The path is not absolute"));
    // The parents are the user's to choose (a link among them is theirs); only missing ones are made.
    const QByteArray parent = cut == 0 ? QByteArray("/") : native.first(cut);
    // For a parent /a/b/c this makes /a, then /a/b; the search starts at 1 to skip the root. The
    // full parent has no slash after it, so it is made after the loop.
    for (qsizetype at = parent.indexOf('/', 1); at != -1; at = parent.indexOf('/', at + 1))
        if (::mkdir(parent.first(at).constData(), 0700) != 0 && errno != EEXIST)
            throw unusable(folderPath, Descriptor::reason(errno));
    if (::mkdir(parent.constData(), 0700) != 0 && errno != EEXIST)
        throw unusable(folderPath, Descriptor::reason(errno));
    const Descriptor above(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.valid())
        throw unusable(folderPath, Descriptor::reason(errno));
    folder = openChecked(above.get(), native.sliced(cut + 1), folderPath);
}

Descriptor StateFolder::subfolder(const QByteArray &name) const
{
    return openChecked(folder.get(), name, folderPath + u'/' + QFile::decodeName(name));
}

Descriptor StateFolder::openOwn(const QByteArray &name, int flags) const
{
    Descriptor fd(::openat(folder.get(), name.constData(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    struct stat status {};
    if (fd.valid() && (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())) {
        fd.reset();
        // Set after the reset, since closing a descriptor may change errno.
        errno = EPERM;
    }
    return fd;
}

bool StateFolder::planted(const QByteArray &name) const
{
    struct stat status {};
    // A name that is missing or cannot be looked at gives false too.
    return ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid());
}

QByteArray StateFolder::read(const QByteArray &name, qint64 limit) const
{
    const Descriptor fd = openOwn(name, O_RDONLY);
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0)
        throw KavelError(Descriptor::reason(errno));
    QByteArray bytes(std::min<qint64>(status.st_size, limit), Qt::Uninitialized);
    qint64 done = 0;
    // One pread may bring fewer bytes than asked, so reading goes on from done. If the file shrank
    // since its size was taken, pread returns 0 and the truncate below drops the unfilled end.
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd.get(), bytes.data() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw KavelError(Descriptor::reason(errno));
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

QList<QByteArray> StateFolder::names() const
{
    QList<QByteArray> out;
    // closedir closes the descriptor it was given, so it gets a duplicate and the folder stays
    // open.
    DIR *dir = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return out;
    // The copy of the descriptor shares its place in the folder with every earlier listing.
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            out.append(entry->d_name);
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}
