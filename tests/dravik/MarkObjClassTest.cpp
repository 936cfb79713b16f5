/*
 * Tests TMarkObj, a mark measured from edge points tagged with a side, and the plane geometry
 * helpers behind it. The tests cover the nominal edge estimates before any point is added, how
 * opposite sides are derived from measured ones, the running means of probe samples and how they
 * are undone, shifting and resetting, and the rectangle fit that yields corners, centre and
 * residuals. They also cover the point layouts where the fit must fail. A local helper places edge
 * points on a turned rectangle with optional deterministic noise, and most expected numbers follow
 * from the nominal 7.5 x 14.4 size.
 */
#include "MarkObjClass.h"
#include "Vector2D_MarkUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Edge points of a W x H rectangle centred at C and turned by Angle (radians): N
// points per side, spread over the middle of each side, with an optional
// deterministic noise of +-Noise across the side.
void AddRectangleEdges(TMarkObj& Mark, TGPPointF C, double W, double H, double Angle, int N, double Noise = 0)
{
    const double Cos = std::cos(Angle), Sin = std::sin(Angle);
    // A fixed seed makes the noise identical on every run; the multiply-add wraps modulo 2^32
    // through unsigned overflow.
    uint32_t Seed = 12345;
    auto NextNoise = [&]() {
        Seed = Seed * 134775813u + 1u;
        // Seed >> 8 keeps the top 24 bits, and dividing by 2^24 gives [0, 1), which is mapped to
        // [-1, 1) and scaled by Noise. With Noise 0 every call returns 0 but still advances the
        // seed.
        return Noise * (static_cast<double>(Seed >> 8) / (1u << 24) * 2 - 1);
    };
    // U and V are offsets in the mark's own frame; they are turned by Angle and then added to C.
    auto Add = [&](uint8_t Side, double U, double V) { // U across, V along the feed, relative to C
        Mark.AddEdgePoint(
            Side, 15, static_cast<float>(C.X + U * Cos - V * Sin), static_cast<float>(C.Y + U * Sin + V * Cos));
    };
    for (int I = 0; I < N; ++I) {
        // For N = 3, F is -0.5, 0 and 0.5; multiplied by 0.6 of the side length, the points stay
        // in the middle 60% of each side, away from the corners. N == 1 avoids a division by zero.
        const double F = N == 1 ? 0 : -0.5 + static_cast<double>(I) / (N - 1); // -0.5 .. 0.5
        // Top and bottom points get their noise along V and side points along U, so the noise
        // always moves a point across its side.
        Add(msTop, F * W * 0.6, -H / 2 + NextNoise());
        Add(msBottom, F * W * 0.6, H / 2 + NextNoise());
        Add(msLeft, -W / 2 + NextNoise(), F * H * 0.6);
        Add(msRight, W / 2 + NextNoise(), F * H * 0.6);
    }
}

// Each axis is checked on its own, so Tol bounds each coordinate rather than the distance.
void ExpectPoint(const TGPPointF& Actual, double X, double Y, double Tol)
{
    EXPECT_NEAR(Actual.X, X, Tol);
    EXPECT_NEAR(Actual.Y, Y, Tol);
}

} // namespace

TEST(MarkObj, NewMarkEstimatesAreNominal)
{
    TMarkObj Mark(100, 50, 0.25f, 7.5f, 14.4f);
    EXPECT_EQ(Mark.RowX, -1);
    EXPECT_EQ(Mark.FeedPos, -1);
    EXPECT_EQ(Mark.EdgePointCount(), 0);
    EXPECT_EQ(Mark.EdgePointAt(0), nullptr);
    TGPPointF P;
    // With no edge points the estimate reports false but still fills P from the nominal size: 50 -
    // 14.4 / 2 = 42.8, and 100 + 7.5 / 2 = 103.75 below.
    EXPECT_FALSE(Mark.EdgeEstimate(msTop, P));
    ExpectPoint(P, 100, 42.8, 1e-4);
    EXPECT_FALSE(Mark.EdgeEstimate(msRight, P));
    ExpectPoint(P, 103.75, 50, 1e-4);
    ExpectPoint(Mark.GetCenter(), 100, 50, 0);
}

