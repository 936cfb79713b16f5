/*
 * Backs the cancel flag with a non-blocking eventfd. Signal adds one to its counter, which makes
 * the descriptor readable to poll, and Reset reads the counter back to zero.
 */
#include "DeviceChannel.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plat {

TCancelHandle::TCancelHandle()
    : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TCancelHandle::~TCancelHandle()
{
    if (fd_ >= 0)
        close(fd_);
}

void TCancelHandle::Signal()
{
    signalled_.store(true);
    if (fd_ < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

void TCancelHandle::Reset()
{
    signalled_.store(false);
    if (fd_ < 0)
        return;
    // A single read empties the whole counter, however many Signals came before it. On an
    // unsignalled handle it fails at once instead of waiting.
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = read(fd_, &count, sizeof count);
}

} // namespace plat
