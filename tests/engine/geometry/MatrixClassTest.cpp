/*
 * Checks TMatrixObj, a 2D affine matrix reached through TRef<IMatrix>, whose six elements map (x,
 * y) to (M11 x + M21 y + Dx, M12 x + M22 y + Dy). Tests build matrices with the Create factories
 * and then compare several things: point, rect and bounds mapping; inversion; the kind flags,
 * scale, rotation and skew that every mutator must refresh; products; conversion to TAffine2D; and
 * the assertions raised on null or unimplemented input. Random cases use fixed seeds, so every run
 * sees the same matrices.
 */
#include "MatrixClass.h"

#include "Assertion.h"
#include "General_Utils.h"
#include "PointExpect.h"

#include <gtest/gtest.h>

#include <numbers>
#include <random>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
// Maps (1, 0) to (0, 1) and (0, 1) to (-1, 0), a quarter turn used by both the cached-value test
// and the Scale test.
const TGPMatrix QuarterTurn { 0, 1, -1, 0, 0, 0 };

// Passes when Actual is within Ulps units in the last place of Expected, a tolerance that grows
// with the magnitude of the value, unlike the fixed one of EXPECT_NEAR.
void ExpectUlps(float Actual, float Expected, int64_t Ulps = 4)
{
    EXPECT_LE(FloatUlpDistance(Actual, Expected), Ulps) << Actual << " vs " << Expected;
}

} // namespace

TEST(MatrixClass, MapsAndRounds)
{
    const TRef<IMatrix> m = TMatrixObj::CreateFromElements({ 2, 0, 1, 3, 10, 20 });
    // x' = 2*1 + 1*1 + 10 = 13 and y' = 0*1 + 3*1 + 20 = 23, so M21 weights y in the x result.
    EXPECT_EQ(m->TransformXY(1, 1), (TGPPointF { 13, 23 }));
    ExpectNear(m->InverseTransformPoint({ 13, 23 }), { 1, 1 }, 1e-5);
    // 0.5 lands on 0 and -0.5 on -1, so both halves go down rather than away from zero.
    EXPECT_EQ(TMatrixObj::Create()->TransformXYToPoint(0.5f, -0.5f), (TPoint { 0, -1 }));
    // The result is the bounds of the four mapped corners (10,20), (12,20), (11,23) and (13,23).
    EXPECT_EQ(m->TransformBounds({ 0, 0, 1, 1 }), (TBounds2D { 10, 20, 13, 23 }));
    EXPECT_EQ(m->TransformRect({ 0, 0, 1, 1 }), (TRect { 10, 20, 13, 23 }));

    TGPPointF points[] = { { 0, 0 }, { 1, 0 } };
    m->TransformPoints(points);
    EXPECT_EQ(points[1], (TGPPointF { 12, 20 }));

    // A singular matrix maps everything back to the origin and inverts to the identity.
    const TRef<IMatrix> flat = TMatrixObj::CreateScaleOffset(0, 0, 5, 5);
    EXPECT_EQ(flat->InverseTransformRectXY(1, 2, 3, 4), (TBounds2D { 0, 0, 0, 0 }));
    EXPECT_TRUE(flat->Inverse()->SameAs(TMatrixObj::Create().get()));
    // Comparing with nullptr yields false rather than raising an assertion.
    EXPECT_FALSE(m->SameAs(nullptr));
}

TEST(MatrixClass, InverseAgreesWithInverseMapping)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    for (int i = 0; i < 200; ++i) {
        const TGPMatrix e { value(rng), value(rng), value(rng), value(rng), value(rng), value(rng) };
        // Matrices with a determinant below 0.1, computed in double, are skipped because inverting
        // them would magnify float error past the 1e-3 tolerance.
        if (std::abs(static_cast<double>(e.M11) * e.M22 - static_cast<double>(e.M12) * e.M21) < 0.1)
            continue;
        const TRef<IMatrix> m = TMatrixObj::CreateFromElements(e);
        const TGPPointF p { value(rng), value(rng) };
        const TGPPointF mapped = m->TransformPoint(p);
        // Both inversion routes, mapping back directly and building the inverse matrix, must
        // return the original point.
        ExpectNear(m->InverseTransformPoint(mapped), p, 1e-3);
        ExpectNear(m->Inverse()->TransformPoint(mapped), p, 1e-3);
    }
}

