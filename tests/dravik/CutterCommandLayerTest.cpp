/*
 * Tests the cutter command layer and the mark detector end to end against a simulated cutter
 * running on a virtual clock. The layer turns millimetre moves, cuts and scans into command text
 * at 40 device units per millimetre. It writes that text through a channel made by an opener
 * callback and parses the cutter's mark replies. The tests pin the exact bytes received, retries
 * and resets after failed scans or writes, time-outs and aborts, nested batches, the hand-off of
 * long texts to a separate send, and the log limits. The second fixture drives the detector, which
 * reaches the cutter only through the layer it is connected to.
 */
#include "CommandBoundary.h"
#include "CutterCommandLayerClass.h"
#include "ScanMarkUtilsV2.h"
#include "SimulatedCutter.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <limits>

namespace {

// The command layer against the simulated cutter in this process, on virtual time.
// The slab's solid first mark lies with its centre at (5, 3) mm on the cutter and
// spans x 1.25 .. 8.75 and y -4.2 .. 10.2.
class CommandLayer : public ::testing::Test {
protected:
    // Lays one slab whose mark is placed by the pose, then wires each callback the layer needs to
    // fields of the fixture. Each test can then change the device's presence, the sensitivity or
    // the long-send outcome between calls.
    CommandLayer()
    {
        TMediaPose pose;
        pose.FirstMark = { 5, 3 };
        media.AddSlab(OneSolidMarkSlab(), pose);
        cutter.SetMedia(&media);

        // Counts each open. While deviceThere is false it reports the error text "gone" and yields
        // no channel, which is how the tests simulate an unplugged cutter.
        auto opener = [this](const std::string&, std::string& error) -> std::unique_ptr<plat::IDeviceChannel> {
            ++opens;
            if (!deviceThere) {
                error = "gone";
                return nullptr;
            }
            return std::make_unique<TSimulatedCutterChannel>(cutter);
        };
        layer = std::make_unique<TCutterCommandLayer>(opener, clock);
        layer->DevicePath = "usb#vid_0483&pid_5750#SIM#/dev/usb/lp0";
        layer->Sensitivity = [this] { return sv; };
        // Records each text handed to the long send and checks that it targets the layer's own
        // path. It returns whatever longSendResult holds at that moment.
        layer->LongSend = [this](const std::string& path, const std::string& text) {
            longSends.push_back(text);
            EXPECT_EQ(path, layer->DevicePath);
            return longSendResult;
        };
        // A fixed time makes the timestamp column of the scan log predictable.
        layer->LocalTime = [] { return std::string("12:00:00.000"); };
        // As "Detect Now" does before any mark read.
        EXPECT_TRUE(layer->OpenPort());
    }

