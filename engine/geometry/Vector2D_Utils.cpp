/*
 * Point, vector and axis-aligned box helpers for float points. The arithmetic widens to double and
 * rounds back to float once through StorePoint. Beyond plain vector algebra the file offers angle
 * and direction tests, nearest-point search on segments, quadratic Bezier splitting and the
 * crossing of two tangent lines. It also provides box union, intersection and overlap, and
 * conversion to integer and width-height rectangles.
 */
#include "Vector2D_Utils.h"

#include "General_Utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

TGPPointF StorePoint(double X, double Y)
{
    return { static_cast<float>(X), static_cast<float>(Y) };
}

double DotD(double AX, double AY, double BX, double BY)
{
    return AX * BX + AY * BY;
}

double CrossD(double AX, double AY, double BX, double BY)
{
    return AX * BY - BX * AY;
}

double LengthSqD(const TGPPointF& V)
{
    return DotD(V.X, V.Y, V.X, V.Y);
}

} // namespace

TGPPointF MakePointF(float X, float Y)
{
    return { X, Y };
}

TGPPointF PointFAdd(const TGPPointF& A, const TGPPointF& B)
{
    return StorePoint(static_cast<double>(A.X) + B.X, static_cast<double>(A.Y) + B.Y);
}

TGPPointF PointFSub(const TGPPointF& A, const TGPPointF& B)
{
    return StorePoint(static_cast<double>(A.X) - B.X, static_cast<double>(A.Y) - B.Y);
}

TGPPointF PointFDelta(const TGPPointF& A, const TGPPointF& B)
{
    return PointFSub(B, A);
}

TGPPointF PointFDirection(const TGPPointF& A, const TGPPointF& B)
{
    return PointFSub(B, A);
}

TGPPointF PointFScale(const TGPPointF& P, float S)
{
    return StorePoint(static_cast<double>(P.X) * S, static_cast<double>(P.Y) * S);
}

float PointFLength(const TGPPointF& V)
{
    return static_cast<float>(std::sqrt(LengthSqD(V)));
}

float PointFDot(const TGPPointF& A, const TGPPointF& B)
{
    return static_cast<float>(DotD(A.X, A.Y, B.X, B.Y));
}

float PointFHalfCross(const TGPPointF& A, const TGPPointF& B)
{
    return static_cast<float>(CrossD(A.X, A.Y, B.X, B.Y) / 2.0);
}

float TriangleSignedArea(const TGPPointF& A, const TGPPointF& B, const TGPPointF& C)
{
    const double abX = static_cast<double>(B.X) - A.X;
    const double abY = static_cast<double>(B.Y) - A.Y;
    const double acX = static_cast<double>(C.X) - A.X;
    const double acY = static_cast<double>(C.Y) - A.Y;
    // The result is positive when C lies to the left of A to B with y pointing up. For example,
    // A(0,0), B(2,0), C(0,2) gives (2*2 - 0*0)/2 = 2.
    return static_cast<float>((abX * acY - acX * abY) / 2.0);
}

TGPPointF PointFSetLength(const TGPPointF& V, float L)
{
    double length = std::sqrt(LengthSqD(V));
    // A zero vector keeps its zero components, so it comes back as zero instead of causing a
    // division by zero.
    if (length == 0.0)
        length = 1.0;
    const double factor = L / length;
    return StorePoint(V.X * factor, V.Y * factor);
}

TGPPointF PointFRotate(const TGPPointF& P, float Angle)
{
    const double c = std::cos(static_cast<double>(Angle));
    const double s = std::sin(static_cast<double>(Angle));
    return StorePoint(c * P.X - s * P.Y, s * P.X + c * P.Y);
}

float PointFDistanceSq(const TGPPointF& A, const TGPPointF& B)
{
    return PointFDistanceSq(A.X, A.Y, B.X, B.Y);
}

float PointFDistanceSq(float X1, float Y1, float X2, float Y2)
{
    const double dx = static_cast<double>(X2) - X1;
    const double dy = static_cast<double>(Y2) - Y1;
    return static_cast<float>(dx * dx + dy * dy);
}

