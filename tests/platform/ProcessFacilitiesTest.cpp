#include "CrashHandler.h"
#include "DebuggerDetect.h"
#include "NamedMutex.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the hand-over from another thread while this one serves the local socket.
bool HandOverWhilePumping(const plat::TSingleInstance& client, bool hasArgument, const std::string& argument)
{
    std::atomic<bool> done { false };
    bool result = false;
    std::thread sender([&] {
        result = client.HandOverToRunning(hasArgument, argument);
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    return result;
}

} // namespace

TEST(DebuggerDetect, ReadsTracerPid)
{
    EXPECT_FALSE(plat::StatusShowsTracer("Name:\tx\nTracerPid:\t0\nUid:\t0\n"));
    EXPECT_TRUE(plat::StatusShowsTracer("Name:\tx\nTracerPid:\t4711\n"));
    EXPECT_FALSE(plat::StatusShowsTracer("Name:\tx\n"));
    plat::SetDebuggerPresentOverride([] { return true; });
    EXPECT_TRUE(plat::IsDebuggerPresent());
    plat::SetDebuggerPresentOverride({});
}

TEST(NamedMutex, SecondHolderIsRefusedUntilFirstGoes)
{
    const std::string name = "TestMutex_" + std::to_string(::getpid());
    {
        plat::TNamedMutex first(name);
        ASSERT_TRUE(first.Acquired());
        // flock locks belong to the open file, so a second open in this process competes
        // like another process would.
        plat::TNamedMutex second(name);
        EXPECT_FALSE(second.Acquired());
    }
    plat::TNamedMutex again(name);
    EXPECT_TRUE(again.Acquired());
    ::unlink(again.LockPath().c_str());
}

TEST(NamedMutex, NameCannotLeaveTheLockFolder)
{
    plat::TNamedMutex mutex("../../etc/x");
    EXPECT_EQ(mutex.LockPath().rfind(plat::TNamedMutex::LockFolder() + "/", 0), 0u);
    EXPECT_EQ(mutex.LockPath().find('/', plat::TNamedMutex::LockFolder().size() + 1), std::string::npos);
    ::unlink(mutex.LockPath().c_str());
}

TEST(SingleInstance, SecondStartHandsOverItsArgument)
{
    const std::string windowClass = "TTestInstanceFrm" + std::to_string(::getpid());
    plat::TSingleInstance first(windowClass);
    std::vector<std::pair<bool, std::string>> received;
    ASSERT_TRUE(first.Listen([&](bool has, const std::string& arg) { received.emplace_back(has, arg); }));

    plat::TSingleInstance second(windowClass);
    EXPECT_TRUE(HandOverWhilePumping(second, true, "/jobs/PackedJob_0007.MarqData"));
    EXPECT_TRUE(HandOverWhilePumping(second, false, ""));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], std::make_pair(true, std::string("/jobs/PackedJob_0007.MarqData")));
    EXPECT_EQ(received[1], std::make_pair(false, std::string()));
}

TEST(SingleInstance, NoRunningInstanceMeansNoHandOver)
{
    plat::TSingleInstance lone("TNobodyListensFrm" + std::to_string(::getpid()));
    EXPECT_FALSE(lone.HandOverToRunning(true, "x", 200));
    EXPECT_FALSE(lone.HandOverToRunning(true, std::string(plat::TSingleInstance::MaxArgumentBytes + 1, 'a'), 200));
}

TEST(CrashHandler, WritesReportAndStillDies)
{
    QTemporaryDir dir;
    const std::string report = QDir(dir.path()).filePath("crash.log").toStdString();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        plat::InstallCrashHandler("TestProgram", report);
        std::raise(SIGFPE);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    const std::string text = ReadAll(report);
    EXPECT_NE(text.find("Crash report of TestProgram"), std::string::npos);
    EXPECT_NE(text.find("Signal 8 (FPE)"), std::string::npos);
    EXPECT_NE(text.find("Backtrace:"), std::string::npos);
}
