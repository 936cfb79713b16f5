/*
 * Checks the conic helpers for a rational quadratic curve given by start S, control C, end E and
 * weight W, plus the TQRSpline class built on them. Most results are judged against dense sampling
 * rather than closed forms: Sampled evaluates ConicPoint on a grid, Deviation measures a piece
 * against such a polyline, and ShoelaceContribution integrates area from it. Alongside that
 * sampling, small hand-worked cases pin exact values for the parabola (W = 1), the chord (W = 0)
 * and a quarter circle. Random cases use fixed seeds.
 */
#include "QRSplineClass.h"

#include "CurveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// One test conic, with AsConic turning it into a TConic.
struct TConicCase {
    TGPPointF S, C, E;
    float W;
};

// Ellipse arcs, a parabola, hyperbola arcs and a near-line, in assorted directions.
const TConicCase Conics[] = {
    { { 0, 0 }, { 5, 10 }, { 10, 0 }, 1.0f },
    { { 0, 0 }, { 10, 0 }, { 10, 10 }, 0.7071068f },
    { { 3, -2 }, { -8, 4 }, { 12, 9 }, 0.3f },
    { { -5, 7 }, { 20, 15 }, { 4, -6 }, 2.5f },
    { { 1, 1 }, { 2, 30 }, { 40, 2 }, 6.0f },
    { { 0, 0 }, { 4, 0.5f }, { 9, 0 }, 0.05f },
};

// t in [T0, T1] sampled densely on the conic.
std::vector<TGPPointF> Sampled(const TConic& K, double T0 = 0.0, double T1 = 1.0, int Steps = 4000)
{
    // Returns Steps + 1 points with both ends included, and t is rounded to float before
    // evaluation.
    std::vector<TGPPointF> points;
    for (int i = 0; i <= Steps; ++i)
        points.push_back(ConicPoint(K.S, K.C, K.E, K.W, static_cast<float>(T0 + (T1 - T0) * i / Steps)));
    return points;
}

TConic AsConic(const TConicCase& Case)
{
    return { Case.S, Case.C, Case.E, Case.W };
}

// The largest distance of Piece's points from Whole's polyline.
double Deviation(const TConic& Piece, const std::vector<TGPPointF>& Whole)
{
    double worst = 0.0;
    // Because the piece is sampled at its own parameter, a piece whose parametrisation differs
    // from the conic's still passes as long as its points lie on the curve.
    for (const TGPPointF& p : Sampled(Piece, 0.0, 1.0, 50))
        worst = std::max(worst, PolylineDistance(Whole, p));
    return worst;
}

double ShoelaceContribution(const std::vector<TGPPointF>& Points)
{
    double sum = 0.0;
    // No closing edge from the last point back to the first is added, so the sum is the signed
    // area swept from the origin by the open chain; that closing term is zero for a conic starting
    // at the origin.
    for (size_t i = 1; i < Points.size(); ++i)
        sum += (static_cast<double>(Points[i - 1].X) * Points[i].Y - static_cast<double>(Points[i].X) * Points[i - 1].Y)
            / 2;
    return sum;
}

} // namespace

