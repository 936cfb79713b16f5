/*
 * Plane helpers for the mark geometry: a quarter-turn perpendicular, the crossing of two lines and
 * a signed point-to-line distance, both worked in double and narrowed to float, and the closed
 * outline of a parallelogram built from one corner and its two neighbours.
 */
#include "Vector2D_MarkUtils.h"

#include "General_Utils.h"

#include <cmath>

TGPPointF Perpendicular2D(const TGPPointF& V)
{
    return { -V.Y, V.X };
}

bool LineIntersection2D(
    float X1, float Y1, float X2, float Y2, float X3, float Y3, float X4, float Y4, float& X, float& Y)
{
    const double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2, x3 = X3, y3 = Y3, x4 = X4, y4 = Y4;
    const double Den = (x1 - x2) * (y4 - y3) - (x4 - x3) * (y1 - y2);
    // The determinant is narrowed to float before the near-zero test, so parallel lines are judged
    // by IsAlmostZero's float threshold.
    if (IsAlmostZero(static_cast<float>(Den))) {
        X = static_cast<float>((x1 + x3) / 2);
        Y = static_cast<float>((y1 + y3) / 2);
        return false;
    }
    // T is the position along the first line, 0 at (X1, Y1) and 1 at (X2, Y2): the line through
    // (0,0), (2,0) and the line x = 1 give Den -2, T 0.5 and the point (1, 0).
    const double T = ((y4 - y3) * (x1 - x3) - (x4 - x3) * (y1 - y3)) / Den;
    X = static_cast<float>(x1 + T * (x2 - x1));
    Y = static_cast<float>(y1 + T * (y2 - y1));
    return true;
}

float SignedLineDistance2D(const TGPPointF& A, const TGPPointF& B, const TGPPointF& P)
{
    const double DX = static_cast<double>(B.X) - A.X;
    const double DY = static_cast<double>(B.Y) - A.Y;
    const double Length = std::sqrt(DX * DX + DY * DY);
    const double PX = static_cast<double>(P.X) - A.X;
    const double PY = static_cast<double>(P.Y) - A.Y;
    if (Length < 1e-8)
        return static_cast<float>(std::sqrt(PX * PX + PY * PY));
    return static_cast<float>((DY * PX - DX * PY) / Length);
}

std::array<TGPPointF, 5> ParallelogramCorners(const TGPPointF& C0, const TGPPointF& C1, const TGPPointF& C2)
{
    const TGPPointF Opposite = PointFSub(PointFAdd(C1, C2), C0);
    return { C0, C1, Opposite, C2, C0 };
}
