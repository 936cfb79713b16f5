#pragma once

#include "Vector2D_Utils.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What is known about one registration mark: its nominal place, the running means of
// the sensor hits and the edge points found on its four sides, with the centre
// estimate and the least-squares fit of a slightly rotated rectangle built on them.
// Millimetres in design space: X across the media, Y along the feed, Y down.

// One sample or estimate.
struct TPointObj {
    float X = 0;
    float Y = 0;
    float Z = 0;
    // Number of samples averaged into X and Y.
    float Count = 0;
    // Signed distance of an edge point from its fitted side (FitResidual).
    float Residual = 0;
    // The side an edge point lies on (TMarkSide); 0 for none.
    uint8_t Side = 0;
    // The sensor sensitivity in force when the edge point was read.
    int32_t SV = 0;

    TGPPointF AsPointF() const { return { X, Y }; }
    void SetPointF(const TGPPointF& P)
    {
        X = P.X;
        Y = P.Y;
    }
};

enum TMarkSide : uint8_t {
    msNone = 0,
    msTop = 1,
    msLeft = 2,
    msRight = 3,
    msBottom = 4,
};

// Which running mean a probe's sample goes into.
enum TSampleKind : int {
    skYProbe = 0,
    skXProbe = 1,
};

// The corners top-left, top-right and bottom-left of a mark's rectangle.
struct TMarkCorners {
    TGPPointF TopLeft;
    TGPPointF TopRight;
    TGPPointF BottomLeft;
};

class TMarkObj {
public:
    // The standard mark and the short locator mark, mm.
    static constexpr float StandardWidth = 7.5f;
    static constexpr float StandardHeight = 14.4f;
    static constexpr float ShortHeight = 7.2f;

    TMarkObj(float X, float Y, float Z, float Width, float Height);

    // The nominal centre at first, later the measured or corrected one. Z is the
    // mark's relative place along the page for marks of the mark rows.
    TPointObj Position;
    // Running means of the hits of the X-direction and Y-direction probes.
    TPointObj MeasuredX;
    TPointObj MeasuredY;
    // Which mark row the mark belongs to (near 2 and 5, far 3 and 6; 0 when not set).
    uint8_t RowCode1 = 0;
    uint8_t RowCode2 = 0;
    float Width = 0;
    float Height = 0;
    bool Attempted = false;
    bool Found = false;
    // Nominal X of the mark's row and nominal feed position; -1 until set.
    float RowX = -1;
    float FeedPos = -1;

    void AddSample(TSampleKind Kind, float X, float Y);
    void AddEdgePoint(uint8_t Side, int32_t SV, float X, float Y);
    // Removes the last edge point and takes its sample back out of the running mean
    // it went into.
    void RemoveLastEdgePoint();
    int EdgePointCount() const { return static_cast<int>(EdgePoints_.size()); }
    // nullptr when the index is out of range.
    TPointObj* EdgePointAt(int Index);
    const TPointObj* EdgePointAt(int Index) const;
    void ClearEdgePoints() { EdgePoints_.clear(); }

    // Both measured points back to Position, counts 0.
    void ResetMeasured();
    // Both measured points to P, counts 0: the start of the next search.
    void SetSearchPoint(const TGPPointF& P);
    void Shift(float DX, float DY);

    // The midpoint of one side: the mean of its edge points, else the opposite side's
    // mean moved across the mark (true); else the nominal midpoint (false).
    bool EdgeEstimate(uint8_t Side, TGPPointF& Point) const;
    TGPPointF GetCenter() const;
    // The fitted corners when the rectangle fit succeeds (true), else the nominal ones.
    bool GetCorners(TMarkCorners& Corners) const;
    // Writes every edge point's distance from its side of the parallelogram of the
    // corners; returns the largest absolute residual.
    float FitResidual(const TMarkCorners& Corners);
    // The centre of the fitted rectangle; returns the largest absolute residual.
    float FittedCenter(TGPPointF& Center);
    float ResidualSumSq() const;
    // Standard deviation of the residuals: sqrt(sum of squares / (n - 1)); 0 below
    // two edge points.
    float ResidualRMS() const;

private:
    std::vector<TPointObj> EdgePoints_;
};

// Fits a rectangle with one common small slope to edge points grouped by side. Fails
// exactly when the sides do not determine it: a side without points, or no side with
// two points at distinct places along it (then the slope is free). The fit runs in
// coordinates relative to Origin, so cutter-sized coordinates lose no precision.
bool FitRectangle(const std::vector<TPointObj>& EdgePoints, const TGPPointF& Origin, TMarkCorners& Corners);

// A dense matrix of doubles, row by row.
struct TDoubleMatrix {
    int Rows = 0;
    int Cols = 0;
    std::vector<double> Values;

    TDoubleMatrix(int RowCount, int ColCount)
        : Rows(RowCount)
        , Cols(ColCount)
        , Values(static_cast<size_t>(RowCount) * ColCount, 0.0)
    {
    }
    double& At(int Row, int Col) { return Values[static_cast<size_t>(Row) * Cols + Col]; }
    double At(int Row, int Col) const { return Values[static_cast<size_t>(Row) * Cols + Col]; }
};

// X minimising |A X - Y| through the normal equations. Fails (X left empty) when the
// normal matrix is singular: a pivot that is not larger than the rounding noise of
// the matrix's own scale counts as zero.
bool LeastSquares(const TDoubleMatrix& A, const std::vector<double>& Y, std::vector<double>& X);
