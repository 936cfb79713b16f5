/*
 * TGPPath keeps its points together with one type byte per point: a kind of start, line or Bezier,
 * plus a close flag. FStartNew marks that the next joined point must begin a new figure. The
 * builders append through AddPoint and JoinPoint, and StartFigure and CloseFigure cut figures
 * apart. The path can be built from a QPainterPath, turned back into one, transformed in place and
 * measured with the true extremes of its cubics.
 */
#include "GPPath.h"

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

uint8_t KindOf(uint8_t Type)
{
    // The low bits of a type byte give the point's kind, while the close flag is a separate bit.
    return Type & PathPointTypePathTypeMask;
}

bool IsClosing(uint8_t Type)
{
    return (Type & PathPointTypeCloseSubpath) != 0;
}

// The running extremes of the bounds walk, in double.
struct TExtent {
    // The extent starts inverted, so the first point included sets all four extremes.
    double MinX = HUGE_VAL, MinY = HUGE_VAL, MaxX = -HUGE_VAL, MaxY = -HUGE_VAL;

    void Include(double X, double Y)
    {
        MinX = std::min(MinX, X);
        MinY = std::min(MinY, Y);
        MaxX = std::max(MaxX, X);
        MaxY = std::max(MaxY, Y);
    }
};

double CubicAt(double P0, double P1, double P2, double P3, double T)
{
    const double s = 1.0 - T;
    return s * s * s * P0 + 3.0 * s * s * T * P1 + 3.0 * s * T * T * P2 + T * T * T * P3;
}

// The parameters in (0, 1) where one coordinate of the cubic has a turning point.
int CubicTurns(double P0, double P1, double P2, double P3, double (&T)[2])
{
    // The derivative of the cubic Bézier, divided by 3, is a·t² + b·t + c.
    const double a = -P0 + 3.0 * P1 - 3.0 * P2 + P3;
    const double b = 2.0 * (P0 - 2.0 * P1 + P2);
    const double c = P1 - P0;
    double roots[2];
    int count = 0;
    // When a is near zero the derivative is linear; when b is near zero too, the coordinate has no
    // turning point.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) >= 1e-12)
            roots[count++] = -c / b;
    } else {
        // A negative discriminant means no turning point; a double root is counted twice, which
        // does no harm.
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0) {
            const double root = std::sqrt(disc);
            roots[count++] = (-b + root) / (2.0 * a);
            roots[count++] = (-b - root) / (2.0 * a);
        }
    }
    int inside = 0;
    // Only roots strictly inside (0, 1) are kept, because the end points are included elsewhere.
    for (int i = 0; i < count; ++i)
        if (roots[i] > 0.0 && roots[i] < 1.0)
            T[inside++] = roots[i];
    return inside;
}

void IncludeCubic(TExtent& E, const TGPPointF& P0, const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3)
{
    // Only the end point is included here: P0 has already been included, and control points are
    // left out, so the bounds hug the curve.
    E.Include(P3.X, P3.Y);
    double t[2];
    const int nx = CubicTurns(P0.X, P1.X, P2.X, P3.X, t);
    for (int i = 0; i < nx; ++i)
        E.Include(CubicAt(P0.X, P1.X, P2.X, P3.X, t[i]), CubicAt(P0.Y, P1.Y, P2.Y, P3.Y, t[i]));
    const int ny = CubicTurns(P0.Y, P1.Y, P2.Y, P3.Y, t);
    for (int i = 0; i < ny; ++i)
        E.Include(CubicAt(P0.X, P1.X, P2.X, P3.X, t[i]), CubicAt(P0.Y, P1.Y, P2.Y, P3.Y, t[i]));
}

// True when the points I, I + 1 and I + 2 form one cubic after point I - 1.
bool IsCubicAt(const std::vector<uint8_t>& Types, size_t I)
{
    // A cubic needs a point before it and three Bezier-typed points; a shorter run is not treated
    // as a curve.
    return I > 0 && I + 2 < Types.size() && KindOf(Types[I]) == PathPointTypeBezier
        && KindOf(Types[I + 1]) == PathPointTypeBezier && KindOf(Types[I + 2]) == PathPointTypeBezier;
}

QPointF ToQt(const TGPPointF& P)
{
    return { P.X, P.Y };
}

TGPPointF FromQt(double X, double Y)
{
    return { static_cast<float>(X), static_cast<float>(Y) };
}

} // namespace

TGPPath::TGPPath(TGPFillMode FillMode)
    : FFillMode(FillMode)
{
}

