/*
 * Finds the real roots of quadratics in three ways: a plain discriminant solver, a scaled solver
 * that reports double roots and avoids cancellation, and range solvers that keep only roots inside
 * the unit interval less a margin. FilterAscending drops the rejected roots, sorts the rest and
 * pads the result with -1.
 */
#include "Roots_Utils.h"

#include "General_Utils.h"

#include <algorithm>
#include <cmath>

namespace {

TQuadRoots OneRoot(double R)
{
    return { 1, R, -1.0 };
}

TQuadRoots TwoRoots(double R1, double R2)
{
    return { 2, R1, R2 };
}

// Keeps the roots accepted by Keep, ascending, missing ones at -1.
template <typename TKeep> TQuadRoots FilterAscending(const TQuadRoots& Roots, TKeep Keep)
{
    TQuadRoots kept;
    const double found[2] = { Roots.R1, Roots.R2 };
    double values[2] = { -1.0, -1.0 };
    // Only the first Count entries are examined, so the -1 placeholders of a short result never
    // reach Keep.
    for (int i = 0; i < Roots.Count; ++i) {
        if (Keep(found[i]))
            values[kept.Count++] = found[i];
    }
    if (kept.Count == 2 && values[1] < values[0])
        std::swap(values[0], values[1]);
    kept.R1 = values[0];
    kept.R2 = values[1];
    return kept;
}

} // namespace

TQuadRoots SolveQuadratic(double C0, double C1, double C2)
{
    if (std::fabs(C2) <= 1e-10) {
        if (!(std::fabs(C1) >= 1e-10))
            return {};
        return OneRoot(-C0 / C1);
    }
    const double disc = C1 * C1 - 4.0 * C2 * C0;
    if (!(disc >= 1e-10))
        return {};
    const double s = std::sqrt(disc);
    return TwoRoots((-C1 - s) / (2.0 * C2), (s - C1) / (2.0 * C2));
}

TQuadRoots RobustQuadraticRoots(double C0, double C1, double C2)
{
    const auto isZero = [](double V) { return std::fabs(V) < 1e-30; };
    if (isZero(C2)) {
        if (isZero(C1))
            return {};
        return OneRoot(-C0 / C1);
    }
    // Dividing through by C2 gives t^2 + 2h t + d = 0, whose roots are -h plus or minus sqrt(g).
    const double h = C1 / (2.0 * C2);
    const double d = C0 / C2;
    const double g = h * h - d;
    const double tolerance = (std::fabs(g) + 7.0 * h * h + 3.0 * std::fabs(d)) * std::ldexp(1.0, -65);
    if (std::fabs(g) <= tolerance)
        return TwoRoots(-h, -h);
    if (!(g > -tolerance))
        return {};
    const double root = std::sqrt(std::fabs(g));
    // Adding root with the sign of h avoids cancellation, and the other root follows as d / m from
    // the product of roots. For example, C2=1, C1=-3, C0=2 gives h=-1.5, d=2, g=0.25 and m=2, then
    // 2/2=1, so the roots come back as 2 then 1, unsorted.
    const double m = h == 0.0 ? -root : -(h + std::copysign(root, h));
    return TwoRoots(m, d / m);
}

TQuadRoots RootsInRange(double C0, double C1, double C2, double Margin)
{
    return FilterAscending(
        RobustQuadraticRoots(C0, C1, C2), [Margin](double T) { return T >= Margin && T <= 1.0 - Margin; });
}

TQuadRoots SolveQuadraticInRange(float A, float B, float C, float Margin)
{
    const auto inside = [Margin](double T) { return T > Margin && T < 1.0 - Margin; };
    if (IsAlmostZero(A)) {
        if (IsAlmostZero(B))
            return {};
        return FilterAscending(OneRoot(-static_cast<double>(C) / B), inside);
    }
    const double h = -static_cast<double>(B) / 2.0;
    const double disc = h * h - static_cast<double>(A) * C;
    if (!(disc >= 0.0))
        return {};
    const double root = std::sqrt(disc);
    // Taking the larger-magnitude of h - root and h + root avoids cancellation. The roots are then
    // v / A and, since their product is C / A, C / v.
    const double v = std::fabs(h - root) > std::fabs(h + root) ? h - root : h + root;
    if (v == 0.0)
        return {};
    // A root exactly at 1 - Margin still counts here, unlike in the linear case.
    const double second = IsAlmostZero(C) ? 0.0 : C / v;
    return FilterAscending(TwoRoots(v / A, second), [Margin](double T) { return T > Margin && T <= 1.0 - Margin; });
}
