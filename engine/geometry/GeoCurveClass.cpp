/*
 * Stores a curve as one flat array of flagged points: on-curve points, and conic control points
 * that carry an encoded weight. Start flags split the array into contours, and one affine matrix
 * is applied whenever points are read for measuring, drawing or exporting. Points are built
 * between BeginPath and EndPath, which may nest; only the outermost EndPath appends the pending
 * points and rebuilds the contours, smooth flags and bounds. A TGeoContour is an index range into
 * its owner's array and caches its bounds and signed area until DropCaches. The file also reads
 * and writes the little-endian stored form and makes quadratic-only and reversed copies.
 */
#include "GeoCurveClass.h"

#include "Assertion.h"
#include "GPPath.h"
#include "General_Utils.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace {

constexpr const char* UnitName = "GeoCurveClass";

// The depth limit of splitting a conic into quadratics: a slab-wide arc meets the
// copy tolerance within seven levels, and the limit bounds the work of a damaged
// curve (at most 3^8 pieces per conic).
constexpr int MaxQuadraticSplitDepth = 8;

// The precision the quadratic copies and reversed copies are built at.
constexpr float CopyTolerance = 0.0001f;

float ToSingle(double V)
{
    return static_cast<float>(V);
}

bool IsFinitePoint(const TCurvePt& P)
{
    return std::isfinite(P.X) && std::isfinite(P.Y);
}

bool IsFiniteAffine(const TAffine2D& A)
{
    return std::isfinite(A.DX) && std::isfinite(A.DY) && std::isfinite(A.M11) && std::isfinite(A.M12)
        && std::isfinite(A.M21) && std::isfinite(A.M22);
}

TGPPointF PointOf(const TCurvePt& P)
{
    return { P.X, P.Y };
}

bool IsControl(const TCurvePt& P)
{
    return (P.Flags & CurvePtControl) != 0;
}

// Little-endian access to the stored forms.
void PutU16(uint8_t* At, uint16_t V)
{
    // The low byte is written first; GetU16 reads it back in the same order.
    At[0] = static_cast<uint8_t>(V);
    At[1] = static_cast<uint8_t>(V >> 8);
}

void PutU32(uint8_t* At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        At[i] = static_cast<uint8_t>(V >> (8 * i));
}

void PutSingle(uint8_t* At, float V)
{
    uint32_t bits;
    std::memcpy(&bits, &V, 4);
    PutU32(At, bits);
}

uint16_t GetU16(const uint8_t* At)
{
    return static_cast<uint16_t>(At[0] | (At[1] << 8));
}

uint32_t GetU32(const uint8_t* At)
{
    return static_cast<uint32_t>(At[0]) | (static_cast<uint32_t>(At[1]) << 8) | (static_cast<uint32_t>(At[2]) << 16)
        | (static_cast<uint32_t>(At[3]) << 24);
}

float GetSingle(const uint8_t* At)
{
    const uint32_t bits = GetU32(At);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

QPoint RoundedPoint(const TGPPointF& P)
{
    return { static_cast<int>(std::nearbyint(static_cast<double>(P.X))),
        static_cast<int>(std::nearbyint(static_cast<double>(P.Y))) };
}

bool RoundsSafely(const TGPPointF& P)
{
    // Only coordinates below 1e9 in magnitude are rounded, which keeps the conversion to int
    // within range.
    return std::abs(P.X) < 1e9f && std::abs(P.Y) < 1e9f;
}

} // namespace

// Weight coding

uint16_t EncodeConicWeight(float W)
{
    // NaN codes as weight 0, and other weights are clamped to [0, 10]. Weights in [0, 2] map
    // linearly onto [0, 0.5], and weights in (2, 10] map onto (0.5, 1]. For example, W = 1 gives
    // 0.25, which codes as 16384, and W = 6 gives 0.75, which codes as 49151.
    const float w = std::isnan(W) ? 0.0f : ClampSingle(W, 0.0f, 10.0f);
    float v = w > 2.0f ? ToSingle((static_cast<double>(w) - 2.0) * 0.0625 + 0.5) : w * 0.25f;
    v = ClampSingle(v, 0.0f, 1.0f);
    return static_cast<uint16_t>(std::nearbyint(static_cast<double>(v) * 65535.0));
}

float DecodeConicWeight(uint16_t Code)
{
    // This inverts the encoding piece by piece. Code 49151 gives x ≈ 0.749996, which decodes to a
    // weight of about 5.9999, so the round trip is exact only up to the 16-bit step.
    const float x = ToSingle(Code / 65535.0);
    return x > 0.5f ? ToSingle((static_cast<double>(x) - 0.5) * 16.0 + 2.0) : 4.0f * x;
}

// Stored forms

std::array<uint8_t, CurveHeaderSize> CurveHeaderToBytes(const TCurveHeader& Header)
{
    // The buffer starts zeroed, so bytes 2 and 3 stay 0. Flags occupy bytes 0 and 1, the
    // attributes start at 4, 8 and 12, the six matrix singles fill bytes 16 to 39, and the point
    // count is at 40.
    std::array<uint8_t, CurveHeaderSize> bytes {};
    bytes[0] = Header.Filled ? 1 : 0;
    bytes[1] = Header.Closed ? 1 : 0;
    PutU32(&bytes[4], static_cast<uint32_t>(Header.Attribute1));
    PutU32(&bytes[8], static_cast<uint32_t>(Header.Attribute2));
    PutU32(&bytes[12], static_cast<uint32_t>(Header.Attribute3));
    const TAffine2D& m = Header.Matrix;
    // The matrix order DX, DY, M11, M12, M21, M22 must match the order in which
    // CurveHeaderFromBytes reads the singles back.
    const float matrix[6] = { m.DX, m.DY, m.M11, m.M12, m.M21, m.M22 };
    for (int i = 0; i < 6; ++i)
        PutSingle(&bytes[16 + 4 * i], matrix[i]);
    PutU32(&bytes[40], static_cast<uint32_t>(Header.PointCount));
    return bytes;
}