TEST(QRSplineClass, PointsAndDerivatives)
{
    for (const TConicCase& k : Conics) {
        // t = 0 must land exactly on S, while t = 1 is allowed 1e-5 of rounding.
        EXPECT_EQ(ConicPoint(k.S, k.C, k.E, k.W, 0), k.S);
        ExpectNear(ConicPoint(k.S, k.C, k.E, k.W, 1), k.E, 1e-5);
        for (const float t : { 0.1f, 0.5f, 0.77f }) {
            const TGPPointF ahead = ConicPoint(k.S, k.C, k.E, k.W, t + 1e-3f);
            const TGPPointF behind = ConicPoint(k.S, k.C, k.E, k.W, t - 1e-3f);
            // A central difference with step 1e-3 stands in for the derivative, and 0.05 covers
            // its truncation error on the sharper hyperbolas.
            ExpectNear(ConicDerivative(k.S, k.C, k.E, k.W, t),
                { (ahead.X - behind.X) / 2e-3f, (ahead.Y - behind.Y) / 2e-3f }, 0.05);
        }
    }
    // The polynomial form for W = 1 agrees with the rational one next to it.
    const TConicCase& parabola = Conics[0];
    ExpectNear(ConicPoint(parabola.S, parabola.C, parabola.E, 1.0f, 0.3f),
        ConicPoint(parabola.S, parabola.C, parabola.E, 1.0000001f, 0.3f), 1e-5);
    // The result is exact: 0.25*S + 0.5*C + 0.25*E = (5, 5) for W = 1.
    ExpectNear(ConicPoint(parabola.S, parabola.C, parabola.E, 1.0f, 0.5f), { 5, 5 }, 0);
    // Weight 0 keeps to the chord; the quarter circle keeps its radius.
    ExpectNear(ConicPoint({ 0, 0 }, { 5, 10 }, { 10, 0 }, 0.0f, 0.25f), { 1, 0 }, 1e-6);
    // The quarter circle from (0, 0) to (10, 10) has its centre at (0, 10) and weight cos 45
    // degrees = 0.7071068.
    const TGPPointF onCircle = ConicPoint({ 0, 0 }, { 10, 0 }, { 10, 10 }, 0.7071068f, 0.3f);
    EXPECT_NEAR(std::hypot(onCircle.X, onCircle.Y - 10), 10, 1e-5);
}

TEST(QRSplineClass, SplitHalf)
{
    TConic left, right;
    ConicSplitHalf({ 0, 0 }, { 5, 10 }, { 10, 0 }, 1.0f, left, right);
    // Both checked weights fit the half-split weight sqrt((1 + w) / 2): 1 stays 1, and 0 gives
    // sqrt(0.5).
    EXPECT_EQ(left.W, 1.0f);
    EXPECT_EQ(right.W, 1.0f);
    ConicSplitHalf({ 0, 0 }, { 5, 10 }, { 10, 0 }, 0.0f, left, right);
    EXPECT_FLOAT_EQ(left.W, std::sqrt(0.5f));
    // With W = 0 the split point is the middle of the chord, (5, 0), exactly.
    ExpectNear(left.E, { 5, 0 }, 0);
    for (const TConicCase& k : Conics) {
        ConicSplitHalf(k.S, k.C, k.E, k.W, left, right);
        EXPECT_EQ(left.S, k.S);
        EXPECT_EQ(right.E, k.E);
        ExpectNear(left.E, ConicPoint(k.S, k.C, k.E, k.W, 0.5f), 1e-5);
        // The halves must share their joining point bit for bit, so no gap opens between them.
        EXPECT_EQ(left.E, right.S);
        const std::vector<TGPPointF> whole = Sampled(AsConic(k));
        // Each half must stay within 2e-3 of the whole curve's 4001-point polyline.
        EXPECT_LT(Deviation(left, whole), 2e-3);
        EXPECT_LT(Deviation(right, whole), 2e-3);
    }
}