    // Declaration order matters: the clock is built before the cutter that takes it, and the
    // layer, declared last, is destroyed first, before the cutter and clock it uses.
    TVirtualClock clock;
    int sv = 0;
    int opens = 0;
    bool deviceThere = true;
    TLongSendResult longSendResult = TLongSendResult::Sent;
    std::vector<std::string> longSends;
    TSyntheticMedia media;
    TSimulatedCutter cutter { clock };
    std::unique_ptr<TCutterCommandLayer> layer;
};

TEST(CommandTexts, MillimetresBecomeDeviceUnitsTiesToEven)
{
    struct Case {
        float mm;
        int32_t device;
    };
    // Device units are 40 per millimetre, rounded half to even: 0.0625 mm is 2.5 units and goes to
    // 2, 0.1875 mm is 7.5 and goes to 8, and negatives mirror this. The first millimetre value
    // lands in x, the second in y.
    for (const Case& c :
        { Case { 12.5f, 500 }, { 0.0625f, 2 }, { 0.1875f, 8 }, { -0.0625f, -2 }, { -0.1875f, -8 }, { 0.0f, 0 } }) {
        int32_t y = 99, x = 99;
        ASSERT_TRUE(TCutterCommandLayer::MMToDevice(y, x, c.mm, -c.mm)) << c.mm;
        EXPECT_EQ(x, c.device) << c.mm;
        EXPECT_EQ(y, -c.device) << c.mm;
    }
    int32_t y = 7, x = 7;
    // NaN and infinity are rejected, as is 6e7 mm, which at 40 units per millimetre is 2.4e9, past
    // the largest int32. A rejected call leaves the outputs untouched.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 6e7f })
        EXPECT_FALSE(TCutterCommandLayer::MMToDevice(y, x, bad, 1.0f));
    EXPECT_EQ(x, 7);

    float mmX = 0, mmY = 0;
    // The reverse conversion swaps the axes: the second device value gives x, -37 / 40 = -0.925
    // mm, and the first gives y, 812 / 40 = 20.3 mm.
    TCutterCommandLayer::DeviceToMM(812, -37, mmX, mmY);
    EXPECT_FLOAT_EQ(mmX, -0.925f);
    EXPECT_FLOAT_EQ(mmY, 20.3f);
}

TEST_F(CommandLayer, MovesDrawsAndCutsAreByteExactOnTheWire)
{
    // The command text lists the second millimetre argument first: MoveText(10, 20) becomes 20 *
    // 40 = 800, then 10 * 40 = 400.
    EXPECT_EQ(layer->MoveText(10, 20), "MS;PU800,400;");
    EXPECT_EQ(layer->PenDownText(-1.5f, 2), "PD80,-60;");
    layer->CutSpeedOn = true;
    // With cut speed on, the speed command is put in front of the move.
    EXPECT_EQ(layer->MoveText(10, 20), "VS120;MS;PU800,400;");
    EXPECT_TRUE(layer->MoveTo(10, 20));
    layer->CutSpeedOn = false;
    EXPECT_TRUE(layer->LineTo(12.5f, 20));
    // A cut is a move to the start, a pen-down to the end and a lift: (1, 2) to (3, 4) gives
    // PU80,40, then PD160,120, then PU.
    EXPECT_TRUE(layer->CutLine(1, 2, 3, 4));
    EXPECT_TRUE(layer->SendCommand("PU;!PG;"));
    EXPECT_EQ(cutter.Received(), "VS120;MS;PU800,400;PD800,500;MS;PU80,40;PD160,120;PU;PU;!PG;");
    EXPECT_EQ(layer->memoCom.Lines().back(), "SendOK:\tPU;!PG;");
    EXPECT_TRUE(cutter.ProtocolErrors().empty());
    // A coordinate that cannot be converted makes the move report failure.
    EXPECT_FALSE(layer->MoveTo(std::numeric_limits<float>::quiet_NaN(), 0));
}

TEST_F(CommandLayer, LineScansCarryTheSensitivityOnlyWhenPositive)
{
    float x = 0;
    // A scan along x from 1 to 3 mm at y = 5 mm goes out as MK200,40,200,120. The reply's value of
    // 50 units puts the mark's left edge at 1.25 mm. With sv at 0, no sensitivity is appended.
    ASSERT_TRUE(layer->ScanLineX(x, 1, 3, 5));
    EXPECT_FLOAT_EQ(x, 1.25f);
    sv = 9;
    // With sv positive, the same scan carries it as a fifth argument, as the second MK text below
    // shows.
    ASSERT_TRUE(layer->ScanLineX(x, 1, 3, 5));
    float y = 0;
    // Down the mark's centre line from y = -6 mm: its top edge.
    ASSERT_TRUE(layer->ScanLineY(y, -6, 0, 5));
    EXPECT_FLOAT_EQ(y, -4.2f);
    float cx = 0, cy = 0;
    // The whole-mark scan sends a single MK command, and its centre comes back within 0.05 mm of
    // (5, 3).
    ASSERT_TRUE(layer->ScanMark(cx, cy, 0, -6, 10, 12));
    EXPECT_NEAR(cx, 5, 0.05);
    EXPECT_NEAR(cy, 3, 0.05);
    sv = 0;
    ASSERT_TRUE(layer->ScanMark(cx, cy, 0, -6, 10, 12));
    EXPECT_EQ(cutter.Received(),
        "MK200,40,200,120;MS"
        "MK200,40,200,120,9;MS;"
        "MK-240,200,0,200,9;MS;"
        "MK-240,0,480,400,9;MS;"
        "MK-240,0,480,400;MS;");
    EXPECT_EQ(layer->memoCom.Lines()[0], "Send:\tMK200,40,200,120;MS");
    EXPECT_EQ(layer->memoCom.Lines()[1], "ReadOK\tMROK200,50;");
    EXPECT_TRUE(cutter.ProtocolErrors().empty());
}

TEST_F(CommandLayer, RepliesAreParsedStrictly)
{
    struct Case {
        const char* reply;
        bool ok;
        int32_t a = 0;
        int32_t b = 0;
    };
    // Only a reply that starts with MROK, holds exactly two integers that fit in int32 and closes
    // with ';' is accepted. The table pins what may follow that ';'.
    const Case cases[] = {
        { "MROK812,-37;", true, 812, -37 },
        { "MROK812,-37", false },
        { "MROK1,2,3;", false },
        { "MROK,5;", false },
        { "MROK5,;", false },
        { "MROK5;", false },
        { "XMROK1,2;", false },
        { "MROK1,2;MRFAIL;", false },
        { "MROK1,2x;", false },
        { "TIMEOUT;", false },
        { "", false },
        { "MROK1,2;3;", true, 1, 2 },
        { "MROK99999999999,1;", false },
    };
    for (const Case& c : cases) {
        int32_t a = 0, b = 0;
        EXPECT_EQ(TCutterCommandLayer::ParseMarkReply(c.reply, a, b), c.ok) << c.reply;
        if (c.ok) {
            EXPECT_EQ(a, c.a) << c.reply;
            EXPECT_EQ(b, c.b) << c.reply;
        }
    }

    float x = 0;
    // The cutter answers with the given text. The reply's second number is the x value, so -37 /
    // 40 = -0.925 mm.
    cutter.MalformReplies("MROK812,-37;");
    ASSERT_TRUE(layer->ScanLineX(x, 1, 3, 5));
    EXPECT_FLOAT_EQ(x, -0.925f);
    cutter.MalformReplies("MROK1,2,3;");
    // A rejected reply fails the scan and leaves the previous output value unchanged.
    EXPECT_FALSE(layer->ScanLineX(x, 1, 3, 5));
    EXPECT_FLOAT_EQ(x, -0.925f);
}

TEST_F(CommandLayer, FailedScanIsResentExactlyOnce)
{
    int32_t value = 0;
    // One failed scan is resent, and the second attempt answers 50. With two failures the read
    // gives up, so each call sends exactly two scans.
    cutter.FailScans(1);
    EXPECT_TRUE(layer->ReadMarkLine(200, 40, 200, 120, value, 0));
    EXPECT_EQ(value, 50);
    cutter.FailScans(2);
    EXPECT_FALSE(layer->ReadMarkLine(200, 40, 200, 120, value, 0));
    EXPECT_EQ(cutter.CommandTexts().size(), 8u) << "four scans, each with its MS";
}

TEST_F(CommandLayer, SendFailureResetsTheCutterAndSendsOnceMore)
{
    int32_t value = 0;
    // Both failed writes deliver nothing. The layer then sends U; to reset the cutter and writes
    // the scan once more, and that write gets through.
    cutter.FailWrites(2);
    EXPECT_TRUE(layer->ReadMarkLine(-240, 200, 0, 200, value, 9));
    EXPECT_EQ(value, -168);
    EXPECT_EQ(cutter.Received(), "U;MK-240,200,0,200,9;MS;");
    const auto& log = layer->memoCom.Lines();
    EXPECT_NE(std::find(log.begin(), log.end(), "SendFail!\tMK-240,200,0,200,9;MS;"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "RESET USB"), log.end());

    // With the reset turned off, a failed send is not followed by U; or by a second attempt, so
    // the received bytes do not grow.
    layer->ResetOnSendFail = false;
    cutter.FailWrites(2);
    EXPECT_FALSE(layer->ReadMarkLine(-240, 200, 0, 200, value, 9));
    EXPECT_EQ(cutter.Received(), "U;MK-240,200,0,200,9;MS;");
}

TEST_F(CommandLayer, StaleReplyAfterATimeoutNeverAnswersTheNextScan)
{
    float x = 0;
    // The reply arrives after the read time-out, so this scan fails while its answer is still on
    // the way. Advancing the clock lets that late reply arrive before the next scan.
    cutter.DelayReplies(TUSBReadController::ReplyTimeoutMs + 1000);
    EXPECT_FALSE(layer->ScanLineX(x, 1, 3, 5));
    clock.Now += 5000;
    // From inside the mark towards the right: its right edge, not the left edge of the stale reply.
    ASSERT_TRUE(layer->ScanLineX(x, 5, 10, 5));
    EXPECT_FLOAT_EQ(x, 8.75f);
}

TEST_F(CommandLayer, AbortEndsAScanWithoutWaitingForTheReply)
{
    // No reply will come, and the abort callback answers true at once. The read therefore returns
    // well before one second of virtual time and logs ABORTED in place of a reply.
    cutter.DropReplies();
    layer->AbortRequested = [] { return true; };
    float x = 0;
    EXPECT_FALSE(layer->ScanLineX(x, 1, 3, 5));
    EXPECT_LT(clock.Now, 1000);
    EXPECT_EQ(layer->memoCom.Lines().back(), "ReadOK\tABORTED;");
}

TEST_F(CommandLayer, BatchesSendOnceWhenTheOutermostEnds)
{
    // Ending a batch that was never begun succeeds and does not push the depth below zero.
    EXPECT_TRUE(layer->EndBatch());
    EXPECT_EQ(layer->BatchDepth(), 0);
    layer->BeginBatch();
    layer->BeginBatch();
    layer->MoveTo(1, 1);
    layer->LineTo(2, 2);
    // Only the outermost end writes. The inner one returns true and leaves the commands in the
    // buffer.
    EXPECT_TRUE(layer->EndBatch());
    EXPECT_EQ(cutter.Received(), "");
    EXPECT_TRUE(layer->EndBatch());
    EXPECT_EQ(cutter.Received(), "MS;PU40,40;PD80,80;");
    EXPECT_EQ(layer->BatchBuffer(), "");
    EXPECT_TRUE(layer->EndBatch());
    EXPECT_EQ(layer->BatchDepth(), 0);
}

TEST_F(CommandLayer, LongTextsGoThroughTheLongSend)
{
    // 1000 characters still go through the direct write; 1001 is the first length handed to the
    // long send.
    const std::string short1000(1000, ';');
    const std::string long1001(1001, ';');
    // The texts are only semicolons, so the simulated cutter is told to expect protocol errors.
    cutter.ExpectProtocolErrors();
    EXPECT_TRUE(layer->SendPlotData(short1000));
    EXPECT_TRUE(longSends.empty());
    layer->LogPltData = true;
    EXPECT_TRUE(layer->SendPlotData(long1001));
    longSendResult = TLongSendResult::Failed;
    layer->BeginBatch();
    // A long command inside a batch is handed to the long send only when the batch ends. Its
    // failure makes EndBatch fail and is logged as SendFail with the whole text.
    layer->SendCommand(std::string(2000, ';'));
    EXPECT_FALSE(layer->EndBatch());
    ASSERT_EQ(longSends.size(), 2u);
    EXPECT_EQ(longSends[1].size(), 2000u);
    EXPECT_EQ(layer->memoCom.Lines().back(), "SendFail!\t" + std::string(2000, ';'));
}

// A long send that fails counts as a text not sent, and one that broke off inside a
// command as a broken write too; neither is followed by anything. One the user stopped
// between two commands aborts what the detector is doing instead, and the blade is
// lifted: when the cutter takes nothing, the lift waits only a moment, well within the
// write's time-out, and is counted as not done.
TEST_F(CommandLayer, ALongSendTheUserStoppedAbortsTheDetectorAndLiftsTheBlade)
{
    struct Case {
        const char* name;
        TLongSendResult result;
        bool takesNothing;
        uint64_t unsent, broken, unlifted;
        bool aborted;
        const char* written;
    };
    const Case cases[] = {
        { "failed", TLongSendResult::Failed, false, 1, 0, 0, false, "" },
        { "broken off", TLongSendResult::BrokenOff, false, 1, 1, 0, false, "" },
        { "stopped", TLongSendResult::Cancelled, false, 0, 0, 0, true, "PU;" },
        { "stopped, the cutter taking nothing", TLongSendResult::Cancelled, true, 0, 0, 1, true, "" },
    };
    // The long send returns at once in each case. The real-time limit of half the write time-out
    // therefore shows that the blade lift, when the cutter takes nothing, does not wait the full
    // time-out.
    constexpr int WriteTimeoutMs = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimulatedCutter device(clock);
        auto opener = [&device](const std::string&, std::string&) {
            return std::make_unique<TSimulatedCutterChannel>(device);
        };
        auto own = std::make_unique<TCutterCommandLayer>(opener, clock);
        own->DevicePath = "x";
        own->SetWriteTimeout(WriteTimeoutMs);
        own->LongSend = [&](const std::string&, const std::string&) { return c.result; };
        TMarqDetector detector { clock };
        // The counters and the abort flag checked below are read from this detector.
        own->ConnectDetector(detector, false);
        if (c.takesNothing)
            device.TakeNothing(1);
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(own->SendPlotData(std::string(1001, ';')));
        EXPECT_LT(took.elapsed(), WriteTimeoutMs / 2);
        EXPECT_EQ(detector.UnsentCommands, c.unsent);
        EXPECT_EQ(detector.BrokenWrites, c.broken);
        EXPECT_EQ(detector.UnliftedStops, c.unlifted);
        EXPECT_EQ(detector.Aborted, c.aborted);
        EXPECT_EQ(device.Received(), c.written);
        // Detaches the detector before the iteration ends and both it and the layer go out of
        // scope.
        own->DisconnectDetector();
    }
}

