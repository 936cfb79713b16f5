#include "CutterCommandLayerClass.h"
#include "DirectPortUtils.h"
#include "FakeCutterTree.h"
#include "SimulatedCutter.h"
#include "VirtualClock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string CutterPath = "usb#vid_0483&pid_5750#SIM1#/dev/usb/lp0";
const std::string LineScan = "MK200,40,200,120;MS";

// One solid mark whose centre lies at (5, 3) mm on the cutter, so that it spans
// x 1.25 .. 8.75 mm: the line scan along y = 5 mm from x = 1 mm finds its left edge,
// reply MROK200,50;.
TSyntheticMedia OneMark()
{
    TMediaPose pose;
    pose.FirstMark = { 5, 3 };
    TSyntheticMedia media;
    media.AddSlab(OneSolidMarkSlab(), pose);
    return media;
}

// The transport against the simulated cutter in this process, on virtual time.
class InProcessTransport : public ::testing::Test {
protected:
    InProcessTransport()
    {
        cutter.SetMedia(&media);
        clock.Now = 1000;
        clock.OnSleep = [this] {
            if (onPump)
                onPump();
        };
    }

    std::unique_ptr<TUSBReadController> MakeController()
    {
        auto opener = [this](const std::string& path, std::string& error) -> std::unique_ptr<plat::IDeviceChannel> {
            opened.push_back(plat::DeviceNodeOf(path));
            if (!deviceThere) {
                error = "gone";
                return nullptr;
            }
            return std::make_unique<TSimulatedCutterChannel>(cutter);
        };
        auto controller = std::make_unique<TUSBReadController>(opener, clock);
        controller->SetDevicePath(CutterPath);
        return controller;
    }

    std::string Exchange(TUSBReadController& controller, const std::string& text, int timeoutMs = 360000)
    {
        std::string reply;
        controller.SendAndWait(text, timeoutMs, reply);
        return reply;
    }

    TVirtualClock clock;
    bool deviceThere = true;
    std::function<void()> onPump;
    std::vector<std::string> opened;
    TSyntheticMedia media = OneMark();
    TSimulatedCutter cutter { clock };
};

TEST_F(InProcessTransport, ExchangesOnOneDeviceOpenedByItsNode)
{
    auto controller = MakeController();
    EXPECT_TRUE(controller->Open());
    EXPECT_TRUE(controller->Write("MS;PU800,400;"));
    EXPECT_EQ(Exchange(*controller, LineScan), "MROK200,50;");
    EXPECT_EQ(Exchange(*controller, "MK200,40,200,120,9;MS;"), "MROK200,50;");
    EXPECT_EQ(opened, std::vector<std::string> { "/dev/usb/lp0" });
    EXPECT_EQ(cutter.Received(), "MS;PU800,400;" + LineScan + "MK200,40,200,120,9;MS;");
    EXPECT_TRUE(cutter.ProtocolErrors().empty());
}

TEST_F(InProcessTransport, OpenPausesAndDiscardsWhatArrivedMeanwhile)
{
    auto controller = MakeController();
    // A reply of an earlier exchange that comes during the pause.
    cutter.DelayReplies(20);
    cutter.Receive(LineScan);
    const int64_t start = clock.Now;
    EXPECT_TRUE(controller->Open());
    EXPECT_GE(clock.Now - start, 50);
    EXPECT_EQ(Exchange(*controller, "", 1000), ReplyTimeout);
}

TEST_F(InProcessTransport, WriteNeedsAPathButNotAText)
{
    TUSBReadController controller([](const std::string&, std::string&) { return nullptr; }, clock);
    EXPECT_TRUE(controller.Write(""));
    EXPECT_FALSE(controller.Write("PU;"));
}

TEST_F(InProcessTransport, NoReplyTimesOutAtTheDeadline)
{
    auto controller = MakeController();
    cutter.DropReplies();
    const int64_t start = clock.Now;
    EXPECT_EQ(Exchange(*controller, LineScan), ReplyTimeout);
    EXPECT_GE(clock.Now - start, 360000);
    EXPECT_LT(clock.Now - start, 360000 + 2 * TUSBReadController::PollSliceMs + 10);
    EXPECT_GT(clock.Sleeps, 1000) << "events are processed while waiting";
}

