/*
 * Tests for cut contours and cut jobs. Contours are built point by point, with nearby points
 * merged and control points flagged, and are then flattened by MakeCutPath into the points the
 * cutter follows, with the given tolerance, overcut and blade offset. A second path starts from
 * geometric curves: TCutFileMaker turns them into segment contours, then into cutfile data, and
 * each data contour back into a cut contour. The checks cover the corner arcs for a blade offset,
 * how far a path runs on past its start, and damaged input that must still give a short or empty
 * path.
 */
#include "CutJobClass.h"
#include "kxCutfileMakerUtils.h"

#include "PointExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

// Goes through AddPoint so the merging rules apply, which the first test relies on.
TCutContour ContourOf(std::initializer_list<TCutPt> Points)
{
    TCutContour contour;
    for (const TCutPt& p : Points)
        contour.AddPoint({ p.X, p.Y }, p.Flags);
    return contour;
}

// An open path (0, 0), (10, 0), then 10 mm on after a turn of Degrees.
TCutContour Corner(double Degrees)
{
    // The second segment leaves (10, 0) at Degrees from +x, so the path turns by Degrees at that
    // corner.
    const double a = Degrees * DegToRad;
    return ContourOf({ { 0, 0, 0 }, { 10, 0, 0 },
        { static_cast<float>(10 + 10 * std::cos(a)), static_cast<float>(10 * std::sin(a)), 0 } });
}

// Passes the direction of the final segment as the first argument, where the other tests pass (0,
// 0). Tolerance 0.001, no overcut, and the blade offset and arc step as given.
TCutPath BladePath(const TCutContour& Contour, float Offset, float ArcStep = 15)
{
    const TCutPt& a = Contour.GetPoint(1);
    const TCutPt& b = Contour.GetPoint(2);
    return Contour.MakeCutPath({ b.X - a.X, b.Y - a.Y }, 0.001f, 0, Offset, 30, ArcStep);
}

std::unique_ptr<TGeoCurve> Polyline(std::initializer_list<TGPPointF> Points, bool Closed)
{
    auto curve = std::make_unique<TGeoCurve>();
    // The curve's own closed flag is cleared so that only EndContour decides whether the contour
    // is closed; SegmentContoursFromCurves checks that difference.
    curve->Closed = false;
    curve->BeginPath(0.0001f);
    for (const TGPPointF& p : Points)
        curve->AddPoint(p);
    curve->EndContour(Closed);
    curve->EndPath();
    return curve;
}

} // namespace

TEST(CutJobClass, PointsMergeAndContoursCloseByTheirEnds)
{
    // The control point lies so close to (0, 0) that it merges into it, which leaves two points.
    TCutContour merged = ContourOf({ { 0, 0, 0 }, { 0.03f, 0.03f, CutPtControl }, { 10, 0, 0 } });
    ASSERT_EQ(merged.Count(), 2);
    merged.AddPoint({ 20, 0 }, CutPtControl);
    merged.AddPoint({ 20.01f, 0 }, 0); // drops, and (20, 0) stops being a control point
    EXPECT_EQ(merged.GetPoint(2).Flags, 0);

    // A contour counts as closed when its last point falls back on its first; moving the last
    // point 1.1 away opens it, and even 0.2 away counts as open.
    TCutContour square = ContourOf({ { 0, 0, 0 }, { 10, 0, 0 }, { 10, 10, 0 }, { 0, 10, 0 }, { 0, 0, 0 } });
    EXPECT_FALSE(square.IsOpen());
    square.Points().back().X = 1.1f;
    EXPECT_TRUE(square.IsOpen());
    EXPECT_TRUE(ContourOf({ { 0, 0, 0 }, { 0.5f, 0, 0 }, { 0.2f, 0, 0 } }).IsOpen());

    TCutJob job;
    job.BeginUpdate();
    job.Add(std::make_unique<TCutContour>(square));
    // A null contour is ignored, so the count stays at one.
    job.Add(nullptr);
    job.EndUpdate();
    EXPECT_EQ(job.Count(), 1);
    EXPECT_EQ(job.GetContour(1), nullptr);
    EXPECT_EQ(job.GetContour(-1), nullptr);
    // Swapping twice gives back the original coordinates: (10, 0) becomes (0, 10) and then (10, 0)
    // again.
    job.SwapXY();
    EXPECT_EQ(job.GetContour(0)->GetPoint(1).Y, 10);
    job.SwapXY();
    EXPECT_EQ(job.GetContour(0)->GetPoint(1).X, 10);
    EXPECT_EQ(job.GetContour(0)->GetPoint(1).Y, 0);
}

