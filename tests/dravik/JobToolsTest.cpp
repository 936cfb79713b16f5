/*
 * Tests of the blade test and the service tools (feed test, run test, centre mark, send) against
 * the simulated cutter. Each test builds a TToolRig, which connects the rig, notes how many
 * commands the cutter already holds and records every later write. Moves turns the cutter's
 * commands after that mark into short strings that the tests compare. The virtual clock's time,
 * sleep count and sleep hook show where each tool pauses.
 */
#include "DravikRelease.h"
#include "JobRunRig.h"
#include "JobToolsClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The blade test and the service tools against the simulated cutter.

namespace {

using TKind = TCutterCommand::TKind;

// The pen moves and cuts the cutter received since the mark, as "PU y,x" / "PD y,x",
// with the page commands as "PG".
std::vector<std::string> Moves(TJobRunRig& Rig, size_t From)
{
    std::vector<std::string> Out;
    // Held in a local so the loop reads one fixed list of commands.
    const std::vector<TCutterCommand> All = Rig.Cutter.Commands();
    for (size_t I = From; I < All.size(); ++I) {
        const TCutterCommand& C = All[I];
        // Other command kinds, such as mark reads, are skipped, so the lists hold only pen moves
        // and pages.
        if (C.Kind == TKind::PenUpTo || C.Kind == TKind::PenDownTo)
            Out.push_back((C.Kind == TKind::PenUpTo ? "PU " : "PD ") + std::to_string(C.Args[0]) + ","
                + std::to_string(C.Args[1]));
        else if (C.Kind == TKind::Page)
            Out.push_back("PG");
    }
    return Out;
}

struct TToolRig {
    TToolRig()
    {
        Rig.Connect();
        // Taken after Connect, so the commands sent while connecting stay out of every Moves list.
        Start = Rig.Cutter.Commands().size();
        // Installed after Connect, so Writes holds only what the tool under test sends.
        Rig.OnWrite = [this](std::string_view Bytes) { Writes.emplace_back(Bytes); };
    }
    TJobRunRig Rig;
    // Declared after Rig, so Rig is built before Tools binds to its runner and clock.
    TJobTools Tools { *Rig.Runner, Rig.Clock };
    size_t Start = 0;
    std::vector<std::string> Writes;
};

TEST(JobTools, BladeTestCutsBothShapesInOneWriteWithThePagePausesWhileGathering)
{
    TToolRig T;
    std::vector<size_t> WritesAtSleep;
    // Notes the write count at every pause; checking that it never exceeds one means the pauses
    // come while the text is still being gathered.
    T.Rig.Clock.OnSleep = [&] { WritesAtSleep.push_back(T.Writes.size()); };
    const int64_t Before = T.Rig.Clock.Now;
    EXPECT_TRUE(T.Tools.BladeTest(0));

    ASSERT_EQ(T.Writes.size(), 1u) << "the whole test goes out as one text";
    EXPECT_EQ(T.Writes[0].substr(0, 7), "PU;!PG;");
    EXPECT_EQ(T.Writes[0].substr(T.Writes[0].size() - 7), "PU;!PG;");
    // Two page commands, each followed by a 1000 ms pause on the virtual clock.
    EXPECT_GE(T.Rig.Clock.Now - Before, 2000) << "a second after each page command";
    for (size_t W : WritesAtSleep)
        EXPECT_LE(W, 1u);
    // Feed first, 40 steps a millimetre; no blade offset keeps the shapes as drawn.
    const std::vector<std::string> Expected = { "PG", "PU 0,80", "PD 0,640", "PD 800,640", "PD 800,0", "PD 0,0",
        "PD 0,160", "PU 80,80", "PD 80,480", "PD 160,480", "PD 160,160", "PD 320,160", "PD 320,480", "PD 400,480",
        "PD 400,160", "PD 560,160", "PD 560,480", "PD 640,480", "PD 640,80", "PD 80,80", "PU 0,800", "PG" };
    // At 40 steps a millimetre, "PD 800,640" is 20 mm by 16 mm, and "PU 0,80" is 2 mm.
    EXPECT_EQ(Moves(T.Rig, T.Start), Expected);
}

TEST(JobTools, BladeOffsetRoundsTheCornersOfTheTestShapes)
{
    TToolRig T;
    EXPECT_TRUE(T.Tools.BladeTest(0.5f));
    const std::vector<std::string> Cut = Moves(T.Rig, T.Start);
    // The zero-offset test gives 22 entries; the arcs at the corners add points.
    EXPECT_GT(Cut.size(), 22u) << "arcs at the corners";
    EXPECT_EQ(Cut.front(), "PG");
    EXPECT_EQ(Cut.back(), "PG");
}

TEST(JobTools, FeedTestFeedsCountTimesAndBackThenProbesTheEdgeAgain)
{
    TToolRig T;
    T.Rig.AddSlab(RigSlabMarks(100, 200, 50, false, 0), TMediaPose {}, {});
    EXPECT_TRUE(T.Tools.FeedTest(100, 5));
    std::vector<std::string> Expected = { "PU 0,0" };
    for (int I = 0; I < 5; ++I) {
        // A 100 mm feed is 100 × 40 = 4000 steps out, then back to 0.
        Expected.push_back("PU 4000,0");
        Expected.push_back("PU 0,0");
    }
    Expected.push_back("PU 0,0");
    EXPECT_EQ(Moves(T.Rig, T.Start), Expected);
    const std::vector<std::string>& Log = T.Rig.Runner->JobLog().Lines();
    ASSERT_EQ(Log.size(), 2u);
    // The media does not slip, so the edge is found where it was.
    const std::string Edge = Log[1].substr(std::string("Edge2:\t").size());
    EXPECT_EQ(Log[0], "Start\t" + Edge + "\tFeed 100.0 x 5");
    // For example, "12.345" has its '.' four places from the end.
    EXPECT_EQ(Edge.find('.'), Edge.size() - 4) << "three decimals";
}

TEST(JobTools, FeedTestWithoutALineEdgeOnlyReturnsHome)
{
    TToolRig T;
    EXPECT_TRUE(T.Tools.FeedTest(100, 5));
    // With no slab on the media, no edge is found, so no feeds are made: only the two moves home.
    EXPECT_EQ(Moves(T.Rig, T.Start), (std::vector<std::string> { "PU 0,0", "PU 0,0" }));
    EXPECT_EQ(T.Rig.Runner->JobLog().Lines(), std::vector<std::string> { "Unable to read Line Edge" });
}

TEST(JobTools, RunTestReportsTheMarkBeforeAndAfterAndPausesAfterEachMove)
{
    TToolRig T;
    T.Rig.AddSlab(RigSlabMarks(100, 200, 50, false, 0), TMediaPose {}, {});
    const int Sleeps = T.Rig.Clock.Sleeps;
    EXPECT_TRUE(T.Tools.RunTest(50, 2));
    const std::vector<std::string>& Log = T.Rig.Runner->JobLog().Lines();
    ASSERT_GE(Log.size(), 5u);
    EXPECT_EQ(Log[0], "Start");
    EXPECT_EQ(Log[2], "Feed 50.0 x 2");
    EXPECT_EQ(Log[3], "End");
    // 1 first move + 2 × 2 feed moves + 1 last move = 6 sleeps.
    EXPECT_GE(T.Rig.Clock.Sleeps - Sleeps, 6) << "after the first move, four feed moves and the last";
    EXPECT_EQ(Moves(T.Rig, T.Start).back(), "PU 0,0");
}

TEST(JobTools, CenterMarkMovesToTheMarkAndMakesItTheOrigin)
{
    TToolRig T;
    T.Rig.AddSlab(RigSlabMarks(100, 200, 50, false, 0), TMediaPose { { 1, 2 } }, {});
    ASSERT_TRUE(T.Tools.CenterMark());
    const std::vector<std::string> Cut = Moves(T.Rig, T.Start);
    ASSERT_GE(Cut.size(), 2u);
    EXPECT_EQ(Cut.back(), "PG");
    // The mark pose {1, 2} mm becomes 2 × 40 = 80 and 1 × 40 = 40 steps.
    EXPECT_EQ(Cut[Cut.size() - 2], "PU 80,40");
    EXPECT_EQ(T.Rig.Runner->JobLog().Lines().front(), "CenterMark");
}

// A long text the user stopped in the send dialog is no failure, and leaves the
// detector free for what comes next; one the cutter could not be reached with fails.
TEST(JobTools, ALongSendTheUserStoppedEndsTheToolAsNoFailure)
{
    TToolRig T;
    TMarqDetector& D = T.Rig.Detector();
    // Long enough to take the LongSend path that the next lines replace.
    const std::string Long(1200, ';');
    T.Rig.Detect->Layer.LongSend = [](const std::string&, const std::string&) { return TLongSendResult::Cancelled; };
    EXPECT_TRUE(T.Tools.Send(Long));
    // A cancelled send leaves the detector free for the next command.
    EXPECT_FALSE(D.Aborted);
    T.Rig.Detect->Layer.LongSend = [](const std::string&, const std::string&) { return TLongSendResult::Failed; };
    EXPECT_FALSE(T.Tools.Send(Long));
}

TEST(JobTools, SendPassesTheTextAsItStands)
{
    TToolRig T;
    // A short text goes out as a single write, unchanged.
    EXPECT_TRUE(T.Tools.Send("PU4000,0;PU0,0;"));
    ASSERT_EQ(T.Writes.size(), 1u);
    EXPECT_EQ(T.Writes[0], "PU4000,0;PU0,0;");
}

} // namespace
