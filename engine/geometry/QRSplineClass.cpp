/*
 * Geometry of conics, meaning rational quadratic segments with start S, control C, end E and
 * weight W, evaluated as (S(1-t)^2 + 2WCt(1-t) + Et^2) / ((1-t)^2 + 2Wt(1-t) + t^2). Each free
 * function takes the segment's four values directly. They cover evaluation, derivatives, splitting
 * at a parameter or between two parameters, conversion to and from cubic Béziers, signed area, an
 * implicit equation, distance error and bounds. A weight of exactly 1 takes plain-parabola
 * shortcuts. TQRSpline holds one segment with its implicit form, which its constructor and
 * Transform keep in step with the points.
 */
#include "QRSplineClass.h"

#include "FunctionApproximator.h"
#include "Roots_Utils.h"

#include <algorithm>
#include <cmath>

namespace {

TGPPointF StorePoint(double X, double Y)
{
    return { static_cast<float>(X), static_cast<float>(Y) };
}

// S + (P - S) * F per coordinate.
TGPPointF Towards(const TGPPointF& S, const TGPPointF& P, double F)
{
    return StorePoint(S.X + (static_cast<double>(P.X) - S.X) * F, S.Y + (static_cast<double>(P.Y) - S.Y) * F);
}

// Twice the signed area of the triangle A, B, C.
double DoubleArea(const TGPPointF& A, const TGPPointF& B, const TGPPointF& C)
{
    const double abX = static_cast<double>(B.X) - A.X;
    const double abY = static_cast<double>(B.Y) - A.Y;
    const double acX = static_cast<double>(C.X) - A.X;
    const double acY = static_cast<double>(C.Y) - A.Y;
    return abX * acY - acX * abY;
}

double CrossD(const TGPPointF& P, const TGPPointF& Q)
{
    return static_cast<double>(P.X) * Q.Y - static_cast<double>(Q.X) * P.Y;
}

TConic Reversed(const TConic& Conic)
{
    return { Conic.E, Conic.C, Conic.S, Conic.W };
}

// The conic's value and derivative in one coordinate at t, from the numerator N
// and denominator D of the rational form.
struct TConicCoordinate {
    double Value;
    double Slope;
};

// Numerator n and denominator d of one coordinate, with the slope obtained by the quotient rule.
// When W = 1, d = (u + t)^2 = 1 for every t.
TConicCoordinate ConicCoordinate(double S, double C, double E, double W, double T)
{
    const double u = 1.0 - T;
    const double n = S * u * u + 2.0 * W * C * T * u + E * T * T;
    const double d = u * u + 2.0 * W * T * u + T * T;
    const double dn = -2.0 * S * u + 2.0 * W * C * (1.0 - 2.0 * T) + 2.0 * E * T;
    const double dd = -2.0 * u + 2.0 * W * (1.0 - 2.0 * T) + 2.0 * T;
    return { n / d, (dn * d - n * dd) / (d * d) };
}

// The parameter where one coordinate turns back, or -1.
float ConicExtreme(double VS, double VC, double VE, double W)
{
    // The candidate parameters are the roots of this quadratic in t, built from one coordinate's
    // three values and W.
    const TQuadRoots roots = SolveQuadratic((VS - VC) * W, VS - VE + 2.0 * W * (VC - VS), (VS - VE) * (W - 1.0));
    if (roots.Count == 1)
        return roots.R1 > 0.0 && roots.R1 < 1.0 ? static_cast<float>(roots.R1) : -1.0f;
    if (roots.Count != 2)
        return -1.0f;
    // Non-positive roots are replaced by 1, and the smaller remaining root is taken. Roots within
    // 1e-5 of either end count as none, so an endpoint is never reported as an extreme.
    const double t = std::min(roots.R1 <= 0.0 ? 1.0 : roots.R1, roots.R2 <= 0.0 ? 1.0 : roots.R2);
    return t > 1e-5 && t < 0.99999 ? static_cast<float>(t) : -1.0f;
}

// Evaluated relative to S, so there is no constant term and S itself gives 0.
double ImplicitValue(const TConicImplicit& K, double X, double Y)
{
    return K.K4 * X * X + K.K3 * X * Y + K.K2 * Y * Y + K.K1 * X + K.K0 * Y;
}

// Squared distance estimate of P from the conic: Q^2 / |grad Q|^2.
double ImplicitDistanceSq(const TConicImplicit& K, const TGPPointF& S, const TGPPointF& P)
{
    const double x = static_cast<double>(P.X) - S.X;
    const double y = static_cast<double>(P.Y) - S.Y;
    const double gx = 2.0 * K.K4 * x + K.K3 * y + K.K1;
    const double gy = 2.0 * K.K2 * y + K.K3 * x + K.K0;
    const double gradSq = gx * gx + gy * gy;
    // A near-zero gradient returns 0, which counts the point as on the curve.
    if (gradSq <= 1e-12)
        return 0.0;
    const double q = ImplicitValue(K, x, y);
    return q * q / gradSq;
}

bool IsFinitePoint(const TGPPointF& P)
{
    return std::isfinite(P.X) && std::isfinite(P.Y);
}

void AppendCubics(const TConic& Conic, float Tol, int Depth, TBzrArray& Cubics)
{
    const TBzr cubic = ConicToCubic(Conic.S, Conic.C, Conic.E, Conic.W);
    // Recursion stops at ConicToCubicsMaxDepth even when the error is still above Tol, which caps
    // the output at 2^depth cubics.
    if (Depth >= ConicToCubicsMaxDepth || ConicCubicError(Conic.S, Conic.C, Conic.E, cubic, Conic.W) <= Tol) {
        Cubics.push_back(cubic);
        return;
    }
    TConic left, right;
    ConicSplitHalf(Conic.S, Conic.C, Conic.E, Conic.W, left, right);
    AppendCubics(left, Tol, Depth + 1, Cubics);
    AppendCubics(right, Tol, Depth + 1, Cubics);
}

} // namespace