TCurveHeader CurveHeaderFromBytes(std::span<const uint8_t, CurveHeaderSize> Bytes)
{
    TCurveHeader header;
    header.Filled = Bytes[0] != 0;
    header.Closed = Bytes[1] != 0;
    header.Attribute1 = static_cast<int32_t>(GetU32(&Bytes[4]));
    header.Attribute2 = static_cast<int32_t>(GetU32(&Bytes[8]));
    header.Attribute3 = static_cast<int32_t>(GetU32(&Bytes[12]));
    header.Matrix = { GetSingle(&Bytes[16]), GetSingle(&Bytes[20]), GetSingle(&Bytes[24]), GetSingle(&Bytes[28]),
        GetSingle(&Bytes[32]), GetSingle(&Bytes[36]) };
    header.PointCount = static_cast<int32_t>(GetU32(&Bytes[40]));
    return header;
}

void AppendCurvePtBytes(const TCurvePt& Pt, std::vector<uint8_t>& Bytes)
{
    // Each record holds X at offset 0, Y at 4, the flags byte at 8, the weight at 9 and 10, and
    // the spare byte at 11.
    uint8_t record[CurvePtSize];
    PutSingle(&record[0], Pt.X);
    PutSingle(&record[4], Pt.Y);
    record[8] = Pt.Flags;
    PutU16(&record[9], Pt.Weight);
    record[11] = Pt.Spare;
    Bytes.insert(Bytes.end(), record, record + CurvePtSize);
}

TCurvePt CurvePtFromBytes(std::span<const uint8_t, CurvePtSize> Bytes)
{
    TCurvePt pt;
    pt.X = GetSingle(&Bytes[0]);
    pt.Y = GetSingle(&Bytes[4]);
    pt.Flags = Bytes[8];
    pt.Weight = GetU16(&Bytes[9]);
    pt.Spare = Bytes[11];
    return pt;
}

void AppendStoredCurve(const TGeoCurve& Curve, std::vector<uint8_t>& Bytes)
{
    TCurveHeader header;
    TCurvePtArray points;
    Curve.SaveToHeader(header, points);
    const auto head = CurveHeaderToBytes(header);
    Bytes.insert(Bytes.end(), head.begin(), head.end());
    for (const TCurvePt& p : points)
        AppendCurvePtBytes(p, Bytes);
}

std::unique_ptr<TGeoCurve> ReadStoredCurve(std::span<const uint8_t> Bytes, size_t& Used)
{
    // Used stays 0 on every failure, so a caller stepping through a buffer by Used does not
    // advance past bad data.
    Used = 0;
    if (Bytes.size() < CurveHeaderSize)
        return nullptr;
    const TCurveHeader header = CurveHeaderFromBytes(Bytes.first<CurveHeaderSize>());
    if (header.PointCount < 0)
        return nullptr;
    const size_t count = static_cast<size_t>(header.PointCount);
    // Dividing the remaining bytes by the record size, instead of multiplying the count, keeps a
    // huge PointCount from overflowing the size check.
    if ((Bytes.size() - CurveHeaderSize) / CurvePtSize < count)
        return nullptr;
    TCurvePtArray points(count);
    for (size_t i = 0; i < count; ++i)
        points[i] = CurvePtFromBytes(Bytes.subspan(CurveHeaderSize + i * CurvePtSize).first<CurvePtSize>());
    Used = CurveHeaderSize + count * CurvePtSize;
    // CreateFromHeader builds the contours and bounds but keeps the stored flags, including smooth
    // flags, as they were saved.
    return TGeoCurve::CreateFromHeader(header, std::move(points));
}

// TGeoContour

TGeoContour::TGeoContour(TGeoCurve& Owner, int FirstIndex, int LastIndex, int Index)
    : FOwner(Owner)
    , FFirstIndex(FirstIndex)
    , FLastIndex(LastIndex)
    , FClosed((Owner.FPoints[FirstIndex].Flags & CurvePtContourClosed) != 0)
    , FIndex(Index)
{
}

bool TGeoContour::IsClosed() const
{
    // The closed flag is cached at construction, and the assertion checks that the start point's
    // flag still agrees with it. A contour also counts as closed when the whole curve is Closed,
    // but Next and Prev wrap around only by the contour's own flag.
    const bool stored = (FOwner.FPoints[FFirstIndex].Flags & CurvePtContourClosed) != 0;
    plat::Assert(stored == FClosed, UnitName, __LINE__);
    return FClosed || FOwner.Closed;
}

bool TGeoContour::HasClosingLine() const
{
    // When the last point is a control point, its conic already wraps to the first point, so no
    // separate closing line is needed.
    return IsClosed() && !IsControl(FOwner.FPoints[FLastIndex]);
}

