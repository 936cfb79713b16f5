/*
 * Checks the free 2D vector and bounds helpers, mostly with small integer-valued inputs whose
 * float results are exact, so most checks use plain equality and ExpectNear is kept for
 * trigonometric results. The cases cover point arithmetic, double-precision intermediates, signed
 * angles and their folding, distances to lines and segments, splitting a quadratic curve, tangent
 * intersection, and building, combining and converting bounds.
 */
#include "Vector2D_Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// Each coordinate is compared on its own; the default 1e-5 absorbs the residue that sin and cos
// leave after turning by Pi or Pi / 2.
void ExpectNear(const TGPPointF& actual, const TGPPointF& expected, float tol = 1e-5f)
{
    EXPECT_NEAR(actual.X, expected.X, tol);
    EXPECT_NEAR(actual.Y, expected.Y, tol);
}

} // namespace

TEST(Vector2D_Utils, PointArithmetic)
{
    const TGPPointF a { 1, 2 }, b { 4, 6 };
    EXPECT_EQ(PointFAdd(a, b), (TGPPointF { 5, 8 }));
    EXPECT_EQ(PointFSub(a, b), (TGPPointF { -3, -4 }));
    // PointFDelta and PointFDirection both give b - a, while PointFSub gives a - b: (4, 6) - (1,
    // 2) = (3, 4) against (-3, -4).
    EXPECT_EQ(PointFDelta(a, b), (TGPPointF { 3, 4 }));
    EXPECT_EQ(PointFDirection(a, b), (TGPPointF { 3, 4 }));
    EXPECT_EQ(PointFScale(a, -2), (TGPPointF { -2, -4 }));
    EXPECT_EQ(PointFLength(PointFDelta(a, b)), 5);
    EXPECT_EQ(PointFDot(a, b), 16);
    // Half the cross product: (1 * 6 - 2 * 4) / 2 = -1. The signed area is positive for
    // counterclockwise corners, (4 * 3) / 2 = 6, and swapping two corners flips its sign.
    EXPECT_EQ(PointFHalfCross(a, b), -1);
    EXPECT_EQ(TriangleSignedArea({ 0, 0 }, { 4, 0 }, { 0, 3 }), 6);
    EXPECT_EQ(TriangleSignedArea({ 0, 0 }, { 0, 3 }, { 4, 0 }), -6);
    EXPECT_EQ(PointFDistanceSq(a, b), 25);
    EXPECT_EQ(PointFDistanceSq(1, 2, 4, 6), 25);
    EXPECT_EQ(PointFLerp(a, b, 0.5f), (TGPPointF { 2.5f, 4 }));
    // PointFLerp at 0.5 gives the midpoint; PointFBlend at 0.25 moves a quarter of the way from a
    // to b: 1 + 0.25 * 3 = 1.75, 2 + 0.25 * 4 = 3.
    EXPECT_EQ(PointFBlend(a, b, 0.25f), (TGPPointF { 1.75f, 3 }));
    EXPECT_EQ(PointToPointF(TPoint { -3, 7 }), (TGPPointF { -3, 7 }));
}

TEST(Vector2D_Utils, IntermediatesAreDouble)
{
    // In single precision 1e8 + 1 - 1e8 loses the 1; the products here do not.
    const TGPPointF a { 1e8f, 1 }, b { 1, -1e8f };
    // The expected values equal the products and their sums worked out in double and rounded to
    // float once: 1e8 * 1e8 + 1 * 1 here, and (1e8 * -1e8 - 1 * 1) / 2 below.
    EXPECT_EQ(PointFDot(a, TGPPointF { 1e8f, 1 }), 1e16f + 1.0f);
    EXPECT_EQ(TriangleSignedArea({ 1e4f, 1e4f }, { 1e4f + 1, 1e4f }, { 1e4f, 1e4f + 1 }), 0.5f);
    EXPECT_EQ(PointFHalfCross(a, b), static_cast<float>((-1e16 - 1) / 2));
}

