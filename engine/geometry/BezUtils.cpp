/*
 * Evaluates, splits and measures cubic Beziers that carry their power-basis coefficients, and cuts
 * cubics into pieces either at inflections or where the tangent has turned by set shares of its
 * total turn. Pieces are built through MakeBzr, so every TBzr produced here has coefficients that
 * match its control points. Code that edits control points directly must call BzrUpdate before
 * BzrPoint, BzrDerivative or any turning or chord routine, since these read only the coefficients.
 */
#include "BezUtils.h"

#include "General_Utils.h"
#include "Roots_Utils.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

TGPPointF StorePoint(double X, double Y)
{
    return { static_cast<float>(X), static_cast<float>(Y) };
}

double LengthSqD(const TGPPointF& V)
{
    return static_cast<double>(V.X) * V.X + static_cast<double>(V.Y) * V.Y;
}

double CrossD(const TGPPointF& U, const TGPPointF& V)
{
    return static_cast<double>(U.X) * V.Y - static_cast<double>(U.Y) * V.X;
}

double DistanceD(const TGPPointF& A, const TGPPointF& B)
{
    // The squared distance is taken as given and the square root is computed in double.
    return std::sqrt(static_cast<double>(PointFDistanceSq(A, B)));
}

// A split parameter near an end is of use only when the split point lies at least
// Tol away from that end.
bool SplitAcceptable(const TBzr& Z, float T, float Tol)
{
    // Only parameters in the outer fifths are checked, so one in [0.2, 0.8] always passes.
    // Example: T 0.1 whose point lies 0.005 from P0 fails with Tol 0.01.
    if (T < 0.2f)
        return DistanceD(BzrPoint(Z, T), Z.P0) >= Tol;
    if (T > 0.8f)
        return DistanceD(BzrPoint(Z, T), Z.P3) >= Tol;
    return true;
}

// Z split at T1 and its right part again at T2 (both parameters of Z, T1 < T2).
TBzrArray SplitTwice(const TBzr& Z, float T1, float T2)
{
    TBzr left, middle, right, rest;
    BzrSplit(Z, T1, left, rest);
    // T2 is rescaled onto the right part, which covers [T1, 1]; T1 must stay below 1. Example: T1
    // 0.25 and T2 0.75 give 0.5 / 0.75, about 0.667.
    BzrSplit(rest, (T2 - T1) / (1.0f - T1), middle, right);
    return { left, middle, right };
}

TBzrArray SplitOnce(const TBzr& Z, float T)
{
    TBzr left, right;
    BzrSplit(Z, T, left, right);
    return { left, right };
}

// The root a direction solve falls back on: the first root when it lies in
// [0, 1], else the second; kept only inside [0.001, 0.999], else 0.5.
float FallbackTurnRoot(double First, double Second)
{
    // Second is consulted only when First lies outside [0, 1]. Example: First 1.2 and Second 0.4
    // give 0.4, while First 0.9995 gives 0.5 without looking at Second.
    double t = First;
    if (t > 1.0)
        t = -1.0;
    if (t < 0.0)
        t = Second;
    if (t > 0.999)
        t = -1.0;
    if (t < 0.001)
        t = 0.0;
    return t > 0.0 && t < 1.0 ? static_cast<float>(t) : 0.5f;
}

} // namespace

void BzrUpdate(TBzr& Z)
{
    const auto coefficients = [](double P0, double P1, double P2, double P3, float& A, float& B, float& C, float& D) {
        // Computed in double from the control points and rounded once per coefficient.
        A = static_cast<float>(P3 - P0 + 3.0 * (P1 - P2));
        B = static_cast<float>(3.0 * (P0 + P2 - 2.0 * P1));
        C = static_cast<float>(3.0 * (P1 - P0));
        D = static_cast<float>(P0);
    };
    coefficients(Z.P0.X, Z.P1.X, Z.P2.X, Z.P3.X, Z.AX, Z.BX, Z.CX, Z.DX);
    coefficients(Z.P0.Y, Z.P1.Y, Z.P2.Y, Z.P3.Y, Z.AY, Z.BY, Z.CY, Z.DY);
}

TBzr MakeBzr(const TGPPointF& P0, const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3)
{
    TBzr z;
    z.P0 = P0;
    z.P1 = P1;
    z.P2 = P2;
    z.P3 = P3;
    BzrUpdate(z);
    return z;
}