// Every piece runs from the point at T0 to the point at T1 and keeps to that part
// of the conic.
TEST(QRSplineClass, SubSegmentsFollowTheConic)
{
    // The ranges cover the full [0, 1], pieces touching each end, and thirds that are not binary
    // fractions.
    const std::pair<float, float> ranges[] = { { 0.0f, 0.3f }, { 0.0f, 1.0f }, { 0.25f, 0.6f }, { 0.4f, 1.0f },
        { 0.9f, 1.0f }, { 1.0f / 3.0f, 2.0f / 3.0f } };
    for (const TConicCase& k : Conics) {
        for (const auto& [t0, t1] : ranges) {
            const TConic piece = ConicSubSegment(k.S, k.C, k.E, k.W, t0, t1);
            ExpectNear(piece.S, ConicPoint(k.S, k.C, k.E, k.W, t0), 1e-4);
            ExpectNear(piece.E, ConicPoint(k.S, k.C, k.E, k.W, t1), 1e-4);
            // The piece is compared only against the [t0, t1] stretch of the conic, so a piece
            // that follows the wrong part fails.
            EXPECT_LT(Deviation(piece, Sampled(AsConic(k), t0, t1)), 2e-3) << k.W << " " << t0 << " " << t1;
        }
        // ConicSplitAt keeps the part from 0 to t.
        const TConic head = ConicSplitAt(k.S, k.C, k.E, k.W, 0.4f);
        EXPECT_LT(Deviation(head, Sampled(AsConic(k), 0.0, 0.4)), 2e-3);
    }
    // Splitting at t = 0 collapses the piece to its start point, with weight 0.
    const TConic point = ConicSplitAt({ 1, 2 }, { 5, 10 }, { 10, 0 }, 0.5f, 0.0f);
    EXPECT_EQ(point.C, (TGPPointF { 1, 2 }));
    EXPECT_EQ(point.E, (TGPPointF { 1, 2 }));
    EXPECT_EQ(point.W, 0.0f);
    // The parabola keeps weight 1 and its control point from de Casteljau.
    const TConic half = ConicSplitAt({ 0, 0 }, { 5, 10 }, { 10, 0 }, 1.0f, 0.5f);
    EXPECT_EQ(half.W, 1.0f);
    // (2.5, 5) is the midpoint of S (0, 0) and C (5, 10).
    EXPECT_EQ(half.C, (TGPPointF { 2.5f, 5 }));
}

TEST(QRSplineClass, SubSegmentWeightsStayFinite)
{
    // A weight-0 conic is its chord: parallel tangents give the midpoint and weight 0.
    const TConic chord = ConicSubSegment({ 0, 0 }, { 5, 10 }, { 10, 0 }, 0.0f, 0.2f, 0.7f);
    ExpectNear(chord.C, PointFLerp(chord.S, chord.E, 0.5f), 1e-6);
    EXPECT_EQ(chord.W, 0.0f);
    // Sharp hyperbolas: near the corner the shoulder point falls on a side of the
    // control triangle in single precision, which must not give an infinite weight.
    for (const float w : { 1e-4f, 1.0f, 1e4f, 1e5f, 1e6f }) {
        for (const float cy : { 1e-3f, 1.0f, 100.0f }) {
            for (float t0 = 0.05f; t0 < 0.9f; t0 += 0.1f) {
                const TConic piece = ConicSubSegment({ 0, 0 }, { 1000, cy }, { 2000, 0 }, w, t0, t0 + 0.05f);
                EXPECT_TRUE(std::isfinite(piece.W) && piece.W >= 0.0f) << w << " " << cy << " " << t0;
            }
        }
    }
}

TEST(QRSplineClass, CubicConversions)
{
    // The parabola's cubic is its exact degree raise.
    const TBzr raised = ConicToCubic({ 0, 0 }, { 6, 9 }, { 12, 0 }, 1.0f);
    // For the degree raise, P1 = S + 2/3 (C - S) = (4, 6) and P2 = E + 2/3 (C - E) = (8, 6).
    ExpectNear(raised.P1, { 4, 6 }, 1e-6);
    ExpectNear(raised.P2, { 8, 6 }, 1e-6);
    for (const float t : { 0.2f, 0.5f, 0.9f })
        ExpectNear(BzrPoint(raised, t), ConicPoint({ 0, 0 }, { 6, 9 }, { 12, 0 }, 1.0f, t), 1e-5);
    EXPECT_NEAR(ConicCubicError({ 0, 0 }, { 6, 9 }, { 12, 0 }, raised, 1.0f), 0.0f, 1e-8f);

    // Back from the cubic: the control point, and the weight through the area table.
    for (const float w : { 0.2f, 0.5f, 1.0f, 1.5f, 3.0f, 5.0f }) {
        TConic conic;
        // This is a round trip from weight to cubic and back; the weight comes back within 1%
        // rather than exactly.
        ASSERT_TRUE(CubicToConic(ConicToCubic({ 0, 0 }, { 6, 9 }, { 12, -2 }, w), conic));
        ExpectNear(conic.C, { 6, 9 }, 1e-4);
        EXPECT_NEAR(conic.W, w, 0.01f * w);
    }
    TConic none;
    // The end tangents of this cubic, from (0, 0) along (-1, 1) and from (6, 0) along (1, 1), meet
    // at (3, -3), behind both ends, and no conic is expected.
    EXPECT_FALSE(CubicToConic(MakeBzr({ 0, 0 }, { -1, 1 }, { 7, 1 }, { 6, 0 }), none));
}