TEST(Vector2D_Utils, SetLengthRotateAndUnitDirection)
{
    EXPECT_EQ(PointFSetLength({ 3, 4 }, 10), (TGPPointF { 6, 8 }));
    // A zero vector stays zero instead of being divided by its zero length; a negative length
    // flips the direction, so (3, 4) / 5 * -1 = (-0.6, -0.8).
    EXPECT_EQ(PointFSetLength({ 0, 0 }, 10), (TGPPointF { 0, 0 }));
    ExpectNear(PointFSetLength({ 3, 4 }, -1), { -0.6f, -0.8f });
    ExpectNear(PointFRotate({ 1, 0 }, Pi / 2), { 0, 1 });
    ExpectNear(PointFRotate({ 2, 1 }, Pi), { -2, -1 });
    // (1, -4) - (1, 1) = (0, -5), scaled to unit length; coinciding points give the zero vector.
    ExpectNear(UnitDirection2D({ 1, 1 }, { 1, -4 }), { 0, -1 });
    EXPECT_EQ(UnitDirection2D({ 2, 2 }, { 2, 2 }), (TGPPointF { 0, 0 }));
}

TEST(Vector2D_Utils, Angles)
{
    // The angle is signed and measured from the first vector to the second, counterclockwise
    // positive.
    EXPECT_NEAR(PointFAngleBetween({ 1, 0 }, { 0, 1 }), Pi / 2, 1e-6f);
    EXPECT_NEAR(PointFAngleBetween({ 0, 1 }, { 1, 0 }), -Pi / 2, 1e-6f);
    EXPECT_NEAR(VectorTurnAngle(1, 0, 0, 1), Pi / 2, 1e-6f);
    EXPECT_NEAR(VectorTurnAngle(0, 1, 1, 0), -Pi / 2, 1e-6f);
    // The raw difference is beyond -pi / +pi and folds back into range.
    EXPECT_NEAR(VectorTurnAngle(-1, 0.1f, -1, -0.1f), 2 * std::atan(0.1f), 1e-6f);
    // The mirrored case: the raw difference is just above -2 pi... rather +2 pi - 2 atan(0.1), and
    // folding gives -2 atan(0.1).
    EXPECT_NEAR(VectorTurnAngle(-1, -0.1f, -1, 0.1f), -2 * std::atan(0.1f), 1e-6f);
    // A turn from (1, 0) to just below (-1, 0) is close to -pi and stays on the negative side
    // instead of folding to +pi.
    EXPECT_NEAR(VectorTurnAngle(1, 0, -1, -0.0001f), -Pi, 1e-3f);
    EXPECT_LT(VectorTurnAngle(1, 0, -1, -0.0001f), 0);
}

TEST(Vector2D_Utils, LineDistanceAndDirectionTests)
{
    // Squared distance to the whole line through both ends: 4 squared for (3, 4), and the same for
    // (-30, 4), which lies beyond the segment's start.
    EXPECT_EQ(PointFLineDistanceSq({ 0, 0 }, { 10, 0 }, { 3, 4 }), 16);
    EXPECT_EQ(PointFLineDistanceSq({ 0, 0 }, { 10, 0 }, { -30, 4 }), 16); // the line, not the segment
    // With coinciding ends the distance is taken to that point: 3 squared plus 4 squared.
    EXPECT_EQ(PointFLineDistanceSq({ 1, 1 }, { 1, 1 }, { 4, 5 }), 25); // coinciding ends

    // The thresholds are squared cosines. (1, 0.9) lies about 42 degrees from (1, 0) and passes,
    // (1, 1.1) about 48 degrees and fails, and an opposite vector never counts as the same
    // direction.
    const float cos45Sq = 0.5f;
    EXPECT_TRUE(PointFSameDirection({ 1, 0 }, { 1, 0.9f }, cos45Sq));
    EXPECT_FALSE(PointFSameDirection({ 1, 0 }, { 1, 1.1f }, cos45Sq));
    EXPECT_FALSE(PointFSameDirection({ 1, 0 }, { -1, 0 }, cos45Sq));
    // PointFParallel also accepts opposite directions: against (-1, 0.01) the squared cosine is 1
    // / 1.0001, above 0.999, while against (-1, 0.1) it is 1 / 1.01, below it.
    EXPECT_TRUE(PointFParallel({ 1, 0 }, { -1, 0.01f }, 0.999f));
    EXPECT_TRUE(PointFParallel({ 2, 0 }, { 3, 0 }, 0.999f));
    EXPECT_FALSE(PointFParallel({ 1, 0 }, { -1, 0.1f }, 0.999f));
}