TGPPointF PointFLerp(const TGPPointF& A, const TGPPointF& B, float T)
{
    return StorePoint(A.X + (static_cast<double>(B.X) - A.X) * T, A.Y + (static_cast<double>(B.Y) - A.Y) * T);
}

TGPPointF PointFBlend(const TGPPointF& A, const TGPPointF& B, float T)
{
    const double u = 1.0 - T;
    // Weighting both ends makes T = 0 give exactly A and T = 1 give exactly B.
    return StorePoint(static_cast<double>(T) * B.X + u * A.X, static_cast<double>(T) * B.Y + u * A.Y);
}

float PointFAngleBetween(const TGPPointF& A, const TGPPointF& B)
{
    return static_cast<float>(std::atan2(CrossD(A.X, A.Y, B.X, B.Y), DotD(A.X, A.Y, B.X, B.Y)));
}

float VectorTurnAngle(float InX, float InY, float OutX, float OutY)
{
    constexpr double pi = std::numbers::pi;
    double turn = std::atan2(static_cast<double>(OutY), OutX) - std::atan2(static_cast<double>(InY), InX);
    // Wraps the heading difference into [-pi, pi]. For example, in at 170 degrees and out at -170
    // degrees first gives -340 degrees, which becomes +20 degrees.
    if (turn > pi)
        turn -= 2.0 * pi;
    if (turn < -pi)
        turn += 2.0 * pi;
    return static_cast<float>(turn);
}

float PointFLineDistanceSq(const TGPPointF& A, const TGPPointF& B, const TGPPointF& P)
{
    const double dX = static_cast<double>(B.X) - A.X;
    const double dY = static_cast<double>(B.Y) - A.Y;
    const double lengthSq = dX * dX + dY * dY;
    // A near-zero segment has no direction, so the distance to A is returned.
    if (IsAlmostZero(static_cast<float>(lengthSq)))
        return PointFDistanceSq(A, P);
    const double cross = CrossD(dX, dY, static_cast<double>(P.X) - A.X, static_cast<double>(P.Y) - A.Y);
    // Squared cross over squared length is the squared distance from P to the infinite line
    // through A and B, not clamped to the segment.
    return static_cast<float>(cross * cross / lengthSq);
}

bool PointFSameDirection(const TGPPointF& A, const TGPPointF& B, float Limit)
{
    const double dot = DotD(A.X, A.Y, B.X, B.Y);
    // Limit bounds the squared cosine, so Limit 0.75 accepts angles below 30 degrees. Opposite or
    // zero vectors fail.
    return dot > 0.0 && dot * dot > Limit * LengthSqD(A) * LengthSqD(B);
}

bool PointFParallel(const TGPPointF& A, const TGPPointF& B, float Limit)
{
    const double dot = DotD(A.X, A.Y, B.X, B.Y);
    // For a positive Limit this reads |cos| > Limit with either sign of dot, so here Limit bounds
    // the cosine itself, not its square. A zero vector fails.
    return dot * dot > Limit * std::fabs(Limit * LengthSqD(A) * LengthSqD(B));
}

TPoint PointFRound(const TGPPointF& P)
{
    return { RoundHalfDown(P.X), RoundHalfDown(P.Y) };
}

TGPPointF PointToPointF(const TPoint& P)
{
    return { static_cast<float>(P.X), static_cast<float>(P.Y) };
}

TGPPointF UnitDirection2D(const TGPPointF& A, const TGPPointF& B)
{
    return PointFSetLength(PointFDelta(A, B), 1.0f);
}

