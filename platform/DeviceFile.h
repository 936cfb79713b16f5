#pragma once

#include "DeviceChannel.h"

#include <memory>
#include <string>

namespace plat {

// A character device held open read-write on one descriptor. The kernel's USB
// printer driver admits one open at a time, so replies and commands share it.
class TDeviceFile : public IDeviceChannel {
public:
    ~TDeviceFile() override;
    TDeviceFile(const TDeviceFile&) = delete;
    TDeviceFile& operator=(const TDeviceFile&) = delete;

    // Opens an existing character device; never creates a file. Returns null and an
    // error text for a missing path, anything that is not a character device, or a
    // refused open.
    static std::unique_ptr<TDeviceFile> Open(const std::string& path, std::string& error);

    TWriteResult Write(std::string_view bytes, int timeoutMs, const TCancelHandle* cancel) override;
    TIoStatus Read(std::string& out, size_t maxBytes, int timeoutMs, const TCancelHandle* cancel) override;
    void Drain() override;

private:
    explicit TDeviceFile(int fd)
        : fd_(fd)
    {
    }

    // Waits for the descriptor to be ready for events, or for the cancel handle.
    TIoStatus WaitReady(short events, int timeoutMs, const TCancelHandle* cancel) const;

    int fd_;
};

} // namespace plat
