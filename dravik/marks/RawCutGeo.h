#pragma once

#include "Vector2D_Utils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Dravik's cut paths: polylines in millimetres read from plot lines, and the
// per-contour preparation (overcut, blade-offset compensation) made just before
// a contour is sent. X runs across the media, Y along the feed.

class TSimplePt {
public:
    TSimplePt(float AX, float AY)
        : X(AX)
        , Y(AY)
    {
    }
    explicit TSimplePt(const TGPPointF& P)
        : X(P.X)
        , Y(P.Y)
    {
    }

    TGPPointF AsPointF() const { return { X, Y }; }
    void SetPointF(const TGPPointF& P)
    {
        X = P.X;
        Y = P.Y;
    }

    float X;
    float Y;
};

class TSimpleContour {
public:
    // Flags bit: the contour has been handed to a section cut, or is to be skipped.
    static constexpr uint32_t FlagTaken = 1;

    TSimpleContour() = default;
    TSimpleContour(const TSimpleContour&) = delete;
    TSimpleContour& operator=(const TSimpleContour&) = delete;

    void AddPoint(float X, float Y);
    void Clear();
    int Count() const { return static_cast<int>(FPoints.size()); }
    // Null when the index is out of range.
    TSimplePt* PointAt(int Index) const;

    // Null for an empty contour; else a copy of the points, Section, Flags and
    // bounds cache.
    std::unique_ptr<TSimpleContour> Copy() const;
    // The bounds of the points, cached until points are added or moved; the empty
    // bounds for an empty contour.
    TBounds2D GetBounds() const;
    // At least two points, the last within sqrt(0.001) mm of the first.
    bool IsClosed() const;
    // Unit vector from the first point to the second; (0, 0) when there is none.
    TGPPointF StartDirection() const;
    void Shift(float DX, float DY);

    // A closed contour copied and run on past its start by Length mm along its own
    // path; an open contour or a zero Length gives a plain copy; null when empty.
    std::unique_ptr<TSimpleContour> OvercutCopy(float Length) const;
    // The path of a drag knife whose tip trails its axis by Offset mm: every point
    // moved by Offset along its incoming direction, and corners of 30 degrees or
    // more rounded by arcs in steps of at most StepAngle degrees (no arcs for a
    // negative Offset). ExitDirection is where the knife goes next ((0, 0): +X).
    // Null when empty; a zero Offset or a single point gives a plain copy.
    std::unique_ptr<TSimpleContour> BladeOffsetCopy(
        const TGPPointF& ExitDirection, float Offset, float StepAngle) const;

    // The section in which the contour is cut; negative: never cut.
    int32_t Section = 0;
    uint32_t Flags = 0;

private:
    void AddPoint(const TGPPointF& P) { AddPoint(P.X, P.Y); }
    // Adds the offset point(s) of vertex B, reached from A and left towards C.
    void AddBladeCorner(const TGPPointF& A, const TGPPointF& B, const TGPPointF& C, float Offset, float Threshold,
        float StepsPerRadian);
    TGPPointF PointF(int Index) const { return FPoints[Index].AsPointF(); }

    std::vector<TSimplePt> FPoints;
    mutable TBounds2D FBounds = EmptyBounds2D;
    mutable bool FBoundsValid = false;
};

class TSimpleContourList {
public:
    TSimpleContourList() = default;
    TSimpleContourList(const TSimpleContourList&) = delete;
    TSimpleContourList& operator=(const TSimpleContourList&) = delete;

    // Takes ownership; returns the contour's index.
    int Add(std::unique_ptr<TSimpleContour> Contour);
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // Null when the index is out of range.
    TSimpleContour* Items(int Index) const;

    // Reads the lines as one text with CR LF after every line.
    bool LoadFromPlotLines(const std::vector<std::string>& Lines);
    // Appends the contours of the plot text; true when the list then holds at
    // least one contour. Unreadable tokens are skipped.
    bool LoadFromPlotText(std::string_view Text);

    // Moves every contour; nothing happens when both values are almost zero.
    void Shift(float DX, float DY);
    void SetFlags(uint32_t Value);

private:
    // Drops every contour of fewer than two points.
    void RemoveShortContours();

    std::vector<std::unique_ptr<TSimpleContour>> FItems;
};