TEST(CutJobClass, FlatteningAndOvercut)
{
    const TCutContour arch = ContourOf({ { 0, 0, 0 }, { 10, 10, CutPtControl }, { 20, 0, 0 } });
    // The quadratic through (0, 0), (10, 10), (20, 0) is the parabola y = x (20 - x) / 20, which
    // peaks at (10, 5).
    const TCutPath path = arch.MakeCutPath({ 0, 0 }, 0.001f, 0, 0, 30, 15);
    ASSERT_GT(path.size(), 8u);
    EXPECT_EQ(path.back(), (TGPPointF { 20, 0 }));
    // Every point lies on the parabola, and no chord strays from it by more than
    // the tolerance allows (a squared distance of 0.004 at the control).
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_NEAR(path[i].Y, path[i].X * (20 - path[i].X) / 20, 1e-4);
        if (i == 0)
            continue;
        const float midX = (path[i - 1].X + path[i].X) / 2;
        const float sag = midX * (20 - midX) / 20 - (path[i - 1].Y + path[i].Y) / 2;
        EXPECT_LE(sag, std::sqrt(0.004f) / 2 + 1e-4f);
    }

    // Two control points imply an on-curve point midway between them.
    const TCutContour wave = ContourOf({ { 0, 0, 0 }, { 5, 5, CutPtControl }, { 15, -5, CutPtControl }, { 20, 0, 0 } });
    const TCutPath wavePath = wave.MakeCutPath({ 0, 0 }, 0.01f, 0, 0, 30, 15);
    EXPECT_NE(std::find(wavePath.begin(), wavePath.end(), TGPPointF { 10, 0 }), wavePath.end());

    const TCutContour square = ContourOf({ { 0, 0, 0 }, { 10, 0, 0 }, { 10, 10, 0 }, { 0, 10, 0 }, { 0, 0, 0 } });
    // An overcut of 2 on the closed square: after coming back to (0, 0) the path runs 2 further
    // along the first edge, giving five corner points plus one.
    const TCutPath overcut = square.MakeCutPath({ 0, 0 }, 0.001f, 2, 0, 30, 15);
    ASSERT_EQ(overcut.size(), 6u);
    EXPECT_EQ(overcut[4], (TGPPointF { 0, 0 }));
    EXPECT_EQ(overcut[5], (TGPPointF { 2, 0 }));

    // A closed contour starting with a quadratic runs on along it.
    const TCutContour round =
        ContourOf({ { 0, 0, 0 }, { 10, 10, CutPtControl }, { 20, 0, 0 }, { 10, -10, CutPtControl }, { 0, 0, 0 } });
    // Here the first piece is a curve, so the overcut end must lie on the first parabola, near
    // (2.4, 2.2).
    const TCutPath roundPath = round.MakeCutPath({ 0, 0 }, 0.001f, 3, 0, 30, 15);
    EXPECT_NEAR(std::hypot(roundPath.back().X - 2.4f, roundPath.back().Y - 2.2f), 0, 0.3);
    EXPECT_NEAR(roundPath.back().Y, roundPath.back().X * (20 - roundPath.back().X) / 20, 1e-4);
}

