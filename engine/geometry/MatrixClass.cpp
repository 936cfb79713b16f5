/*
 * Implements the reference-counted 2D affine matrix and its free helpers, under the row convention
 * that x' = x·M11 + y·M21 + DX and y' = x·M12 + y·M22 + DY. Sums and products are formed in double
 * and stored back as float. Every mutator calls Changed, which only sets the dirty flag. The
 * getters for scale, inverse scale, kind flags, rotation and skew call RefreshCache, which
 * recomputes all five from the elements at most once per change; those cached fields are mutable
 * so that const getters can refresh them.
 */
#include "MatrixClass.h"

#include "Assertion.h"
#include "General_Utils.h"

#include <cmath>
#include <numbers>

namespace {

constexpr const char* UnitName = "MatrixClass";

float ToSingle(double V)
{
    return static_cast<float>(V);
}

TGPPointF MapXY(const TGPMatrix& E, double X, double Y)
{
    return { ToSingle(X * E.M11 + Y * E.M21 + E.DX), ToSingle(X * E.M12 + Y * E.M22 + E.DY) };
}

// A followed by B, in double.
TGPMatrix Product(const TGPMatrix& A, const TGPMatrix& B)
{
    const double a11 = A.M11, a12 = A.M12, a21 = A.M21, a22 = A.M22, adx = A.DX, ady = A.DY;
    return {
        ToSingle(a11 * B.M11 + a12 * B.M21),
        ToSingle(a11 * B.M12 + a12 * B.M22),
        ToSingle(a21 * B.M11 + a22 * B.M21),
        ToSingle(a21 * B.M12 + a22 * B.M22),
        ToSingle(adx * B.M11 + ady * B.M21 + B.DX),
        ToSingle(adx * B.M12 + ady * B.M22 + B.DY),
    };
}

double Determinant(const TGPMatrix& E)
{
    return static_cast<double>(E.M11) * E.M22 - static_cast<double>(E.M12) * E.M21;
}

// 1 / determinant, or 0 for a singular matrix.
double InverseDeterminant(const TGPMatrix& E)
{
    const double det = Determinant(E);
    return std::abs(det) < 1e-12 ? 0.0 : 1.0 / det;
}

bool WithinUlps(float A, float B, int64_t Ulps)
{
    return FloatUlpDistance(A, B) <= Ulps;
}

// Sums the magnitudes of the diagonal into b and of the off-diagonal into c. When adding c leaves
// b within 2 ulps, the off-diagonal is negligible and the matrix counts as axis aligned. For
// example, a diagonal of 2 and 3 with off-diagonals of 1e-9 gives b = 5 and d = 5 in float.
uint8_t KindFlagsOf(const TGPMatrix& E)
{
    const float b = std::abs(E.M11) + std::abs(E.M22);
    const float c = std::abs(E.M12) + std::abs(E.M21);
    const float d = b + c;
    if (WithinUlps(b, d, 2)) {
        uint8_t flags = MatrixKindAxisAligned;
        if (E.M11 > 0.0f && E.M22 > 0.0f)
            flags |= MatrixKindPositiveDiagonal;
        // Unit scale is tested only in this axis-aligned branch, and no offset only under unit
        // scale, so NoOffset always comes with UnitScale.
        if (WithinUlps(E.M11, 1.0f, 2) && WithinUlps(E.M22, 1.0f, 2)) {
            flags |= MatrixKindUnitScale;
            if (WithinUlps(E.DX, 0.0f, 2) && WithinUlps(E.DY, 0.0f, 2))
                flags |= MatrixKindNoOffset;
        }
        return flags;
    }
    // The diagonal is negligible against the off-diagonal, as in a quarter turn, so the axes are
    // swapped.
    if (WithinUlps(c, d, 2))
        return MatrixKindAxisAligned | MatrixKindAxesSwapped;
    return 0;
}

} // namespace

TRef<IMatrix> TMatrixObj::Create()
{
    return MakeRef<TMatrixObj>();
}

TRef<IMatrix> TMatrixObj::CreateScaleOffset(float SX, float SY, float DX, float DY)
{
    return MakeRef<TMatrixObj>(TGPMatrix { SX, 0.0f, 0.0f, SY, DX, DY });
}

TRef<IMatrix> TMatrixObj::CreateFromElements(const TGPMatrix& Elements)
{
    return MakeRef<TMatrixObj>(Elements);
}