TEST_F(InProcessTransport, TimeoutOfZeroOrLessWaitsADay)
{
    auto controller = MakeController();
    onPump = [&] { clock.Now += 60000; }; // a minute passes between two looks
    for (int timeout : { 0, -5 }) {
        cutter.DelayReplies(2 * 3600 * 1000);
        EXPECT_EQ(Exchange(*controller, LineScan, timeout), "MROK200,50;");
    }
    cutter.DropReplies();
    const int64_t start = clock.Now;
    EXPECT_EQ(Exchange(*controller, LineScan, 0), ReplyTimeout);
    EXPECT_GE(clock.Now - start, 24LL * 3600 * 1000);
    EXPECT_LT(clock.Now - start, 24LL * 3600 * 1000 + 120000);
}

TEST_F(InProcessTransport, LateReplyIsDrainedBeforeTheNextCommand)
{
    auto controller = MakeController();
    cutter.DelayReplies(5000);
    EXPECT_EQ(Exchange(*controller, LineScan, 1000), ReplyTimeout);
    clock.Now += 10000; // the stale reply has arrived by now
    cutter.MalformReplies("MROK7,7;");
    EXPECT_EQ(Exchange(*controller, "MK200,40,200,120,9;MS;"), "MROK7,7;");
}

TEST_F(InProcessTransport, EmptyTextWritesNothingAndTakesTheNextReply)
{
    auto controller = MakeController();
    cutter.DelayReplies(5000);
    EXPECT_EQ(Exchange(*controller, LineScan, 1000), ReplyTimeout);
    EXPECT_EQ(Exchange(*controller, ""), "MROK200,50;");
    EXPECT_EQ(cutter.Received(), LineScan);
}

TEST_F(InProcessTransport, RepliesAreCutAt64BytesAndJoinedWhenSplit)
{
    auto controller = MakeController();
    cutter.MalformReplies(std::string(80, '7') + ";");
    EXPECT_EQ(Exchange(*controller, LineScan), std::string(64, '7'));

    cutter.SplitReplies(6, 40);
    EXPECT_EQ(Exchange(*controller, LineScan), "MROK200,50;");

    // Without its ';' a reply is taken as it stands once no more bytes come.
    cutter.MalformReplies("MROK200,80");
    EXPECT_EQ(Exchange(*controller, LineScan), "MROK200,80");
}

TEST_F(InProcessTransport, FailedWriteIsResentOnceThenReported)
{
    auto controller = MakeController();
    cutter.FailWrites(1);
    EXPECT_EQ(Exchange(*controller, LineScan), "MROK200,50;");
    cutter.FailWrites(2);
    EXPECT_EQ(Exchange(*controller, LineScan), ReplySendFail);
    EXPECT_EQ(cutter.Received(), LineScan);
}

TEST_F(InProcessTransport, PartialWriteResendsOnlyTheRemainder)
{
    auto controller = MakeController();
    // The device takes 6 bytes and then refuses until the pause before the resend.
    cutter.AcceptOnly(6);
    cutter.FailWrites(1);
    EXPECT_EQ(Exchange(*controller, LineScan), "MROK200,50;");
    EXPECT_EQ(cutter.Received(), LineScan);
    EXPECT_TRUE(cutter.ProtocolErrors().empty());
}

TEST_F(InProcessTransport, DeviceThatCannotBeOpenedGivesAnEmptyReplyAtOnce)
{
    deviceThere = false;
    auto controller = MakeController();
    const int64_t start = clock.Now;
    EXPECT_EQ(Exchange(*controller, ""), "");
    EXPECT_LT(clock.Now - start, 1000);
    EXPECT_EQ(Exchange(*controller, LineScan), ReplySendFail);
    // The controller keeps trying to open the device for each exchange.
    EXPECT_GE(opened.size(), 3u);
}

TEST_F(InProcessTransport, AbortRequestEndsAPendingReadAtOnce)
{
    auto controller = MakeController();
    cutter.DropReplies();
    int asked = 0;
    controller->AbortRequested = [&] { return ++asked == 3; };
    const int64_t start = clock.Now;
    EXPECT_EQ(Exchange(*controller, LineScan), ReplyAborted);
    EXPECT_LT(clock.Now - start, 1000);

    // The next exchange is not aborted any more.
    controller->AbortRequested = nullptr;
    EXPECT_EQ(Exchange(*controller, LineScan), "MROK200,50;");
}

TEST_F(InProcessTransport, ControllerDestroyedDuringTheWaitEndsItAborted)
{
    auto controller = MakeController();
    cutter.DropReplies();
    onPump = [&] {
        if (clock.Sleeps == 5)
            controller.reset();
    };
    std::string reply;
    controller->SendAndWait(LineScan, 360000, reply);
    EXPECT_EQ(reply, ReplyAborted);
    EXPECT_FALSE(controller);
}