TGPPointF BzrPoint(const TBzr& Z, float T)
{
    const double t = T;
    // Horner form of A*t^3 + B*t^2 + C*t + D per coordinate.
    return StorePoint(((Z.AX * t + Z.BX) * t + Z.CX) * t + Z.DX, ((Z.AY * t + Z.BY) * t + Z.CY) * t + Z.DY);
}

TGPPointF BzrDerivative(const TBzr& Z, float T)
{
    const double t = T;
    // The derivative 3A*t^2 + 2B*t + C in Horner form.
    return StorePoint((3.0 * Z.AX * t + 2.0 * Z.BX) * t + Z.CX, (3.0 * Z.AY * t + 2.0 * Z.BY) * t + Z.CY);
}

TBounds2D BzrHullBounds(const TBzr& Z)
{
    TBounds2D bounds = EmptyBounds2D;
    for (const TGPPointF& p : { Z.P0, Z.P1, Z.P2, Z.P3 })
        Bounds2DIncludePoint(bounds, p);
    return bounds;
}

bool BzrIsSmall(const TBzr& Z, float Tol)
{
    const TBounds2D hull = BzrHullBounds(Z);
    // Both extents must be strictly below Tol.
    return Bounds2DWidth(hull) < Tol && Bounds2DHeight(hull) < Tol;
}

void BzrSplit(const TBzr& Z, float T, TBzr& Left, TBzr& Right)
{
    const TGPPointF q0 = PointFLerp(Z.P0, Z.P1, T);
    const TGPPointF q1 = PointFLerp(Z.P1, Z.P2, T);
    const TGPPointF q2 = PointFLerp(Z.P2, Z.P3, T);
    const TGPPointF r0 = PointFLerp(q0, q1, T);
    const TGPPointF r1 = PointFLerp(q1, q2, T);
    // m is the point at T; it ends Left and starts Right, and q0, r0, r1, q2 become the inner
    // control points of the two halves.
    const TGPPointF m = PointFLerp(r0, r1, T);
    Left = MakeBzr(Z.P0, q0, r0, m);
    Right = MakeBzr(m, r1, q2, Z.P3);
}

TGPPointF BzrStartTangent(const TBzr& Z)
{
    const TGPPointF first = PointFSub(Z.P1, Z.P0);
    // A first control leg shorter than a hundredth of the next one (the 1e4 compares squares)
    // gives way to the chord P2 - P0. Example: P1 on P0 yields P2 - P0 instead of a zero vector.
    if (LengthSqD(first) * 1e4 < LengthSqD(PointFSub(Z.P2, Z.P1)))
        return PointFSub(Z.P2, Z.P0);
    return first;
}

TGPPointF BzrEndTangent(const TBzr& Z)
{
    const TGPPointF last = PointFSub(Z.P3, Z.P2);
    // The same test mirrored: a short last leg gives way to P3 - P1.
    if (LengthSqD(last) * 1e4 < LengthSqD(PointFSub(Z.P3, Z.P1)))
        return PointFSub(Z.P3, Z.P1);
    return last;
}

float BzrTurnAngle(const TBzr& Z, float T0, float T1)
{
    double angle = PointFAngleBetween(BzrDerivative(Z, T0), BzrDerivative(Z, T1));
    const float first = TriangleSignedArea(Z.P0, Z.P1, Z.P2);
    const float second = TriangleSignedArea(Z.P1, Z.P2, Z.P3);
    // The control triangle with the larger area decides which way the curve bends, and an angle of
    // the opposite sign is moved by 2 pi to agree. Example: a positive bend and an angle of -0.5
    // give 2 pi - 0.5.
    const float bend = std::fabs(first) >= std::fabs(second) ? first : second;
    if (bend >= 0.0f && angle < 0.0)
        angle += 2.0 * Pi;
    else if (bend < 0.0f && angle > 0.0)
        angle -= 2.0 * Pi;
    return static_cast<float>(angle);
}

bool CubicQuadControl(const TBzr& Z, TGPPointF& Control)
{
    const TGPPointF endTangent = BzrEndTangent(Z);
    // The end tangent is negated so that it points from P3 back along the curve.
    return TangentIntersection(Z.P0, BzrStartTangent(Z), Z.P3, { -endTangent.X, -endTangent.Y }, Control);
}