// The cutter's channel that takes the first bytes offered, up to a count, and fails
// every write after them, as when the cable is pulled during a write.
class TStopsAfterChannel : public plat::IDeviceChannel {
public:
    // bytes is how many more bytes the channel will accept in total, across all writes.
    TStopsAfterChannel(TSimulatedCutter& cutter, size_t bytes)
        : inner_(cutter)
        , left_(bytes)
    {
    }
    plat::TWriteResult Write(std::string_view bytes, int timeoutMs, const plat::TCancelHandle* cancel) override
    {
        if (left_ == 0)
            return { plat::TIoStatus::Failed, 0 };
        // Offers the wrapped channel at most the remaining count, then subtracts what it reports
        // written, so a write that straddles the limit is cut at it.
        const plat::TWriteResult result = inner_.Write(bytes.substr(0, left_), timeoutMs, cancel);
        left_ -= result.Written;
        return result;
    }
    plat::TIoStatus Read(std::string& out, size_t maxBytes, int timeoutMs, const plat::TCancelHandle* cancel) override
    {
        return inner_.Read(out, maxBytes, timeoutMs, cancel);
    }
    void Drain() override { inner_.Drain(); }

private:
    TSimulatedCutterChannel inner_;
    size_t left_;
};

// A direct write that stops partway is noted as broken only where the bytes that went
// out end inside a command: "PU;" went out whole, "PU;PD1" did not.
TEST_F(CommandLayer, AWriteThatStopsBetweenCommandsIsNotBroken)
{
    // 3 bytes is exactly "PU;", ending between commands; 6 bytes is "PU;PD1", ending inside the
    // pen-down. Only the second counts as a broken write, and in both cases the whole text is one
    // unsent command.
    for (size_t taken : { 3u, 6u }) {
        SCOPED_TRACE(taken);
        TSimulatedCutter device(clock);
        device.ExpectProtocolErrors();
        auto opener = [&device, taken](const std::string&, std::string&) {
            return std::make_unique<TStopsAfterChannel>(device, taken);
        };
        TCutterCommandLayer own(opener, clock);
        own.DevicePath = "x";
        TMarqDetector detector { clock };
        own.ConnectDetector(detector, false);
        EXPECT_FALSE(own.WriteCommand("PU;PD1,1;PU;"));
        EXPECT_EQ(device.Received(), std::string("PU;PD1,1;PU;").substr(0, taken));
        EXPECT_EQ(detector.UnsentCommands, 1u);
        EXPECT_EQ(detector.BrokenWrites, taken == 3 ? 0u : 1u);
        own.DisconnectDetector();
    }
}