TGPPointF ConicPoint(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float T)
{
    const double t = T;
    if (W == 1.0f) {
        const auto parabola = [t](double S, double C, double E) {
            // Horner form of the plain quadratic Bézier. At t = 0.5 this gives 0.25·S + 0.5·C +
            // 0.25·E.
            return S + t * (t * (E + S - 2.0 * C) + 2.0 * (C - S));
        };
        return StorePoint(parabola(S.X, C.X, E.X), parabola(S.Y, C.Y, E.Y));
    }
    return StorePoint(ConicCoordinate(S.X, C.X, E.X, W, t).Value, ConicCoordinate(S.Y, C.Y, E.Y, W, t).Value);
}

TGPPointF ConicDerivative(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float T)
{
    const double t = T;
    if (W == 1.0f) {
        const auto parabola = [t](double S, double C, double E) { return 2.0 * (t * (E + S - 2.0 * C) + (C - S)); };
        return StorePoint(parabola(S.X, C.X, E.X), parabola(S.Y, C.Y, E.Y));
    }
    return StorePoint(ConicCoordinate(S.X, C.X, E.X, W, t).Slope, ConicCoordinate(S.Y, C.Y, E.Y, W, t).Slope);
}

void ConicSplitHalf(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, TConic& Left, TConic& Right)
{
    // This is the split at t = 0.5. The middle point is the conic evaluated there, each new
    // control sits at w/(w+1) of the way from the end toward C, and both halves get weight
    // sqrt((1+w)/2). For w = 1, the controls are the midpoints of S–C and C–E and the weight stays
    // 1.
    const double w = W;
    const double toControl = w / (w + 1.0);
    const TGPPointF middle = StorePoint((static_cast<double>(S.X) + E.X + 2.0 * w * C.X) / (2.0 * (w + 1.0)),
        (static_cast<double>(S.Y) + E.Y + 2.0 * w * C.Y) / (2.0 * (w + 1.0)));
    const float halfWeight = static_cast<float>(std::sqrt((1.0 + w) / 2.0));
    Left = { S, Towards(S, C, toControl), middle, halfWeight };
    Right = { middle, Towards(E, C, toControl), E, halfWeight };
}

TConic ConicSplitAt(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float T)
{
    if (T == 1.0f)
        return { S, C, E, W };
    if (T == 0.0f)
        return { S, S, S, 0.0f };
    if (W == 1.0f) {
        TConic left { {}, {}, {}, 1.0f };
        TGPPointF r0, r1, r2;
        SplitQuadratic(S, C, E, T, left.S, left.C, left.E, r0, r1, r2);
        return left;
    }
    const double t = T;
    const double denominator = t * (W - 1.0) + 1.0;
    // At T = 0.5 this gives g = W/(W+1) and a weight of sqrt((1+W)/2), the same as ConicSplitHalf.
    // A vanishing denominator falls back to g = 1, which places the control at C.
    const double g = std::fabs(denominator) <= 1e-10 ? 1.0 : t * W / denominator;
    // The radicand is the rational form's denominator at T, positive for W >= 0.
    const double radicand = 1.0 - 2.0 * t * (t - 1.0) * (W - 1.0);
    const double weight = radicand > 0.0 ? denominator / std::sqrt(radicand) : 0.0;
    return { S, Towards(S, C, g), ConicPoint(S, C, E, W, T), static_cast<float>(weight) };
}