TEST(MatrixClass, CachedValues)
{
    struct Case {
        TGPMatrix Elements;
        uint8_t Flags;
        float Scale, Rotation, Skew;
    };
    // Expected angles lie in [0, 2pi): the shear reads 2pi minus atan(0.5) = 0.4636476, and the
    // quarter turn reads 3pi/2.
    const Case cases[] = {
        { {}, 15, 1, 0, 0 },
        { { 2, 0, 0, 2, 5, 5 }, 3, 2, 0, 0 },
        { { 1, 0, 0, 1, 5, 0 }, 7, 1, 0, 0 },
        { QuarterTurn, 0x42, 1, 3 * Pi / 2, Pi },
        { { -1, 0, 0, 1, 0, 0 }, 2, 1, Pi, Pi },
        { { 1, 0.5f, 0, 1, 0, 0 }, 0, 1.2747549f, 2 * Pi - 0.4636476f, 2 * Pi - 0.4636476f },
    };
    for (const Case& c : cases) {
        const TRef<IMatrix> m = TMatrixObj::CreateFromElements(c.Elements);
        EXPECT_EQ(m->GetKindFlags(), c.Flags) << c.Elements.M11 << "," << c.Elements.M12;
        ExpectUlps(m->GetScale(), c.Scale);
        ExpectUlps(m->GetInvScale(), 1 / c.Scale);
        ExpectUlps(m->GetRotation(), c.Rotation);
        // Skew uses an absolute tolerance, since a ULP distance from zero would reject tiny
        // rounding residues in the zero-skew cases.
        EXPECT_NEAR(m->GetSkew(), c.Skew, 1e-6);
    }
    // An all-zero scale reports a scale of 1 rather than 0.
    EXPECT_EQ(TMatrixObj::CreateScaleOffset(0, 0, 0, 0)->GetScale(), 1);
}

TEST(MatrixClass, ChangesRefreshTheCache)
{
    const TRef<IMatrix> m = TMatrixObj::Create();
    EXPECT_EQ(m->GetKindFlags(), 15);
    // Each mutator must update the flags: a translation turns 15 into 7, and resetting the offset
    // restores 15.
    m->Translate(1, 2);
    EXPECT_EQ(m->GetKindFlags(), 7);
    m->SetOffset(0, 0);
    EXPECT_EQ(m->GetKindFlags(), 15);
    m->ScaleAxes(2, 3);
    EXPECT_EQ(m->GetElements(), (TGPMatrix { 2, 0, 0, 3, 0, 0 }));
    EXPECT_EQ(m->GetKindFlags(), 3);
    m->Rotate(Pi / 2);
    EXPECT_EQ(m->GetKindFlags(), 0x42);
    // The rotation acts after the axis scale: (1, 0) scales to (2, 0) and then turns to (0, 2);
    // turning first would give (0, 3).
    ExpectNear(m->TransformXY(1, 0), { 0, 2 }, 1e-6);

    // Scale multiplies the columns, not the product with a scale matrix.
    const TRef<IMatrix> q = TMatrixObj::CreateFromElements(QuarterTurn);
    q->Scale(2, 3);
    // QuarterTurn's M12 takes the 2 and its M21 the 3, so input x is stretched by 2 and input y by
    // 3 before the turn.
    EXPECT_EQ(q->GetElements(), (TGPMatrix { 0, 2, -3, 0, 0, 0 }));
    // CopyElements and ToGPMatrix must return the same six values.
    EXPECT_EQ(q->CopyElements(), q->ToGPMatrix());
}

TEST(MatrixClass, ProductAndConversions)
{
    const TRef<IMatrix> m1 = TMatrixObj::CreateFromElements({ 2, 0, 0, 2, 1, 1 });
    const TRef<IMatrix> m2 = TMatrixObj::CreateScaleOffset(1, 1, 10, 0);
    // The product applies m1 first and then m2: 2x + 1 followed by +10 gives an offset of 11,
    // while the reverse order would give 21.
    EXPECT_EQ(TMatrixObj::CreateProduct(m1.get(), m2.get())->GetElements(), (TGPMatrix { 2, 0, 0, 2, 11, 1 }));
    const TRef<IMatrix> zero = TMatrixObj::CreateFromElements({ 0, 0, 0, 0, 0, 0 });
    EXPECT_TRUE(TMatrixObj::CreateProduct(m1.get(), zero.get())->SameAs(m1.get()));

    const TAffine2D a = MakeAffine2D(1, 2, 3, 4, 5, 6);
    // The first two MakeAffine2D arguments become the offset and the remaining four the linear
    // part.
    EXPECT_EQ(Affine2DToIMatrix(a)->GetElements(), (TGPMatrix { 3, 4, 5, 6, 1, 2 }));
    EXPECT_EQ(IMatrixToAffine2D(Affine2DToIMatrix(a).get()), a);
    EXPECT_TRUE(m1->Clone()->SameAs(m1.get()));
}

TEST(MatrixClass, Assertions)
{
    const TRef<IMatrix> m = TMatrixObj::Create();
    // Runs call and requires an EAssertionFailed from unit MatrixClass whose message contains
    // text. A call that returns normally counts as a failure, and any other exception type escapes
    // the lambda to gtest.
    const auto expectFailure = [](auto call, const char* text) {
        try {
            call();
            ADD_FAILURE() << "no assertion for " << text;
        } catch (const plat::EAssertionFailed& e) {
            EXPECT_EQ(e.Unit(), "MatrixClass");
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    };
    expectFailure([&] { TMatrixObj::CreateProduct(nullptr, m.get()); }, "M1 is Nil");
    expectFailure([&] { TMatrixObj::CreateProduct(m.get(), nullptr); }, "M2 is Nil");
    expectFailure([&] { m->Unimplemented(1); }, "Not Implimented");
}