TEST(Vector2D_Utils, SegmentNearestPoint)
{
    struct Case {
        const char* name;
        float bestSq, ax, ay, bx, by, px, py;
        bool taken;
        float nearX, nearY, resultSq;
    };
    // Each case passes a running best squared distance; the point P (4, 3) projects to (4, 0) at
    // 9, and (-3, 1) falls before the start, so the start (0, 0) at 10 is used. A result equal to
    // the best, 10 against 10 or 25 against 25, is not taken.
    const Case cases[] = {
        { "foot point taken without comparison", 1000, 0, 0, 10, 0, 4, 3, true, 4, 0, 9 },
        // Within sqrt(0.72) of P, but the reject scales BestSq by 100, not by 200.
        { "quick reject by the larger axis extent", 1, 0, 0, 10, 10, 5, 6.2f, false, -1, -1, 1 },
        { "start end nearer than best", 1000, 0, 0, 10, 0, -3, 1, true, 0, 0, 10 },
        { "start end not nearer than best", 10, 0, 0, 10, 0, -3, 1, false, -1, -1, 10 },
        { "far end", 1000, 0, 0, 10, 0, 12, 0, true, 10, 0, 4 },
        { "degenerate segment nearer", 30, 2, 2, 2, 2, 5, 6, true, 2, 2, 25 },
        { "degenerate segment not nearer", 25, 2, 2, 2, 2, 5, 6, false, -1, -1, 25 },
    };
    for (const Case& c : cases) {
        float bestSq = c.bestSq, nearX = -1, nearY = -1;
        // When nothing is taken, the -1 sentinels in nearX and nearY and the incoming bestSq must
        // come back unchanged.
        EXPECT_EQ(SegmentNearestPoint(bestSq, nearX, nearY, c.ax, c.ay, c.bx, c.by, c.px, c.py), c.taken) << c.name;
        EXPECT_EQ(nearX, c.nearX) << c.name;
        EXPECT_EQ(nearY, c.nearY) << c.name;
        EXPECT_FLOAT_EQ(bestSq, c.resultSq) << c.name;
    }
}

TEST(Vector2D_Utils, SplitQuadratic)
{
    // At t = 0.25 the split follows de Casteljau: l1 = (0.5, 1) is a quarter along p0 p1, r1 =
    // (2.5, 3) a quarter along p1 p2, and l2 = r0 = (1, 1.5) a quarter along l1 r1.
    const TGPPointF p0 { 0, 0 }, p1 { 2, 4 }, p2 { 4, 0 };
    TGPPointF l0, l1, l2, r0, r1, r2;
    SplitQuadratic(p0, p1, p2, 0.25f, l0, l1, l2, r0, r1, r2);
    EXPECT_EQ(l0, p0);
    EXPECT_EQ(l1, (TGPPointF { 0.5f, 1 }));
    EXPECT_EQ(l2, (TGPPointF { 1, 1.5f }));
    EXPECT_EQ(r0, l2);
    EXPECT_EQ(r1, (TGPPointF { 2.5f, 3 }));
    EXPECT_EQ(r2, p2);
}

TEST(Vector2D_Utils, TangentIntersection)
{
    // c starts at a sentinel. The meeting point must lie ahead of A along its direction and ahead
    // of B along its own; (10, 0) satisfies both for directions (1, 0) and (0, -1).
    TGPPointF c { -1, -1 };
    EXPECT_TRUE(TangentIntersection({ 0, 0 }, { 1, 0 }, { 10, 10 }, { 0, -1 }, c));
    ExpectNear(c, { 10, 0 });
    EXPECT_FALSE(TangentIntersection({ 0, 0 }, { 1, 0 }, { 10, 10 }, { 0, 1 }, c)); // behind B
    EXPECT_FALSE(TangentIntersection({ 0, 0 }, { -1, 0 }, { 10, 10 }, { 0, -1 }, c)); // behind A
    // B lies straight ahead of A: the midpoint.
    EXPECT_TRUE(TangentIntersection({ 0, 0 }, { 1, 0 }, { 10, 0 }, { 0, 1 }, c));
    // Both ends lie on one line, so the result is exactly halfway, (5, 0).
    EXPECT_EQ(c, (TGPPointF { 5, 0 }));
    // Parallel directions that do not point at each other never meet.
    EXPECT_FALSE(TangentIntersection({ 0, 0 }, { 1, 0 }, { 0, 5 }, { 1, 0 }, c));
}

