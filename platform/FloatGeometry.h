#pragma once

// The single-precision point, rectangle and matrix of the drawing interface the
// system was designed on. Every area uses them: paths, matrices and all geometry.

struct TGPPointF {
    float X = 0.0f;
    float Y = 0.0f;

    friend bool operator==(const TGPPointF&, const TGPPointF&) = default;
};

struct TGPRectF {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;

    friend bool operator==(const TGPRectF&, const TGPRectF&) = default;
};

// An affine map in the drawing interface's element order M11, M12, M21, M22, DX,
// DY: (x, y) goes to (x·M11 + y·M21 + DX, x·M12 + y·M22 + DY).
struct TGPMatrix {
    float M11 = 1.0f;
    float M12 = 0.0f;
    float M21 = 0.0f;
    float M22 = 1.0f;
    float DX = 0.0f;
    float DY = 0.0f;

    friend bool operator==(const TGPMatrix&, const TGPMatrix&) = default;
};

// P mapped by M, evaluated in double and rounded to single.
TGPPointF GPMatrixTransformPoint(const TGPMatrix& M, const TGPPointF& P);