int TGeoContour::Next(int I) const
{
    if (I < FLastIndex)
        return I + 1;
    // -1 marks the end of an open contour; GetConic and the walks below treat it as "no
    // neighbour".
    return FClosed ? FFirstIndex : -1;
}

int TGeoContour::Prev(int I) const
{
    if (I > FFirstIndex)
        return I - 1;
    return FClosed ? FLastIndex : -1;
}

bool TGeoContour::GetConic(int I, TConic& Conic) const
{
    const TCurvePt& control = FOwner.FPoints[I];
    plat::Assert(IsControl(control), UnitName, __LINE__);
    const int prev = Prev(I), next = Next(I);
    // A control point at an open end lacks one neighbour, so no conic is formed and callers skip
    // that point.
    if (prev < 0 || next < 0)
        return false;
    // The conic points are the stored, unmapped coordinates, and the weight is decoded from the
    // control point's 16-bit code.
    Conic = { FOwner.StoredPoint(prev), PointOf(control), FOwner.StoredPoint(next), DecodeConicWeight(control.Weight) };
    return true;
}

TBounds2D TGeoContour::GetBounds()
{
    if (FBoundsValid)
        return FBounds;
    // On-curve points are included after the owner's matrix maps them. A conic is bounded from its
    // three mapped points, so its bounds follow the curve itself and not only its control
    // triangle.
    TBounds2D r = EmptyBounds2D;
    for (int i = FFirstIndex; i <= FLastIndex; ++i) {
        if (!IsControl(FOwner.FPoints[i])) {
            Bounds2DIncludePoint(r, FOwner.GetMappedPoint(i));
            continue;
        }
        TConic k;
        if (GetConic(i, k))
            r = Bounds2DUnion(r, ConicBounds(FOwner.Map(k.S), FOwner.Map(k.C), FOwner.Map(k.E), k.W));
    }
    FBounds = r;
    FBoundsValid = true;
    return r;
}

float TGeoContour::SignedArea()
{
    // Zero serves as the "not computed" marker, so a contour whose area is exactly zero is
    // recomputed on every call.
    if (FSignedArea != 0.0f)
        return FSignedArea;
    double area = 0.0;
    const TCurvePtArray& pts = FOwner.FPoints;
    // Each point is paired with its predecessor. A line adds its half-cross only when both ends
    // are on-curve. A conic adds its area once, at its control point.
    for (int i = FFirstIndex + 1; i <= FLastIndex; ++i) {
        if (IsControl(pts[i])) {
            TConic k;
            if (GetConic(i, k))
                area += ConicArea(FOwner.Map(k.S), FOwner.Map(k.C), FOwner.Map(k.E), k.W);
        } else if (!IsControl(pts[i - 1])) {
            area += PointFHalfCross(FOwner.GetMappedPoint(i - 1), FOwner.GetMappedPoint(i));
        }
    }
    if (HasClosingLine())
        area += PointFHalfCross(FOwner.GetMappedPoint(FLastIndex), FOwner.GetMappedPoint(FFirstIndex));
    FSignedArea = ToSingle(area);
    return FSignedArea;
}

std::vector<TQRSpline> TGeoContour::MakeSplines() const
{
    return Splines(true);
}

std::vector<TQRSpline> TGeoContour::Splines(bool Mapped) const
{
    // Mapped is false when ReversedCopy needs the stored coordinates because the copy keeps the
    // same matrix.
    const auto map = [&](const TGPPointF& P) { return Mapped ? FOwner.Map(P) : P; };
    const auto line = [&](int A, int B) {
        const TGPPointF s = map(FOwner.StoredPoint(A)), e = map(FOwner.StoredPoint(B));
        // A line is expressed as a spline with weight 0 whose control point is its start.
        return TQRSpline(s, 0.0f, e, s);
    };
    std::vector<TQRSpline> splines;
    const TCurvePtArray& pts = FOwner.FPoints;
    for (int i = FFirstIndex + 1; i <= FLastIndex; ++i) {
        if (IsControl(pts[i])) {
            TConic k;
            if (GetConic(i, k))
                splines.emplace_back(map(k.S), k.W, map(k.E), map(k.C));
        } else if (!IsControl(pts[i - 1])) {
            splines.push_back(line(i - 1, i));
        }
    }
    // The closing line is skipped when the last stored point equals the first, which avoids a
    // zero-length spline.
    if (HasClosingLine() && !(FOwner.StoredPoint(FLastIndex) == FOwner.StoredPoint(FFirstIndex)))
        splines.push_back(line(FLastIndex, FFirstIndex));
    return splines;
}

void TGeoContour::DropCaches()
{
    // This resets both cache markers so the next GetBounds or SignedArea call recomputes from the
    // points.
    FBoundsValid = false;
    FSignedArea = 0.0f;
}

// TGeoCurve

TGeoCurve::TGeoCurve(const TAffine2D* Matrix)
    : FMatrix(Matrix != nullptr ? *Matrix : IdentityAffine2D)
{
}