TEST(DeviceRoots, EnvironmentOverridesSysfsAndDev)
{
    setenv(SysfsRootVariable, "/tmp/fake/sys", 1);
    setenv(DevRootVariable, "", 1);
    const plat::TDeviceRoots roots = DeviceRootsFromEnvironment();
    EXPECT_EQ(roots.Sysfs, "/tmp/fake/sys");
    EXPECT_EQ(roots.Dev, "/dev");
    unsetenv(SysfsRootVariable);
    unsetenv(DevRootVariable);
    EXPECT_EQ(DeviceRootsFromEnvironment().Sysfs, "/sys");
}

TEST(PortExState, FilterMatchesIgnoringCase)
{
    TPortExState ports;
    EXPECT_FALSE(ports.MatchesFilter(""));
    EXPECT_TRUE(ports.MatchesFilter("anything"));
    ports.UsbFilter = "vid_0483&pid_5750";
    EXPECT_TRUE(ports.MatchesFilter("USB#VID_0483&PID_5750#X#/dev/usb/lp0"));
    EXPECT_FALSE(ports.MatchesFilter("usb#vid_0483&pid_5751##/dev/usb/lp1"));

    ports.ApplySetting();
    EXPECT_EQ(ports.BaudRate, 9600);
    EXPECT_EQ(ports.Kind, TPortExState::TPortKind::None);
}

// The real transport on a pseudo-terminal that a fake sysfs and /dev announce as
// the cutter, on the steady clock with short time-outs. The environment points the
// program's device roots at them.
class PtyTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty->Ok());
        cutter.SetMedia(&media);
        setenv(SysfsRootVariable, tree.SysfsRoot().c_str(), 1);
        setenv(DevRootVariable, tree.DevRoot().c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv(SysfsRootVariable);
        unsetenv(DevRootVariable);
    }

    std::string DiscoveredPort()
    {
        TPortExState ports;
        ports.Roots = { tree.SysfsRoot().string(), tree.DevRoot().string() };
        ports.UsbFilter = "vid_0483&pid_5750";
        EXPECT_TRUE(ports.RefreshUsbPorts());
        EXPECT_FALSE(ports.RefreshUsbPorts()) << "an unchanged list";
        return ports.UsbPorts.empty() ? std::string() : ports.UsbPorts.front();
    }

    // The cutter unplugged and plugged back: the terminal held open before hangs up,
    // and the device link leads to a new one.
    void Replug()
    {
        tree.RemoveDeviceLink();
        pty.reset();
        pty = std::make_unique<TSimulatedCutterPty>(cutter);
        ASSERT_TRUE(pty->Ok());
        tree.MakeDeviceLink(pty->DevicePath());
    }

    TSyntheticMedia media = OneMark();
    TSimulatedCutter cutter { SystemDravikClock() };
    std::unique_ptr<TSimulatedCutterPty> pty = std::make_unique<TSimulatedCutterPty>(cutter);
    QTemporaryDir dir;
    TFakeCutterTree tree { dir.filePath("cutter").toStdString(), pty->DevicePath(), "SIM1" };
};

TEST_F(PtyTransport, DiscoveredCutterAnswersThroughTheDeviceFile)
{
    const std::string port = DiscoveredPort();
    EXPECT_EQ(port, "usb#vid_0483&pid_5750#SIM1#" + tree.DeviceLink().string());
    TUSBReadController controller;
    controller.SetDevicePath(port);
    EXPECT_TRUE(controller.Open());
    std::string reply;
    controller.SendAndWait(LineScan, 5000, reply);
    EXPECT_EQ(reply, "MROK200,50;");

    cutter.SplitReplies(3, 20);
    controller.SendAndWait("MK200,40,200,120,9;MS;", 5000, reply);
    EXPECT_EQ(reply, "MROK200,50;");

    cutter.DropReplies();
    controller.SendAndWait(LineScan, 100, reply);
    EXPECT_EQ(reply, ReplyTimeout);
}