TEST(QRSplineClass, CubicErrorEstimatesTheDistance)
{
    for (const TConicCase& k : Conics) {
        const TBzr cubic = ConicToCubic(k.S, k.C, k.E, k.W);
        const float error = ConicCubicError(k.S, k.C, k.E, cubic, k.W);
        // Only the near-line case, with W = 0.05, takes this branch, and it must report exactly
        // zero error.
        if (k.W < 0.1f) {
            EXPECT_EQ(error, 0.0f);
            continue;
        }
        const std::vector<TGPPointF> whole = Sampled(AsConic(k), 0.0, 1.0, 20000);
        const double late = PolylineDistance(whole, BzrPoint(cubic, 0.8f));
        const double early = PolylineDistance(whole, BzrPoint(cubic, 0.2f));
        // The error should read as 1.4 times the larger squared distance from the conic of the
        // cubic's points at t = 0.2 and t = 0.8, within 5%.
        const double expected = 1.4 * std::max(late * late, early * early);
        EXPECT_NEAR(error, expected, 0.05 * expected + 1e-6) << k.W;
    }
}

TEST(QRSplineClass, ImplicitEquationVanishesOnTheConic)
{
    for (const TConicCase& k : Conics) {
        const TConicImplicit q = ConicImplicit(k.S, k.C, k.E, k.W);
        const auto distance = [&](const TGPPointF& P) {
            // Coordinates are taken relative to S, so the implicit form has no constant term and
            // vanishes at S.
            const double x = P.X - k.S.X, y = P.Y - k.S.Y;
            const double value = q.K4 * x * x + q.K3 * x * y + q.K2 * y * y + q.K1 * x + q.K0 * y;
            // Dividing |Q| by the length of Q's gradient turns the implicit value into a
            // first-order distance.
            return std::fabs(value) / std::hypot(2 * q.K4 * x + q.K3 * y + q.K1, 2 * q.K2 * y + q.K3 * x + q.K0);
        };
        for (const float t : { 0.1f, 0.45f, 0.8f }) {
            const TGPPointF p = ConicPoint(k.S, k.C, k.E, k.W, t);
            EXPECT_LT(distance(p), 1e-4) << k.W;
            // A point moved off the conic along its normal reads about that far away
            // (the first-order estimate holds where the curvature is moderate).
            if (k.W < 0.1f)
                continue;
            const TGPPointF d = ConicDerivative(k.S, k.C, k.E, k.W, t);
            // (-d.Y, d.X) is the tangent turned by 90 degrees, and the point moves 0.01 along it.
            const TGPPointF off = PointFAdd(p, PointFSetLength({ -d.Y, d.X }, 0.01f));
            EXPECT_NEAR(distance(off), 0.01, 1e-3) << k.W;
        }
    }
}