std::unique_ptr<TGeoCurve> TGeoCurve::CreateFromHeader(const TCurveHeader& Header, TCurvePtArray Points)
{
    // The header's matrix becomes the curve's matrix, and the points are taken over as stored.
    auto curve = std::make_unique<TGeoCurve>(&Header.Matrix);
    curve->Filled = Header.Filled;
    curve->Closed = Header.Closed;
    curve->Attribute1 = Header.Attribute1;
    curve->Attribute2 = Header.Attribute2;
    curve->Attribute3 = Header.Attribute3;
    curve->FPoints = std::move(Points);
    curve->RebuildContours();
    curve->GetBounds();
    // Marking the curve built keeps a later empty BeginPath/EndPath pair from triggering Rebuild,
    // which would clear the loaded smooth flags.
    curve->FBuilt = true;
    return curve;
}

void TGeoCurve::SaveToHeader(TCurveHeader& Header, TCurvePtArray& Points) const
{
    Header.Filled = Filled;
    Header.Closed = Closed;
    Header.Attribute1 = Attribute1;
    Header.Attribute2 = Attribute2;
    Header.Attribute3 = Attribute3;
    Header.Matrix = FMatrix;
    Header.PointCount = PointCount();
    Points = FPoints;
}

void TGeoCurve::RequireBuilding(int Line) const
{
    plat::Assert(FDepth > 0, UnitName, Line);
}

void TGeoCurve::BeginPath(float Tolerance)
{
    // Only the outermost BeginPath clears the pending points and sets the tolerance; nested calls
    // keep the outer tolerance.
    if (FDepth == 0) {
        FPending.clear();
        FOpenStart = -1;
        FTolerance = Tolerance;
        FTolerance2 = Tolerance * Tolerance;
    }
    ++FDepth;
}

void TGeoCurve::AppendPending(const TGPPointF& P, uint8_t Flags, uint16_t Weight)
{
    TCurvePt pt;
    pt.X = P.X;
    pt.Y = P.Y;
    pt.Flags = Flags;
    pt.Weight = Weight;
    FPending.push_back(pt);
}

void TGeoCurve::AddPoint(const TGPPointF& P)
{
    RequireBuilding(__LINE__);
    // The first point of a contour gets the start flag, and its pending index is kept in
    // FOpenStart. Later points within the tolerance of the last kept point are dropped. With
    // CopyTolerance 0.0001, that means squared distances up to 1e-8.
    if (FOpenStart < 0) {
        FOpenStart = static_cast<int>(FPending.size());
        AppendPending(P, CurvePtContourStart, 0);
        FLastPoint = P;
        return;
    }
    if (PointFDistanceSq(P, FLastPoint) <= FTolerance2)
        return;
    AppendPending(P, 0, 0);
    FLastPoint = P;
}

void TGeoCurve::AddConic(const TGPPointF& P0, const TGPPointF& Control, const TGPPointF& P2, float Weight)
{
    RequireBuilding(__LINE__);
    AddPoint(P0);
    // The control point is kept only for a nonzero weight lying beyond the tolerance from both
    // ends; otherwise the conic collapses to a line. P0 is usually dropped as a duplicate of the
    // previous end, which lets consecutive conics share their endpoints.
    if (!IsAlmostZero(Weight) && PointFDistanceSq(Control, FLastPoint) > FTolerance2
        && PointFDistanceSq(Control, P2) > FTolerance2)
        AppendPending(Control, CurvePtControl, EncodeConicWeight(Weight));
    AddPoint(P2);
}

void TGeoCurve::EndContour(bool ClosedContour)
{
    RequireBuilding(__LINE__);
    // With no open contour, this is a no-op, so calling EndContour twice is harmless.
    if (FOpenStart < 0 || FPending.empty())
        return;
    FLastPoint = PointOf(FPending.back());
    TCurvePt& start = FPending[FOpenStart];
    // The start flag is forced on and the closed flag is cleared before being set again, so the
    // same point always carries exactly the requested closed state.
    start.Flags = static_cast<uint8_t>((start.Flags | CurvePtContourStart) & ~CurvePtContourClosed);
    if (ClosedContour) {
        start.Flags |= CurvePtContourClosed;
        const int last = static_cast<int>(FPending.size()) - 1;
        // A last point that repeats the start of a closed contour is removed, because the closing
        // is implied.
        if (last != FOpenStart && PointFDistanceSq(PointOf(FPending[last]), PointOf(start)) <= FTolerance2)
            FPending.pop_back();
        FLastPoint = PointOf(FPending[FOpenStart]);
    }
    FOpenStart = -1;
}

void TGeoCurve::EndPath()
{
    if (FDepth == 0)
        return;
    // Only the outermost EndPath ends a still-open contour, as open.
    if (FDepth == 1 && FOpenStart >= 0)
        EndContour(false);
    if (--FDepth > 0)
        return;
    // Pending points are appended after any existing points, so each build session adds contours
    // instead of replacing them.
    if (!FPending.empty()) {
        FPoints.insert(FPoints.end(), FPending.begin(), FPending.end());
        FBuilt = false;
    }
    FPending.clear();
    if (!FBuilt)
        Rebuild();
}

void TGeoCurve::AddRectangle(const TBounds2D& R)
{
    // The four corners run from (MinX, MinY) to (MaxX, MinY), (MaxX, MaxY) and (MinX, MaxY), and
    // the contour is closed. Like AddPoint, this needs an open BeginPath. If a contour is already
    // open, the corners continue it.
    AddPoint({ R.MinX, R.MinY });
    AddPoint({ R.MaxX, R.MinY });
    AddPoint({ R.MaxX, R.MaxY });
    AddPoint({ R.MinX, R.MaxY });
    EndContour(true);
}

