#pragma once

#include "Affine2D_Utils.h"
#include "MatrixClass.h"
#include "QRSplineClass.h"
#include "ReleaseObjClass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QPainter;
class TGPPath;
class TGeoCurve;

// Flag bits of a curve point.
constexpr uint8_t CurvePtControl = 0x01; // control point of a conic
constexpr uint8_t CurvePtSmooth = 0x02; // smooth node
constexpr uint8_t CurvePtContourStart = 0x04; // first point of a contour
constexpr uint8_t CurvePtContourClosed = 0x08; // on a contour's first point: the contour is closed

// One point of a curve, 12 bytes without padding, as it is stored. Weight holds
// the encoded conic weight of a control point (0 on other points).
struct __attribute__((packed)) TCurvePt {
    float X = 0.0f;
    float Y = 0.0f;
    uint8_t Flags = 0;
    uint16_t Weight = 0;
    uint8_t Spare = 0;
};
static_assert(sizeof(TCurvePt) == 12);

using TCurvePtArray = std::vector<TCurvePt>;

// The stored head of one curve; 76 bytes when stored (see CurveHeaderToBytes).
struct TCurveHeader {
    bool Filled = true;
    bool Closed = true;
    int32_t Attribute1 = 0;
    int32_t Attribute2 = 0;
    int32_t Attribute3 = 0;
    TAffine2D Matrix;
    int32_t PointCount = 0;
};

constexpr size_t CurveHeaderSize = 76;
constexpr size_t CurvePtSize = 12;

// Weight codes: weights 0 to 2 take codes 0 to 32768 linearly, 2 to 10 the rest.
// Weights outside 0 .. 10 (and NaN, stored as 0) are clamped before coding.
uint16_t EncodeConicWeight(float W);
float DecodeConicWeight(uint16_t Code);

// The stored forms, little-endian whatever the machine.
std::array<uint8_t, CurveHeaderSize> CurveHeaderToBytes(const TCurveHeader& Header);
TCurveHeader CurveHeaderFromBytes(std::span<const uint8_t, CurveHeaderSize> Bytes);
void AppendCurvePtBytes(const TCurvePt& Pt, std::vector<uint8_t>& Bytes);
TCurvePt CurvePtFromBytes(std::span<const uint8_t, CurvePtSize> Bytes);

// One stored curve, header and points, appended to Bytes.
void AppendStoredCurve(const TGeoCurve& Curve, std::vector<uint8_t>& Bytes);
// Reads one stored curve from the start of Bytes; null when the bytes end early or
// the point count is negative. Used tells how many bytes the curve took.
std::unique_ptr<TGeoCurve> ReadStoredCurve(std::span<const uint8_t> Bytes, size_t& Used);

// A run of points of one curve: FirstIndex .. LastIndex inclusive.
class TGeoContour {
public:
    TGeoContour(TGeoCurve& Owner, int FirstIndex, int LastIndex, int Index);

    int FirstIndex() const { return FFirstIndex; }
    int LastIndex() const { return FLastIndex; }
    int Index() const { return FIndex; }

    // Its own closed flag or the curve's.
    bool IsClosed() const;
    // Counts as closed and its last point is not a control point.
    bool HasClosingLine() const;
    // Neighbours within the contour; they wrap only on the contour's own closed
    // flag. -1 for none.
    int Next(int I) const;
    int Prev(int I) const;

    // Exact bounds in document space.
    TBounds2D GetBounds();
    // Shoelace area in document space, positive clockwise on the page.
    float SignedArea();
    // One spline per segment, in document space.
    std::vector<TQRSpline> MakeSplines() const;
    // The conic of control point I in stored coordinates; false when a neighbour
    // is missing. A point that is no control point is an assertion failure.
    bool GetConic(int I, TConic& Conic) const;

    void DropCaches();

private:
    std::vector<TQRSpline> Splines(bool Mapped) const;

    TGeoCurve& FOwner;
    int FFirstIndex;
    int FLastIndex;
    bool FClosed;
    TBounds2D FBounds = EmptyBounds2D;
    bool FBoundsValid = false;
    float FSignedArea = 0.0f;
    int FIndex;

    friend class TGeoCurve;
};

