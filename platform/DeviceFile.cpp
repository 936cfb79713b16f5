/*
 * Talks to a character device through one non-blocking descriptor. Open checks that the path is a
 * character device both before and after opening it. Each Write or Read first waits in WaitReady
 * for the descriptor or the cancel handle, then makes one system call. A would-block result after
 * that wait comes back as TimedOut. Drain empties pending input without waiting, up to a fixed
 * bound.
 */
#include "DeviceFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string SystemError(const std::string& path, int error)
{
    return path + ": " + std::strerror(error);
}

// A bound on one drain, so that a device streaming without pause cannot hold us.
constexpr size_t MaxDrainBytes = 65536;

} // namespace

std::unique_ptr<TDeviceFile> TDeviceFile::Open(const std::string& path, std::string& error)
{
    struct stat info { };
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        // An empty path is reported as missing (ENOENT) without calling stat.
        error = SystemError(path, path.empty() ? ENOENT : errno);
        return nullptr;
    }
    if (!S_ISCHR(info.st_mode)) {
        error = path + ": not a character device";
        return nullptr;
    }
    // No O_CREAT: a device that vanished must never leave a regular file behind.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = SystemError(path, errno);
        return nullptr;
    }
    // The path may have been replaced between the two looks.
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        close(fd);
        error = path + ": not a character device";
        return nullptr;
    }
    return std::unique_ptr<TDeviceFile>(new TDeviceFile(fd));
}

TDeviceFile::~TDeviceFile()
{
    close(fd_);
}

TIoStatus TDeviceFile::WaitReady(short events, int timeoutMs, const TCancelHandle* cancel) const
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout means no deadline; the deadline computed here then goes unused, because
    // wait stays at -1.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (cancel && cancel->IsSignalled())
            return TIoStatus::Cancelled;
        // A handle without a descriptor gives fd -1, which poll skips, so only the flag check at
        // the top of the loop can notice it.
        pollfd fds[2] = { { fd_, events, 0 }, { cancel ? cancel->Fd() : -1, POLLIN, 0 } };
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Each pass recomputes the time left, so a retry after EINTR does not restart the full
            // timeout: with 500 ms and a signal at 300 ms, the next poll waits about 200 ms.
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return TIoStatus::Failed;
        // Cancellation is checked before readiness, so a raised handle wins even when the device
        // is also ready.
        if (fds[1].revents & POLLIN)
            return TIoStatus::Cancelled;
        if (fds[0].revents & events)
            return TIoStatus::Ok;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return TIoStatus::Failed;
        // Zero ready descriptors means the time ran out; any other revents combination loops back
        // and polls again.
        if (ready == 0)
            return TIoStatus::TimedOut;
    }
}

TWriteResult TDeviceFile::Write(std::string_view bytes, int timeoutMs, const TCancelHandle* cancel)
{
    // An empty write succeeds at once, without waiting for the device.
    if (bytes.empty())
        return { TIoStatus::Ok, 0 };
    const TIoStatus ready = WaitReady(POLLOUT, timeoutMs, cancel);
    if (ready != TIoStatus::Ok)
        return { ready, 0 };
    ssize_t n;
    do {
        n = write(fd_, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return { errno == EAGAIN ? TIoStatus::TimedOut : TIoStatus::Failed, 0 };
    return { TIoStatus::Ok, static_cast<size_t>(n) };
}

TIoStatus TDeviceFile::Read(std::string& out, size_t maxBytes, int timeoutMs, const TCancelHandle* cancel)
{
    if (maxBytes == 0)
        return TIoStatus::Ok;
    const TIoStatus ready = WaitReady(POLLIN, timeoutMs, cancel);
    if (ready != TIoStatus::Ok)
        return ready;
    char buffer[256];
    // Requests larger than the buffer are cut to it: asking for 1000 bytes appends at most 256.
    const size_t want = maxBytes < sizeof buffer ? maxBytes : sizeof buffer;
    ssize_t n;
    do {
        n = read(fd_, buffer, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN)
        return TIoStatus::TimedOut;
    // End of file on a character device means it went away.
    if (n <= 0)
        return TIoStatus::Failed;
    out.append(buffer, static_cast<size_t>(n));
    return TIoStatus::Ok;
}

void TDeviceFile::Drain()
{
    char buffer[256];
    size_t total = 0;
    // Stops at would-block (nothing more pending), at end of file, at an error, or once 65536
    // bytes have been read.
    while (total < MaxDrainBytes) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        total += static_cast<size_t>(n);
    }
}

} // namespace plat