void TGeoCurve::AddCubic(const TBzr& Cubic, float Tolerance)
{
    // q1 and q2 are the quadratic control points implied by each end of the cubic. If they
    // coincide, the cubic is a raised quadratic. For example, P0 (0,0), P1 (2/3,4/3), P2
    // (4/3,4/3), P3 (2,0) gives q1 = q2 = (1,2).
    const TGPPointF q1 = PointFAdd(Cubic.P0, PointFScale(PointFSub(Cubic.P1, Cubic.P0), 1.5f));
    const TGPPointF q2 = PointFAdd(Cubic.P3, PointFScale(PointFSub(Cubic.P2, Cubic.P3), 1.5f));
    if (PointFDistanceSq(q1, q2) <= Tolerance * Tolerance) {
        AddConic(Cubic.P0, PointFLerp(q1, q2, 0.5f), Cubic.P3, 1.0f);
        return;
    }
    // One budget is shared by all pieces of this cubic, and each piece that passes the size check
    // uses one unit. Once the budget is negative, splitting stops and any fitted conic is accepted
    // regardless of its error.
    int budget = 40;
    TBzrArray pieces = CubicSplitAtInflections(Cubic, Tolerance);
    // A cubic without inflections is split by turning instead, so each piece bends only a limited
    // amount before fitting.
    if (pieces.size() == 1)
        pieces = CubicSplitByTurning(pieces[0]);
    for (const TBzr& piece : pieces)
        AddCubicPiece(piece, Tolerance, budget);
}

void TGeoCurve::AddCubicPiece(const TBzr& Piece, float Tol, int& Budget)
{
    const float tol = Tol, tol2 = Tol * Tol;
    const TBounds2D hull = BzrHullBounds(Piece);
    // A piece whose hull is smaller than the tolerance in both directions adds no points at all.
    if (Bounds2DWidth(hull) < tol && Bounds2DHeight(hull) < tol)
        return;
    --Budget;
    const auto nearChord = [&](const TGPPointF& P) {
        float bestSq = tol2, x = 0.0f, y = 0.0f;
        return SegmentNearestPoint(bestSq, x, y, Piece.P0.X, Piece.P0.Y, Piece.P3.X, Piece.P3.Y, P.X, P.Y);
    };
    // When both inner control points lie near the chord, the piece is taken as a straight line
    // from P0 to P3.
    if (nearChord(Piece.P1) && nearChord(Piece.P2)) {
        AddPoint(Piece.P0);
        AddPoint(Piece.P3);
        return;
    }
    TConic k;
    const bool fitted = CubicToConic(Piece, k);
    // The conic is accepted when its squared error is within tol², or when the budget is spent.
    if (fitted && (Budget < 0 || tol2 >= ConicCubicError(k.S, k.C, k.E, Piece, k.W))) {
        AddConic(k.S, k.C, k.E, k.W);
        return;
    }
    // While budget remains, the piece is halved at t = 0.5 and each half is tried again.
    if (Budget >= 0) {
        TBzr left, right;
        BzrSplit(Piece, 0.5f, left, right);
        AddCubicPiece(left, Tol, Budget);
        AddCubicPiece(right, Tol, Budget);
        return;
    }
    // This is reached only with the budget spent and no conic fitted, so the chord is used.
    AddPoint(Piece.P0);
    AddPoint(Piece.P3);
}

void TGeoCurve::AddGPPath(const TGPPath& Path)
{
    const TGPRectF b = Path.GetBounds();
    // The tolerance is one thousandth of the bounds' diagonal, but at least 1e-5. For example,
    // bounds of 300 by 400 have a diagonal of 500, which gives a tolerance of 0.5.
    const float tol =
        std::max(ToSingle(std::hypot(static_cast<double>(b.Width), static_cast<double>(b.Height)) / 1000.0), 1e-5f);
    const std::vector<TGPPointF>& points = Path.Points();
    const std::vector<uint8_t>& types = Path.Types();
    TGPPointF segmentStart;
    TGPPointF collected[3];
    int count = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t type = types[i];
        const uint8_t kind = type & PathPointTypePathTypeMask;
        if (kind == PathPointTypeStart || kind == PathPointTypeLine) {
            // A type byte of exactly 0 is a start point with no flags. After the first point, it
            // ends the previous contour as open.
            if (type == 0 && i > 0)
                EndContour(false);
            AddPoint(points[i]);
            segmentStart = points[i];
            count = 0;
        } else if (kind == PathPointTypeBezier) {
            // Bezier points arrive in threes. Together with segmentStart, each triple forms one
            // cubic.
            collected[count++] = points[i];
            if (count == 3) {
                count = 0;
                const TGPPointF p0 = segmentStart, p3 = collected[2];
                // q = (3·(P1 + P2) − (P0 + P3)) / 4 is the quadratic control point. r1 and r2 are
                // the cubic controls that raising (P0, q, P3) would give. If both match, the
                // segment is stored exactly as a parabola.
                const TGPPointF q = PointFScale(
                    PointFSub(PointFAdd(PointFScale(collected[0], 3), PointFScale(collected[1], 3)), PointFAdd(p0, p3)),
                    0.25f);
                const TGPPointF r1 = PointFAdd(p0, PointFScale(PointFSub(q, p0), 2.0f / 3.0f));
                const TGPPointF r2 = PointFAdd(p3, PointFScale(PointFSub(q, p3), 2.0f / 3.0f));
                if (PointFDistanceSq(r1, collected[0]) < 1e-8f && PointFDistanceSq(r2, collected[1]) < 1e-8f)
                    AddConic(p0, q, p3, 1.0f);
                else
                    AddCubic(MakeBzr(p0, collected[0], collected[1], p3), tol);
                segmentStart = p3;
            }
        }
        // The close flag can sit on a point of any kind and ends the contour as closed.
        if ((type & PathPointTypeCloseSubpath) != 0)
            EndContour(true);
    }
}

