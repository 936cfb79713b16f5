#pragma once

#include "FloatGeometry.h"

#include <cstdint>
#include <span>
#include <vector>

class QPainterPath;
class QTransform;

// How a path's interior is decided when it is filled.
enum class TGPFillMode { Alternate, Winding };

// Point type bytes of a path. The low three bits give the kind; the close flag
// marks the last point of a closed figure.
constexpr uint8_t PathPointTypeStart = 0;
constexpr uint8_t PathPointTypeLine = 1;
constexpr uint8_t PathPointTypeBezier = 3;
constexpr uint8_t PathPointTypePathTypeMask = 0x07;
constexpr uint8_t PathPointTypeCloseSubpath = 0x80;

// A path as the drawing code builds it: one array of points, each with a type
// byte, split into figures by their start points, with a fill mode. A figure is
// closed by the close flag on its last point (a closed figure needs no point
// that repeats its start). Three Bezier points in a row follow the point before
// them as one cubic. The path is turned into a QPainterPath only to be drawn.
class TGPPath {
public:
    explicit TGPPath(TGPFillMode FillMode = TGPFillMode::Alternate);

    // Converts a painter path (text outlines): a subpath that ends where it
    // began becomes a closed figure without its repeated start point.
    static TGPPath FromPainterPath(const QPainterPath& Path, TGPFillMode FillMode = TGPFillMode::Alternate);

    TGPFillMode GetFillMode() const { return FFillMode; }
    void SetFillMode(TGPFillMode FillMode) { FFillMode = FillMode; }

    // Empties the path; the fill mode becomes alternate.
    void Reset();
    // The next point added starts a new figure; the current one stays open.
    void StartFigure();
    // Closes the current figure (when it has points) and starts a new one.
    void CloseFigure();

    // Lines and Beziers join the open figure: their first point is connected to
    // the figure's last point by a line, or dropped when it is that point.
    void AddLine(const TGPPointF& P1, const TGPPointF& P2);
    // A polyline through the points (fewer than two add nothing).
    void AddLines(std::span<const TGPPointF> Points);
    void AddBezier(const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3, const TGPPointF& P4);
    // Start point followed by three points per cubic; a count that is not
    // 3n + 1 (n >= 1) adds nothing.
    void AddBeziers(std::span<const TGPPointF> Points);

    // The shapes below are figures of their own, closed.
    void AddRectangle(const TGPRectF& R);
    // Four Beziers clockwise (y downward) from the middle of the right side.
    void AddEllipse(const TGPRectF& R);
    // A closed polygon; fewer than three points add nothing.
    void AddPolygon(std::span<const TGPPointF> Points);
    // Appends the figures of Path as they are.
    void AddPath(const TGPPath& Path);

    int PointCount() const { return static_cast<int>(FPoints.size()); }
    const std::vector<TGPPointF>& Points() const { return FPoints; }
    const std::vector<uint8_t>& Types() const { return FTypes; }

    // The tight bounds of what the path covers (the extremes of every cubic, not
    // its control points); the zero rectangle for an empty path.
    TGPRectF GetBounds() const;
    // Maps every point.
    void Transform(const TGPMatrix& M);

    QPainterPath ToPainterPath() const;

private:
    void AddPoint(const TGPPointF& P, uint8_t Type);
    // Connects P to the open figure, or starts a figure with it.
    void JoinPoint(const TGPPointF& P);

    std::vector<TGPPointF> FPoints;
    std::vector<uint8_t> FTypes;
    TGPFillMode FFillMode;
    bool FStartNew = true;
};

QTransform GPMatrixToQTransform(const TGPMatrix& M);