TEST(QRSplineClass, AreaMatchesTheShoelaceSum)
{
    // The parabola over (0, 0)-(2, 0) with its control point at (1, 2): 2/3 of the
    // triangle, negative for this turning sense.
    EXPECT_FLOAT_EQ(ConicArea({ 0, 0 }, { 1, 2 }, { 2, 0 }, 1.0f), -4.0f / 3.0f);
    for (const TConicCase& k : Conics) {
        // The tolerance scales with the control triangle's area, so large and small conics are
        // judged alike.
        const double triangle = std::fabs(TriangleSignedArea(k.S, k.C, k.E));
        EXPECT_NEAR(
            ConicArea(k.S, k.C, k.E, k.W), ShoelaceContribution(Sampled(AsConic(k), 0.0, 1.0, 20000)), 2e-4 * triangle)
            << k.W;
    }
    // A factor of 2/3 of the control triangle matches the -4/3 found above for a triangle of area
    // 2.
    EXPECT_NEAR(ConicAreaFactor(1.0f), 2.0f / 3.0f, 1e-4f);
}

TEST(QRSplineClass, ExtremesAndBounds)
{
    // The parabola peaks at its middle; a monotonic coordinate has no extreme.
    EXPECT_FLOAT_EQ(ConicExtremeY({ 0, 0 }, { 5, 10 }, { 10, 0 }, 1.0f), 0.5f);
    // -1 marks that x has no extreme, since here x rises steadily from 0 to 10.
    EXPECT_EQ(ConicExtremeX({ 0, 0 }, { 5, 10 }, { 10, 0 }, 1.0f), -1.0f);
    // The bounds include the peak y = 5 at t = 0.5.
    EXPECT_EQ(ConicBounds({ 0, 0 }, { 5, 10 }, { 10, 0 }, 1.0f), MakeBounds2D(0, 0, 10, 5));

    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    const float weights[] = { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 1.7f, 4.0f, 10.0f };
    for (int i = 0; i < 200; ++i) {
        const TConic k { { coordinate(random), coordinate(random) }, { coordinate(random), coordinate(random) },
            { coordinate(random), coordinate(random) }, weights[i % 8] };
        TBounds2D sampled = EmptyBounds2D;
        for (const TGPPointF& p : Sampled(k, 0.0, 1.0, 5000))
            Bounds2DIncludePoint(sampled, p);
        const TBounds2D bounds = ConicBounds(k.S, k.C, k.E, k.W);
        // Sampled bounds can only fall inside the true ones, and 1e-3 covers how far 5001 samples
        // fall short.
        EXPECT_NEAR(bounds.MinX, sampled.MinX, 1e-3) << i;
        EXPECT_NEAR(bounds.MinY, sampled.MinY, 1e-3) << i;
        EXPECT_NEAR(bounds.MaxX, sampled.MaxX, 1e-3) << i;
        EXPECT_NEAR(bounds.MaxY, sampled.MaxY, 1e-3) << i;
    }
}

TEST(QRSplineClass, ConicToCubicsKeepsToleranceAndTerminates)
{
    for (const TConicCase& k : Conics) {
        const float tol = 1e-4f;
        const TBzrArray cubics = ConicToCubics(k.S, k.C, k.E, k.W, tol);
        ASSERT_FALSE(cubics.empty());
        EXPECT_EQ(cubics.front().P0, k.S);
        EXPECT_EQ(cubics.back().P3, k.E);
        const std::vector<TGPPointF> whole = Sampled(AsConic(k), 0.0, 1.0, 20000);
        for (size_t i = 0; i < cubics.size(); ++i) {
            if (i > 0) {
                // Consecutive cubics must meet exactly.
                EXPECT_EQ(cubics[i].P0, cubics[i - 1].P3);
            }
            for (const float t : { 0.2f, 0.5f, 0.8f })
                EXPECT_LT(PolylineDistance(whole, BzrPoint(cubics[i], t)), 2 * std::sqrt(tol)) << k.W;
        }
    }
    // The parabola's exact degree raise meets the tolerance at once, giving one cubic.
    EXPECT_EQ(ConicToCubics({ 0, 0 }, { 5, 10 }, { 10, 0 }, 1.0f, 0.25f).size(), 1u);
    // Non-finite input gives nothing; an extreme weight with no tolerance stops at
    // the depth cap.
    EXPECT_TRUE(ConicToCubics({ 0, 0 }, { NAN, 10 }, { 10, 0 }, 1.0f, 0.25f).empty());
    EXPECT_TRUE(ConicToCubics({ 0, 0 }, { 5, 10 }, { 10, 0 }, INFINITY, 0.25f).empty());
    EXPECT_TRUE(ConicToCubics({ 0, 0 }, { 5, 10 }, { 10, 0 }, NAN, 0.25f).empty());
    // The expected count is 2 to the power ConicToCubicsMaxDepth, so every branch splits down to
    // the cap.
    EXPECT_EQ(ConicToCubics({ 0, 0 }, { 3e38f, 10 }, { 10, 0 }, 1e30f, -1.0f).size(), 1u << ConicToCubicsMaxDepth);
}