// A curve: on-curve points and weighted conic control points in one array, split
// into contours by their flags, with a matrix into document space.
class TGeoCurve {
public:
    // A null matrix is the identity.
    explicit TGeoCurve(const TAffine2D* Matrix = nullptr);
    // The header's fields and the points as given (smooth flags kept); contours and
    // bounds are built at once.
    static std::unique_ptr<TGeoCurve> CreateFromHeader(const TCurveHeader& Header, TCurvePtArray Points);
    TGeoCurve(const TGeoCurve&) = delete;
    TGeoCurve& operator=(const TGeoCurve&) = delete;

    void SaveToHeader(TCurveHeader& Header, TCurvePtArray& Points) const;

    bool Filled = true;
    bool Closed = true;
    int32_t Attribute1 = 0;
    int32_t Attribute2 = 0;
    int32_t Attribute3 = 0;

    const TAffine2D& GetMatrix() const { return FMatrix; }

    // Building. Points gather in a pending list and join the curve at the
    // outermost EndPath; the outermost BeginPath's tolerance rules.
    void BeginPath(float Tolerance);
    void AddPoint(const TGPPointF& P);
    void AddConic(const TGPPointF& P0, const TGPPointF& Control, const TGPPointF& P2, float Weight);
    void AddCubic(const TBzr& Cubic, float Tolerance);
    void EndContour(bool Closed);
    void EndPath();
    void AddRectangle(const TBounds2D& R);
    void AddGPPath(const TGPPath& Path);

    int ContourCount() const { return static_cast<int>(FContours.size()); }
    TGeoContour* GetContour(int I);
    int PointCount() const { return static_cast<int>(FPoints.size()); }
    const TCurvePt& GetCurvePt(int I) const { return FPoints[I]; }
    const TCurvePtArray& Points() const { return FPoints; }
    TGPPointF GetMappedPoint(int I) const;
    TBounds2D GetBounds();
    float SignedArea();

    // A new path (winding fill) through the curve's matrix and then M (null: none).
    TGPPath MakeGPPath(const IMatrix* M, float Tolerance) const;
    void DrawToCanvas(QPainter& Canvas, const TBounds2D& Clip, const IMatrix* M) const;

    void TransformPoints(const TAffine2D& A);
    void Rebuild();
    // A copy in which every conic became plain quadratics, mapped by M (null: none).
    std::unique_ptr<TGeoCurve> CopyAsQuadratics(const IMatrix* M, float Tolerance) const;
    std::unique_ptr<TGeoCurve> ReversedCopy() const;

private:
    friend class TGeoContour;

    void RequireBuilding(int Line) const;
    void AppendPending(const TGPPointF& P, uint8_t Flags, uint16_t Weight);
    void AddCubicPiece(const TBzr& Piece, float Tol, int& Budget);
    void AddQuadratics(const TConic& Conic, int Depth);
    void RebuildContours();
    void UpdateSmoothFlags();
    TGPPointF Map(const TGPPointF& P) const;
    TGPPointF StoredPoint(int I) const;

    TAffine2D FMatrix;
    TCurvePtArray FPoints;
    std::vector<std::unique_ptr<TGeoContour>> FContours;
    int FDepth = 0;
    float FTolerance = 0.0f;
    float FTolerance2 = 0.0f;
    TCurvePtArray FPending;
    int FOpenStart = -1;
    TGPPointF FLastPoint;
    bool FBuilt = false;
    TBounds2D FBounds = EmptyBounds2D;
    bool FBoundsValid = false;
};

// The list of curves that forms the cut geometry of one label job.
class TCompoundGeo : public TRefObj {
public:
    // Null is ignored.
    void Add(std::unique_ptr<TGeoCurve> Curve);
    int Count() const { return static_cast<int>(FCurves.size()); }
    // Null when I is out of range.
    TGeoCurve* GetCurve(int I) const;
    TBounds2D GetBounds();

    // Each curve copied as quadratics through its own matrix; with Orient a copy
    // of negative area is reversed. Null for a null source.
    static TRef<TCompoundGeo> CopyAsQuadratics(TCompoundGeo* Source, bool Orient, float Tolerance);

protected:
    ~TCompoundGeo() override = default;

private:
    std::vector<std::unique_ptr<TGeoCurve>> FCurves;
    TBounds2D FBounds = EmptyBounds2D;
    bool FBoundsValid = false;
};

// The curve copied as quadratics through its own matrix (tolerance 0.5), keeping
// Filled and Closed; null for null.
std::unique_ptr<TGeoCurve> CopyCurveAsQuadratics(const TGeoCurve* Curve);