TGeoContour* TGeoCurve::GetContour(int I)
{
    return I >= 0 && I < ContourCount() ? FContours[I].get() : nullptr;
}

TGPPointF TGeoCurve::StoredPoint(int I) const
{
    return PointOf(FPoints[I]);
}

// Stored points stay unmapped, and every read for measuring, drawing or exporting goes through the
// curve's matrix here.
TGPPointF TGeoCurve::Map(const TGPPointF& P) const
{
    return Affine2DTransformPoint(FMatrix, P);
}

TGPPointF TGeoCurve::GetMappedPoint(int I) const
{
    return Map(StoredPoint(I));
}

TBounds2D TGeoCurve::GetBounds()
{
    if (FBoundsValid)
        return FBounds;
    TBounds2D r = EmptyBounds2D;
    // Rebuild and TransformPoints clear this cache; the contours keep their own caches.
    for (auto& contour : FContours)
        r = Bounds2DUnion(r, contour->GetBounds());
    FBounds = r;
    FBoundsValid = true;
    return r;
}

float TGeoCurve::SignedArea()
{
    // This total is not cached; it sums the contours' cached areas in double precision.
    double area = 0.0;
    for (auto& contour : FContours)
        area += contour->SignedArea();
    return ToSingle(area);
}

TGPPath TGeoCurve::MakeGPPath(const IMatrix* M, float Tolerance) const
{
    // Winding fill with one figure per contour. Points pass first through the curve's own matrix
    // and then through M.
    TGPPath path(TGPFillMode::Winding);
    const auto map = [&](const TGPPointF& P) {
        const TGPPointF p = Map(P);
        return M != nullptr ? M->TransformPoint(p) : p;
    };
    for (const auto& contour : FContours) {
        path.StartFigure();
        TGPPointF current = map(StoredPoint(contour->FFirstIndex));
        for (int i = contour->FFirstIndex + 1; i <= contour->FLastIndex; ++i) {
            if (IsControl(FPoints[i])) {
                TConic k;
                // A conic at an open end is skipped, and current is left unchanged.
                if (contour->Next(i) < 0 || !contour->GetConic(i, k))
                    continue;
                const TConic mapped { map(k.S), map(k.C), map(k.E), k.W };
                for (const TBzr& z : ConicToCubics(mapped.S, mapped.C, mapped.E, mapped.W, Tolerance))
                    path.AddBezier(z.P0, z.P1, z.P2, z.P3);
                // Lines start from current, so a line after a conic continues from the conic's
                // mapped end.
                current = mapped.E;
            } else if (!IsControl(FPoints[i - 1])) {
                const TGPPointF p = map(StoredPoint(i));
                path.AddLine(current, p);
                current = p;
            }
        }
        // For a closed contour the path's own closing draws the closing segment.
        if (contour->IsClosed())
            path.CloseFigure();
    }
    return path;
}

void TGeoCurve::DrawToCanvas(QPainter& Canvas, const TBounds2D& Clip, const IMatrix* M) const
{
    // An identity matrix is created only when M is null, and the TRef keeps it alive while m
    // refers to it.
    const TRef<IMatrix> identity = M == nullptr ? TMatrixObj::Create() : nullptr;
    const IMatrix& m = M != nullptr ? *M : *identity;
    // Clip is in the coordinates before M. Contour bounds are compared with Clip, and conic hulls,
    // being in device coordinates, are compared with deviceClip.
    const TBounds2D deviceClip = m.TransformBounds(Clip);
    const auto map = [&](const TGPPointF& P) { return m.TransformPoint(Map(P)); };
    const auto drawLine = [&](const TGPPointF& A, const TGPPointF& B) {
        if (RoundsSafely(A) && RoundsSafely(B))
            Canvas.drawLine(RoundedPoint(A), RoundedPoint(B));
    };
    const auto drawBezier = [&](const TBzr& Z) {
        if (!RoundsSafely(Z.P0) || !RoundsSafely(Z.P1) || !RoundsSafely(Z.P2) || !RoundsSafely(Z.P3))
            return;
        QPainterPath path(RoundedPoint(Z.P0));
        path.cubicTo(RoundedPoint(Z.P1), RoundedPoint(Z.P2), RoundedPoint(Z.P3));
        Canvas.drawPath(path);
    };
    for (const auto& contour : FContours) {
        if (!Bounds2DOverlap(contour->GetBounds(), Clip, 0.0f))
            continue;
        for (int i = contour->FFirstIndex + 1; i <= contour->FLastIndex; ++i) {
            if (IsControl(FPoints[i])) {
                TConic k;
                if (!contour->GetConic(i, k))
                    continue;
                const TConic mapped { map(k.S), map(k.C), map(k.E), k.W };
                TBounds2D hull = Bounds2DFromPoints(mapped.S, mapped.E);
                Bounds2DIncludePoint(hull, mapped.C);
                // For positive weights, a conic lies inside its control triangle, so a hull
                // outside the clip has nothing to draw.
                if (Bounds2DOverlap(hull, deviceClip, 0.0f))
                    for (const TBzr& z : ConicToCubics(mapped.S, mapped.C, mapped.E, mapped.W, 0.25f))
                        drawBezier(z);
            } else if (!IsControl(FPoints[i - 1])) {
                drawLine(map(StoredPoint(i - 1)), map(StoredPoint(i)));
            }
        }
        if (contour->HasClosingLine())
            drawLine(map(StoredPoint(contour->FLastIndex)), map(StoredPoint(contour->FFirstIndex)));
    }
}

