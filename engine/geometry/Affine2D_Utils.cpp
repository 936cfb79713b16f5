/*
 * Implements the affine map and frame helpers, widening each single to double, computing there and
 * rounding to single once when storing. Maps compose with the point as a row vector, so
 * Affine2DMultiply(A, B) applies A first. Frames turn into maps in two ways: Affine2DFromFrames
 * solves for the map taking one frame onto another, while Frame2DAsAffine2D and Affine2DAsFrame2D
 * only reinterpret the six singles.
 */
#include "Affine2D_Utils.h"

#include <cmath>

namespace {

float ToSingle(double V)
{
    return static_cast<float>(V);
}

// The map in double, so compositions round once.
struct TAffineD {
    double DX, DY, M11, M12, M21, M22;
};

TAffineD Widen(const TAffine2D& A)
{
    return { A.DX, A.DY, A.M11, A.M12, A.M21, A.M22 };
}

TAffine2D Narrow(const TAffineD& A)
{
    return { ToSingle(A.DX), ToSingle(A.DY), ToSingle(A.M11), ToSingle(A.M12), ToSingle(A.M21), ToSingle(A.M22) };
}

// Applies the standard rotation matrix to P relative to Center; taking Cos and Sin precomputed
// lets Frame2DRotate evaluate them once for three points. Example: Cos 0, Sin 1 moves Center + (1,
// 0) to Center + (0, 1).
TGPPointF RotateAbout(const TGPPointF& P, const TGPPointF& Center, double Cos, double Sin)
{
    const double x = static_cast<double>(P.X) - Center.X, y = static_cast<double>(P.Y) - Center.Y;
    return { ToSingle(Cos * x - Sin * y + Center.X), ToSingle(Sin * x + Cos * y + Center.Y) };
}

} // namespace

TGPPointF Affine2DTransformPoint(const TAffine2D& A, const TGPPointF& P)
{
    const double x = P.X, y = P.Y;
    // The point is a row vector times the linear part, then the offset is added.
    return { ToSingle(x * A.M11 + y * A.M21 + A.DX), ToSingle(x * A.M12 + y * A.M22 + A.DY) };
}

TAffine2D MakeAffine2D(float DX, float DY, float M11, float M12, float M21, float M22)
{
    return { DX, DY, M11, M12, M21, M22 };
}

void Affine2DSetScaleOffset(TAffine2D& A, float SX, float SY, float DX, float DY)
{
    // Overwrites all of A, so any rotation or shear it held is dropped.
    A = { DX, DY, SX, 0.0f, 0.0f, SY };
}

void Affine2DFromParams(TAffine2D& A, float SX, float SY, float DX, float DY, float Angle, float Shear)
{
    const double c = std::cos(static_cast<double>(Angle)), s = std::sin(static_cast<double>(Angle));
    const double yx = static_cast<double>(SY) * Shear, yy = SY;
    // Example: Angle pi/2, Shear 0 gives M11 about 0, M12 = SX, M21 = -SY and M22 about 0.
    A = { DX, DY, ToSingle(c * SX), ToSingle(s * SX), ToSingle(c * yx - s * yy), ToSingle(s * yx + c * yy) };
}

TAffine2D Affine2DMultiply(const TAffine2D& A, const TAffine2D& B)
{
    const TAffineD a = Widen(A), b = Widen(B);
    // A point goes through A, then B, so A's offset is itself mapped by B's linear part before B's
    // offset is added. Example: A shifts by (1, 0) and B scales by 2, giving DX = 2.
    return Narrow({
        a.DX * b.M11 + a.DY * b.M21 + b.DX,
        a.DX * b.M12 + a.DY * b.M22 + b.DY,
        a.M11 * b.M11 + a.M12 * b.M21,
        a.M11 * b.M12 + a.M12 * b.M22,
        a.M21 * b.M11 + a.M22 * b.M21,
        a.M21 * b.M12 + a.M22 * b.M22,
    });
}

TAffine2D Affine2DInverse(const TAffine2D& A)
{
    const TAffineD a = Widen(A);
    const double det = a.M11 * a.M22 - a.M21 * a.M12;
    // A singular map yields the identity, so the result is always usable as a map.
    if (std::abs(det) < 1e-10)
        return IdentityAffine2D;
    // The 2x2 inverse by cofactors; the offset is minus A's offset mapped by that inverse, so A
    // followed by the result leaves every point in place.
    const double m11 = a.M22 / det, m12 = -a.M12 / det, m21 = -a.M21 / det, m22 = a.M11 / det;
    return Narrow({ -(a.DX * m11 + a.DY * m21), -(a.DX * m12 + a.DY * m22), m11, m12, m21, m22 });
}