float QuadraticArcLength(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E)
{
    const double qX = 2.0 * (static_cast<double>(S.X) - 2.0 * C.X + E.X);
    const double qY = 2.0 * (static_cast<double>(S.Y) - 2.0 * C.Y + E.Y);
    // 16 |S - 2C + E|^2 is 4 |q|^2: a control point midway between the ends.
    if (4.0 * (qX * qX + qY * qY) < 1e-4)
        return static_cast<float>(DistanceD(S, E));
    // The quadratic's derivative is p + q*t, so the speed is sqrt(a*t^2 + b*t + c) with a = |q|^2,
    // b = 2 p.q and c = |p|^2.
    const double pX = 2.0 * (static_cast<double>(C.X) - S.X);
    const double pY = 2.0 * (static_cast<double>(C.Y) - S.Y);
    const double a = qX * qX + qY * qY;
    const double b = 2.0 * (pX * qX + pY * qY);
    const double c = pX * pX + pY * pY;
    const double logFactor = (4.0 * a * c - b * b) / (8.0 * std::pow(a, 1.5));
    // Closed-form antiderivative of that speed; the length is its difference between t = 1 and t =
    // 0.
    const auto primitive = [&](double T) {
        const double r = std::sqrt(a * T * T + b * T + c);
        return (2.0 * a * T + b) * r / (4.0 * a) + logFactor * std::log(2.0 * std::sqrt(a) * r + 2.0 * a * T + b);
    };
    const double length = primitive(1.0) - primitive(0.0);
    // A non-finite result, for example when the logarithm's argument reaches zero or below, falls
    // back on the length of the control polygon.
    if (!std::isfinite(length))
        return static_cast<float>(DistanceD(S, C) + DistanceD(C, E));
    return static_cast<float>(length);
}

std::vector<float> CubicInflections(const TBzr& Z)
{
    const TGPPointF a = PointFSub(Z.P1, Z.P0);
    const TGPPointF b = StorePoint(
        static_cast<double>(Z.P2.X) - 2.0 * Z.P1.X + Z.P0.X, static_cast<double>(Z.P2.Y) - 2.0 * Z.P1.Y + Z.P0.Y);
    const TGPPointF c = StorePoint(static_cast<double>(Z.P3.X) - 3.0 * Z.P2.X + 3.0 * Z.P1.X - Z.P0.X,
        static_cast<double>(Z.P3.Y) - 3.0 * Z.P2.Y + 3.0 * Z.P1.Y - Z.P0.Y);
    // a, b and c are the first, second and third differences of the control points. The cross of
    // the derivative with the second derivative is proportional to cross(a, b) + t*cross(a, c) +
    // t^2*cross(b, c), which is zero at an inflection.
    const TQuadRoots roots = SolveQuadraticInRange(
        static_cast<float>(CrossD(b, c)), static_cast<float>(CrossD(a, c)), static_cast<float>(CrossD(a, b)), 0.0001f);
    std::vector<float> parameters;
    if (roots.Count >= 1)
        parameters.push_back(static_cast<float>(roots.R1));
    if (roots.Count == 2)
        parameters.push_back(static_cast<float>(roots.R2));
    return parameters;
}

TBzrArray CubicSplitAtInflections(const TBzr& Z, float Tol)
{
    // A tiny cubic gives no pieces at all rather than itself, so callers such as CubicTotalTurning
    // then see nothing to sum.
    if (BzrIsSmall(Z, Tol))
        return {};
    std::vector<float> t = CubicInflections(Z);
    // The second parameter is tested first so that erasing the first afterwards cannot shift an
    // index still to be checked.
    if (t.size() == 2 && !SplitAcceptable(Z, t[1], Tol))
        t.pop_back();
    if (!t.empty() && !SplitAcceptable(Z, t[0], Tol))
        t.erase(t.begin());
    if (t.empty())
        return { Z };
    if (t.size() == 1)
        return SplitOnce(Z, t[0]);
    return SplitTwice(Z, t[0], t[1]);
}

float CubicTotalTurning(const TBzr& Z, bool AtInflections)
{
    if (!AtInflections)
        return BzrTurnAngle(Z, 0.0f, 1.0f);
    double total = 0.0;
    // The tolerance is fixed at 0.01. Absolute turns are summed, so the opposite turns of an
    // S-shaped cubic add up instead of cancelling.
    for (const TBzr& piece : CubicSplitAtInflections(Z, 0.01f))
        total += std::fabs(BzrTurnAngle(piece, 0.0f, 1.0f));
    return static_cast<float>(total);
}