void TGeoCurve::TransformPoints(const TAffine2D& A)
{
    // Only the stored points move and the matrix is unchanged. The contours stay valid because
    // their index ranges do not change, but their caches are dropped.
    for (TCurvePt& p : FPoints) {
        const TGPPointF q = Affine2DTransformPoint(A, PointOf(p));
        p.X = q.X;
        p.Y = q.Y;
    }
    FBoundsValid = false;
    for (auto& contour : FContours)
        contour->DropCaches();
}

void TGeoCurve::Rebuild()
{
    FBoundsValid = false;
    // Contours must exist before UpdateSmoothFlags walks them, and GetBounds then fills the cache
    // from the new contours.
    RebuildContours();
    UpdateSmoothFlags();
    GetBounds();
    FBuilt = true;
}

void TGeoCurve::RebuildContours()
{
    FContours.clear();
    // h is the last index. With fewer than two points the loop below does not run and no contour
    // is made.
    const int h = PointCount() - 1;
    // A matrix that is no number maps every point to no number: such a curve has
    // no contour that could be measured, drawn or cut.
    if (!IsFiniteAffine(FMatrix))
        return;
    const auto addContour = [&](int First, int Last) {
        for (int i = First; i <= Last; ++i)
            if (!IsFinitePoint(FPoints[i]))
                return; // a contour with a point that is no number is left out
        FContours.push_back(std::make_unique<TGeoContour>(*this, First, Last, ContourCount()));
    };
    int r = 0;
    // A contour closes at i when the next point carries a start flag, or at h when the next point
    // is the last one. A single-point range (e == r) is dropped. For example, six points with
    // start flags at 0 and 3 give contours 0..2 and 3..5.
    for (int i = 0; i < h;) {
        const int n = i + 1;
        if ((FPoints[n].Flags & CurvePtContourStart) != 0 || n == h) {
            const int e = n == h ? h : i;
            if (e > r)
                addContour(r, e);
            r = n;
        }
        i = n;
    }
}

void TGeoCurve::UpdateSmoothFlags()
{
    constexpr float Limit = 0.9996954f;
    for (const auto& contour : FContours) {
        const auto at = [&](int I) { return StoredPoint(I); };
        for (int a = contour->FFirstIndex; a <= contour->FLastIndex; ++a) {
            // Every smooth flag is cleared first. An on-curve neighbour of a control point is then
            // marked smooth when the direction into it and the direction out of it agree within
            // the Limit passed to PointFSameDirection.
            FPoints[a].Flags &= static_cast<uint8_t>(~CurvePtSmooth);
            if (!IsControl(FPoints[a]))
                continue;
            const int d = contour->Prev(a);
            const int e = d >= 0 ? contour->Prev(d) : -1;
            if (e >= 0 && PointFSameDirection(PointFSub(at(d), at(e)), PointFSub(at(a), at(d)), Limit))
                FPoints[d].Flags |= CurvePtSmooth;
            const int f = contour->Next(a);
            const int g = f >= 0 ? contour->Next(f) : -1;
            if (g >= 0 && PointFSameDirection(PointFSub(at(f), at(a)), PointFSub(at(g), at(f)), Limit))
                FPoints[f].Flags |= CurvePtSmooth;
        }
    }
}

std::unique_ptr<TGeoCurve> TGeoCurve::CopyAsQuadratics(const IMatrix* M, float) const
{
    // The copy has an identity matrix, and its points are mapped by M. Callers build M from the
    // source's own matrix, so the copy holds final coordinates.
    auto copy = std::make_unique<TGeoCurve>();
    const auto map = [&](const TGPPointF& P) { return M != nullptr ? M->TransformPoint(P) : P; };
    copy->BeginPath(CopyTolerance);
    for (const auto& contour : FContours) {
        for (int i = contour->FFirstIndex + 1; i <= contour->FLastIndex; ++i) {
            if (IsControl(FPoints[i])) {
                TConic k;
                if (contour->GetConic(i, k))
                    copy->AddQuadratics({ map(k.S), map(k.C), map(k.E), k.W }, 0);
            } else if (!IsControl(FPoints[i - 1])) {
                // Both ends of the line are added; AddPoint drops the start when it repeats the
                // previous point.
                copy->AddPoint(map(StoredPoint(i - 1)));
                copy->AddPoint(map(StoredPoint(i)));
            }
        }
        // When the last point is a control point, its conic has already returned to the start, and
        // the copy's contour is ended as open.
        copy->EndContour(contour->HasClosingLine());
    }
    copy->EndPath();
    copy->Closed = Closed;
    copy->Filled = Filled;
    copy->Attribute1 = Attribute1;
    copy->Attribute2 = Attribute2;
    return copy;
}

