#pragma once

// Quadratic root solvers of the curve kernels. Every solver returns its roots as a
// value; none keeps state between calls.

// Up to two roots; a root that was not found reads -1.
struct TQuadRoots {
    int Count = 0;
    double R1 = -1.0;
    double R2 = -1.0;
};

// C2*t^2 + C1*t + C0 = 0. With |C2| <= 1e-10 the linear equation (no root when
// |C1| < 1e-10). A discriminant below 1e-10 counts as no root, so a double root is
// not reported. Two roots come in the order (-C1 - s) / 2C2, (s - C1) / 2C2.
TQuadRoots SolveQuadratic(double C0, double C1, double C2);

// C2*t^2 + C1*t + C0 = 0 with coefficients below 1e-30 in magnitude taken as zero.
// A double root (within a tolerance scaled to the coefficients) is reported twice.
TQuadRoots RobustQuadraticRoots(double C0, double C1, double C2);

// The roots of RobustQuadraticRoots that lie within [Margin, 1 - Margin], ascending.
TQuadRoots RootsInRange(double C0, double C1, double C2, double Margin);

// A*t^2 + B*t + C = 0 with roots kept only inside (Margin, 1 - Margin), ascending.
TQuadRoots SolveQuadraticInRange(float A, float B, float C, float Margin);