TEST_F(PtyTransport, LateReplyDoesNotAnswerTheNextCommand)
{
    TUSBReadController controller;
    controller.SetDevicePath(DiscoveredPort());
    std::string reply;
    cutter.DelayReplies(400);
    controller.SendAndWait(LineScan, 50, reply);
    EXPECT_EQ(reply, ReplyTimeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    cutter.MalformReplies("MROK9,9;");
    controller.SendAndWait(LineScan, 5000, reply);
    EXPECT_EQ(reply, "MROK9,9;");
}

TEST_F(PtyTransport, AbortFromAnotherThreadEndsThePendingRead)
{
    TUSBReadController controller;
    controller.SetDevicePath(DiscoveredPort());
    cutter.DropReplies();
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        controller.Abort();
    });
    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    controller.SendAndWait(LineScan, 360000, reply);
    aborter.join();
    EXPECT_EQ(reply, ReplyAborted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(PtyTransport, VanishedDeviceIsNeverCreated)
{
    const std::string port = DiscoveredPort();
    tree.RemoveDeviceLink();
    TUSBReadController controller;
    controller.SetDevicePath(port);
    EXPECT_FALSE(controller.Write("PU;"));
    std::string reply;
    controller.SendAndWait(LineScan, 100, reply);
    EXPECT_EQ(reply, ReplySendFail);
    EXPECT_FALSE(fs::exists(tree.DeviceLink()));
}

// A cutter unplugged and plugged back while Dravik is idle: the descriptor held from
// before is dead. The first command after the replug goes out all the same, whether
// it is a plain write (a move, the media calibration's first page command, the blade
// test) or a mark read; and once the cutter is gone for good, writes fail.
TEST_F(PtyTransport, TheFirstCommandAfterAReplugGoesOut)
{
    TUSBReadController controller;
    controller.SetDevicePath(DiscoveredPort());
    ASSERT_TRUE(controller.Open());
    std::string reply;
    controller.SendAndWait(LineScan, 5000, reply);
    ASSERT_EQ(reply, "MROK200,50;");

    Replug();
    EXPECT_TRUE(controller.Write("MS;PU800,400;"));
    controller.SendAndWait(LineScan, 5000, reply);
    EXPECT_EQ(reply, "MROK200,50;");

    Replug();
    controller.SendAndWait("MK200,40,200,120,9;MS;", 5000, reply);
    EXPECT_EQ(reply, "MROK200,50;");
    // Each reply came after everything before it was taken.
    EXPECT_EQ(cutter.Received(), LineScan + "MS;PU800,400;" + LineScan + "MK200,40,200,120,9;MS;");

    tree.RemoveDeviceLink();
    pty.reset();
    EXPECT_FALSE(controller.Write("PU;"));
}

// A cutter switched off and on while Dravik is idle comes back on the same device node,
// and the descriptor held from before is dead. The first long send after it goes out
// through the send dialog, on the device opened afresh, as the first short command does.
TEST_F(PtyTransport, TheFirstLongSendAfterAReplugGoesOut)
{
    TCutterCommandLayer layer;
    layer.DevicePath = DiscoveredPort();
    ASSERT_TRUE(layer.OpenPort());
    ASSERT_TRUE(layer.WriteCommand("MS;PU800,400;"));

    Replug();
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "PU400,0;PU0,0;";
    ASSERT_GE(text.size(), TCutterCommandLayer::LongSendThreshold);
    EXPECT_TRUE(layer.SendPlotData(text));
    const std::string expected = "MS;PU800,400;" + text;
    for (int i = 0; i < 500 && cutter.Received().size() < expected.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(cutter.Received() == expected) << cutter.Received().size() << " of " << expected.size();
    EXPECT_TRUE(cutter.ProtocolErrors().empty());
}

// The cutter unplugged, and another printer-class device plugged in takes its node.
// Neither the one more try of the failed write nor any later command or the long
// send's channel reaches that device: the commands fail as for a cutter that is gone.
TEST_F(PtyTransport, ADeviceThatTookTheCuttersNodeGetsNothing)
{
    TUSBReadController controller;
    controller.SetDevicePath(DiscoveredPort());
    ASSERT_TRUE(controller.Open());
    std::string reply;
    controller.SendAndWait(LineScan, 5000, reply);
    ASSERT_EQ(reply, "MROK200,50;");

    TSimulatedCutter printer { SystemDravikClock() };
    TSimulatedCutterPty printerPty(printer);
    ASSERT_TRUE(printerPty.Ok());
    tree.RemoveDeviceLink();
    pty.reset();
    tree.PutOtherDeviceOnNode(printerPty.DevicePath());
    EXPECT_FALSE(controller.Write("MS;PU800,400;"));
    controller.SendAndWait(LineScan, 100, reply);
    EXPECT_EQ(reply, ReplySendFail);
    std::string error;
    EXPECT_FALSE(controller.AcquireChannel(error));
    EXPECT_EQ(error, "the cutter is no longer at " + tree.DeviceLink().string());
    // Time for anything sent to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(printer.Received(), "");
}

} // namespace