// Where a write that stopped leaves the cutter: between commands, or inside one.
TEST(CommandBoundary, OnlyBytesEndingInsideACommandLeaveOneCutInTwo)
{
    // Trailing whitespace after a ';' still ends between commands. A text that ends partway
    // through a command name or its numbers, such as PD44 or !PG, does not.
    const struct {
        const char* Sent;
        bool Between;
    } cases[] = {
        { "", true },
        { "PU0,0;", true },
        { "PU0,0;\r\n ", true },
        { "MK200,40,200,120;MS", true }, // a line scan's "MS" needs no ';'
        { "MS", true },
        { "PU0,0;PD44", false },
        { "PD4479,5934;PD4479,", false },
        { "MK200,40,200,120;M", false },
        { "PU0,0;PDMS", false },
        { "!PG", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndsBetweenCommands(c.Sent), c.Between) << c.Sent;
}

TEST_F(CommandLayer, ResetAndOpenPortNeverRaise)
{
    // Resetting writes only U; to the cutter.
    EXPECT_TRUE(layer->ResetUsb(true));
    EXPECT_EQ(cutter.Received(), "U;");
    // With the opener yielding no channel, the reset reports failure instead of throwing.
    deviceThere = false;
    EXPECT_FALSE(layer->ResetUsb(false));
    layer->DevicePath.clear();
    EXPECT_FALSE(layer->OpenPort());
    // With a non-empty path, OpenPort reports success even though the opener still returns no
    // channel. The failure surfaces only at the next write, which is logged as SendFail.
    layer->DevicePath = "x";
    EXPECT_TRUE(layer->OpenPort());
    EXPECT_FALSE(layer->WriteCommand("PU;"));
    EXPECT_EQ(layer->memoCom.Lines().back(), "SendFail!\tPU;");
}

TEST_F(CommandLayer, LogsAreClearedAbove1000Lines)
{
    // The log grows to 1001 lines, and the next line clears it first, leaving only that line.
    for (int i = 0; i < 1000; ++i)
        layer->LogCom("x");
    layer->LogCom("y");
    EXPECT_EQ(layer->memoCom.Lines().size(), 1001u);
    layer->LogCom("z");
    EXPECT_EQ(layer->memoCom.Lines(), std::vector<std::string> { "z" });

    // Each scan result line holds the fixed time, OK or FAIL, a marker that differs for the two
    // indices passed, the coordinates to three decimals, and the last value to two.
    layer->LogScanResult(0, true, 1, 2, 3, 4, 5, 6.125f);
    layer->LogScanResult(9, false, -1, 0, 0, 0, 0, 0);
    EXPECT_EQ(layer->memoLog.Lines(),
        (std::vector<std::string> { "12:00:00.000\tOK\tN\t1.000,2.000 -> 3.000,4.000 = 5.000,6.13",
            "12:00:00.000\tFAIL\t??\t-1.000,0.000 -> 0.000,0.000 = 0.000,0.00" }));
    // An empty point list adds no line.
    layer->LogScanPoints(1, "");
    layer->LogScanPoints(1, "P1");
    EXPECT_EQ(layer->memoScanPts.Lines(), std::vector<std::string> { "P1" });
}

} // namespace