bool SegmentNearestPoint(
    float& BestSq, float& NearX, float& NearY, float AX, float AY, float BX, float BY, float PX, float PY)
{
    // Offers P's nearest point on segment AB against the running best BestSq. It updates BestSq,
    // NearX and NearY and returns true only on an improvement.
    const double dX = static_cast<double>(BX) - AX;
    const double dY = static_cast<double>(BY) - AY;
    const double pX = static_cast<double>(PX) - AX;
    const double pY = static_cast<double>(PY) - AY;
    const double m = std::max(dX * dX, dY * dY);
    const auto offerEnd = [&](float X, float Y) {
        const float distSq = PointFDistanceSq(X, Y, PX, PY);
        if (!(distSq < BestSq))
            return false;
        BestSq = distSq;
        NearX = X;
        NearY = Y;
        return true;
    };
    if (m == 0.0)
        return offerEnd(AX, AY);
    // The quick reject scales BestSq by the larger squared axis extent, a cheap
    // stand-in for the squared length, which may be up to twice as large. So it can
    // reject a segment that passes nearer than BestSq: one whose squared distance is
    // as small as half of BestSq, for a diagonal segment. Callers take that as the rule.
    const double r = dY * pX - dX * pY;
    // r is twice the signed triangle area, so r*r / lengthSq is the squared distance from P to the
    // line.
    if (!(r * r < BestSq * m))
        return false;
    const double t = dX * pX + dY * pY;
    const double lengthSq = dX * dX + dY * dY;
    // A projection before A or past B falls back to an end point, which offerEnd still checks
    // against BestSq.
    if (t <= 0.0)
        return offerEnd(AX, AY);
    if (t >= lengthSq)
        return offerEnd(BX, BY);
    const double f = t / lengthSq;
    const float footX = static_cast<float>(AX + dX * f);
    const float footY = static_cast<float>(AY + dY * f);
    // No recheck is needed apart from float rounding. The quick reject gave r*r < BestSq * m, and
    // lengthSq >= m, so the foot's squared distance r*r / lengthSq is below BestSq.
    BestSq = PointFDistanceSq(footX, footY, PX, PY);
    NearX = footX;
    NearY = footY;
    return true;
}

void SplitQuadratic(const TGPPointF& P0, const TGPPointF& P1, const TGPPointF& P2, float T, TGPPointF& L0,
    TGPPointF& L1, TGPPointF& L2, TGPPointF& R0, TGPPointF& R1, TGPPointF& R2)
{
    // Splits by de Casteljau at T, and both halves share m, the curve point at T.
    const TGPPointF q0 = PointFBlend(P0, P1, T);
    const TGPPointF q1 = PointFBlend(P1, P2, T);
    const TGPPointF m = PointFBlend(q0, q1, T);
    // P2 is copied and every new point is computed before any output is written. Results therefore
    // stay right when an output refers to the same point as an input.
    const TGPPointF p2 = P2;
    L0 = P0;
    L1 = q0;
    L2 = m;
    R0 = m;
    R1 = q1;
    R2 = p2;
}

bool TangentIntersection(
    const TGPPointF& A, const TGPPointF& DirA, const TGPPointF& B, const TGPPointF& DirB, TGPPointF& C)
{
    constexpr float parallelLimit = 0.999975f;
    // When the chord from A to B is almost in line with either direction (|cos| above 0.999975), C
    // is the midpoint of A and B and the call succeeds.
    if (PointFParallel(PointFSub(B, A), DirA, parallelLimit) || PointFParallel(PointFSub(A, B), DirB, parallelLimit)) {
        C = StorePoint((static_cast<double>(A.X) + B.X) / 2.0, (static_cast<double>(A.Y) + B.Y) / 2.0);
        return true;
    }
    const double den = CrossD(DirB.X, DirB.Y, DirA.X, DirA.Y);
    if (std::fabs(den) < 1e-10)
        return false;
    const double abX = static_cast<double>(A.X) - B.X;
    const double baY = static_cast<double>(B.Y) - A.Y;
    // h and g solve A + DirA*h = B + DirB*g. Both must be nonnegative, so the crossing lies ahead
    // of A along DirA and ahead of B along DirB.
    const double h = (DirB.Y * abX + DirB.X * baY) / den;
    const double g = (DirA.Y * abX + DirA.X * baY) / den;
    if (h < 0.0 || g < 0.0)
        return false;
    // C is the average of the two line evaluations of the crossing. For example, A(0,0),
    // DirA(1,0), B(2,2), DirB(0,-1) give den 1, h = g = 2 and C = (2,0).
    C = StorePoint((A.X + DirA.X * h + B.X + DirB.X * g) / 2.0, (A.Y + DirA.Y * h + B.Y + DirB.Y * g) / 2.0);
    return true;
}

