#include "BezUtils.h"

#include "CurveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Bernstein form, evaluated independently of the power-basis coefficients.
TGPPointF Bernstein(const TBzr& Z, double T)
{
    const double u = 1.0 - T;
    const double b0 = u * u * u, b1 = 3 * u * u * T, b2 = 3 * u * T * T, b3 = T * T * T;
    return { static_cast<float>(b0 * Z.P0.X + b1 * Z.P1.X + b2 * Z.P2.X + b3 * Z.P3.X),
        static_cast<float>(b0 * Z.P0.Y + b1 * Z.P1.Y + b2 * Z.P2.Y + b3 * Z.P3.Y) };
}

// The tangent turn from T0 to T1 summed over small steps, so it is not folded
// into -pi .. pi.
double SampledTurn(const TBzr& Z, double T0, double T1)
{
    constexpr int steps = 4000;
    double turn = 0.0;
    TGPPointF previous = BzrDerivative(Z, static_cast<float>(T0));
    for (int i = 1; i <= steps; ++i) {
        const TGPPointF current = BzrDerivative(Z, static_cast<float>(T0 + (T1 - T0) * i / steps));
        turn += PointFAngleBetween(previous, current);
        previous = current;
    }
    return turn;
}

double SampledLength(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E)
{
    constexpr int steps = 20000;
    double length = 0.0;
    TGPPointF previous = S;
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, u = 1.0 - t;
        const TGPPointF p { static_cast<float>(u * u * S.X + 2 * u * t * C.X + t * t * E.X),
            static_cast<float>(u * u * S.Y + 2 * u * t * C.Y + t * t * E.Y) };
        length += std::sqrt(static_cast<double>(PointFDistanceSq(previous, p)));
        previous = p;
    }
    return length;
}

// End direction at angle Turn from the start direction (1, 0), bending the same
// way throughout.
const TBzr Turn1_9 = MakeBzr({ 0, 0 }, { 6, 0 }, { 5.938f, 4.323f }, { 4, 10 });
const TBzr Turn5 = MakeBzr({ 0, 0 }, { 12, 0 }, { 0, 8 }, { 2.270f, 0.329f });
// An S curve with one inflection at t = 0.5.
const TBzr SCurve = MakeBzr({ 0, 0 }, { 10, 10 }, { 20, -10 }, { 30, 0 });

} // namespace

TEST(BezUtils, PointsDerivativesAndSplit)
{
    const TBzr z = MakeBzr({ 1, 2 }, { 4, 9 }, { 8, -3 }, { 12, 5 });
    EXPECT_EQ(z.AX, 12 - 1 + 3 * (4 - 8));
    EXPECT_EQ(z.BY, 3 * (2 - 3 - 18));
    for (const float t : { 0.0f, 0.2f, 0.5f, 0.9f, 1.0f }) {
        ExpectNear(BzrPoint(z, t), Bernstein(z, t), 1e-5);
        const TGPPointF ahead = Bernstein(z, t + 1e-3), behind = Bernstein(z, t - 1e-3);
        ExpectNear(BzrDerivative(z, t), { (ahead.X - behind.X) / 2e-3f, (ahead.Y - behind.Y) / 2e-3f }, 0.02);
    }
    TBzr left, right;
    BzrSplit(z, 0.3f, left, right);
    EXPECT_EQ(left.P0, z.P0);
    EXPECT_EQ(right.P3, z.P3);
    EXPECT_EQ(left.P3, right.P0);
    for (const float s : { 0.0f, 0.25f, 0.6f, 1.0f }) {
        ExpectNear(BzrPoint(left, s), BzrPoint(z, 0.3f * s), 1e-4);
        ExpectNear(BzrPoint(right, s), BzrPoint(z, 0.3f + 0.7f * s), 1e-4);
    }
    EXPECT_EQ(BzrHullBounds(z), MakeBounds2D(1, -3, 12, 9));
    EXPECT_FALSE(BzrIsSmall(z, 11.5f)); // 11 wide but 12 high
    EXPECT_TRUE(BzrIsSmall(z, 12.5f));
}