TEST(Vector2D_Utils, EmptyBoundsAccumulate)
{
    // EmptyBounds2D acts as the identity for union. A single point gives bounds with zero width
    // and height, which do not count as valid, nor do bounds with only zero width.
    TBounds2D b = EmptyBounds2D;
    EXPECT_FALSE(Bounds2DIsValid(b));
    Bounds2DIncludePoint(b, { 3, -2 });
    EXPECT_EQ(b, MakeBounds2D(3, -2, 3, -2));
    EXPECT_FALSE(Bounds2DIsValid(b));
    Bounds2DIncludePoint(b, { 1, 5 });
    EXPECT_EQ(b, MakeBounds2D(1, -2, 3, 5));
    EXPECT_TRUE(Bounds2DIsValid(b));
    EXPECT_EQ(Bounds2DUnion(EmptyBounds2D, b), b);
    EXPECT_EQ(Bounds2DUnion(b, EmptyBounds2D), b);
    EXPECT_FALSE(Bounds2DIsValid(MakeBounds2D(0, 0, 0, 5)));
}

TEST(Vector2D_Utils, BoundsOperations)
{
    const TBounds2D a = MakeBounds2D(0, 0, 4, 2);
    const TBounds2D b = MakeBounds2D(3, 1, 6, 5);
    EXPECT_EQ(Bounds2DFromPoints({ 4, -1 }, { 1, 3 }), MakeBounds2D(1, -1, 4, 3));
    EXPECT_EQ(Bounds2DUnion(a, b), MakeBounds2D(0, 0, 6, 5));
    // The overlap of (0, 0, 4, 2) and (3, 1, 6, 5) is (3, 1, 4, 2); disjoint boxes give invalid
    // bounds instead of a negative box.
    EXPECT_EQ(Bounds2DIntersect(a, b), MakeBounds2D(3, 1, 4, 2));
    EXPECT_FALSE(Bounds2DIsValid(Bounds2DIntersect(a, MakeBounds2D(5, 5, 6, 6))));
    EXPECT_EQ(Bounds2DNormalize(MakeBounds2D(4, 5, 1, 2)), MakeBounds2D(1, 2, 4, 5));
    EXPECT_EQ(Bounds2DInflate(a, 1), MakeBounds2D(-1, -1, 5, 3));
    EXPECT_EQ(Bounds2DWidth(b), 3);
    EXPECT_EQ(Bounds2DHeight(b), 4);
}

TEST(Vector2D_Utils, BoundsOverlap)
{
    const TBounds2D a = MakeBounds2D(0, 0, 2, 2);
    // Touching edges count as overlap; a gap of 0.5 is bridged by a tolerance of 0.5, and reversed
    // corners are sorted before comparing.
    EXPECT_TRUE(Bounds2DOverlap(a, MakeBounds2D(1, 1, 3, 3), 0));
    EXPECT_TRUE(Bounds2DOverlap(a, MakeBounds2D(2, 0, 3, 2), 0)); // touching
    EXPECT_FALSE(Bounds2DOverlap(a, MakeBounds2D(2.5f, 0, 3, 2), 0));
    EXPECT_TRUE(Bounds2DOverlap(a, MakeBounds2D(2.5f, 0, 3, 2), 0.5f)); // within tolerance
    EXPECT_TRUE(Bounds2DOverlap(a, MakeBounds2D(3, 3, 1, 1), 0)); // normalised first
    EXPECT_FALSE(Bounds2DOverlap(a, MakeBounds2D(0, 3, 2, 4), 0));
}

TEST(Vector2D_Utils, RectConversions)
{
    // Ties round toward minus infinity.
    EXPECT_EQ(Bounds2DToRect(MakeBounds2D(0.5f, 1.5f, 2.5f, -0.5f)), (TRect { 0, 1, 2, -1 }));
    // Rounding to nearest otherwise: 0.6 goes to 1, -1.6 to -2, 2.4 to 2.
    EXPECT_EQ(Bounds2DToRect(MakeBounds2D(0.6f, -1.6f, 2.4f, 3)), (TRect { 1, -2, 2, 3 }));
    EXPECT_EQ(RectToBounds2D(TRect { 1, 2, 3, 4 }), MakeBounds2D(1, 2, 3, 4));
    // TGPRectF holds a corner plus width and height, so (1, 2)..(4, 7) becomes 1, 2, 3, 5, and the
    // reverse conversion adds them back.
    EXPECT_EQ(Bounds2DToRectF(MakeBounds2D(1, 2, 4, 7)), (TGPRectF { 1, 2, 3, 5 }));
    EXPECT_EQ(RectFToBounds2D(TGPRectF { 1, 2, 3, 5 }), MakeBounds2D(1, 2, 4, 7));
    // Points use the same tie rule: 2.5 goes to 2 and -2.5 to -3.
    EXPECT_EQ(PointFRound({ 2.5f, -2.5f }), (TPoint { 2, -3 }));
}