TConic ConicSubSegment(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float T0, float T1)
{
    if (T1 == 1.0f)
        return Reversed(ConicSplitAt(E, C, S, W, 1.0f - T0));
    if (T0 == 0.0f)
        return ConicSplitAt(S, C, E, W, T1);
    const TGPPointF p0 = ConicPoint(S, C, E, W, T0);
    const TGPPointF p1 = ConicPoint(S, C, E, W, T1);
    const TGPPointF d0 = ConicDerivative(S, C, E, W, T0);
    const TGPPointF d1 = ConicDerivative(S, C, E, W, T1);
    // p0 + a d0 = p1 + b d1, solved for a.
    const double determinant = CrossD(d1, d0);
    // Parallel end tangents cannot meet, so the piece becomes a straight line with its control at
    // the chord's midpoint and weight 0, the same form that TQRSpline uses for lines.
    if (std::fabs(determinant) < 1e-10) {
        const TGPPointF middle =
            StorePoint((static_cast<double>(p0.X) + p1.X) / 2.0, (static_cast<double>(p0.Y) + p1.Y) / 2.0);
        return { p0, middle, p1, 0.0f };
    }
    const double dX = static_cast<double>(p1.X) - p0.X;
    const double dY = static_cast<double>(p1.Y) - p0.Y;
    const double a = (static_cast<double>(d1.X) * dY - static_cast<double>(d1.Y) * dX) / determinant;
    const TGPPointF control = StorePoint(p0.X + a * d0.X, p0.Y + a * d0.Y);
    // The weight from the shoulder point M: its barycentric coordinates in the
    // triangle p0, control, p1 satisfy w = b1 / (2 sqrt(b0 b2)).
    const TGPPointF m = ConicPoint(S, C, E, W, (T0 + T1) / 2.0f);
    const double product = DoubleArea(p0, control, m) * DoubleArea(control, p1, m);
    // A non-positive product, which happens when the shoulder point lies outside the tangent
    // triangle, gives weight 0.
    const double weight = product > 0.0 ? std::fabs(DoubleArea(p0, p1, m)) / (2.0 * std::sqrt(product)) : 0.0;
    return { p0, control, p1, static_cast<float>(weight) };
}

TBzr ConicToCubic(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W)
{
    // The inner cubic controls lie a fraction k along S→C and E→C. For W = 1, k = 2/3, which is
    // the exact degree elevation of a parabola.
    const double k = 4.0 * W / (3.0 * (W + 1.0));
    return MakeBzr(S, Towards(S, C, k), Towards(E, C, k), E);
}

bool CubicToConic(const TBzr& Z, TConic& Conic)
{
    TGPPointF control;
    // Fails when CubicQuadControl finds no single control point; Conic is then left untouched.
    if (!CubicQuadControl(Z, control))
        return false;
    const auto relative = [&Z](const TGPPointF& P) {
        return std::pair<double, double> { static_cast<double>(P.X) - Z.P0.X, static_cast<double>(P.Y) - Z.P0.Y };
    };
    const auto [x1, y1] = relative(Z.P1);
    const auto [x2, y2] = relative(Z.P2);
    const auto [x3, y3] = relative(Z.P3);
    const auto [cx, cy] = relative(control);
    const double den = 10.0 * (cy * x3 - cx * y3);
    float weight = 1.0f;
    // When the control and end are nearly collinear as seen from P0, the ratio is undefined and
    // the weight stays 1.
    if (std::fabs(den) >= 1e-8) {
        const double ratio = 3.0 * (x3 * (2.0 * y2 + y1) + (y1 - 2.0 * y3) * x2 - (y3 + y2) * x1) / den;
        weight = FunctionTableValue(AreaRatioToWeightTable, static_cast<float>(ratio));
    }
    Conic = { Z.P0, control, Z.P3, weight };
    return true;
}