TEST(MarkObj, CenterFromTopAndLeftDerivesTheOppositeSides)
{
    TMarkObj Mark(100, 50, 0, 7.5f, 14.4f);
    Mark.AddEdgePoint(msTop, 9, 99, 42.9f);
    Mark.AddEdgePoint(msTop, 9, 101, 42.9f);
    Mark.AddEdgePoint(msLeft, 9, 96.35f, 50);
    TGPPointF P;
    // The measured top at 42.9 plus the height gives a bottom at 57.3. The left at 96.35 plus the
    // width gives a right at 103.85, so the centre becomes (96.35 + 3.75, 42.9 + 7.2) = (100.1,
    // 50.1).
    EXPECT_TRUE(Mark.EdgeEstimate(msBottom, P));
    ExpectPoint(P, 100, 57.3, 1e-4);
    EXPECT_TRUE(Mark.EdgeEstimate(msRight, P));
    ExpectPoint(P, 103.85, 50, 1e-4);
    ExpectPoint(Mark.GetCenter(), 100.1, 50.1, 1e-4);
}

TEST(MarkObj, RunningMeansAndTakingASampleBack)
{
    TMarkObj Mark(8, 30, 0, 7.5f, 14.4f);
    Mark.AddSample(skXProbe, 10.0f, 30);
    Mark.AddEdgePoint(msLeft, 9, 10.0f, 30);
    Mark.AddSample(skXProbe, 10.4f, 30);
    Mark.AddEdgePoint(msLeft, 9, 10.4f, 30);
    // Each X probe sample enters a running mean: (10.0 + 10.4) / 2 = 10.2.
    EXPECT_NEAR(Mark.MeasuredX.X, 10.2, 1e-5);
    EXPECT_EQ(Mark.MeasuredX.Count, 2);
    EXPECT_EQ(Mark.MeasuredY.Count, 0);

    // Removing an edge point also takes back its side's sample: the mean returns to 10.0, and with
    // no samples left it falls back to Position.X = 8.
    Mark.RemoveLastEdgePoint();
    EXPECT_NEAR(Mark.MeasuredX.X, 10.0, 1e-5);
    EXPECT_EQ(Mark.MeasuredX.Count, 1);
    Mark.RemoveLastEdgePoint();
    EXPECT_EQ(Mark.MeasuredX.X, 8); // back to Position
    EXPECT_EQ(Mark.MeasuredX.Count, 0);
    EXPECT_EQ(Mark.EdgePointCount(), 0);
    Mark.RemoveLastEdgePoint(); // nothing left: no effect

    Mark.AddSample(skYProbe, 8, 20);
    Mark.AddEdgePoint(msNone, 9, 8, 20);
    Mark.RemoveLastEdgePoint(); // a point without a side only goes away
    // The Y sample added before the sideless point stays counted.
    EXPECT_EQ(Mark.MeasuredY.Y, 20);
    EXPECT_EQ(Mark.MeasuredY.Count, 1);
}

TEST(MarkObj, SearchPointResetAndShift)
{
    TMarkObj Mark(1, 2, 0, 7.5f, 14.4f);
    Mark.AddSample(skYProbe, 1, 5);
    Mark.AddEdgePoint(msTop, 9, 1, -5);
    // The search point replaces MeasuredX and clears MeasuredY's count. MeasuredY also takes (3,
    // 4), which is why it ends at (13, 3) after the shift.
    Mark.SetSearchPoint({ 3, 4 });
    ExpectPoint(Mark.MeasuredX.AsPointF(), 3, 4, 0);
    EXPECT_EQ(Mark.MeasuredY.Count, 0);
    // Shift moves Position, the measured points and every edge point by the same offset: (1, 2)
    // becomes (11, 1), and the edge point (1, -5) becomes (11, -6).
    Mark.Shift(10, -1);
    ExpectPoint(Mark.Position.AsPointF(), 11, 1, 0);
    ExpectPoint(Mark.MeasuredY.AsPointF(), 13, 3, 0);
    ExpectPoint(Mark.EdgePointAt(0)->AsPointF(), 11, -6, 0);
    // ResetMeasured puts MeasuredX back to the shifted Position.
    Mark.ResetMeasured();
    ExpectPoint(Mark.MeasuredX.AsPointF(), 11, 1, 0);
}

