/*
 * Maps one point through an affine matrix, computing in double and rounding the result to float.
 */
#include "FloatGeometry.h"

TGPPointF GPMatrixTransformPoint(const TGPMatrix& M, const TGPPointF& P)
{
    const double x = P.X, y = P.Y;
    return { static_cast<float>(x * M.M11 + y * M.M21 + M.DX), static_cast<float>(x * M.M12 + y * M.M22 + M.DY) };
}