TAffine2D Affine2DFromFrames(const TFrame2D& F1, const TFrame2D& F2)
{
    // u and v are F1's edges from its origin; p and q below are F2's matching edges.
    const double ux = static_cast<double>(F1.XCorner.X) - F1.Origin.X;
    const double uy = static_cast<double>(F1.XCorner.Y) - F1.Origin.Y;
    const double vx = static_cast<double>(F1.YCorner.X) - F1.Origin.X;
    const double vy = static_cast<double>(F1.YCorner.Y) - F1.Origin.Y;
    const double det = ux * vy - uy * vx;
    if (std::abs(det) < 1e-10)
        return IdentityAffine2D;
    const double px = static_cast<double>(F2.XCorner.X) - F2.Origin.X;
    const double py = static_cast<double>(F2.XCorner.Y) - F2.Origin.Y;
    const double qx = static_cast<double>(F2.YCorner.X) - F2.Origin.X;
    const double qy = static_cast<double>(F2.YCorner.Y) - F2.Origin.Y;
    // Rows (u; v) times the linear part give (p; q): the linear part is the
    // inverse of (u; v) times (p; q).
    const double m11 = (vy * px - uy * qx) / det, m12 = (vy * py - uy * qy) / det;
    const double m21 = (ux * qx - vx * px) / det, m22 = (ux * qy - vx * py) / det;
    // The offset sends F1's origin onto F2's origin after the linear part has been applied.
    const double ox = F1.Origin.X, oy = F1.Origin.Y;
    return Narrow({ F2.Origin.X - (ox * m11 + oy * m21), F2.Origin.Y - (ox * m12 + oy * m22), m11, m12, m21, m22 });
}

TAffine2D Affine2DFromBounds(const TBounds2D& R1, const TBounds2D& R2)
{
    // Example: (0, 0)-(2, 2) onto (10, 10)-(11, 11) gives u = (2, 0), v = (0, 2), det 4, so M11 =
    // M22 = 0.5 with offset (10, 10).
    return Affine2DFromFrames(Bounds2DToFrame2D(R1), Bounds2DToFrame2D(R2));
}

TAffine2D Bounds2DToAffine2D(const TBounds2D& R, bool AsFrame)
{
    if (AsFrame)
        return Frame2DAsAffine2D(Bounds2DToFrame2D(R));
    return { R.MinX, R.MinY, Bounds2DWidth(R), 0.0f, 0.0f, Bounds2DHeight(R) };
}

TFrame2D Bounds2DToFrame2D(const TBounds2D& R)
{
    return { { R.MinX, R.MinY }, { R.MaxX, R.MinY }, { R.MinX, R.MaxY } };
}

TFrame2D Affine2DAsFrame2D(const TAffine2D& A)
{
    // Field for field: the offset becomes Origin and the two rows become the corners, read as
    // points.
    return { { A.DX, A.DY }, { A.M11, A.M12 }, { A.M21, A.M22 } };
}

TAffine2D Frame2DAsAffine2D(const TFrame2D& F)
{
    return { F.Origin.X, F.Origin.Y, F.XCorner.X, F.XCorner.Y, F.YCorner.X, F.YCorner.Y };
}

TFrame2D Frame2DTransform(const TAffine2D& A, const TFrame2D& F)
{
    return { Affine2DTransformPoint(A, F.Origin), Affine2DTransformPoint(A, F.XCorner),
        Affine2DTransformPoint(A, F.YCorner) };
}

TFrame2D Frame2DOffset(const TFrame2D& F, const TGPPointF& P)
{
    return { PointFAdd(F.Origin, P), PointFAdd(F.XCorner, P), PointFAdd(F.YCorner, P) };
}

TFrame2D Frame2DRotate(const TFrame2D& F, const TGPPointF& Center, float Angle)
{
    const double c = std::cos(static_cast<double>(Angle)), s = std::sin(static_cast<double>(Angle));
    return { RotateAbout(F.Origin, Center, c, s), RotateAbout(F.XCorner, Center, c, s),
        RotateAbout(F.YCorner, Center, c, s) };
}

TGPPointF Frame2DFourthCorner(const TFrame2D& F)
{
    return { ToSingle(static_cast<double>(F.XCorner.X) + F.YCorner.X - F.Origin.X),
        ToSingle(static_cast<double>(F.XCorner.Y) + F.YCorner.Y - F.Origin.Y) };
}

TBounds2D Frame2DBounds(const TFrame2D& F)
{
    // All four corners are needed because a sheared or rotated frame can reach its extremes at any
    // of them.
    return QuadBounds(F.Origin, F.XCorner, Frame2DFourthCorner(F), F.YCorner);
}

TQuadPolygon Affine2DTransformBounds(const TAffine2D& A, const TBounds2D& R)
{
    const TGPPointF first = Affine2DTransformPoint(A, { R.MinX, R.MinY });
    // Corners go round MinX/MinY, MaxX/MinY, MaxX/MaxY, MinX/MaxY, and first is repeated to close
    // the polygon.
    return { first, Affine2DTransformPoint(A, { R.MaxX, R.MinY }), Affine2DTransformPoint(A, { R.MaxX, R.MaxY }),
        Affine2DTransformPoint(A, { R.MinX, R.MaxY }), first };
}

TBounds2D QuadBounds(const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3, const TGPPointF& P4)
{
    TBounds2D r = Bounds2DFromPoints(P1, P2);
    Bounds2DIncludePoint(r, P3);
    Bounds2DIncludePoint(r, P4);
    return r;
}

TGPMatrix Affine2DToElements(const TAffine2D& A)
{
    return { A.M11, A.M12, A.M21, A.M22, A.DX, A.DY };
}

TAffine2D ElementsToAffine2D(const TGPMatrix& E)
{
    return { E.DX, E.DY, E.M11, E.M12, E.M21, E.M22 };
}

TGPMatrix Affine2DToGPMatrix(const TAffine2D& A)
{
    return Affine2DToElements(A);
}