TBounds2D MakeBounds2D(float MinX, float MinY, float MaxX, float MaxY)
{
    return { MinX, MinY, MaxX, MaxY };
}

TBounds2D Bounds2DFromPoints(const TGPPointF& A, const TGPPointF& B)
{
    return { std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y) };
}

void Bounds2DIncludePoint(TBounds2D& R, const TGPPointF& P)
{
    R.MinX = std::min(R.MinX, P.X);
    R.MinY = std::min(R.MinY, P.Y);
    R.MaxX = std::max(R.MaxX, P.X);
    R.MaxY = std::max(R.MaxY, P.Y);
}

TBounds2D Bounds2DUnion(const TBounds2D& R1, const TBounds2D& R2)
{
    return { std::min(R1.MinX, R2.MinX), std::min(R1.MinY, R2.MinY), std::max(R1.MaxX, R2.MaxX),
        std::max(R1.MaxY, R2.MaxY) };
}

TBounds2D Bounds2DIntersect(const TBounds2D& R1, const TBounds2D& R2)
{
    // Disjoint boxes yield MinX > MaxX or MinY > MaxY, which Bounds2DIsValid reports as invalid.
    return { std::max(R1.MinX, R2.MinX), std::max(R1.MinY, R2.MinY), std::min(R1.MaxX, R2.MaxX),
        std::min(R1.MaxY, R2.MaxY) };
}

TBounds2D Bounds2DNormalize(const TBounds2D& R)
{
    return { std::min(R.MinX, R.MaxX), std::min(R.MinY, R.MaxY), std::max(R.MinX, R.MaxX), std::max(R.MinY, R.MaxY) };
}

TBounds2D Bounds2DInflate(const TBounds2D& R, float D)
{
    const double d = D;
    return { static_cast<float>(R.MinX - d), static_cast<float>(R.MinY - d), static_cast<float>(R.MaxX + d),
        static_cast<float>(R.MaxY + d) };
}

bool Bounds2DIsValid(const TBounds2D& R)
{
    return R.MaxX > R.MinX && R.MaxY > R.MinY;
}

bool Bounds2DOverlap(const TBounds2D& R1, const TBounds2D& R2, float Tol)
{
    const TBounds2D a = Bounds2DNormalize(R1);
    const TBounds2D b = Bounds2DNormalize(R2);
    const double tol = Tol;
    // The test runs on normalised copies, and touching boxes count as overlapping. Tol widens the
    // allowed gap on every side, while a negative Tol demands an overlap of at least its size.
    return a.MaxX + tol >= b.MinX && a.MaxY + tol >= b.MinY && b.MaxX + tol >= a.MinX && b.MaxY + tol >= a.MinY;
}

float Bounds2DWidth(const TBounds2D& R)
{
    return static_cast<float>(static_cast<double>(R.MaxX) - R.MinX);
}

float Bounds2DHeight(const TBounds2D& R)
{
    return static_cast<float>(static_cast<double>(R.MaxY) - R.MinY);
}

TRect Bounds2DToRect(const TBounds2D& R)
{
    return { RoundHalfDown(R.MinX), RoundHalfDown(R.MinY), RoundHalfDown(R.MaxX), RoundHalfDown(R.MaxY) };
}

TBounds2D RectToBounds2D(const TRect& R)
{
    return { static_cast<float>(R.Left), static_cast<float>(R.Top), static_cast<float>(R.Right),
        static_cast<float>(R.Bottom) };
}

TGPRectF Bounds2DToRectF(const TBounds2D& R)
{
    return { R.MinX, R.MinY, Bounds2DWidth(R), Bounds2DHeight(R) };
}

TBounds2D RectFToBounds2D(const TGPRectF& R)
{
    return { R.X, R.Y, static_cast<float>(static_cast<double>(R.X) + R.Width),
        static_cast<float>(static_cast<double>(R.Y) + R.Height) };
}
