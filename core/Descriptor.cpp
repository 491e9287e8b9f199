/*
 * Holds one Linux descriptor and turns each call's outcome into 0 or an errno value. Ownership
 * moves through release() and reset(), which the destructor also uses to close what is still held.
 * Writes and copies loop over partial transfers and repeat calls that a signal interrupts.
 * copyFrom() tries the cheapest way first and falls back step by step, each step going on from the
 * offsets the last one reached.
 */
#include "core/Descriptor.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <unistd.h>

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    // release() empties the source before reset() looks at fd, so moving an object onto itself
    // keeps its descriptor open.
    reset(other.release());
    return *this;
}

void Descriptor::reset(int other)
{
    if (fd >= 0)
        ::close(fd);
    fd = other;
}

int Descriptor::release()
{
    const int out = fd;
    fd = -1;
    return out;
}

int Descriptor::writeFully(std::initializer_list<QByteArrayView> parts) const
{
    for (QByteArrayView part : parts) {
        for (qsizetype done = 0; done < part.size();) {
            // A write may take only part: if 4 of 10 bytes go, done is 4 and the next call offers
            // the other 6.
            const ssize_t n = ::write(fd, part.data() + done, size_t(part.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return EIO;
            done += n;
        }
    }
    return 0;
}

int Descriptor::sync() const
{
    return failure(::fsync(fd));
}

int Descriptor::syncFolder() const
{
    const int error = sync();
    return (error == EINVAL || error == ENOTSUP) ? 0 : error;
}

int Descriptor::syncFolder(const QByteArray &folder)
{
    const Descriptor opened(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return opened.valid() ? opened.syncFolder() : errno;
}

int Descriptor::copyFrom(const Descriptor &from, off_t size) const
{
    if (::ioctl(fd, FICLONE, from.get()) == 0)
        return 0;
    off_t in = 0, out = 0;
    while (in < size) {
        const ssize_t n = ::copy_file_range(from.get(), &in, fd, &out, size_t(size - in), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;
        if (n < 0)
            return errno;
        // The source ended before size bytes were read.
        if (n == 0)
            return EIO;
    }
    // Between two file systems the kernel still copies, through its own cache.
    while (in < size && ::lseek(fd, out, SEEK_SET) == out) {
        // sendfile() writes at the descriptor's own position, which copy_file_range() left alone
        // because it was given &out; hence the seek before each call.
        const ssize_t n = ::sendfile(fd, from.get(), &in, size_t(size - in));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EINVAL || errno == ENOSYS))
            break;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        // sendfile() has advanced in itself, but not out.
        out += n;
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (in < size) {
        const ssize_t n = ::pread(from.get(), chunk.data(), size_t(std::min<off_t>(chunk.size(), size - in)), in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(fd, chunk.constData() + done, size_t(n - done), out);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? errno : EIO;
            done += w;
            out += w;
        }
        in += n;
    }
    return failure(::ftruncate(fd, size));
}

int Descriptor::close()
{
    const int result = ::close(fd);
    // Linux gives the number up even when close() fails, and keeping it would make the destructor
    // close a number that another file may have by then.
    fd = -1;
    return failure(result);
}

int Descriptor::failure(int result)
{
    return result == 0 ? 0 : errno;
}

QString Descriptor::reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
