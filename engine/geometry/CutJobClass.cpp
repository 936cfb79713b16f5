#include "CutJobClass.h"

#include "BezUtils.h"
#include "General_Utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Splitting limit of one quadratic (2^14 pieces): far beyond what any tolerance in
// use needs, and a bound on the points a damaged contour can produce.
constexpr int MaxFlattenDepth = 14;
// Points of one corner arc at most.
constexpr double MaxArcPoints = 3600.0;

TGPPointF Midpoint(const TGPPointF& A, const TGPPointF& B)
{
    return PointFLerp(A, B, 0.5f);
}

// Appends the quadratic S, C, E without S: its end when the control lies within
// the tolerance of the chord, else both halves in turn.
void FlattenQuadratic(TCutPath& Path, const TGPPointF& S, const TGPPointF& C, const TGPPointF& E, float Tol, int Depth)
{
    if (Depth >= MaxFlattenDepth || PointFLineDistanceSq(S, E, C) <= 4.0f * Tol) {
        Path.push_back(E);
        return;
    }
    const TGPPointF c1 = Midpoint(S, C), c2 = Midpoint(C, E);
    const TGPPointF m = Midpoint(c1, c2);
    FlattenQuadratic(Path, S, c1, m, Tol, Depth + 1);
    FlattenQuadratic(Path, m, c2, E, Tol, Depth + 1);
}

void AddCorner(TCutPath& Path, const TGPPointF& A, const TGPPointF& B, const TGPPointF& C, float Offset, float Limit,
    float StepsPerRadian)
{
    const TGPPointF d1 = PointFDelta(A, B), d2 = PointFDelta(B, C);
    const float turn = VectorTurnAngle(d1.X, d1.Y, d2.X, d2.Y);
    const TGPPointF o = PointFSetLength(d1, Offset);
    // A turn that is no number gets no arc either.
    if (!(std::abs(turn) >= Limit)) {
        Path.push_back(PointFAdd(B, o));
        return;
    }
    const double steps = std::min(std::trunc(std::abs(static_cast<double>(turn)) * StepsPerRadian), MaxArcPoints);
    const int k = static_cast<int>(steps) + 2;
    for (int j = 0; j < k; ++j)
        Path.push_back(PointFAdd(B, PointFRotate(o, static_cast<float>(static_cast<double>(turn) * j / (k - 1)))));
}

} // namespace

void TCutContour::AddPoint(const TGPPointF& P, int32_t Flags)
{
    if (!FPoints.empty() && PointFDistanceSq(PointAt(Count() - 1), P) < 0.0025f) {
        FPoints.back().Flags &= ~CutPtControl;
        return;
    }
    FPoints.push_back({ P.X, P.Y, Flags });
}

bool TCutContour::IsOpen() const
{
    return Count() < 4 || PointFDistanceSq(PointAt(0), PointAt(Count() - 1)) > 1.0f;
}

TCutPath TCutContour::MakeCutPath(const TGPPointF& EndDirection, float Tolerance, float Overcut, float BladeOffset,
    float CornerAngle, float ArcStep) const
{
    const int n = Count();
    if (n <= 1)
        return {};
    for (const TCutPt& p : FPoints)
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return {};

    TCutPath flat { PointAt(0) };
    for (int k = 1; k < n; ++k) {
        const bool afterControl = IsControl(k - 1);
        if (!IsControl(k)) {
            if (!afterControl)
                flat.push_back(PointAt(k));
            continue;
        }
        // A control point at the very end has no quadratic to end: it is the end.
        if (k + 1 >= n) {
            flat.push_back(PointAt(k));
            continue;
        }
        const TGPPointF c = PointAt(k);
        const TGPPointF s = afterControl ? Midpoint(PointAt(k - 1), c) : PointAt(k - 1);
        const TGPPointF e = IsControl(k + 1) ? Midpoint(PointAt(k + 1), c) : PointAt(k + 1);
        FlattenQuadratic(flat, s, c, e, Tolerance, 0);
    }
    if (!IsOpen() && Overcut > 0.0f && n >= 3)
        AddOvercut(flat, Tolerance, Overcut);

    if (IsAlmostZero(BladeOffset))
        return flat;
    if (flat.size() < 2)
        return {};
    // Degrees become radians whatever the sign of the offset; a trailing blade
    // (negative offset) gets no arcs, as the controller's own compensation.
    const float cornerLimit =
        BladeOffset > 0.0f ? CornerAngle * std::numbers::pi_v<float> / 180.0f : 2.0f * std::numbers::pi_v<float>;
    // A step that is no positive angle gives arcs of one step.
    const double stepRadians = static_cast<double>(ArcStep) * std::numbers::pi / 180.0;
    const float stepsPerRadian =
        ArcStep > 0.0f && std::isfinite(ArcStep) ? static_cast<float>(std::min(1.0 / stepRadians, MaxArcPoints)) : 0.0f;
    TCutPath result;
    const size_t last = flat.size() - 1;
    const TGPPointF before = PointFAdd(flat[0], PointFDelta(flat[1], flat[0]));
    for (size_t i = 0; i <= last; ++i) {
        const TGPPointF& a = i == 0 ? before : flat[i - 1];
        const TGPPointF c = i == last ? PointFAdd(flat[last], EndDirection) : flat[i + 1];
        AddCorner(result, a, flat[i], c, BladeOffset, cornerLimit, stepsPerRadian);
    }
    return result;
}

void TCutContour::AddOvercut(TCutPath& Path, float Tolerance, float Overcut) const
{
    const TGPPointF p0 = PointAt(0), p1 = PointAt(1);
    if (!IsControl(1)) {
        const float d = PointFLength(PointFDelta(p0, p1));
        if (IsAlmostZero(d))
            return;
        Path.push_back(PointFLerp(p0, p1, std::min(Overcut / d, 1.0f)));
        return;
    }
    const TGPPointF e = IsControl(2) ? Midpoint(PointAt(2), p1) : PointAt(2);
    const float length = QuadraticArcLength(p0, p1, e);
    if (IsAlmostZero(length))
        return;
    const float t = std::min(Overcut / length, 1.0f);
    const TGPPointF c1 = PointFLerp(p0, p1, t), c2 = PointFLerp(p1, e, t);
    FlattenQuadratic(Path, p0, c1, PointFLerp(c1, c2, t), Tolerance / 4.0f, 0);
}

void TCutJob::Add(std::unique_ptr<TCutContour> Contour)
{
    if (Contour)
        FContours.push_back(std::move(Contour));
}

TCutContour* TCutJob::GetContour(int I) const
{
    return I >= 0 && I < Count() ? FContours[I].get() : nullptr;
}

void TCutJob::SwapXY()
{
    for (auto& contour : FContours)
        for (TCutPt& p : contour->Points())
            std::swap(p.X, p.Y);
}