TEST(QRSplineClass, SplineCreation)
{
    const struct {
        TGPPointF C;
        float W;
        bool IsLine;
    } cases[] = {
        { { 5, 10 }, 0.5f, false },
        { { 0, 0 }, 0.5f, true }, // control on the start
        { { 10, 0 }, 0.5f, true }, // control on the end
        { { 5, 10 }, 0.009f, true }, // weight below 0.01
        { { 5, 10 }, 0.01f, false },
    };
    for (const auto& c : cases) {
        // The constructor takes start, weight, end and control, in that order.
        const TQRSpline spline({ 0, 0 }, c.W, { 10, 0 }, c.C);
        EXPECT_EQ(spline.IsLine(), c.IsLine) << c.C.X << " " << c.W;
        // In each line case the control is replaced by the chord midpoint (5, 0) and the weight by
        // 0; 0.01 itself still counts as a curve.
        EXPECT_EQ(spline.C(), c.IsLine ? TGPPointF({ 5, 0 }) : c.C);
        EXPECT_EQ(spline.Weight(), c.IsLine ? 0.0f : c.W);
        const TConicImplicit expected = ConicImplicit(spline.S(), spline.C(), spline.E(), spline.Weight());
        // The stored implicit form must equal one computed from the stored, possibly replaced,
        // points and weight.
        EXPECT_EQ(spline.Implicit().K4, expected.K4);
        EXPECT_EQ(spline.Implicit().K0, expected.K0);
    }
}

TEST(QRSplineClass, TransformMapsThePointsAndKeepsTheWeight)
{
    TRef<IMatrix> m = TMatrixObj::CreateScaleOffset(2, 3, 5, -1);
    // Scale, offset and rotation together give a general affine map.
    m->Rotate(0.5f);
    TQRSpline spline({ 1, 2 }, 0.6f, { 10, 4 }, { 6, 9 });
    const TGPPointF onCurve = ConicPoint(spline.S(), spline.C(), spline.E(), spline.Weight(), 0.3f);
    spline.Transform(*m);
    EXPECT_EQ(spline.S(), m->TransformPoint({ 1, 2 }));
    EXPECT_EQ(spline.C(), m->TransformPoint({ 6, 9 }));
    EXPECT_EQ(spline.E(), m->TransformPoint({ 10, 4 }));
    // The weight must stay unchanged because only the three points are mapped.
    EXPECT_EQ(spline.Weight(), 0.6f);
    // An affine map keeps the parameter too, and the implicit equation follows.
    ExpectNear(ConicPoint(spline.S(), spline.C(), spline.E(), spline.Weight(), 0.3f), m->TransformPoint(onCurve), 1e-4);
    // The implicit form must be recomputed from the mapped points.
    const TConicImplicit expected = ConicImplicit(spline.S(), spline.C(), spline.E(), 0.6f);
    EXPECT_EQ(spline.Implicit().K3, expected.K3);
}
