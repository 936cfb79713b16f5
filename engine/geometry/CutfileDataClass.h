#pragma once

#include "CutJobClass.h"
#include "MatrixClass.h"
#include "ReleaseObjClass.h"

#include <cstdint>
#include <memory>
#include <vector>

// One segment of a cut contour: a plain quadratic or a straight line (whose
// control point is its start).
struct TCutSeg {
    enum TKind : uint8_t { Curve = 0, Line = 1 };

    TKind Kind = Line;
    TGPPointF End;
    TGPPointF Control;
    TGPPointF Start;

    static TCutSeg MakeCurve(const TGPPointF& Start, const TGPPointF& End, const TGPPointF& Control);
    static TCutSeg MakeLine(const TGPPointF& Start, const TGPPointF& End);
};

class TCutSegContour {
public:
    void Add(const TCutSeg& Seg) { FSegs.push_back(Seg); }
    int Count() const { return static_cast<int>(FSegs.size()); }
    // Null when I is out of range.
    const TCutSeg* GetSeg(int I) const;
    // The segments' points mapped by M (null: none) as a cut contour, each
    // segment's start normally merging into the previous segment's end.
    std::unique_ptr<TCutContour> MakeCutContour(const IMatrix* M) const;

    int32_t Id = 0;
    bool Closed = false;
    bool CurveClosed = false;
    int32_t Attribute1 = 0;
    int32_t Attribute2 = 0;
    int32_t Zone = 0;

private:
    std::vector<TCutSeg> FSegs;
};

using TCutSegContourList = std::vector<std::unique_ptr<TCutSegContour>>;

class TCutfileData : public TRefObj {
public:
    void Add(std::unique_ptr<TCutSegContour> Contour);
    int Count() const { return static_cast<int>(FContours.size()); }
    // Null when I is out of range.
    TCutSegContour* GetContour(int I) const;

protected:
    ~TCutfileData() override = default;

private:
    TCutSegContourList FContours;
};