TEST(BezUtils, EndTangentsSkipCoincidingControlPoints)
{
    const TBzr plain = MakeBzr({ 0, 0 }, { 1, 1 }, { 5, 1 }, { 6, 0 });
    EXPECT_EQ(BzrStartTangent(plain), (TGPPointF { 1, 1 }));
    EXPECT_EQ(BzrEndTangent(plain), (TGPPointF { 1, -1 }));
    const TBzr collapsed = MakeBzr({ 0, 0 }, { 0.001f, 0 }, { 5, 5 }, { 5, 5 });
    EXPECT_EQ(BzrStartTangent(collapsed), (TGPPointF { 5, 5 }));
    EXPECT_EQ(BzrEndTangent(collapsed), PointFSub({ 5, 5 }, { 0.001f, 0 }));

    TGPPointF control;
    ASSERT_TRUE(CubicQuadControl(plain, control));
    ExpectNear(control, { 3, 3 }, 1e-5);
    // End tangents that point away from each other never meet ahead.
    EXPECT_FALSE(CubicQuadControl(MakeBzr({ 0, 0 }, { -1, 1 }, { 7, 1 }, { 6, 0 }), control));
}

TEST(BezUtils, TurnAngleFollowsTheBend)
{
    EXPECT_NEAR(BzrTurnAngle(Turn1_9, 0, 1), 1.9f, 1e-3f);
    EXPECT_NEAR(BzrTurnAngle(Turn5, 0, 1), 5.0f, 1e-3f);
    EXPECT_NEAR(SampledTurn(Turn5, 0, 1), 5.0, 1e-3);
    // Mirrored in y, the turn is negative.
    const TBzr mirrored = MakeBzr({ 0, 0 }, { 12, 0 }, { 0, -8 }, { 2.270f, -0.329f });
    EXPECT_NEAR(BzrTurnAngle(mirrored, 0, 1), -5.0f, 1e-3f);
}

TEST(BezUtils, InflectionsMatchCurvatureSignChanges)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    for (int i = 0; i < 200; ++i) {
        const TBzr z = MakeBzr({ coordinate(random), coordinate(random) }, { coordinate(random), coordinate(random) },
            { coordinate(random), coordinate(random) }, { coordinate(random), coordinate(random) });
        std::vector<double> changes;
        const auto curvature = [&z](double T) {
            const double ax = 6 * z.AX * T + 2 * z.BX, ay = 6 * z.AY * T + 2 * z.BY;
            const TGPPointF d = BzrDerivative(z, static_cast<float>(T));
            return d.X * ay - d.Y * ax;
        };
        constexpr int steps = 20000;
        for (int k = 1; k < steps; ++k) {
            const double t0 = static_cast<double>(k) / steps, t1 = static_cast<double>(k + 1) / steps;
            if ((curvature(t0) < 0) != (curvature(t1) < 0) && t1 < 0.9999)
                changes.push_back((t0 + t1) / 2);
        }
        const std::vector<float> found = CubicInflections(z);
        ASSERT_EQ(found.size(), changes.size()) << i;
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NEAR(found[k], changes[k], 1e-3) << i;
    }
}

TEST(BezUtils, SplitAtInflections)
{
    const TBzrArray pieces = CubicSplitAtInflections(SCurve, 0.01f);
    ASSERT_EQ(pieces.size(), 2u);
    ExpectNear(pieces[0].P3, BzrPoint(SCurve, 0.5f), 1e-5);
    EXPECT_EQ(pieces[1].P3, SCurve.P3);
    EXPECT_TRUE(CubicInflections(pieces[0]).empty());
    // A cubic inside a Tol x Tol box gives no piece; one without inflection itself.
    EXPECT_TRUE(CubicSplitAtInflections(SCurve, 31.0f).empty());
    EXPECT_EQ(CubicSplitAtInflections(Turn1_9, 0.01f).size(), 1u);
    // An inflection whose point lies within Tol of the start is not split at.
    TBzr before, nearStart;
    BzrSplit(SCurve, 0.45f, before, nearStart);
    ASSERT_EQ(CubicInflections(nearStart).size(), 1u);
    EXPECT_NEAR(CubicInflections(nearStart)[0], 0.05f / 0.55f, 1e-4f);
    ASSERT_LT(std::sqrt(PointFDistanceSq(nearStart.P0, BzrPoint(nearStart, 0.05f / 0.55f))), 5.0f);
    EXPECT_EQ(CubicSplitAtInflections(nearStart, 5.0f).size(), 1u);
    EXPECT_EQ(CubicSplitAtInflections(nearStart, 0.001f).size(), 2u);

    EXPECT_NEAR(CubicTotalTurning(SCurve, true), 2 * std::fabs(SampledTurn(SCurve, 0, 0.5)), 1e-3);
}