TRef<IMatrix> TMatrixObj::CreateProduct(const IMatrix* M1, const IMatrix* M2)
{
    plat::Assert(M1 != nullptr, UnitName, __LINE__, "M1 is Nil");
    plat::Assert(M2 != nullptr, UnitName, __LINE__, "M2 is Nil");
    const TGPMatrix a = M1->GetElements(), b = M2->GetElements();
    // Exact double comparison of b's determinant with zero. Only an exactly singular M2 is
    // skipped, in which case M1's elements are returned unchanged.
    if (static_cast<double>(b.M12) * b.M21 == static_cast<double>(b.M11) * b.M22)
        return MakeRef<TMatrixObj>(a);
    return MakeRef<TMatrixObj>(Product(a, b));
}

TGPPointF TMatrixObj::TransformXY(float X, float Y) const
{
    return MapXY(FElements, X, Y);
}

TGPPointF TMatrixObj::TransformPoint(const TGPPointF& P) const
{
    return MapXY(FElements, P.X, P.Y);
}

TGPPointF TMatrixObj::InverseTransformXY(float X, float Y) const
{
    const TGPMatrix& e = FElements;
    const double k = InverseDeterminant(e);
    // Removes the offset and divides by the determinant, then applies the adjugate of the linear
    // part. For example, scale 2 with offset 10 maps the point (14, 14) back to (2, 2).
    const double u = (static_cast<double>(X) - e.DX) * k, v = (static_cast<double>(Y) - e.DY) * k;
    return { ToSingle(e.M22 * u - e.M21 * v), ToSingle(e.M11 * v - e.M12 * u) };
}

TGPPointF TMatrixObj::InverseTransformPoint(const TGPPointF& P) const
{
    return InverseTransformXY(P.X, P.Y);
}

TPoint TMatrixObj::TransformXYToPoint(float X, float Y) const
{
    return PointFRound(TransformXY(X, Y));
}

TPoint TMatrixObj::TransformPointToPoint(const TGPPointF& P) const
{
    return PointFRound(TransformPoint(P));
}

TBounds2D TMatrixObj::TransformRectXY(float MinX, float MinY, float MaxX, float MaxY) const
{
    // A rotated or sheared rectangle yields the axis-aligned box around all four mapped corners,
    // so the result can be larger than the rectangle itself.
    return QuadBounds(
        TransformXY(MinX, MinY), TransformXY(MaxX, MinY), TransformXY(MaxX, MaxY), TransformXY(MinX, MaxY));
}

TBounds2D TMatrixObj::TransformBounds(const TBounds2D& R) const
{
    return TransformRectXY(R.MinX, R.MinY, R.MaxX, R.MaxY);
}

TBounds2D TMatrixObj::InverseTransformRectXY(float MinX, float MinY, float MaxX, float MaxY) const
{
    return QuadBounds(InverseTransformXY(MinX, MinY), InverseTransformXY(MaxX, MinY), InverseTransformXY(MaxX, MaxY),
        InverseTransformXY(MinX, MaxY));
}

TBounds2D TMatrixObj::InverseTransformBounds(const TBounds2D& R) const
{
    return InverseTransformRectXY(R.MinX, R.MinY, R.MaxX, R.MaxY);
}

TRect TMatrixObj::TransformRectXYToRect(float MinX, float MinY, float MaxX, float MaxY) const
{
    return Bounds2DToRect(TransformRectXY(MinX, MinY, MaxX, MaxY));
}

TRect TMatrixObj::TransformBoundsToRect(const TBounds2D& R) const
{
    return Bounds2DToRect(TransformBounds(R));
}

TRect TMatrixObj::TransformRect(const TRect& R) const
{
    return Bounds2DToRect(TransformBounds(RectToBounds2D(R)));
}

TRef<IMatrix> TMatrixObj::Clone() const
{
    return MakeRef<TMatrixObj>(FElements);
}

bool TMatrixObj::SameAs(const IMatrix* M) const
{
    return M != nullptr && M->GetElements() == FElements;
}

TRef<IMatrix> TMatrixObj::Inverse() const
{
    const TGPMatrix& e = FElements;
    const double det = Determinant(e);
    if (std::abs(det) < 1e-12)
        return Create();
    return MakeRef<TMatrixObj>(TGPMatrix {
        ToSingle(e.M22 / det),
        ToSingle(-e.M12 / det),
        ToSingle(-e.M21 / det),
        ToSingle(e.M11 / det),
        ToSingle((static_cast<double>(e.M21) * e.DY - static_cast<double>(e.M22) * e.DX) / det),
        ToSingle((static_cast<double>(e.M12) * e.DX - static_cast<double>(e.M11) * e.DY) / det),
    });
}

TGPMatrix TMatrixObj::ToGPMatrix() const
{
    return FElements;
}

