/*
 * Tests how the simulated cutter parses its command stream, answers mark scans and records knife
 * cuts, using synthetic media with one slab and a virtual clock. Each test sends command text
 * through Receive, then reads replies from TakeOutput or inspects the recorded commands, errors
 * and cuts. Command coordinates are 40 units per millimetre, the first number giving y and the
 * second x, so 1200,1850 is y 30 mm, x 46.25 mm. Reply timing follows the clock, so tests that
 * delay or split replies advance Now before reading again.
 */
#include "SimulatedCutter.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A slab of solid marks (7.5 x 14.4 mm) whose first far mark sits at (50, 30) mm on
// the cutter, so that it spans x 46.25 .. 53.75 and y 22.8 .. 37.2.
class SimulatedCutterTest : public ::testing::Test {
protected:
    // Media must be attached before any scan, since every MK reply below depends on the slab
    // placed here.
    SimulatedCutterTest()
    {
        TSlabMarks marks;
        marks.BoxWidth = 100;
        marks.BoxHeight = 300;
        marks.MarkPositions = { 0, 150 };
        marks.SolidMarks = true;
        TMediaPose pose;
        pose.FirstMark = { 50, 30 };
        media.AddSlab(marks, pose);
        cutter.SetMedia(&media);
    }

    std::string Replies()
    {
        std::string out;
        cutter.TakeOutput(out, 1000);
        return out;
    }

    TVirtualClock clock;
    TSyntheticMedia media;
    TSimulatedCutter cutter { clock };
};

TEST_F(SimulatedCutterTest, StreamSplitAnywhereGivesTheSameCommands)
{
    const std::string text = "VS120;MS;PU800,400;PD800,-40;PU;!PG;MK1200,1800,1200,2200;MSMK-400,0,400,0,9;MS;U;IN;";
    std::vector<std::string> whole;
    // Every split point from empty prefix to empty suffix is tried; the cut at 0 sets the
    // reference list the others must match, including MS directly followed by MK being two
    // commands.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        TVirtualClock time;
        TSimulatedCutter split(time);
        split.Receive(std::string_view(text).substr(0, cut));
        split.Receive(std::string_view(text).substr(cut));
        if (cut == 0)
            whole = split.CommandTexts();
        EXPECT_EQ(split.CommandTexts(), whole) << "split at " << cut;
        EXPECT_TRUE(split.ProtocolErrors().empty());
    }
    EXPECT_EQ(whole,
        (std::vector<std::string> { "VS120", "MS", "PU800,400", "PD800,-40", "PU", "!PG", "MK1200,1800,1200,2200", "MS",
            "MK-400,0,400,0,9", "MS", "U", "IN" }));
}

TEST_F(SimulatedCutterTest, AnythingOutsideTheLanguageIsAProtocolError)
{
    cutter.ExpectProtocolErrors();
    for (const char* text : { "PA10,10;", "PU1;", "PD5;", "MK1,2,3;", "VS;", "MS5;", "PU1,2,3;", "PU 1,2;", "pu;",
             "MK1,2,3,4;PU;", ";", "PU1,x;" })
        cutter.Receive(text);
    // Each of the twelve texts counts as exactly one error, even the one that ends with a valid
    // PU.
    EXPECT_EQ(cutter.ProtocolErrors().size(), 12u);
}

TEST_F(SimulatedCutterTest, LineScansFindTheFirstChangeRelativeToTheOrigin)
{
    // Along y = 30 from x = 40 the left edge of the mark; from inside, its right edge.
    cutter.Receive("MK1200,1600,1200,2400;MS");
    // MS needs no closing semicolon to produce its reply.
    EXPECT_EQ(Replies(), "MROK1200,1850;");
    cutter.Receive("MK1200,2000,1200,2400,15;MS;");
    EXPECT_EQ(Replies(), "MROK1200,2150;");
    // A new origin at (10, 20) mm shifts every coordinate.
    cutter.Receive("PU800,400;!PG;MK400,1600,400,1200;MS");
    // Relative y 400 plus origin 800 is 1200; leftward from x 2000 the edge at 1850 minus origin
    // 400 gives 1450.
    EXPECT_EQ(Replies(), "MROK400,1450;");
    cutter.Receive("MK0,0,0,400;MS");
    EXPECT_EQ(Replies(), "MRFAIL;");
    EXPECT_EQ(cutter.Origin().X, 400);
    EXPECT_EQ(cutter.Origin().Y, 800);
}

