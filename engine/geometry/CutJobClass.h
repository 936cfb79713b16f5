#pragma once

#include "Vector2D_Utils.h"

#include <cstdint>
#include <memory>
#include <vector>

// Bit 0 of TCutPt::Flags: the point is the control point of a quadratic.
constexpr int32_t CutPtControl = 1;

struct TCutPt {
    float X = 0.0f;
    float Y = 0.0f;
    int32_t Flags = 0;
};

using TCutPath = std::vector<TGPPointF>;

// One contour as the cutter follows it: on-curve points and quadratic control
// points in cutting order. Two control points in a row imply an on-curve point
// midway between them.
class TCutContour {
public:
    // A point within 0.05 of the last one is dropped, and the last point then
    // stops being a control point.
    void AddPoint(const TGPPointF& P, int32_t Flags);
    // Fewer than 4 points, or ends more than 1 apart.
    bool IsOpen() const;

    int Count() const { return static_cast<int>(FPoints.size()); }
    const TCutPt& GetPoint(int I) const { return FPoints[I]; }
    std::vector<TCutPt>& Points() { return FPoints; }

    // The polyline that is sent: quadratics flattened (Tolerance is compared with
    // squared distances), an overcut of Overcut mm past the start of a closed
    // contour, and the corners of a blade trailing its axis by BladeOffset mm,
    // those turning by CornerAngle degrees or more rounded by arcs in steps of at
    // most ArcStep degrees (no arcs for a negative offset). EndDirection is where
    // the blade goes after the last point. A contour with a point that is no
    // finite number gives an empty path.
    TCutPath MakeCutPath(const TGPPointF& EndDirection, float Tolerance, float Overcut, float BladeOffset,
        float CornerAngle, float ArcStep) const;

    int32_t Id = 0;
    // The packing zone and the two curve attributes the contour came from.
    int32_t Zone = 0;
    int32_t Attribute1 = 0;
    int32_t Attribute2 = 0;

private:
    TGPPointF PointAt(int I) const { return { FPoints[I].X, FPoints[I].Y }; }
    bool IsControl(int I) const { return (FPoints[I].Flags & CutPtControl) != 0; }
    void AddOvercut(TCutPath& Path, float Tolerance, float Overcut) const;

    std::vector<TCutPt> FPoints;
};

// The contours of one slab.
class TCutJob {
public:
    void Add(std::unique_ptr<TCutContour> Contour);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }
    int Count() const { return static_cast<int>(FContours.size()); }
    // Null when I is out of range.
    TCutContour* GetContour(int I) const;
    // Exchanges X and Y of every point.
    void SwapXY();

private:
    std::vector<std::unique_ptr<TCutContour>> FContours;
    int FUpdateCount = 0;
};