// The tangent at the returned parameter has turned by (1 - F) of the whole turn,
// also for a cubic that turns by more than pi and for targets near vertical.
TEST(BezUtils, TurnFractionMatchesTheSampledTurn)
{
    const TBzr quarter = MakeBzr({ 0, 0 }, { 5, 0 }, { 10, 5 }, { 10, 10 });
    for (const TBzr& z : { Turn1_9, Turn5, quarter, MakeBzr({ 0, 0 }, { 3, -4 }, { 9, -3 }, { 12, 2 }) }) {
        ASSERT_TRUE(CubicInflections(z).empty());
        const double total = SampledTurn(z, 0.001, 0.999);
        for (const float f : { 1.0f / 6.0f, 0.25f, 0.5f, 0.75f, 5.0f / 6.0f }) {
            const float t = CubicTurnFraction(z, f);
            EXPECT_NEAR(SampledTurn(z, 0.001, t), (1 - f) * total, 2e-3) << "F " << f << " total " << total;
        }
    }
}

TEST(BezUtils, ChordParallel)
{
    float t = -1;
    ASSERT_TRUE(CubicChordParallel(Turn1_9, t));
    const TGPPointF tangent = BzrDerivative(Turn1_9, t);
    const TGPPointF chord = PointFSub(Turn1_9.P3, Turn1_9.P0);
    EXPECT_NEAR(PointFAngleBetween(tangent, chord), 0.0f, 1e-4f);
    // A straight cubic has no parameter apart; a symmetric arc has it in the middle.
    EXPECT_FALSE(CubicChordParallel(MakeBzr({ 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }), t));
    ASSERT_TRUE(CubicChordParallel(MakeBzr({ 0, 0 }, { 0, 5 }, { 10, 5 }, { 10, 0 }), t));
    EXPECT_NEAR(t, 0.5f, 1e-6f);
}

TEST(BezUtils, SplitByTurning)
{
    EXPECT_EQ(CubicSplitByTurning(Turn1_9).size(), 1u);
    const TBzrArray three = CubicSplitByTurning(Turn5);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].P0, Turn5.P0);
    EXPECT_EQ(three[0].P3, three[1].P0);
    EXPECT_EQ(three[1].P3, three[2].P0);
    EXPECT_EQ(three[2].P3, Turn5.P3);
    // The splits fall where a sixth and five sixths of the turn are done.
    EXPECT_NEAR(SampledTurn(three[0], 0, 1), 5.0 / 6, 0.01);
    EXPECT_NEAR(SampledTurn(three[2], 0, 1), 5.0 / 6, 0.01);

    const TBzr halfCircle = MakeBzr({ 0, 0 }, { 0, 8 }, { 10, 8 }, { 10, 0 });
    const TBzrArray two = CubicSplitByTurning(halfCircle);
    ASSERT_EQ(two.size(), 2u);
    ExpectNear(two[0].P3, BzrPoint(halfCircle, 0.5f), 1e-5);
}

TEST(BezUtils, QuadraticArcLength)
{
    EXPECT_FLOAT_EQ(QuadraticArcLength({ 0, 0 }, { 5, 0 }, { 10, 0 }), 10);
    EXPECT_NEAR(QuadraticArcLength({ 0, 0 }, { 5, 5 }, { 10, 0 }), 11.478f, 1e-3f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    for (int i = 0; i < 100; ++i) {
        const TGPPointF s { coordinate(random), coordinate(random) }, c { coordinate(random), coordinate(random) },
            e { coordinate(random), coordinate(random) };
        EXPECT_NEAR(QuadraticArcLength(s, c, e), SampledLength(s, c, e), 1e-3 * SampledLength(s, c, e));
    }
    // A control point beyond the end on the same line: the closed form fails and
    // the control polygon stands in.
    EXPECT_FLOAT_EQ(QuadraticArcLength({ 0, 0 }, { 10, 0 }, { 5, 0 }), 15);
}
