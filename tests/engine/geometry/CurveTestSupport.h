#pragma once

#include "Vector2D_Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Both coordinates of a point within Tol of the expected ones.
inline void ExpectNear(const TGPPointF& Actual, const TGPPointF& Expected, double Tol)
{
    EXPECT_NEAR(Actual.X, Expected.X, Tol);
    EXPECT_NEAR(Actual.Y, Expected.Y, Tol);
}

// Distance of P from the polyline through Points.
inline double PolylineDistance(const std::vector<TGPPointF>& Points, const TGPPointF& P)
{
    double best = INFINITY;
    for (size_t i = 1; i < Points.size(); ++i) {
        const double ax = Points[i - 1].X, ay = Points[i - 1].Y;
        const double dx = Points[i].X - ax, dy = Points[i].Y - ay;
        const double lengthSq = dx * dx + dy * dy;
        double f = lengthSq > 0 ? ((P.X - ax) * dx + (P.Y - ay) * dy) / lengthSq : 0.0;
        f = std::clamp(f, 0.0, 1.0);
        best = std::min(best, std::hypot(P.X - (ax + f * dx), P.Y - (ay + f * dy)));
    }
    return best;
}
