#include "JobRunRig.h"

#include "FileText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float BoxW = 200;
constexpr float BoxH = 400;
constexpr float Pitch = 100;

void ExpectEveryContourCutOnce(TJobRunRig& Rig, int Slab)
{
    const auto Lines = Rig.DesignLines(Slab);
    const auto Along = Rig.CutLengthAlong(Slab);
    for (size_t I = 0; I < Lines.size(); ++I) {
        const bool Closed = Lines[I].size() > 2 && Lines[I].front().X == Lines[I].back().X
            && Lines[I].front().Y == Lines[I].back().Y;
        // The file's overcut of 2 mm runs closed contours on past their start.
        const double Expected = TJobRunRig::PolylineLength(Lines[I]) + (Closed ? 2.0 : 0.0);
        EXPECT_NEAR(Along[I], Expected, 1.0 + 0.01 * Expected) << "design line " << I;
    }
}

// Every cut of the mark loop lies within the section whose closing mark has been read.
void ExpectSectionsCutAfterTheirMarks(const TJobRunRig& Rig, float LastMark)
{
    float Scanned = -INFINITY;
    int Lines = 0;
    for (const auto& E : Rig.LoopEvents) {
        if (E.Scan) {
            Scanned = std::max(Scanned, E.Y);
            continue;
        }
        ++Lines;
        if (Scanned < LastMark - 2) {
            EXPECT_LT(E.Y, Scanned + 12) << "a cut beyond the marks read";
        }
    }
    EXPECT_GT(Lines, 0);
}

TEST(JobRun, ScenarioCutsEveryContourOnceWhereTheDesignLiesOnTheMedia)
{
    for (bool DoubleMarks : { false, true }) {
        SCOPED_TRACE(DoubleMarks ? "double marks" : "single marks");
        TJobRunRig Rig;
        const TSlabMarks Marks = RigSlabMarks(BoxW, BoxH, Pitch, DoubleMarks, 12);
        Rig.AddSlab(Marks, RigScenarioPose(Marks), RigContours(BoxW, BoxH));
        Rig.Cutter.SetNoise(0.02, 3);
        Rig.SetSensorToBlade({ 20.3f, -0.4f });
        Rig.Runner->Options.BatchMode = false;
        Rig.Start();

        EXPECT_EQ(Rig.Runner->CurrentJobId(), 12);
        EXPECT_EQ(Rig.UI.Statuses.back(), "Job Processed");
        EXPECT_TRUE(Rig.UI.Messages.empty()) << Rig.UI.Messages.front();
        const TCutPlacement P = Rig.CutPlacement(0);
        EXPECT_GT(P.Samples, 1000);
        EXPECT_LE(P.MaxDeviation, 0.25);
        EXPECT_LE(P.Rms, 0.1);
        ExpectEveryContourCutOnce(Rig, 0);
        ExpectSectionsCutAfterTheirMarks(Rig, BoxH);
        EXPECT_EQ(Rig.UI.CutContourCount, static_cast<int>(Rig.Detector().Job().Count()));
        EXPECT_TRUE(Rig.Cutter.ProtocolErrors().empty());
    }
}

} // namespace