namespace {

// The mark detector reading and cutting through the command layer, the transport
// and the simulated cutter, over a slab of outline marks lying skewed on the cutter.
class DetectorOverTheWire : public ::testing::Test {
protected:
    // Lays three outline marks with the first at (250, 60) mm and a small skew. The cutter finds
    // marks only when the sensitivity is within 5 to 30, and the detector is connected live before
    // the port opens.
    DetectorOverTheWire()
    {
        const TSlabMarks marks = ThreeMarkSlab(false, -1);
        TMediaPose pose;
        pose.FirstMark = { 250, 60 };
        pose.Skew = 0.004;
        media.AddSlab(marks, pose);
        cutter.SetMedia(&media);
        cutter.SetSensitivityBand(5, 30);
        auto opener = [this](const std::string&, std::string&) -> std::unique_ptr<plat::IDeviceChannel> {
            return std::make_unique<TSimulatedCutterChannel>(cutter);
        };
        layer = std::make_unique<TCutterCommandLayer>(opener, clock);
        layer->DevicePath = "usb#vid_0483&pid_5750#SIM#/dev/usb/lp0";
        layer->LocalTime = [] { return std::string(); };
        layer->ConnectDetector(detector, true);
        EXPECT_TRUE(layer->OpenPort());
    }

    // Maps a far mark's design centre through the slab's pose into cutter coordinates, where the
    // detector looks for it.
    TGPPointF FarMark(int index) const { return media.DesignToCutter(media.Marks().FarMarkCentre(index)); }

