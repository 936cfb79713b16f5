#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

// A byte channel to a device, as the cutter transport sees it. The real one is a
// device file (DeviceFile.h); a simulated device stands in for it in tests.
namespace plat {

// A flag another thread can raise to end a wait on a device at once. It carries a
// descriptor that becomes readable when raised, so that poll() can watch it.
class TCancelHandle {
public:
    TCancelHandle();
    ~TCancelHandle();
    TCancelHandle(const TCancelHandle&) = delete;
    TCancelHandle& operator=(const TCancelHandle&) = delete;

    void Signal();
    void Reset();
    bool IsSignalled() const { return signalled_.load(); }
    // Readable while signalled; -1 when the system gave no descriptor (waits then
    // notice the flag only at their next time slice).
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> signalled_ { false };
};

enum class TIoStatus { Ok, TimedOut, Cancelled, Failed };

struct TWriteResult {
    TIoStatus Status = TIoStatus::Failed;
    size_t Written = 0;
};

class IDeviceChannel {
public:
    virtual ~IDeviceChannel() = default;

    // One write: waits up to timeoutMs for the device to take data, then hands it as
    // much of bytes as it accepts. Written may be less than the size with status Ok;
    // the caller sends the remainder.
    virtual TWriteResult Write(std::string_view bytes, int timeoutMs, const TCancelHandle* cancel) = 0;

    // One read: waits up to timeoutMs (negative: without limit) for input and appends
    // at most maxBytes of it to out.
    virtual TIoStatus Read(std::string& out, size_t maxBytes, int timeoutMs, const TCancelHandle* cancel) = 0;

    // Discards input that has arrived and not been read.
    virtual void Drain() = 0;
};

} // namespace plat
