/*
 * Holds up to 16 descriptors on /dev/null that can be closed when an open fails for want of one.
 * keep() fills the empty slots, and releaseOn() empties them all.
 */
#include "core/DescriptorReserve.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::array<int, 16> &reserve()
{
    static std::array<int, 16> fds = [] {
        std::array<int, 16> none;
        none.fill(-1);
        return none;
    }();
    return fds;
}

} // namespace

void DescriptorReserve::keep()
{
    for (int &fd : reserve())
        if (fd < 0)
            fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void DescriptorReserve::releaseOn(int error)
{
    if (error != EMFILE && error != ENFILE)
        return;
    for (int &fd : reserve()) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int DescriptorReserve::withSpare(const std::function<int()> &open)
{
    const int fd = open();
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE))
        return fd;
    bool held = false;
    for (const int spare : reserve())
        held = held || spare >= 0;
    // With nothing to let go, a second try gains nothing; errno still holds the first failure.
    if (!held)
        return fd;
    releaseOn(errno);
    return open();
}