TEST(MarkObj, FitOfAnExactAxisAlignedMarkAtCutterScale)
{
    const TGPPointF C { 1234.5f, 2875.25f };
    // The nominal place is off by (0.8, -1.1), so the corners must come from the edge points, two
    // per side, rather than from Position.
    TMarkObj Mark(C.X + 0.8f, C.Y - 1.1f, 0, 7.5f, 14.4f); // nominal place a little off
    AddRectangleEdges(Mark, C, 7.5, 14.4, 0, 2);
    TMarkCorners Corners;
    ASSERT_TRUE(Mark.GetCorners(Corners));
    ExpectPoint(Corners.TopLeft, C.X - 3.75, C.Y - 7.2, 2e-4);
    ExpectPoint(Corners.TopRight, C.X + 3.75, C.Y - 7.2, 2e-4);
    ExpectPoint(Corners.BottomLeft, C.X - 3.75, C.Y + 7.2, 2e-4);
    TGPPointF Center;
    EXPECT_LT(Mark.FittedCenter(Center), 2e-4);
    ExpectPoint(Center, C.X, C.Y, 2e-4);
    EXPECT_LT(Mark.ResidualRMS(), 2e-4);
}

TEST(MarkObj, FitOfARotatedAndOfANoisyMark)
{
    // 1.5 degrees in radians.
    const double Angle = 1.5 * std::numbers::pi / 180;
    const TGPPointF C { 310.0f, 820.0f };
    TMarkObj Turned(310, 820, 0, 7.5f, 14.4f);
    AddRectangleEdges(Turned, C, 7.5, 14.4, Angle, 3);
    TMarkCorners Corners;
    ASSERT_TRUE(Turned.GetCorners(Corners));
    // The top-left offset (-3.75, -7.2) is turned by Angle: X = -3.75 cos + 7.2 sin, Y = -3.75 sin
    // - 7.2 cos.
    ExpectPoint(Corners.TopLeft, C.X - 3.75 * std::cos(Angle) + 7.2 * std::sin(Angle),
        C.Y - 3.75 * std::sin(Angle) - 7.2 * std::cos(Angle), 5e-4);
    EXPECT_LT(Turned.FitResidual(Corners), 5e-4);

    TMarkObj Noisy(310, 820, 0, 7.5f, 14.4f);
    // Four points per side with noise of up to 0.05 must give a nonzero but small fit error and a
    // centre within 0.04.
    AddRectangleEdges(Noisy, C, 7.5, 14.4, Angle, 4, 0.05);
    TGPPointF Center;
    const float Largest = Noisy.FittedCenter(Center);
    EXPECT_GT(Largest, 0.005);
    EXPECT_LT(Largest, 0.1);
    ExpectPoint(Center, C.X, C.Y, 0.04);
    EXPECT_GT(Noisy.ResidualRMS(), 0.005);
    EXPECT_LT(Noisy.ResidualRMS(), 0.05);
}

