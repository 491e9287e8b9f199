#include "core/StateFolder.h"

#include "common/KavelError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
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
    if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST)
        throw unusable(shown, Descriptor::reason(errno));
    Descriptor fd(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() && (errno == ELOOP || errno == ENOTDIR)) {
        struct stat status {};
        if (::fstatat(at, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
            throw unusable(shown, QStringLiteral("It is a symbolic link"));
    }
    if (!fd.valid())
        throw unusable(shown, Descriptor::reason(errno));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        throw unusable(shown, Descriptor::reason(errno));
    if (status.st_uid != ::geteuid())
        throw unusable(shown, QStringLiteral("It belongs to another user"));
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
