#pragma once

#include "Vector2D_Utils.h"

#include <array>

// The stored form of an affine map and of a placed rectangle. Both are the same
// 24 bytes of six singles; TAffine2D keeps the offset first, unlike the element
// order M11, M12, M21, M22, DX, DY of matrices (TGPMatrix), so the two orders are
// different types and reach each other only through Affine2DToElements and
// ElementsToAffine2D. Results are computed in double and stored as singles.

// (x, y) maps to (x·M11 + y·M21 + DX, x·M12 + y·M22 + DY).
struct TAffine2D {
    float DX = 0.0f;
    float DY = 0.0f;
    float M11 = 1.0f;
    float M12 = 0.0f;
    float M21 = 0.0f;
    float M22 = 1.0f;

    friend bool operator==(const TAffine2D&, const TAffine2D&) = default;
};

// Where the top-left, top-right and bottom-left corners of a rectangle land; the
// fourth corner is XCorner + YCorner - Origin.
struct TFrame2D {
    TGPPointF Origin;
    TGPPointF XCorner;
    TGPPointF YCorner;

    friend bool operator==(const TFrame2D&, const TFrame2D&) = default;
};

static_assert(sizeof(TAffine2D) == 24 && sizeof(TFrame2D) == 24);

// The five points of a mapped rectangle: its four corners and the first again.
using TQuadPolygon = std::array<TGPPointF, 5>;

constexpr TAffine2D IdentityAffine2D {};

TGPPointF Affine2DTransformPoint(const TAffine2D& A, const TGPPointF& P);
TAffine2D MakeAffine2D(float DX, float DY, float M11, float M12, float M21, float M22);
void Affine2DSetScaleOffset(TAffine2D& A, float SX, float SY, float DX, float DY);
// The x axis (SX, 0) and the y axis (SY·Shear, SY), both rotated by Angle
// (radians), become (M11, M12) and (M21, M22); the offset is (DX, DY).
void Affine2DFromParams(TAffine2D& A, float SX, float SY, float DX, float DY, float Angle, float Shear);
// A followed by B.
TAffine2D Affine2DMultiply(const TAffine2D& A, const TAffine2D& B);
// The identity when A is singular (|determinant| < 1e-10).
TAffine2D Affine2DInverse(const TAffine2D& A);
// The map that takes the corners of F1 onto those of F2; the identity when F1's
// corners lie on one line (doubled area below 1e-10).
TAffine2D Affine2DFromFrames(const TFrame2D& F1, const TFrame2D& F2);
// Bounds R1 onto bounds R2, each axis scaled and shifted.
TAffine2D Affine2DFromBounds(const TBounds2D& R1, const TBounds2D& R2);
// AsFrame false: the map of the unit square onto R; true: R's frame read as a
// record of six singles.
TAffine2D Bounds2DToAffine2D(const TBounds2D& R, bool AsFrame);
TFrame2D Bounds2DToFrame2D(const TBounds2D& R);
// The same 24 bytes seen the other way.
TFrame2D Affine2DAsFrame2D(const TAffine2D& A);
TAffine2D Frame2DAsAffine2D(const TFrame2D& F);
TFrame2D Frame2DTransform(const TAffine2D& A, const TFrame2D& F);
TFrame2D Frame2DOffset(const TFrame2D& F, const TGPPointF& P);
TFrame2D Frame2DRotate(const TFrame2D& F, const TGPPointF& Center, float Angle);
TGPPointF Frame2DFourthCorner(const TFrame2D& F);
TBounds2D Frame2DBounds(const TFrame2D& F);
TQuadPolygon Affine2DTransformBounds(const TAffine2D& A, const TBounds2D& R);
TBounds2D QuadBounds(const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3, const TGPPointF& P4);
TGPMatrix Affine2DToElements(const TAffine2D& A);
TAffine2D ElementsToAffine2D(const TGPMatrix& E);
// The matrix of the drawing interface; the same element order as Affine2DToElements.
TGPMatrix Affine2DToGPMatrix(const TAffine2D& A);