TGPPath TGPPath::FromPainterPath(const QPainterPath& Path, TGPFillMode FillMode)
{
    TGPPath result(FillMode);
    const int count = Path.elementCount();
    size_t figureStart = 0;
    // A figure whose last point equals its first is closed. If it got there by a straight line,
    // that duplicate point is dropped, because the close flag draws the line back itself. Figures
    // with fewer than two points, or that do not come back to their start, stay open.
    auto finishFigure = [&] {
        const size_t size = result.FPoints.size();
        if (size - figureStart < 2 || !(result.FPoints.back() == result.FPoints[figureStart]))
            return;
        if (KindOf(result.FTypes.back()) == PathPointTypeLine) {
            result.FPoints.pop_back();
            result.FTypes.pop_back();
        }
        result.CloseFigure();
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        if (e.isMoveTo()) {
            finishFigure();
            result.StartFigure();
            figureStart = result.FPoints.size();
            result.AddPoint(FromQt(e.x, e.y), PathPointTypeStart);
        } else if (e.isLineTo()) {
            result.JoinPoint(FromQt(e.x, e.y));
        } else if (e.isCurveTo() && i + 2 < count) {
            const QPainterPath::Element c2 = Path.elementAt(i + 1), end = Path.elementAt(i + 2);
            result.AddPoint(FromQt(e.x, e.y), PathPointTypeBezier);
            result.AddPoint(FromQt(c2.x, c2.y), PathPointTypeBezier);
            result.AddPoint(FromQt(end.x, end.y), PathPointTypeBezier);
            i += 2;
        }
    }
    finishFigure();
    return result;
}

void TGPPath::Reset()
{
    FPoints.clear();
    FTypes.clear();
    // Reset also restores the alternate fill mode.
    FFillMode = TGPFillMode::Alternate;
    FStartNew = true;
}

void TGPPath::StartFigure()
{
    FStartNew = true;
}

void TGPPath::CloseFigure()
{
    // Closing adds the flag only when the current figure has points; either way the next joined
    // point starts a new figure.
    if (!FTypes.empty() && !FStartNew)
        FTypes.back() |= PathPointTypeCloseSubpath;
    FStartNew = true;
}

void TGPPath::AddPoint(const TGPPointF& P, uint8_t Type)
{
    FPoints.push_back(P);
    FTypes.push_back(Type);
    FStartNew = false;
}

void TGPPath::JoinPoint(const TGPPointF& P)
{
    // Starts a figure or continues it with a line. A point equal to the last one is dropped, so
    // AddLine((0,0),(1,1)) followed by AddLine((1,1),(2,2)) gives three points in one figure.
    if (FStartNew || FPoints.empty()) {
        AddPoint(P, PathPointTypeStart);
        return;
    }
    if (FPoints.back() == P)
        return;
    AddPoint(P, PathPointTypeLine);
}

void TGPPath::AddLine(const TGPPointF& P1, const TGPPointF& P2)
{
    JoinPoint(P1);
    AddPoint(P2, PathPointTypeLine);
}

void TGPPath::AddLines(std::span<const TGPPointF> Points)
{
    // Fewer than two points make no line and are ignored.
    if (Points.size() < 2)
        return;
    JoinPoint(Points[0]);
    for (size_t i = 1; i < Points.size(); ++i)
        AddPoint(Points[i], PathPointTypeLine);
}

void TGPPath::AddBezier(const TGPPointF& P1, const TGPPointF& P2, const TGPPointF& P3, const TGPPointF& P4)
{
    JoinPoint(P1);
    AddPoint(P2, PathPointTypeBezier);
    AddPoint(P3, PathPointTypeBezier);
    AddPoint(P4, PathPointTypeBezier);
}

void TGPPath::AddBeziers(std::span<const TGPPointF> Points)
{
    // Only runs of 3n + 1 points are taken, which is one start point plus n curves.
    if (Points.size() < 4 || (Points.size() - 1) % 3 != 0)
        return;
    JoinPoint(Points[0]);
    for (size_t i = 1; i < Points.size(); ++i)
        AddPoint(Points[i], PathPointTypeBezier);
}

void TGPPath::AddRectangle(const TGPRectF& R)
{
    const float right = R.X + R.Width, bottom = R.Y + R.Height;
    const TGPPointF corners[] = { { R.X, R.Y }, { right, R.Y }, { right, bottom }, { R.X, bottom } };
    // The rectangle is added as a closed four-corner polygon.
    AddPolygon(corners);
}