void TGeoCurve::AddQuadratics(const TConic& K, int Depth)
{
    // A conic mapped beyond the single range has nothing to approximate.
    if (!std::isfinite(K.S.X) || !std::isfinite(K.S.Y) || !std::isfinite(K.C.X) || !std::isfinite(K.C.Y)
        || !std::isfinite(K.E.X) || !std::isfinite(K.E.Y) || !std::isfinite(K.W))
        return;
    // A tiny weight, or a control point almost on an end, is treated as a straight line between
    // the ends.
    if (K.W <= 0.01f || PointFDistanceSq(K.S, K.C) < 1e-6f || PointFDistanceSq(K.C, K.E) < 1e-6f) {
        AddPoint(K.S);
        AddPoint(K.E);
        return;
    }
    const TGPPointF md = ConicPoint(K.S, K.C, K.E, K.W, 0.5f);
    const TGPPointF mp = ConicPoint(K.S, K.C, K.E, 1.0f, 0.5f);
    // md is the conic's midpoint and mp is the parabola's midpoint. Above weight 0.8, a conic
    // whose midpoint is within the copy's tolerance of the parabola's is taken as that parabola.
    const bool parabolic = K.W > 0.8f && (IsAlmostZero(K.W - 1.0f) || PointFDistanceSq(md, mp) <= FTolerance2);
    // Past the depth limit the parabola through the same points is the best left.
    if (parabolic || Depth >= MaxQuadraticSplitDepth) {
        AddConic(K.S, K.C, K.E, 1.0f);
        return;
    }
    // A weight of 1 or more is split into thirds. A smaller weight is halved at its midpoint.
    if (K.W >= 1.0f) {
        for (int third = 0; third < 3; ++third) {
            AddQuadratics(ConicSubSegment(K.S, K.C, K.E, K.W, third / 3.0f, (third + 1) / 3.0f), Depth + 1);
        }
        return;
    }
    TConic first, second;
    ConicSplitHalf(K.S, K.C, K.E, K.W, first, second);
    AddQuadratics(first, Depth + 1);
    AddQuadratics(second, Depth + 1);
}

std::unique_ptr<TGeoCurve> TGeoCurve::ReversedCopy() const
{
    // The copy keeps the matrix and reads unmapped splines, so the stored coordinates pass through
    // unchanged. Walking the splines backwards and swapping each one's ends reverses the
    // direction.
    auto copy = std::make_unique<TGeoCurve>(&FMatrix);
    copy->Filled = Filled;
    copy->Closed = Closed;
    copy->Attribute1 = Attribute1;
    copy->Attribute2 = Attribute2;
    copy->BeginPath(CopyTolerance);
    for (const auto& contour : FContours) {
        const std::vector<TQRSpline> splines = contour->Splines(false);
        for (auto it = splines.rbegin(); it != splines.rend(); ++it) {
            if (it->IsLine()) {
                copy->AddPoint(it->E());
                copy->AddPoint(it->S());
            } else {
                copy->AddConic(it->E(), it->C(), it->S(), it->Weight());
            }
        }
        // IsClosed also counts the curve's Closed flag, so a contour of a closed curve becomes
        // explicitly closed in the copy.
        copy->EndContour(contour->IsClosed());
    }
    copy->EndPath();
    return copy;
}

// TCompoundGeo

void TCompoundGeo::Add(std::unique_ptr<TGeoCurve> Curve)
{
    // A null curve is ignored. Otherwise the bounds cache is cleared so the new curve is included.
    if (!Curve)
        return;
    FCurves.push_back(std::move(Curve));
    FBoundsValid = false;
}

TGeoCurve* TCompoundGeo::GetCurve(int I) const
{
    return I >= 0 && I < Count() ? FCurves[I].get() : nullptr;
}

TBounds2D TCompoundGeo::GetBounds()
{
    if (FBoundsValid)
        return FBounds;
    TBounds2D r = EmptyBounds2D;
    for (auto& curve : FCurves)
        r = Bounds2DUnion(r, curve->GetBounds());
    FBounds = r;
    FBoundsValid = true;
    return r;
}

TRef<TCompoundGeo> TCompoundGeo::CopyAsQuadratics(TCompoundGeo* Source, bool Orient, float Tolerance)
{
    if (Source == nullptr)
        return nullptr;
    TRef<TCompoundGeo> result = MakeRef<TCompoundGeo>();
    for (auto& curve : Source->FCurves) {
        // Each curve's own matrix is applied while copying, so every copy holds final coordinates.
        const TRef<IMatrix> m = Affine2DToIMatrix(curve->GetMatrix());
        std::unique_ptr<TGeoCurve> copy = curve->CopyAsQuadratics(m.get(), Tolerance);
        // With Orient set, each copy with negative signed area is replaced by its reversal.
        if (Orient && copy->SignedArea() < 0.0f)
            copy = copy->ReversedCopy();
        result->Add(std::move(copy));
    }
    return result;
}

std::unique_ptr<TGeoCurve> CopyCurveAsQuadratics(const TGeoCurve* Curve)
{
    if (Curve == nullptr)
        return nullptr;
    const TRef<IMatrix> m = Affine2DToIMatrix(Curve->GetMatrix());
    // The curve's own matrix is applied while copying, so the result has an identity matrix.
    return Curve->CopyAsQuadratics(m.get(), 0.5f);
}
