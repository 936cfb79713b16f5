#include "CrashHandler.h"
#include "DebuggerDetect.h"
#include "NamedMutex.h"
#include "Paths.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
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

// Serves events for a while; the longest time one round of events took.
qint64 LongestStallWhilePumping(int ms, const std::function<void()>& eachRound = {})
{
    QElapsedTimer timer;
    timer.start();
    qint64 longest = 0;
    while (timer.elapsed() < ms) {
        QElapsedTimer round;
        round.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        longest = std::max(longest, round.elapsed());
        if (eachRound)
            eachRound();
    }
    return longest;
}

std::unique_ptr<QLocalSocket> RawPeer(const plat::TSingleInstance& instance)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(QString::fromStdString(instance.ServerPath()));
    EXPECT_TRUE(socket->waitForConnected(1000));
    return socket;
}

std::string UniqueClass(const char* name)
{
    return name + std::to_string(::getpid());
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

// Peers that send slowly, or nothing, or too many at once: the listener neither holds
// up the events of the program nor keeps a connection past its deadline, and a real
// hand-over gets through afterwards.
TEST(SingleInstance, SlowAndSilentPeersNeitherStallNorStay)
{
    plat::TSingleInstance first(UniqueClass("TSlowPeerFrm"));
    std::vector<std::string> received;
    ASSERT_TRUE(first.Listen([&](bool, const std::string& arg) { received.push_back(arg); }));

    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < plat::TSingleInstance::MaxOpenConnections + 3; ++i)
        peers.push_back(RawPeer(first));
    // The first peer trickles a valid header one byte at a time.
    const QByteArray header("\x01\x00\x00\x00\x10", 5);
    int sent = 0;
    QElapsedTimer sinceByte;
    sinceByte.start();
    const qint64 stall = LongestStallWhilePumping(plat::TSingleInstance::HandOverTimeoutMs + 1000, [&] {
        if (sent < header.size() && sinceByte.elapsed() > 300) {
            peers[0]->write(header.mid(sent++, 1));
            peers[0]->flush();
            sinceByte.restart();
        }
    });
    EXPECT_LT(stall, 500);
    for (const auto& peer : peers)
        EXPECT_EQ(peer->state(), QLocalSocket::UnconnectedState);
    EXPECT_TRUE(received.empty());

    plat::TSingleInstance second(UniqueClass("TSlowPeerFrm"));
    EXPECT_TRUE(HandOverWhilePumping(second, true, "job.MarqData"));
    EXPECT_EQ(received, std::vector<std::string> { "job.MarqData" });
}

// Bytes after the message are never read, and the listener closes the connection
// after its answer even when the peer stays.
TEST(SingleInstance, ConnectionClosesAfterTheAnswer)
{
    plat::TSingleInstance first(UniqueClass("TChattyPeerFrm"));
    std::vector<std::string> received;
    ASSERT_TRUE(first.Listen([&](bool, const std::string& arg) { received.push_back(arg); }));

    std::unique_ptr<QLocalSocket> peer = RawPeer(first);
    peer->write(QByteArray("\x01\x00\x00\x00\x03"
                           "a.b",
                    8)
        + QByteArray(4 * 1024 * 1024, 'j'));
    QByteArray answer;
    QObject::connect(peer.get(), &QLocalSocket::readyRead, [&] { answer += peer->readAll(); });
    LongestStallWhilePumping(1500);
    EXPECT_EQ(answer, QByteArray(1, '\x01'));
    EXPECT_EQ(peer->state(), QLocalSocket::UnconnectedState);
    EXPECT_EQ(received, std::vector<std::string> { "a.b" });
}

// The mutex, not a slow answer, decides which start is the first: a first instance
// that is busy stays the only one, and its socket stays.
TEST(SingleInstance, BusyFirstInstanceStaysTheOnlyOne)
{
    const std::string windowClass = UniqueClass("TBusyFrm");
    plat::TSingleInstance first(windowClass);
    std::vector<std::string> received;
    ASSERT_TRUE(first.Listen([&](bool, const std::string& arg) { received.push_back(arg); }));

    plat::TSingleInstance second(windowClass);
    EXPECT_FALSE(second.HandOverToRunning(true, "busy", 300)); // nobody serves events
    EXPECT_FALSE(second.Claim());
    EXPECT_FALSE(second.Listen([](bool, const std::string&) { FAIL(); }));

    // Once it serves events again it takes what came meanwhile, and later starts.
    plat::TSingleInstance third(windowClass);
    EXPECT_TRUE(HandOverWhilePumping(third, true, "later"));
    EXPECT_EQ(received, (std::vector<std::string> { "busy", "later" }));
}

// A socket file that refuses connections is taken over; one that answers is not.
TEST(SingleInstance, OnlyAStaleSocketIsReplaced)
{
    const std::string windowClass = UniqueClass("TStaleFrm");
    const std::string path = plat::TSingleInstance(windowClass).ServerPath();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // bound, never listened: connections are refused
    {
        plat::TSingleInstance first(windowClass);
        EXPECT_TRUE(first.Listen({}));
    }

    QLocalServer live;
    QLocalServer::removeServer(QString::fromStdString(path));
    ASSERT_TRUE(live.listen(QString::fromStdString(path)));
    plat::TSingleInstance first(windowClass);
    EXPECT_FALSE(first.Listen({}));
    EXPECT_TRUE(live.isListening());
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(path));
    EXPECT_TRUE(probe.waitForConnected(500));
}

TEST(SingleInstance, SocketAndLockLiveInThePrivateRuntimeFolder)
{
    plat::TSingleInstance instance(UniqueClass("TWhereFrm"));
    const std::string folder = plat::PrivateRuntimeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(instance.ServerPath(), folder + UniqueClass("TWhereFrm"));
    EXPECT_EQ(plat::TNamedMutex::LockFolder() + "/", folder);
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
