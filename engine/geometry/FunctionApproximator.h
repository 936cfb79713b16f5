#pragma once

// A function tabulated at nine ascending knots and interpolated by one cubic per
// interval; the conic kernels use it to relate conic weights to areas.
struct TFunctionTable {
    float X[9];
    float Y[9];
    // Per-interval cubic and quadratic coefficients; the ninth of each is 0.
    float D[9];
    float E[9];
};

// Y[0] at or below X[0], Y[8] at or above X[8], else the interval's cubic, which
// meets Y[i] and Y[i + 1] at the interval ends.
float FunctionTableValue(const TFunctionTable& Table, float X);

// The area between a curve and its chord as a fraction of its control triangle,
// mapped to the weight of the conic that encloses that fraction.
extern const TFunctionTable AreaRatioToWeightTable;
// The conic weight mapped to the area of the conic segment as a fraction of its
// control triangle.
extern const TFunctionTable WeightToAreaRatioTable;