TEST(CutJobClass, BladeOffsetCorners)
{
    // 100 degrees in 15-degree steps: Trunc(100 / 15) + 2 = 8 arc points.
    const TCutPath sharp = BladePath(Corner(100), 0.5f);
    ASSERT_EQ(sharp.size(), 1u + 8u + 1u);
    // The start and the corner are moved 0.5 ahead along the direction of travel, +x.
    ExpectNear(sharp[0], { 0.5f, 0 }, 1e-5);
    ExpectNear(sharp[1], { 10.5f, 0 }, 1e-5);
    // All eight arc points lie 0.5 from the corner (10, 0), and the last one points along the
    // outgoing 100-degree direction.
    for (int j = 1; j <= 8; ++j)
        EXPECT_NEAR(std::hypot(sharp[j].X - 10, sharp[j].Y), 0.5, 1e-5);
    ExpectNear(sharp[8],
        { static_cast<float>(10 + 0.5 * std::cos(100 * DegToRad)), static_cast<float>(0.5 * std::sin(100 * DegToRad)) },
        1e-5);

    // A 20-degree turn gets no arc: only the start, the moved corner and the end.
    const TCutPath gentle = BladePath(Corner(20), 0.5f);
    ASSERT_EQ(gentle.size(), 3u);
    ExpectNear(gentle[1], { 10.5f, 0 }, 1e-5);

    // A trailing blade is pulled back along the incoming direction and never arcs.
    const TCutPath trailing = BladePath(Corner(100), -0.5f);
    ASSERT_EQ(trailing.size(), 3u);
    ExpectNear(trailing[1], { 9.5f, 0 }, 1e-5);

    // An arc step of 0 gives one step per arc instead of endless points.
    EXPECT_EQ(BladePath(Corner(100), 0.5f, 0).size(), 1u + 2u + 1u);
}

TEST(CutJobClass, DamagedContoursGiveBoundedPaths)
{
    // A last point that is a control point ends the path; nothing is read past it.
    const TCutContour dangling = ContourOf({ { 0, 0, 0 }, { 10, 0, 0 }, { 20, 10, CutPtControl } });
    // The end lies 0.5 from the dangling control point (20, 10), so the blade offset still applies
    // at the last point.
    const TCutPath path = dangling.MakeCutPath({ 0, 0 }, 0.001f, 0, 0.5f, 30, 15);
    ASSERT_FALSE(path.empty());
    EXPECT_NEAR(std::hypot(path.back().X - 20, path.back().Y - 10), 0.5, 1e-4);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A point that is not a number gives an empty path instead of a broken one.
    EXPECT_TRUE(
        ContourOf({ { 0, 0, 0 }, { nan, 1, 0 }, { 2, 2, 0 } }).MakeCutPath({ 0, 0 }, 0.001f, 0, 0, 30, 15).empty());
    const TCutContour huge = ContourOf({ { -3e38f, 0, 0 }, { 0, 3e38f, CutPtControl }, { 3e38f, 0, 0 } });
    // Coordinates near the float limit with a very small tolerance must still stop at a bounded
    // number of points.
    EXPECT_LE(huge.MakeCutPath({ 0, 0 }, 1e-6f, 0, 0, 30, 15).size(), 16385u + 1u);
    EXPECT_TRUE(ContourOf({ { 1, 1, 0 } }).MakeCutPath({ 0, 0 }, 0.001f, 0, 0, 30, 15).empty());
}