TEST_F(SimulatedCutterTest, WindowScanFindsTheMarkCentre)
{
    cutter.Receive("MK800,1600,1600,2400;MS;");
    // The window y 20..40 mm by x 40..60 mm encloses the whole mark, whose centre (30, 50) mm is
    // 1200,2000.
    EXPECT_EQ(Replies(), "MROK1200,2000;");
    cutter.Receive("MK0,0,400,400;MS;");
    EXPECT_EQ(Replies(), "MRFAIL;");
}

TEST_F(SimulatedCutterTest, SensitivityBandNoiseAndTransientFailures)
{
    cutter.SetSensitivityBand(8, 20);
    // Values 5 and 21 fall outside the band 8..20 and fail; the scan without a fifth value passes.
    cutter.Receive("MK1200,1600,1200,2400,5;MS;MK1200,1600,1200,2400,21;MS;MK1200,1600,1200,2400;MS");
    EXPECT_EQ(Replies(), "MRFAIL;MRFAIL;MROK1200,1850;");

    cutter.FailScans(1);
    cutter.Receive("MK1200,1600,1200,2400,9;MS;MK1200,1600,1200,2400,9;MS;");
    EXPECT_EQ(Replies(), "MRFAIL;MROK1200,1850;");

    cutter.SetNoise(0.5, 7);
    std::set<std::string> replies;
    for (int i = 0; i < 10; ++i) {
        cutter.Receive("MK1200,1600,1200,2400,9;MS;");
        replies.insert(Replies());
    }
    // With noise, ten identical scans must give more than three distinct replies.
    EXPECT_GT(replies.size(), 3u);
}

TEST_F(SimulatedCutterTest, KnifeCutsAreRecordedOnTheMediaBesideTheBladeOffset)
{
    cutter.SetSensorToBlade({ 1, 2 });
    cutter.Receive("PU1200,2000;PD1200,2400;PD1600,2400;PU;");
    const auto cuts = cutter.Cuts();
    ASSERT_EQ(cuts.size(), 2u);
    // Cutter (50, 30) is the first far mark's centre, design (PageWidth, 0); the
    // blade lands 1 mm left of and 2 mm above the commanded point.
    const float pw = media.Marks().PageWidth();
    EXPECT_NEAR(cuts[0].From.X, pw - 1, 1e-4);
    EXPECT_NEAR(cuts[0].From.Y, -2, 1e-4);
    // Moving from x 50 to x 60 mm adds 10 mm to design X, less the 1 mm blade offset.
    EXPECT_NEAR(cuts[0].To.X, pw + 9, 1e-4);
    EXPECT_NEAR(cuts[1].To.Y, 8, 1e-4);
    EXPECT_EQ(cutter.Head().X, 2400);
}

TEST_F(SimulatedCutterTest, ReplyFaultsOnDemand)
{
    cutter.DelayReplies(100);
    cutter.Receive("MK1200,1600,1200,2400;MS");
    EXPECT_EQ(Replies(), "");
    EXPECT_EQ(cutter.NextOutputDue(), 100);
    clock.Now = 100;
    EXPECT_EQ(Replies(), "MROK1200,1850;");

    cutter.SplitReplies(5, 30);
    cutter.Receive("MK1200,1600,1200,2400;MS");
    // The first 5 characters come at once; the rest waits 30 ticks.
    EXPECT_EQ(Replies(), "MROK1");
    clock.Now += 30;
    EXPECT_EQ(Replies(), "200,1850;");

    cutter.MalformReplies("MROK1,2,3;");
    cutter.DropReplies(1);
    cutter.Receive("MK1200,1600,1200,2400;MSMK1200,1600,1200,2400;MS");
    // Two scans yield only one reply, and its text is the malformed one.
    EXPECT_EQ(Replies(), "MROK1,2,3;");

    cutter.FailWrites(1);
    // A failed write is not recorded, so this PU never appears in Received.
    EXPECT_EQ(cutter.Receive("PU;").Status, plat::TIoStatus::Failed);
    cutter.AcceptOnly(2);
    // Only the two accepted bytes, "PU", are appended to Received.
    EXPECT_EQ(cutter.Receive("PU;").Written, 2u);
    EXPECT_EQ(cutter.Received(),
        std::string("MK1200,1600,1200,2400;MS") + "MK1200,1600,1200,2400;MS"
            + "MK1200,1600,1200,2400;MSMK1200,1600,1200,2400;MS" + "PU");
}

} // namespace