void TGPPath::AddEllipse(const TGPRectF& R)
{
    // The control distance that makes a quarter cubic meet the circle at 45 degrees.
    constexpr double Kappa = 0.5522847498307936;
    const double rx = R.Width / 2.0, ry = R.Height / 2.0;
    const double cx = R.X + rx, cy = R.Y + ry;
    const double kx = rx * Kappa, ky = ry * Kappa;
    // Thirteen points start at the rightmost point and make four quarter curves through the
    // bottom, left and top; the last point repeats the first.
    const TGPPointF points[] = {
        FromQt(cx + rx, cy),
        FromQt(cx + rx, cy + ky),
        FromQt(cx + kx, cy + ry),
        FromQt(cx, cy + ry),
        FromQt(cx - kx, cy + ry),
        FromQt(cx - rx, cy + ky),
        FromQt(cx - rx, cy),
        FromQt(cx - rx, cy - ky),
        FromQt(cx - kx, cy - ry),
        FromQt(cx, cy - ry),
        FromQt(cx + kx, cy - ry),
        FromQt(cx + rx, cy - ky),
        FromQt(cx + rx, cy),
    };
    // Starting a figure keeps the ellipse from joining the previous figure, and closing flags its
    // last point.
    StartFigure();
    AddBeziers(points);
    CloseFigure();
}

void TGPPath::AddPolygon(std::span<const TGPPointF> Points)
{
    if (Points.size() < 3)
        return;
    StartFigure();
    AddLines(Points);
    CloseFigure();
}

void TGPPath::AddPath(const TGPPath& Path)
{
    if (Path.FPoints.empty())
        return;
    FPoints.insert(FPoints.end(), Path.FPoints.begin(), Path.FPoints.end());
    FTypes.insert(FTypes.end(), Path.FTypes.begin(), Path.FTypes.end());
    // The first point of the appended path starts a figure even when its type
    // byte says otherwise, so no figure of this path runs on into it.
    FTypes[FTypes.size() - Path.FTypes.size()] &= PathPointTypeCloseSubpath;
    // The appended path's open or closed state carries over, so the next JoinPoint continues the
    // appended path's last figure only if that figure was left open.
    FStartNew = Path.FStartNew;
}

TGPRectF TGPPath::GetBounds() const
{
    // An empty path has an all-zero rectangle.
    if (FPoints.empty())
        return {};
    TExtent e;
    for (size_t i = 0; i < FPoints.size(); ++i) {
        // Curves count with their true extremes rather than their control points. The cubic (0,0),
        // (0,10), (10,10), (10,0) turns in y at t = 0.5, so its height is 7.5, not 10.
        if (IsCubicAt(FTypes, i)) {
            IncludeCubic(e, FPoints[i - 1], FPoints[i], FPoints[i + 1], FPoints[i + 2]);
            i += 2;
            continue;
        }
        e.Include(FPoints[i].X, FPoints[i].Y);
    }
    return { static_cast<float>(e.MinX), static_cast<float>(e.MinY), static_cast<float>(e.MaxX - e.MinX),
        static_cast<float>(e.MaxY - e.MinY) };
}

void TGPPath::Transform(const TGPMatrix& M)
{
    // Mapping the control points is enough, because an affine map of a Bézier curve is the curve
    // of the mapped control points.
    for (TGPPointF& p : FPoints)
        p = GPMatrixTransformPoint(M, p);
}

QPainterPath TGPPath::ToPainterPath() const
{
    QPainterPath path;
    path.setFillRule(FFillMode == TGPFillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    for (size_t i = 0; i < FPoints.size(); ++i) {
        size_t last = i;
        // The first point always starts a subpath, whatever its type says.
        if (KindOf(FTypes[i]) == PathPointTypeStart || i == 0) {
            path.moveTo(ToQt(FPoints[i]));
        } else if (IsCubicAt(FTypes, i)) {
            path.cubicTo(ToQt(FPoints[i]), ToQt(FPoints[i + 1]), ToQt(FPoints[i + 2]));
            last = i + 2;
        } else {
            path.lineTo(ToQt(FPoints[i]));
        }
        // The close flag is read from the last point of the segment just drawn.
        if (IsClosing(FTypes[last]))
            path.closeSubpath();
        i = last;
    }
    return path;
}

QTransform GPMatrixToQTransform(const TGPMatrix& M)
{
    // QTransform takes its arguments in the same M11, M12, M21, M22, DX, DY order.
    return QTransform(M.M11, M.M12, M.M21, M.M22, M.DX, M.DY);
}