TEST(MarkObj, FitFailsExactlyInTheUndeterminedCases)
{
    // A fit needs a point on every sided edge and two distinct points along at least one side.
    // Points that differ only across a side do not fix its direction, an msNone point does not
    // stand in for a missing bottom, and a 0.002 spacing along the left side is enough.
    struct TCase {
        const char* Name;
        std::vector<std::pair<uint8_t, TGPPointF>> Points; // relative to the centre
        bool Fits;
    };
    const TCase Cases[] = {
        { "one point per side",
            { { msTop, { 0, -7.2f } }, { msBottom, { 0, 7.2f } }, { msLeft, { -3.75f, 0 } },
                { msRight, { 3.75f, 0 } } },
            false },
        { "two top points at the same place",
            { { msTop, { 1, -7.2f } }, { msTop, { 1, -7.2f } }, { msBottom, { 0, 7.2f } }, { msLeft, { -3.75f, 0 } },
                { msRight, { 3.75f, 0 } } },
            false },
        { "every side's points at one place along it",
            { { msTop, { 1, -7.2f } }, { msTop, { 1, -7.1f } }, { msBottom, { 1, 7.2f } }, { msBottom, { 1, 7.3f } },
                { msLeft, { -3.75f, 2 } }, { msLeft, { -3.7f, 2 } }, { msRight, { 3.75f, 2 } },
                { msRight, { 3.8f, 2 } } },
            false },
        { "no bottom point",
            { { msTop, { -2, -7.2f } }, { msTop, { 2, -7.2f } }, { msLeft, { -3.75f, -3 } }, { msLeft, { -3.75f, 3 } },
                { msRight, { 3.75f, -3 } }, { msRight, { 3.75f, 3 } }, { msNone, { 0, 7.2f } } },
            false },
        { "two distinct top points and one on each other side",
            { { msTop, { -2, -7.2f } }, { msTop, { 2, -7.2f } }, { msBottom, { 0, 7.2f } }, { msLeft, { -3.75f, 0 } },
                { msRight, { 3.75f, 0 } } },
            true },
        { "two distinct left points and one on each other side",
            { { msTop, { 0, -7.2f } }, { msBottom, { 0, 7.2f } }, { msLeft, { -3.75f, -0.001f } },
                { msLeft, { -3.75f, 0.001f } }, { msRight, { 3.75f, 0 } } },
            true },
    };
    // The same configurations near the origin and at the far end of a long media.
    for (const TGPPointF Centre : { TGPPointF { 0, 0 }, TGPPointF { 610, 4980 } }) {
        // Repeating the cases far from the origin checks that large coordinates do not change
        // which layouts are accepted.
        for (const TCase& Case : Cases) {
            TMarkObj Mark(Centre.X, Centre.Y, 0, 7.5f, 14.4f);
            for (const auto& [Side, P] : Case.Points)
                Mark.AddEdgePoint(Side, 9, Centre.X + P.X, Centre.Y + P.Y);
            TMarkCorners Corners;
            EXPECT_EQ(Mark.GetCorners(Corners), Case.Fits) << Case.Name << " at " << Centre.Y;
            // A failed fit still fills Corners with the nominal rectangle.
            if (!Case.Fits)
                ExpectPoint(Corners.TopLeft, Centre.X - 3.75, Centre.Y - 7.2, 1e-3); // nominal corners
            else
                ExpectPoint(Corners.TopLeft, Centre.X - 3.75, Centre.Y - 7.2, 2e-3);
        }
    }
}

TEST(MarkObj, FitResidualPerSide)
{
    TMarkObj Mark(0, 0, 0, 10, 20);
    Mark.AddEdgePoint(msTop, 9, 0, -10.2f);
    Mark.AddEdgePoint(msLeft, 9, -5.3f, 0);
    Mark.AddEdgePoint(msRight, 9, 5.3f, 0);
    Mark.AddEdgePoint(msBottom, 9, 0, 10.4f);
    Mark.AddEdgePoint(msNone, 9, 50, 50);
    TMarkCorners Corners;
    // The nominal edges are top -10, bottom 10, left -5 and right 5. Residuals are 0.2 for top,
    // -0.3 for left, 0.3 for right and -0.4 for bottom, and FitResidual returns the largest
    // magnitude, 0.4.
    ASSERT_FALSE(Mark.GetCorners(Corners)); // one point per side: the nominal rectangle
    EXPECT_NEAR(Mark.FitResidual(Corners), 0.4, 1e-5);
    const float Expected[] = { 0.2f, -0.3f, 0.3f, -0.4f, 0 };
    for (int I = 0; I < 5; ++I)
        EXPECT_NEAR(Mark.EdgePointAt(I)->Residual, Expected[I], 1e-5) << I;
    // The msNone point gets residual 0 and is left out, so the sum is 0.38 over 4 points and the
    // RMS is sqrt(0.38 / 4).
    EXPECT_NEAR(Mark.ResidualSumSq(), 0.04 + 0.09 + 0.09 + 0.16, 1e-5);
    EXPECT_NEAR(Mark.ResidualRMS(), std::sqrt(0.38 / 4), 1e-5);
}

