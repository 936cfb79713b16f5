#pragma once

#include "BezUtils.h"
#include "MatrixClass.h"
#include "Vector2D_Utils.h"

// Rational quadratic (conic) segments: start S, control C, end E and weight W >= 0,
// B(t) = (S (1-t)^2 + 2 W C t (1-t) + E t^2) / ((1-t)^2 + 2 W t (1-t) + t^2).
// W = 1 is a parabola, W < 1 an ellipse arc, W > 1 a hyperbola arc, W = 0 the
// chord S-E.

struct TConic {
    TGPPointF S;
    TGPPointF C;
    TGPPointF E;
    float W = 0.0f;
};

// The implicit equation K4 x^2 + K3 x y + K2 y^2 + K1 x + K0 y = 0 of a conic, in
// coordinates relative to its start point.
struct TConicImplicit {
    double K4 = 0.0;
    double K3 = 0.0;
    double K2 = 0.0;
    double K1 = 0.0;
    double K0 = 0.0;
};

TGPPointF ConicPoint(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float T);
TGPPointF ConicDerivative(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float T);
// The halves at t = 0.5, both with weight sqrt((1 + W) / 2).
void ConicSplitHalf(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, TConic& Left, TConic& Right);
// The part from 0 to T as a conic of its own.
TConic ConicSplitAt(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float T);
// The part from T0 to T1 (T0 < T1), running from the point at T0 to the point at T1.
TConic ConicSubSegment(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float T0, float T1);
// The cubic that approximates the conic (exact for W = 1).
TBzr ConicToCubic(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W);
// The conic tangent to the cubic at both ends that encloses the same area with its
// chord; false when the end tangents do not meet ahead of the ends.
bool CubicToConic(const TBzr& Z, TConic& Conic);
// Area of the conic segment as a fraction of its control triangle.
float ConicAreaFactor(float W);
// The segment's contribution to a shoelace area sum.
float ConicArea(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W);
TConicImplicit ConicImplicit(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W);
// An estimate of the squared distance between the conic and the cubic Z, from the
// cubic's points at t = 0.2 and t = 0.8; 0 when W < 0.1.
float ConicCubicError(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, const TBzr& Z, float W);
// The parameter of the conic's extreme in X (or Y) strictly inside the segment; -1
// when the coordinate is monotonic.
float ConicExtremeX(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W);
float ConicExtremeY(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W);
TBounds2D ConicBounds(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W);
// Cubics that follow the conic within the squared distance Tol: the conic's cubic
// when ConicCubicError allows it, else the two halves in turn, halving at most
// ConicToCubicsMaxDepth times. A conic with a non-finite coordinate or weight gives
// no cubic.
TBzrArray ConicToCubics(const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float W, float Tol);
constexpr int ConicToCubicsMaxDepth = 12;

// One segment of a contour as a conic; a straight segment is a line spline with
// its control point at the middle and weight 0.
class TQRSpline {
public:
    // A weight below 0.01 or a control point on S or E makes a line spline.
    TQRSpline(const TGPPointF& S, float W, const TGPPointF& E, const TGPPointF& C);

    // Maps S, C and E by M; the weight is kept (an affine map keeps it).
    void Transform(const IMatrix& M);

    float Weight() const { return FWeight; }
    const TGPPointF& S() const { return FS; }
    const TGPPointF& C() const { return FC; }
    const TGPPointF& E() const { return FE; }
    const TConicImplicit& Implicit() const { return FImplicit; }
    bool IsLine() const { return FIsLine; }

private:
    float FWeight;
    TGPPointF FS;
    TGPPointF FC;
    TGPPointF FE;
    TConicImplicit FImplicit;
    bool FIsLine = false;
};
