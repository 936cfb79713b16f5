#include "SyntheticSlab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(SyntheticSlab, MarkCommandTextRoundTrip)
{
    const TSlabMarks Marks = ThreeMarkSlab(true, 17);
    const std::string Text = MarkCmdTextFor(Marks);
    EXPECT_NE(Text.find("QVM_MARKVALUES=0,,200.00,,400.00 "), std::string::npos) << Text;
    const TSlabMarks Read = SlabMarksFromCmdText(Text, 300, 500);
    EXPECT_EQ(Read.MarkPositions, Marks.MarkPositions);
    EXPECT_TRUE(Read.DoubleMarks);
    EXPECT_EQ(Read.SlabNumber, 17);
    EXPECT_FLOAT_EQ(Read.PageWidth(), 307.5f);
    EXPECT_FLOAT_EQ(ThreeMarkSlab(false, 17).PageWidth(), 303.75f);
}

TEST(SyntheticSlab, ScansSeeTheMarkOutlineFromEitherSide)
{
    TSyntheticMedia Media;
    TMediaPose Pose;
    Pose.FirstMark = { 40, 60 };
    Media.AddSlab(ThreeMarkSlab(false, 17), Pose);
    const TGPPointF Mark1 = Media.DesignToCutter(ThreeMarkSlab(false, 17).FarMarkCentre(1));
    EXPECT_FLOAT_EQ(Mark1.X, 40);
    EXPECT_FLOAT_EQ(Mark1.Y, 260);

    struct TCase {
        TGPPointF From, To, Hit;
    };
    const TCase Cases[] = {
        { { 40, 260 }, { 40, 240 }, { 40, 253.3f } }, // up from the white inside to the top line
        { { 40, 240 }, { 40, 260 }, { 40, 252.3f } }, // down from outside onto the top line
        { { 40, 252.8f }, { 40, 240 }, { 40, 252.3f } }, // up out of the ink of the top line
        { { 40, 260 }, { 30, 260 }, { 36.75f, 260 } }, // left to the inner edge of the left line
        { { 50, 260 }, { 40, 260 }, { 44.25f, 260 } }, // from the right onto the right line
    };
    for (const TCase& C : Cases) {
        TGPPointF Hit;
        ASSERT_TRUE(Media.ScanLine(C.From, C.To, Hit)) << C.From.X << "," << C.From.Y;
        EXPECT_NEAR(Hit.X, C.Hit.X, 1e-4);
        EXPECT_NEAR(Hit.Y, C.Hit.Y, 1e-4);
    }
    TGPPointF Hit;
    EXPECT_FALSE(Media.ScanLine({ 20, 150 }, { 20, 170 }, Hit)); // blank media between the marks
}

TEST(SyntheticSlab, PoseMapsBothWaysWithSkewStretchAndSlip)
{
    TSyntheticMedia Media;
    TMediaPose Pose;
    Pose.FirstMark = { 12, -3 };
    Pose.Skew = 0.4 * std::numbers::pi / 180;
    Pose.FeedStretch = 1.004;
    Pose.AcrossStretch = 0.998;
    Pose.SlipStart = 150;
    Pose.SlipLength = 40;
    Pose.SlipAmount = 1.5;
    Media.AddSlab(ThreeMarkSlab(true, 17), Pose);
    for (const TGPPointF D : { TGPPointF { 0, 0 }, TGPPointF { 307.5f, 170 }, TGPPointF { 100, 480 } }) {
        const TGPPointF Back = Media.CutterToDesign(Media.DesignToCutter(D));
        EXPECT_NEAR(Back.X, D.X, 2e-4);
        EXPECT_NEAR(Back.Y, D.Y, 2e-4);
    }
    // Past the slip the far mark lies SlipAmount further along the feed.
    const TGPPointF Far2 = Media.DesignToCutter({ 307.5f, 400 });
    EXPECT_NEAR(Far2.Y, -3 + 400 * 1.004 * std::cos(Pose.Skew) + 1.5 * std::cos(Pose.Skew), 1e-3);
    // A scan across the skewed near mark meets its outline where the design says.
    const TGPPointF Centre = Media.DesignToCutter({ 0, 400 });
    TGPPointF Hit;
    ASSERT_TRUE(Media.ScanLine(Centre, { Centre.X, Centre.Y - 20 }, Hit));
    EXPECT_NEAR(Media.CutterToDesign(Hit).Y, 400 - 7.2 + 0.5, 0.01);
}
