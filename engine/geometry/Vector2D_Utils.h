#pragma once

#include "FloatGeometry.h"
#include "IntGeometry.h"

#include <vector>

// Points, bounds and vector helpers of all geometry. Document space is in
// millimetres, origin at the top left, y growing downward. Every operation
// evaluates in double and rounds to single when it stores a result; angles are
// radians.

// Valid when MaxX > MinX and MaxY > MinY.
struct TBounds2D {
    float MinX = 0.0f;
    float MinY = 0.0f;
    float MaxX = 0.0f;
    float MaxY = 0.0f;

    friend bool operator==(const TBounds2D&, const TBounds2D&) = default;
};

using TBounds2DArray = std::vector<TBounds2D>;

// The start of every bounds accumulation: the first include or union replaces it.
constexpr TBounds2D EmptyBounds2D { 2147483648.0f, 2147483648.0f, -2147483648.0f, -2147483648.0f };

// Points and vectors

TGPPointF MakePointF(float X, float Y);
TGPPointF PointFAdd(const TGPPointF& A, const TGPPointF& B);
// A - B.
TGPPointF PointFSub(const TGPPointF& A, const TGPPointF& B);
// B - A, the vector from A to B.
TGPPointF PointFDelta(const TGPPointF& A, const TGPPointF& B);
TGPPointF PointFDirection(const TGPPointF& A, const TGPPointF& B);
TGPPointF PointFScale(const TGPPointF& P, float S);
float PointFLength(const TGPPointF& V);
float PointFDot(const TGPPointF& A, const TGPPointF& B);
// Signed area of the triangle (origin, A, B).
float PointFHalfCross(const TGPPointF& A, const TGPPointF& B);
float TriangleSignedArea(const TGPPointF& A, const TGPPointF& B, const TGPPointF& C);
// V scaled to length L; a zero vector counts as length 1, so it stays zero.
TGPPointF PointFSetLength(const TGPPointF& V, float L);
// Rotation about the origin.
TGPPointF PointFRotate(const TGPPointF& P, float Angle);
float PointFDistanceSq(const TGPPointF& A, const TGPPointF& B);
float PointFDistanceSq(float X1, float Y1, float X2, float Y2);
// A + (B - A) * T.
TGPPointF PointFLerp(const TGPPointF& A, const TGPPointF& B, float T);
// T * B + (1 - T) * A.
TGPPointF PointFBlend(const TGPPointF& A, const TGPPointF& B, float T);
// The signed angle that turns A onto B, in -pi .. pi.
float PointFAngleBetween(const TGPPointF& A, const TGPPointF& B);
// The turn from the incoming to the outgoing direction, folded into -pi .. pi.
float VectorTurnAngle(float InX, float InY, float OutX, float OutY);
// Squared distance of P from the infinite line through A and B (from A when the
// two coincide).
float PointFLineDistanceSq(const TGPPointF& A, const TGPPointF& B, const TGPPointF& P);
// True when the angle between A and B has a positive cosine whose square is above Limit.
bool PointFSameDirection(const TGPPointF& A, const TGPPointF& B, float Limit);
// True when A and B are parallel or antiparallel within |cos| > Limit.
bool PointFParallel(const TGPPointF& A, const TGPPointF& B, float Limit);
// Both coordinates rounded half down.
TPoint PointFRound(const TGPPointF& P);
TGPPointF PointToPointF(const TPoint& P);
// The unit vector from A to B; (0, 0) when they coincide.
TGPPointF UnitDirection2D(const TGPPointF& A, const TGPPointF& B);

// Segments and curves

// Offers the point of segment A-B nearest to P as a candidate for the running best
// (BestSq, NearX, NearY); true when the candidate was taken.
bool SegmentNearestPoint(
    float& BestSq, float& NearX, float& NearY, float AX, float AY, float BX, float BY, float PX, float PY);
// De Casteljau split of the quadratic Bezier P0-P1-P2 at T into two halves.
void SplitQuadratic(const TGPPointF& P0, const TGPPointF& P1, const TGPPointF& P2, float T, TGPPointF& L0,
    TGPPointF& L1, TGPPointF& L2, TGPPointF& R0, TGPPointF& R1, TGPPointF& R2);
// The point where the ray from A along DirA meets the ray from B along DirB; false
// when the rays do not meet ahead of both start points.
bool TangentIntersection(
    const TGPPointF& A, const TGPPointF& DirA, const TGPPointF& B, const TGPPointF& DirB, TGPPointF& C);

// Bounds

TBounds2D MakeBounds2D(float MinX, float MinY, float MaxX, float MaxY);
TBounds2D Bounds2DFromPoints(const TGPPointF& A, const TGPPointF& B);
// Grows R to contain P.
void Bounds2DIncludePoint(TBounds2D& R, const TGPPointF& P);
TBounds2D Bounds2DUnion(const TBounds2D& R1, const TBounds2D& R2);
// No validity test: check the result with Bounds2DIsValid.
TBounds2D Bounds2DIntersect(const TBounds2D& R1, const TBounds2D& R2);
TBounds2D Bounds2DNormalize(const TBounds2D& R);
TBounds2D Bounds2DInflate(const TBounds2D& R, float D);
bool Bounds2DIsValid(const TBounds2D& R);
// Overlap of the normalised bounds, touching within Tol included.
bool Bounds2DOverlap(const TBounds2D& R1, const TBounds2D& R2, float Tol);
float Bounds2DWidth(const TBounds2D& R);
float Bounds2DHeight(const TBounds2D& R);
// Each side rounded half down.
TRect Bounds2DToRect(const TBounds2D& R);
TBounds2D RectToBounds2D(const TRect& R);
TGPRectF Bounds2DToRectF(const TBounds2D& R);
TBounds2D RectFToBounds2D(const TGPRectF& R);