TEST(CutJobClass, SegmentContoursFromCurves)
{
    const auto open = Polyline({ { 0, 0 }, { 10, 0 }, { 10, 5 } }, false);
    const auto closed = Polyline({ { 0, 0 }, { 4, 0 }, { 4, 4 } }, true);
    closed->Attribute1 = 7;
    closed->Attribute2 = 8;
    TGeoCurve* curves[] = { open.get(), closed.get() };
    const TRef<TCutFileMaker> maker = MakeRef<TCutFileMaker>();
    // The curves are shifted by (100, 0) on the way in.
    auto list = maker->MakeSegContours(curves, MakeAffine2D(100, 0, 1, 0, 0, 1), 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);

    // The open contour runs forward, then back; the closed one forward twice.
    const TCutSegContour& forwardBack = *(*list)[0];
    // Two edges forward and the same two back make four segments, and the fourth one ends back at
    // the start.
    ASSERT_EQ(forwardBack.Count(), 4);
    EXPECT_EQ(forwardBack.GetSeg(0)->Start, (TGPPointF { 100, 0 }));
    EXPECT_EQ(forwardBack.GetSeg(2)->Start, (TGPPointF { 110, 5 }));
    EXPECT_EQ(forwardBack.GetSeg(3)->End, (TGPPointF { 100, 0 }));
    EXPECT_EQ(forwardBack.GetSeg(3)->Kind, TCutSeg::Line);
    // A straight segment has its control point set equal to its start.
    EXPECT_EQ(forwardBack.GetSeg(3)->Control, forwardBack.GetSeg(3)->Start);
    EXPECT_EQ(forwardBack.GetSeg(4), nullptr);
    const TCutSegContour& twice = *(*list)[1];
    // A triangle of three edges run twice gives six segments, and the fourth begins the second
    // round at (100, 0).
    ASSERT_EQ(twice.Count(), 6);
    EXPECT_EQ(twice.GetSeg(3)->Start, (TGPPointF { 100, 0 }));
    // The Id is the index of the source curve.
    EXPECT_EQ(twice.Id, 1);
    EXPECT_TRUE(twice.Closed);
    // The contour is closed while the curve's own flag stays false, as Polyline cleared it.
    EXPECT_FALSE(twice.CurveClosed);
    EXPECT_EQ(twice.Attribute1, 7);
    EXPECT_EQ(twice.Attribute2, 8);

    (*list)[1]->Zone = 3;
    // Making the cutfile data takes over the list and clears the caller's pointer, so a second
    // call only sees null and returns null.
    const TRef<TCutfileData> data = maker->MakeCutfileData(list);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(data->Count(), 2);
    EXPECT_EQ(data->GetContour(2), nullptr);
    EXPECT_EQ(maker->MakeCutfileData(list), nullptr);

    const auto cut = data->GetContour(1)->MakeCutContour(nullptr);
    // Each segment start merges into the previous end, so six segments give their first start plus
    // six ends, seven points, with the last one back on the first.
    EXPECT_EQ(cut->Count(), 7); // segment starts merge into the previous ends
    EXPECT_EQ(cut->Zone, 3);
    EXPECT_EQ(cut->Attribute2, 8);
    EXPECT_FALSE(cut->IsOpen());
    // An empty set of curves gives no list at all.
    EXPECT_EQ(maker->MakeSegContours({}, IdentityAffine2D, 1), nullptr);
}

TEST(CutJobClass, TrueConicsBecomeQuadraticSegments)
{
    auto arc = std::make_unique<TGeoCurve>();
    arc->Closed = false;
    arc->BeginPath(0.0001f);
    // A weight of sqrt(2) / 2 makes this conic a true quarter circle of radius 10 about the
    // origin.
    arc->AddConic({ 10, 0 }, { 10, 10 }, { 0, 10 }, std::numbers::sqrt2_v<float> / 2);
    arc->EndPath();
    TGeoCurve* curves[] = { arc.get() };
    const TRef<TCutFileMaker> maker = MakeRef<TCutFileMaker>();
    const auto list = maker->MakeSegContours(curves, IdentityAffine2D, 1);
    ASSERT_EQ(list->size(), 1u);
    const TCutSegContour& segs = *(*list)[0];
    ASSERT_GT(segs.Count(), 1);
    for (int i = 0; i < segs.Count(); ++i) {
        // A true conic cannot be one quadratic, so it becomes several curve segments, each ending
        // on the circle.
        EXPECT_EQ(segs.GetSeg(i)->Kind, TCutSeg::Curve) << i;
        EXPECT_NEAR(std::hypot(segs.GetSeg(i)->End.X, segs.GetSeg(i)->End.Y), 10, 1e-3);
    }
    // Once flattened, every point stays within 0.01 of the radius.
    const TCutPath path = segs.MakeCutContour(nullptr)->MakeCutPath({ 0, 0 }, 0.001f, 0, 0, 30, 15);
    for (const TGPPointF& p : path)
        EXPECT_NEAR(std::hypot(p.X, p.Y), 10, 0.01);
}
