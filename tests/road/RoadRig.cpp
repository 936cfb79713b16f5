/*
 * The three helpers are used in order on one design: PlacedCutLines maps each copy's job lines
 * onto the slab, LaySlabOnMedia lays the slab with those lines on the rig's media, and
 * CutAndExpectEachLineOnce runs the job and compares the cut with the same lines.
 */
#include "RoadRig.h"

#include "MarqJobFile.h"

#include <gtest/gtest.h>

TPolylines PlacedCutLines(const TRipPackedSlab& Slab, const TJobCutLines& JobLines)
{
    TPolylines Placed;
    for (const TRipJobPackedPos& Pos : Slab.Positions) {
        const TRipfileData* Job = Slab.GetJob(Pos.JobIndex);
        if (!Job) {
            ADD_FAILURE() << "a placement without its job";
            continue;
        }
        // Each line is taken by value, so mapping its points through the copy's placement leaves
        // the job's own lines unchanged.
        for (std::vector<TGPPointF> Line : JobLines(*Job)) {
            for (TGPPointF& P : Line)
                P = Affine2DTransformPoint(Pos.Placement, P);
            Placed.push_back(std::move(Line));
        }
    }
    return Placed;
}

int LaySlabOnMedia(TJobRunRig& Rig, const TRipPackedSlab& Slab, const TPolylines& Design)
{
    const TBounds2D Box = Slab.MarkBoundsMM;
    // The marks are rebuilt from the slab's mark command text and its mark box size, as the
    // printed slab would carry them.
    const TSlabMarks Marks = SlabMarksFromCmdText(Slab.MarkCmdStr, Box.MaxX - Box.MinX, Box.MaxY - Box.MinY);
    EXPECT_EQ(Marks.SlabNumber, Slab.JobID) << "the barcode names the slab";
    return Rig.LaySlab(Marks, RigScenarioPose(Marks), Design);
}

void CutAndExpectEachLineOnce(TJobRunRig& Rig, int OnMedia, int32_t SlabNumber, const TPolylines& Design)
{
    Rig.SetSensorToBlade({ 20.3f, -0.4f });
    Rig.Runner->Options.BatchMode = false;
    Rig.Start();
    ASSERT_FALSE(Rig.UI.Statuses.empty());
    EXPECT_EQ(Rig.UI.Statuses.back(), "Job Processed");
    EXPECT_TRUE(Rig.UI.Messages.empty()) << Rig.UI.Messages.front();
    EXPECT_EQ(Rig.Runner->CurrentJobId(), SlabNumber);
    const auto Lines = Rig.DesignLines(OnMedia);
    const auto Along = Rig.CutLengthAlong(OnMedia);
    ASSERT_EQ(Lines.size(), Design.size() + 1) << "the start stroke and the design lines";
    for (size_t I = 1; I < Lines.size(); ++I) {
        // Each line is expected at its own length plus the 2 mm overcut: a 90 x 40 mm rectangle of
        // 260 mm gives 262 mm, with a tolerance of 1 + 2.62 = 3.62 mm.
        const double Expected = TJobRunRig::PolylineLength(Lines[I]) + 2.0;
        EXPECT_NEAR(Along[I], Expected, 1.0 + 0.01 * Expected) << "line " << I - 1;
    }
    const TCutPlacement P = Rig.CutPlacement(OnMedia);
    EXPECT_GT(P.Samples, 0);
    EXPECT_LE(P.MaxDeviation, 0.25);
    EXPECT_LE(P.Rms, 0.1);
}
