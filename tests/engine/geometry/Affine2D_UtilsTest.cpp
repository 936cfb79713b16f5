/*
 * Tests for the affine helpers: the stored field order and byte layout, conversion to and from the
 * six-element matrix, building from scale, offset, angle and shear, composition and inversion, and
 * mapping between frames, bounds and quad polygons. MakeAffine2D takes the offset first, while the
 * element form puts the four linear terms first and the offset last, and several checks below
 * depend on that difference.
 */
#include "Affine2D_Utils.h"

#include "PointExpect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// Compares all six fields one by one within Tol, for results that pass through trig or division
// and so cannot be compared exactly.
void ExpectAffineNear(const TAffine2D& A, const TAffine2D& B, float Tol = 1e-5f)
{
    EXPECT_NEAR(A.DX, B.DX, Tol);
    EXPECT_NEAR(A.DY, B.DY, Tol);
    EXPECT_NEAR(A.M11, B.M11, Tol);
    EXPECT_NEAR(A.M12, B.M12, Tol);
    EXPECT_NEAR(A.M21, B.M21, Tol);
    EXPECT_NEAR(A.M22, B.M22, Tol);
}

} // namespace

TEST(Affine2D_Utils, StoredOrderIsOffsetFirst)
{
    // DX = 1.0, DY = -2.0, M11 = 0.5, M12 = 0, M21 = 0, M22 = 4 as little-endian singles.
    const unsigned char expected[24] = { 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0, 0,
        0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x40 };
    const TAffine2D a = MakeAffine2D(1, -2, 0.5f, 0, 0, 4);
    // A byte comparison, so it checks the field order and the float encoding, not just the field
    // values.
    EXPECT_EQ(std::memcmp(&a, expected, 24), 0);

    // The same six numbers come out reordered: the linear terms 3, 4, 5, 6 first, then the offset
    // 1, 2.
    EXPECT_EQ(Affine2DToElements(MakeAffine2D(1, 2, 3, 4, 5, 6)), (TGPMatrix { 3, 4, 5, 6, 1, 2 }));
    EXPECT_EQ(ElementsToAffine2D({ 3, 4, 5, 6, 1, 2 }), MakeAffine2D(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(Affine2DToGPMatrix(MakeAffine2D(1, 2, 3, 4, 5, 6)), (TGPMatrix { 3, 4, 5, 6, 1, 2 }));
    // x' = X * M11 + Y * M21 + DX and y' = X * M12 + Y * M22 + DY, so (1, 1) gives 3 + 5 + 1 = 9
    // and 4 + 6 + 2 = 12.
    EXPECT_EQ(Affine2DTransformPoint(MakeAffine2D(1, 2, 3, 4, 5, 6), { 1, 1 }), (TGPPointF { 9, 12 }));
    EXPECT_EQ(Affine2DAsFrame2D(MakeAffine2D(1, 2, 3, 4, 5, 6)), (TFrame2D { { 1, 2 }, { 3, 4 }, { 5, 6 } }));
}

TEST(Affine2D_Utils, BuildAndCompose)
{
    TAffine2D a;
    // The arguments are the x scale, the y scale, then the offset, so M11 = 2, M22 = 3 and the
    // offset is (4, 5).
    Affine2DSetScaleOffset(a, 2, 3, 4, 5);
    EXPECT_EQ(a, MakeAffine2D(4, 5, 2, 0, 0, 3));

    // The x axis (2, 0) and the y axis (0, 3) turned a quarter.
    Affine2DFromParams(a, 2, 3, 7, 8, Pi / 2, 0);
    // Compared within a tolerance because the float cosine of Pi / 2 is not exactly zero.
    ExpectAffineNear(a, MakeAffine2D(7, 8, 0, 2, -3, 0));
    // A shear of 1 leans the y axis to (3, 3).
    Affine2DFromParams(a, 2, 3, 0, 0, 0, 1);
    EXPECT_EQ(a, MakeAffine2D(0, 0, 2, 0, 3, 3));

    // A first, then B: move by (1, 2), then double.
    const TAffine2D moved = MakeAffine2D(1, 2, 1, 0, 0, 1), doubled = MakeAffine2D(0, 0, 2, 0, 0, 2);
    // Affine2DMultiply(A, B) applies A first: the origin moves to (1, 2) and is then doubled to
    // (2, 4); in the other order doubling leaves the origin at (0, 0) and the move gives (1, 2).
    EXPECT_EQ(Affine2DTransformPoint(Affine2DMultiply(moved, doubled), { 0, 0 }), (TGPPointF { 2, 4 }));
    EXPECT_EQ(Affine2DTransformPoint(Affine2DMultiply(doubled, moved), { 0, 0 }), (TGPPointF { 1, 2 }));

    const TAffine2D m = MakeAffine2D(3, -4, 1.5f, 0.5f, -2, 0.25f);
    ExpectAffineNear(Affine2DMultiply(m, Affine2DInverse(m)), IdentityAffine2D);
    // The linear part has determinant 1 * 4 - 2 * 2 = 0, and for such a matrix the inverse comes
    // back as the identity.
    EXPECT_EQ(Affine2DInverse(MakeAffine2D(3, 4, 1, 2, 2, 4)), IdentityAffine2D);
}

TEST(Affine2D_Utils, FramesAndBounds)
{
    const TFrame2D from { { 1, 1 }, { 3, 1 }, { 1, 2 } };
    const TFrame2D to { { 10, 10 }, { 10, 14 }, { 9, 10 } };
    const TAffine2D a = Affine2DFromFrames(from, to);
    ExpectNear(Affine2DTransformPoint(a, from.Origin), to.Origin, 1e-5);
    ExpectNear(Affine2DTransformPoint(a, from.XCorner), to.XCorner, 1e-5);
    ExpectNear(Affine2DTransformPoint(a, from.YCorner), to.YCorner, 1e-5);
    // A source frame whose three points lie on one line spans no area, and the result is then the
    // identity.
    EXPECT_EQ(Affine2DFromFrames({ { 0, 0 }, { 1, 1 }, { 2, 2 } }, to), IdentityAffine2D);

    const TBounds2D r1 { 0, 0, 2, 4 }, r2 { 10, 20, 11, 22 };
    // r1 is 2 by 4 and r2 is 1 by 2, so both scales are one half, and because r1 starts at the
    // origin the offset is r2's minimum corner.
    EXPECT_EQ(Affine2DFromBounds(r1, r2), MakeAffine2D(10, 20, 0.5f, 0, 0, 0.5f));
    EXPECT_EQ(Bounds2DToAffine2D(r2, false), MakeAffine2D(10, 20, 1, 0, 0, 2));
    // With true, the rows hold the corner points (11, 20) and (10, 22) rather than the axis
    // vectors (1, 0) and (0, 2), matching the frame form checked next.
    EXPECT_EQ(Bounds2DToAffine2D(r2, true), MakeAffine2D(10, 20, 11, 20, 10, 22));
    EXPECT_EQ(Bounds2DToFrame2D(r2), (TFrame2D { { 10, 20 }, { 11, 20 }, { 10, 22 } }));

    // A quarter turn about the origin takes the x corner (2, 0) to (0, 2) and the y corner (0, 4)
    // to (-4, 0), which gives the bounds checked below.
    const TFrame2D turned = Frame2DRotate(Bounds2DToFrame2D(r1), { 0, 0 }, Pi / 2);
    const TBounds2D b = Frame2DBounds(turned);
    EXPECT_NEAR(b.MinX, -4, 1e-5);
    EXPECT_NEAR(b.MaxX, 0, 1e-5);
    EXPECT_NEAR(b.MinY, 0, 1e-5);
    EXPECT_NEAR(b.MaxY, 2, 1e-5);
    EXPECT_EQ(Frame2DOffset(from, { 1, -1 }), (TFrame2D { { 2, 0 }, { 4, 0 }, { 2, 1 } }));
    EXPECT_EQ(Frame2DTransform(MakeAffine2D(1, 0, 2, 0, 0, 2), from), (TFrame2D { { 3, 2 }, { 7, 2 }, { 3, 4 } }));

    // A shift by (1, 1) of the 0..2 by 0..4 rectangle; the polygon repeats its first corner at the
    // end to close.
    const TQuadPolygon quad = Affine2DTransformBounds(MakeAffine2D(1, 1, 1, 0, 0, 1), r1);
    EXPECT_EQ(quad[0], (TGPPointF { 1, 1 }));
    EXPECT_EQ(quad[2], (TGPPointF { 3, 5 }));
    EXPECT_EQ(quad[3], (TGPPointF { 1, 5 }));
    EXPECT_EQ(quad[4], quad[0]);
    EXPECT_EQ(QuadBounds({ 1, 5 }, { -1, 2 }, { 3, 0 }, { 0, 0 }), (TBounds2D { -1, 0, 3, 5 }));
}