TEST(MarkGeometry, LineIntersectionAndParallelogram)
{
    float X = 0, Y = 0;
    // The segments (0,0)-(10,0) and (5,-5)-(5,5) cross at (5, 0).
    EXPECT_TRUE(LineIntersection2D(0, 0, 10, 0, 5, -5, 5, 5, X, Y));
    EXPECT_FLOAT_EQ(X, 5);
    EXPECT_FLOAT_EQ(Y, 0);
    // Parallel lines report false, yet X and Y are still written, here as (1, 2).
    EXPECT_FALSE(LineIntersection2D(0, 0, 10, 0, 2, 4, 12, 4, X, Y));
    EXPECT_FLOAT_EQ(X, 1);
    EXPECT_FLOAT_EQ(Y, 2);

    // Starting at the origin with edges (4, 1) and (-1, 3), the far corner Q[2] is their sum (3,
    // 4), and Q[4] repeats the first corner.
    const auto Q = ParallelogramCorners({ 0, 0 }, { 4, 1 }, { -1, 3 });
    ExpectPoint(Q[2], 3, 4, 0);
    ExpectPoint(Q[4], 0, 0, 0);
    // Perpendicular2D maps (x, y) to (-y, x).
    ExpectPoint(Perpendicular2D({ 1, 2 }), -2, 1, 0);
    // The point (3, -2) lies 2 from the line through (0,0) and (1,0); when both line points
    // coincide, the result is the plain distance hypot(3, 4) = 5.
    EXPECT_FLOAT_EQ(SignedLineDistance2D({ 0, 0 }, { 1, 0 }, { 3, -2 }), 2);
    EXPECT_FLOAT_EQ(SignedLineDistance2D({ 1, 1 }, { 1, 1 }, { 4, 5 }), 5);
}

TEST(MarkGeometry, LeastSquaresSolvesAndRefusesRankDeficientSystems)
{
    // y = 2 + 0.5 x through noisy-free points: an overdetermined but consistent system.
    TDoubleMatrix Line(4, 2);
    std::vector<double> Y;
    // Column 0 holds ones and column 1 holds x = 0, 3, 6, 9, so the exact solution is intercept 2
    // and slope 0.5.
    for (int I = 0; I < 4; ++I) {
        Line.At(I, 0) = 1;
        Line.At(I, 1) = I * 3.0;
        Y.push_back(2 + 0.5 * I * 3.0);
    }
    std::vector<double> X;
    ASSERT_TRUE(LeastSquares(Line, Y, X));
    EXPECT_NEAR(X[0], 2, 1e-12);
    EXPECT_NEAR(X[1], 0.5, 1e-12);

    // A second column that is a multiple of the first leaves a pivot of rounding
    // noise, far above the machine epsilon at this scale: it must still fail.
    TDoubleMatrix Dependent(5, 2);
    for (int I = 0; I < 5; ++I) {
        Dependent.At(I, 0) = 4000.1 + I * 0.37;
        Dependent.At(I, 1) = 3.1 * Dependent.At(I, 0);
    }
    EXPECT_FALSE(LeastSquares(Dependent, std::vector<double>(5, 1.0), X));
    // On failure X is emptied, even though it held the earlier solution.
    EXPECT_TRUE(X.empty());
    EXPECT_FALSE(LeastSquares(TDoubleMatrix(1, 2), { 1.0 }, X)); // fewer rows than unknowns
}