    TVirtualClock clock;
    TSyntheticMedia media;
    TSimulatedCutter cutter { clock };
    TMarqDetector detector { clock };
    std::unique_ptr<TCutterCommandLayer> layer;
};

TEST_F(DetectorOverTheWire, ReadsAMarkCentreToTheDeviceResolution)
{
    const TGPPointF centre = FarMark(1);
    // The starting guess is off by 1.2 mm in x and -2.5 mm in y, yet the read must still land
    // within 0.05 mm of the true centre.
    TMarkObj mark(centre.X + 1.2f, centre.Y - 2.5f, 0, 0, 0);
    ASSERT_TRUE(detector.ReadMark(mark));
    EXPECT_NEAR(mark.GetCenter().X, centre.X, 0.05);
    EXPECT_NEAR(mark.GetCenter().Y, centre.Y, 0.05);
    for (const auto& command : cutter.Commands()) {
        if (command.Kind == TCutterCommand::TKind::Scan) {
            EXPECT_EQ(command.Args.back(), 15) << "the detector's SV goes with every read";
        }
    }
    EXPECT_TRUE(cutter.ProtocolErrors().empty());
    EXPECT_FALSE(layer->memoLog.Lines().empty());
}

TEST_F(DetectorOverTheWire, LiveOffSendsNothingAndSensitivityOutOfBandFindsNothing)
{
    // Reconnecting with live off makes the read fail without writing any byte to the cutter.
    layer->ConnectDetector(detector, false);
    TMarkObj mark(FarMark(0).X, FarMark(0).Y, 0, 0, 0);
    EXPECT_FALSE(detector.ReadMark(mark));
    EXPECT_EQ(cutter.Received(), "");

    layer->ConnectDetector(detector, true);
    // 40 is above the cutter's band of 5 to 30. The scans still go out carrying 40 but find
    // nothing.
    detector.SV = 40;
    TMarkObj again(FarMark(0).X, FarMark(0).Y, 0, 0, 0);
    EXPECT_FALSE(detector.ReadMark(again));
    EXPECT_NE(cutter.Received().find(",40;MS;"), std::string::npos);
}

TEST_F(DetectorOverTheWire, StopDuringAReadEndsItWithoutWaitingForTheCutter)
{
    // The cutter drops its replies, and the detector's abort flag is raised on the twentieth sleep
    // of the virtual clock. The read must stop on that flag well before 5000 ms of virtual time.
    cutter.DropReplies(100);
    clock.OnSleep = [this] {
        if (clock.Sleeps == 20)
            detector.Aborted = true;
    };
    TMarkObj mark(FarMark(0).X, FarMark(0).Y, 0, 0, 0);
    EXPECT_FALSE(detector.ReadMark(mark));
    EXPECT_LT(clock.Now, 5000);
}

TEST_F(DetectorOverTheWire, BatchedCutsLandOnTheMediaBesideTheSensorOffset)
{
    // The blade sits 0.5 mm and -0.25 mm from the sensor. Batched commands reach the cutter only
    // at EndBatch.
    cutter.SetSensorToBlade({ 0.5f, -0.25f });
    const TGPPointF start = FarMark(0);
    detector.BeginBatch();
    detector.MoveTo(start.X, start.Y);
    detector.LineTo(start.X + 10, start.Y);
    detector.SendCommand("PU;");
    EXPECT_TRUE(cutter.Received().empty());
    EXPECT_TRUE(detector.EndBatch());
    const auto cuts = cutter.Cuts();
    ASSERT_EQ(cuts.size(), 1u);
    // The cut starts where the blade is when the sensor is over the start. The expected point is
    // therefore the start minus the offset, mapped back to design coordinates.
    const TGPPointF expected = media.CutterToDesign({ start.X - 0.5f, start.Y + 0.25f });
    EXPECT_NEAR(cuts[0].From.X, expected.X, 0.03);
    EXPECT_NEAR(cuts[0].From.Y, expected.Y, 0.03);

    // Destroying the layer disconnects the detector, whose moves then report failure.
    layer.reset();
    EXPECT_FALSE(detector.MoveTo(0, 0)) << "the layer took its callbacks back";
}

} // namespace
