/*
 * Tests TDeviceFile against a pseudo-terminal: the fixture opens a raw master, the device file
 * opens the slave's path, and the master reads what was written and writes replies. Reads stop at
 * the byte count asked for, time out, end at once when a cancel handle is signalled from another
 * thread, and fail once the master closes. Drain drops input that is waiting. Open refuses any
 * path that is not an existing character device and changes nothing on disk.
 */
#include "DeviceFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A pseudo-terminal in raw mode: the slave is a character device that the device
// file opens, the master plays the device.
class Pty : public ::testing::Test {
protected:
    void SetUp() override
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // grantpt and unlockpt must succeed before the slave path from ptsname can be opened.
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slavePath_ = ptsname(master_);
        termios raw {};
        ASSERT_EQ(tcgetattr(master_, &raw), 0);
        // Raw mode keeps the terminal from echoing or changing bytes, so what either side writes
        // arrives as sent.
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(master_, TCSANOW, &raw), 0);
    }
    void TearDown() override
    {
        if (master_ >= 0)
            close(master_);
    }

    // Returns null after adding a failure that carries the error text; callers assert on the
    // result.
    std::unique_ptr<plat::TDeviceFile> OpenSlave()
    {
        std::string error;
        auto file = plat::TDeviceFile::Open(slavePath_, error);
        EXPECT_TRUE(file) << error;
        return file;
    }

    // Reads until count bytes came, or until read returns 0 or fails; it blocks while nothing is
    // waiting.
    std::string ReadMaster(size_t count)
    {
        std::string text;
        char buffer[64];
        while (text.size() < count) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    void WriteMaster(const std::string& text)
    {
        ASSERT_EQ(write(master_, text.data(), text.size()), ssize_t(text.size()));
    }

    int master_ = -1;
    std::string slavePath_;
};

TEST_F(Pty, WritesAndReadsAtMostTheAskedBytes)
{
    auto file = OpenSlave();
    ASSERT_TRUE(file);
    // Write takes a timeout in ms and no cancel handle; all 13 bytes of the command go out.
    const auto written = file->Write("MS;PU800,400;", 1000, nullptr);
    EXPECT_EQ(written.Status, plat::TIoStatus::Ok);
    EXPECT_EQ(written.Written, 13u);
    EXPECT_EQ(ReadMaster(13), "MS;PU800,400;");

    WriteMaster("MROK812,-37;tail");
    std::string reply;
    // Asked for 12, the read returns exactly "MROK812,-37;" and leaves "tail" unread.
    ASSERT_EQ(file->Read(reply, 12, 1000, nullptr), plat::TIoStatus::Ok);
    EXPECT_EQ(reply, "MROK812,-37;");
}

TEST_F(Pty, ReadTimesOutAndDrainDiscardsStaleInput)
{
    auto file = OpenSlave();
    ASSERT_TRUE(file);
    std::string reply;
    // With nothing sent, a 20 ms read times out.
    EXPECT_EQ(file->Read(reply, 64, 20, nullptr), plat::TIoStatus::TimedOut);

    WriteMaster("MROK1,1;");
    // A second look at the line tells when the bytes have arrived, without taking them.
    const int probe = open(slavePath_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    pollfd arrived { probe, POLLIN, 0 };
    // poll waits up to 5 s for the reply to become readable, so Drain finds it there.
    EXPECT_EQ(poll(&arrived, 1, 5000), 1);
    close(probe);
    file->Drain();
    // After Drain a read times out and leaves the reply string empty.
    EXPECT_EQ(file->Read(reply, 64, 20, nullptr), plat::TIoStatus::TimedOut);
    EXPECT_TRUE(reply.empty());
}

TEST_F(Pty, CancelEndsAPendingReadAtOnce)
{
    auto file = OpenSlave();
    ASSERT_TRUE(file);
    plat::TCancelHandle cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel.Signal();
    });
    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    // A timeout of -1 waits without limit, so only the signal can end the read; the 5 s bound
    // shows it ended early.
    EXPECT_EQ(file->Read(reply, 64, -1, &cancel), plat::TIoStatus::Cancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // Reset clears the signal, so the next read runs to its 10 ms timeout instead of being
    // cancelled.
    cancel.Reset();
    EXPECT_FALSE(cancel.IsSignalled());
    EXPECT_EQ(file->Read(reply, 64, 10, &cancel), plat::TIoStatus::TimedOut);
}

TEST_F(Pty, ReadFailsWhenTheDeviceGoesAway)
{
    auto file = OpenSlave();
    ASSERT_TRUE(file);
    close(master_);
    // Set to -1 so TearDown does not close it a second time; the read on the hung-up slave must
    // report Failed, not a timeout.
    master_ = -1;
    std::string reply;
    EXPECT_EQ(file->Read(reply, 64, 1000, nullptr), plat::TIoStatus::Failed);
}

TEST(DeviceFileOpen, RefusesAnythingButAnExistingCharacterDevice)
{
    // A folder named after the process id keeps runs side by side apart.
    const fs::path folder = fs::temp_directory_path() / ("devfile_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path vanished = folder / "lp0";
    const fs::path regular = folder / "regular";
    std::ofstream(regular) << "data";
    fs::create_directories(folder / "dir");

    // A missing path, a regular file, a directory and the empty path must each fail with a
    // non-empty error.
    for (const fs::path& path : { vanished, regular, folder / "dir", fs::path() }) {
        std::string error;
        EXPECT_FALSE(plat::TDeviceFile::Open(path.string(), error)) << path;
        EXPECT_FALSE(error.empty());
    }
    // Open made nothing at the missing path and left the regular file's content as it was.
    EXPECT_FALSE(fs::exists(vanished));
    std::ifstream in(regular);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "data");
    fs::remove_all(folder);
}

} // namespace