float ConicAreaFactor(float W)
{
    return FunctionTableValue(WeightToAreaRatioTable, W);
}

float ConicArea(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W)
{
    // The signed area swept from the origin: the chord term S×E/2 plus the segment between chord
    // and arc. For a parabola, the segment is 2/3 of the triangle S, C, E, which gives this closed
    // form.
    if (W == 1.0f)
        return static_cast<float>((2.0 * CrossD(S, C) + 2.0 * CrossD(C, E) + CrossD(S, E)) / 6.0);
    return static_cast<float>(DoubleArea(S, C, E) / 2.0 * ConicAreaFactor(W) + CrossD(S, E) / 2.0);
}

TConicImplicit ConicImplicit(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W)
{
    const double x1 = static_cast<double>(C.X) - S.X;
    const double y1 = static_cast<double>(C.Y) - S.Y;
    const double x2 = static_cast<double>(E.X) - S.X;
    const double y2 = static_cast<double>(E.Y) - S.Y;
    // The coefficients use C and E relative to S, with k = 4W².
    const double k = 4.0 * static_cast<double>(W) * W;
    const double f = k * (x1 * y2 - y1 * x2);
    TConicImplicit implicit;
    implicit.K4 = -k * y1 * (y1 - y2) - y2 * y2;
    implicit.K3 = 2.0 * x2 * y2 + k * (2.0 * x1 * y1 - y1 * x2 - y2 * x1);
    implicit.K2 = -k * x1 * (x1 - x2) - x2 * x2;
    implicit.K1 = -y1 * f;
    implicit.K0 = x1 * f;
    return implicit;
}

float ConicCubicError(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, const TBzr& Z, float W)
{
    // A weight below 0.1 is accepted as fitting at once.
    if (W < 0.1f)
        return 0.0f;
    const TConicImplicit implicit = ConicImplicit(S, C, E, W);
    // Samples the cubic at t = 0.2 and t = 0.8 and scales the worse squared-distance estimate by
    // 1.4. The value is in squared length units.
    const double late = ImplicitDistanceSq(implicit, S, BzrPoint(Z, 0.8f));
    const double early = ImplicitDistanceSq(implicit, S, BzrPoint(Z, 0.2f));
    return static_cast<float>(1.4 * std::max(late, early));
}

float ConicExtremeX(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W)
{
    return ConicExtreme(S.X, C.X, E.X, W);
}

float ConicExtremeY(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W)
{
    return ConicExtreme(S.Y, C.Y, E.Y, W);
}

TBounds2D ConicBounds(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W)
{
    TBounds2D bounds = Bounds2DFromPoints(S, E);
    for (const float t : { ConicExtremeX(S, C, E, W), ConicExtremeY(S, C, E, W) }) {
        // ConicExtreme returns -1 when there is no interior extreme, and this test drops it.
        if (t > 0.0f)
            Bounds2DIncludePoint(bounds, ConicPoint(S, C, E, W, t));
    }
    return bounds;
}

TBzrArray ConicToCubics(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float Tol)
{
    TBzrArray cubics;
    // Non-finite input yields an empty list instead of recursing on NaN errors.
    if (!IsFinitePoint(S) || !IsFinitePoint(C) || !IsFinitePoint(E) || !std::isfinite(W))
        return cubics;
    AppendCubics({ S, C, E, W }, Tol, 0, cubics);
    return cubics;
}

TQRSpline::TQRSpline(const TGPPointF& S, float W, const TGPPointF& E, const TGPPointF& C)
    : FWeight(W)
    , FS(S)
    , FC(C)
    , FE(E)
{
    // A negligible weight, or a control on either end, makes the segment a straight line with
    // weight 0 and its control at the chord's midpoint.
    if (W < 0.01f || C == S || C == E) {
        FC = StorePoint((static_cast<double>(S.X) + E.X) / 2.0, (static_cast<double>(S.Y) + E.Y) / 2.0);
        FWeight = 0.0f;
        FIsLine = true;
    }
    FImplicit = ConicImplicit(FS, FC, FE, FWeight);
}

void TQRSpline::Transform(const IMatrix& M)
{
    FS = M.TransformPoint(FS);
    FC = M.TransformPoint(FC);
    FE = M.TransformPoint(FE);
    // Points are remapped but the weight is kept, since an affine map leaves a conic's weight
    // unchanged. Only the implicit form is rebuilt.
    FImplicit = ConicImplicit(FS, FC, FE, FWeight);
}