bool CubicChordParallel(const TBzr& Z, float& T)
{
    const double aX = Z.AX, bX = Z.BX, cX = Z.CX;
    const double aY = Z.AY, bY = Z.BY, cY = Z.CY;
    // The cross of the derivative 3A*t^2 + 2B*t + C with the chord A + B + C (that is, P3 - P0) is
    // a quadratic in t with these three coefficients.
    const double c0 = (aX + bX) * cY - (aY + bY) * cX;
    const double c1 = 2.0 * (bY * (aX + cX) - bX * (cY + aY));
    const double c2 = 3.0 * (aY * (bX + cX) - aX * (cY + bY));
    const TQuadRoots roots = RootsInRange(c0, c1, c2, 0.01);
    if (roots.Count == 0)
        return false;
    T = static_cast<float>(roots.R1);
    return true;
}

float CubicTurnFraction(const TBzr& Z, float F)
{
    // The target direction is measured along the unwrapped turn, so a cubic that
    // turns by more than pi is still divided in proportion.
    const TGPPointF d0 = BzrDerivative(Z, 0.001f);
    const double theta = std::atan2(static_cast<double>(d0.Y), d0.X);
    // Example: a start direction of 0, a turn of 2 radians and F 0.5 give a target direction of 1
    // radian.
    const double phi = theta + (1.0 - F) * BzrTurnAngle(Z, 0.001f, 0.999f);
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    // The tangent is parallel to the target direction where
    // B'.X * sin(phi) - B'.Y * cos(phi) = 0; dividing by the larger of the two keeps
    // the equation well scaled (the cotangent near vertical, the tangent otherwise).
    double a, b, c;
    if (std::fabs(sinPhi) >= std::fabs(cosPhi)) {
        const double ct = cosPhi / sinPhi;
        a = 3.0 * (Z.AX - ct * Z.AY);
        b = 2.0 * (Z.BX - ct * Z.BY);
        c = Z.CX - ct * Z.CY;
    } else {
        const double tn = sinPhi / cosPhi;
        a = 3.0 * (Z.AY - tn * Z.AX);
        b = 2.0 * (Z.BY - tn * Z.BX);
        c = Z.CY - tn * Z.CX;
    }
    const double disc = b * b - 4.0 * a * c;
    // A negative discriminant or a near-zero leading coefficient is not solved further; the
    // midpoint parameter is returned.
    if (disc < 0.0 || IsAlmostZero(static_cast<float>(a)))
        return 0.5f;
    const double root = std::sqrt(disc);
    const double first = (root - b) / (2.0 * a);
    const double second = (-b - root) / (2.0 * a);
    // Both roots are parallel to the target line; prefer the one whose tangent
    // points the target way, which matters once the cubic turns beyond pi.
    for (const double t : { first, second }) {
        if (t < 0.001 || t > 0.999)
            continue;
        const TGPPointF d = BzrDerivative(Z, static_cast<float>(t));
        // A positive dot product means the tangent points the target way, not the opposite way
        // along the same line.
        if (d.X * cosPhi + d.Y * sinPhi > 0.0)
            return static_cast<float>(t);
    }
    return FallbackTurnRoot(first, second);
}

TBzrArray CubicSplitByTurning(const TBzr& Z)
{
    const double steps = std::fabs(CubicTotalTurning(Z, false)) / 1.96;
    // Example: a turn of 3 radians is 1.53 steps, giving two pieces, and 4 radians is 2.04 steps,
    // giving three.
    const int pieces = steps >= 2.0 ? 3 : steps >= 1.0 ? 2 : 1;
    if (pieces == 1)
        return { Z };
    if (pieces == 2) {
        float t = 0.5f;
        // The point where the tangent matches the chord is preferred for halving; the half-turn
        // point is used only when there is none.
        if (!CubicChordParallel(Z, t))
            t = CubicTurnFraction(Z, 0.5f);
        return SplitOnce(Z, t);
    }
    float t1 = CubicTurnFraction(Z, 1.0f / 6.0f);
    float t2 = CubicTurnFraction(Z, 5.0f / 6.0f);
    // F 1/6 targets five sixths of the turn, so t1 usually comes out larger than t2; the swap
    // meets SplitTwice's order.
    if (t2 < t1)
        std::swap(t1, t2);
    // Parameters this close would leave an empty middle piece, so the cubic is split once instead.
    if (t2 - t1 < 1e-6f)
        return SplitOnce(Z, t1);
    return SplitTwice(Z, t1, t2);
}
