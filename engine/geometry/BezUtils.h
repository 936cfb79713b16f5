#pragma once

#include "Vector2D_Utils.h"

#include <vector>

// A cubic Bezier with its power-basis coefficients, so that
// B(t) = A*t^3 + B*t^2 + C*t + D per coordinate:
// A = P3 - P0 + 3*(P1 - P2), B = 3*(P0 + P2 - 2*P1), C = 3*(P1 - P0), D = P0.
struct TBzr {
    TGPPointF P0;
    TGPPointF P1;
    TGPPointF P2;
    TGPPointF P3;
    float AX = 0.0f;
    float BX = 0.0f;
    float CX = 0.0f;
    float DX = 0.0f;
    float AY = 0.0f;
    float BY = 0.0f;
    float CY = 0.0f;
    float DY = 0.0f;
};

using TBzrArray = std::vector<TBzr>;

// Recomputes the coefficients after the control points changed.
void BzrUpdate(TBzr& Z);
// The cubic through these control points, coefficients computed.
TBzr MakeBzr(const TGPPointF& P0, const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3);
TGPPointF BzrPoint(const TBzr& Z, float T);
TGPPointF BzrDerivative(const TBzr& Z, float T);
// Bounds of the four control points.
TBounds2D BzrHullBounds(const TBzr& Z);
// True when the control points fit in a box narrower and lower than Tol.
bool BzrIsSmall(const TBzr& Z, float Tol);
// De Casteljau split at T into the parts before and after T.
void BzrSplit(const TBzr& Z, float T, TBzr& Left, TBzr& Right);
// Tangent directions at the ends; a control point that nearly coincides with its
// end point is passed over for the next one.
TGPPointF BzrStartTangent(const TBzr& Z);
TGPPointF BzrEndTangent(const TBzr& Z);
// The turn of the tangent from T0 to T1, taken in the direction the control
// polygon bends, so it may exceed pi in magnitude.
float BzrTurnAngle(const TBzr& Z, float T0, float T1);
// The control point of the quadratic tangent to the cubic at both ends; false
// when the end tangents do not meet ahead of both ends.
bool CubicQuadControl(const TBzr& Z, TGPPointF& Control);
// Length of the quadratic Bezier S, C, E.
float QuadraticArcLength(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E);

// Parameters of the cubic's inflections inside (0.0001, 0.9999), ascending.
std::vector<float> CubicInflections(const TBzr& Z);
// The cubic split at its usable inflections into 1 to 3 pieces; none when the
// whole cubic fits in a Tol x Tol box.
TBzrArray CubicSplitAtInflections(const TBzr& Z, float Tol);
// The tangent turn over the whole cubic, or the sum of the absolute turns of its
// pieces between inflections.
float CubicTotalTurning(const TBzr& Z, bool AtInflections);
// The first parameter inside [0.01, 0.99] where the tangent is parallel to the
// chord P0-P3; false when there is none.
bool CubicChordParallel(const TBzr& Z, float& T);
// The parameter at which the tangent has turned by the fraction 1 - F of the
// cubic's total turn; 0.5 when no such parameter is found.
float CubicTurnFraction(const TBzr& Z, float F);
// The cubic split into 1 to 3 pieces, each turning by less than about 1.96 radians.
TBzrArray CubicSplitByTurning(const TBzr& Z);
