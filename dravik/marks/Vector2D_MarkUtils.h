#pragma once

#include "Vector2D_Utils.h"

#include <array>

// Plane geometry that only the cutter controller needs: the rectangle fit of a
// registration mark and the mark rows build on these.

// (-V.Y, V.X): V turned by a quarter turn.
TGPPointF Perpendicular2D(const TGPPointF& V);

// The crossing of the line through (X1, Y1), (X2, Y2) with the line through
// (X3, Y3), (X4, Y4), computed in double. Parallel lines give false and the
// midpoint of the two first points.
bool LineIntersection2D(
    float X1, float Y1, float X2, float Y2, float X3, float Y3, float X4, float Y4, float& X, float& Y);

// Signed distance of P from the line through A and B: for a line running along +X,
// points at smaller Y lie at a positive distance. The plain distance from A when A
// and B coincide.
float SignedLineDistance2D(const TGPPointF& A, const TGPPointF& B, const TGPPointF& P);

// The closed outline C0, C1, C1 + C2 - C0, C2, C0 of the parallelogram spanned by a
// corner and its two neighbours.
std::array<TGPPointF, 5> ParallelogramCorners(const TGPPointF& C0, const TGPPointF& C1, const TGPPointF& C2);