TGPMatrix TMatrixObj::GetElements() const
{
    return FElements;
}

TGPMatrix TMatrixObj::CopyElements() const
{
    return FElements;
}

uint8_t TMatrixObj::GetKindFlags() const
{
    RefreshCache();
    return FKindFlags;
}

float TMatrixObj::GetScale() const
{
    RefreshCache();
    return FScale;
}

float TMatrixObj::GetInvScale() const
{
    RefreshCache();
    return FInvScale;
}

float TMatrixObj::GetRotation() const
{
    RefreshCache();
    return FRotation;
}

float TMatrixObj::GetSkew() const
{
    RefreshCache();
    return FSkew;
}

void TMatrixObj::TransformPoints(std::span<TGPPointF> Points) const
{
    for (TGPPointF& p : Points)
        p = TransformPoint(p);
}

void TMatrixObj::Rotate(float Angle)
{
    const float c = ToSingle(std::cos(static_cast<double>(Angle)));
    const float s = ToSingle(std::sin(static_cast<double>(Angle)));
    // The rotation is appended after the existing mapping, so it turns the already mapped result
    // about the origin, offset included.
    FElements = Product(FElements, { c, s, -s, c, 0.0f, 0.0f });
    Changed();
}

void TMatrixObj::Scale(float SX, float SY)
{
    // Scaling both the linear column and the offset equals composing a scale after the existing
    // mapping.
    FElements.M11 *= SX;
    FElements.M12 *= SX;
    FElements.DX *= SX;
    FElements.M21 *= SY;
    FElements.M22 *= SY;
    FElements.DY *= SY;
    Changed();
}

void TMatrixObj::ScaleAxes(float SX, float SY)
{
    // Touches neither the off-diagonal nor the offset, so on a rotated or offset matrix this
    // differs from Scale.
    FElements.M11 *= SX;
    FElements.M22 *= SY;
    Changed();
}

void TMatrixObj::Unimplemented(int32_t)
{
    plat::AssertionFailure(UnitName, __LINE__, "Not Implimented");
}

void TMatrixObj::Translate(float DX, float DY)
{
    FElements.DX += DX;
    FElements.DY += DY;
    Changed();
}

void TMatrixObj::SetOffset(float DX, float DY)
{
    FElements.DX = DX;
    FElements.DY = DY;
    Changed();
}

void TMatrixObj::RefreshCache() const
{
    if (!FDirty)
        return;
    // The scale is the length of the mapped image of a unit vector at 45 degrees. For a uniform
    // scale of 2, the diagonal maps to about (1.414, 1.414), giving a length of 2.
    const TGPPointF origin = TransformXY(0.0f, 0.0f);
    const TGPPointF diagonal = TransformXY(0.7071068f, 0.7071068f);
    FScale = PointFLength(PointFDelta(origin, diagonal));
    // A zero length is replaced by 1 so that the inverse scale stays finite.
    if (FScale == 0.0f)
        FScale = 1.0f;
    FInvScale = SafeDivide(1.0f, FScale);
    FKindFlags = KindFlagsOf(FElements);

    const TGPPointF ax = PointFDelta(origin, TransformXY(1.0f, 0.0f));
    const TGPPointF ay = PointFDelta(origin, TransformXY(0.0f, 1.0f));
    // The rotation is the negated angle of the mapped x axis, shifted into [0, 2 pi). For the
    // identity matrix, ax = (1, 0), so the rotation is 0.
    double rotation = -std::atan2(static_cast<double>(ax.Y), static_cast<double>(ax.X));
    if (rotation < 0.0)
        rotation += 2.0 * std::numbers::pi;
    // The skew is derived from how far the angle of the mapped y axis lies from a quarter turn
    // past the rotation. For the identity, the angle of ay is pi/2, so the skew is 0.
    const double skew =
        std::numbers::pi / 2.0 - (std::atan2(static_cast<double>(ay.Y), static_cast<double>(ay.X)) - rotation);
    // A non-finite rotation or skew, for example from NaN elements, falls back to 0 for both.
    const bool failed = !std::isfinite(rotation) || !std::isfinite(skew);
    FRotation = failed ? 0.0f : ToSingle(rotation);
    FSkew = failed ? 0.0f : ToSingle(skew);
    FDirty = false;
}

TRef<IMatrix> Affine2DToIMatrix(const TAffine2D& A)
{
    return TMatrixObj::CreateFromElements(Affine2DToElements(A));
}

TAffine2D IMatrixToAffine2D(const IMatrix* M)
{
    if (M == nullptr)
        return IdentityAffine2D;
    return ElementsToAffine2D(M->CopyElements());
}
