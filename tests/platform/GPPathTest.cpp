/*
 * Tests a path type that keeps a list of points and one type byte per point. The tests expect 0
 * for a point that starts a figure, 1 for a line point, 3 for a Bezier point, and 0x80 added to
 * the last byte when a figure is closed. They check how lines, curves and shapes build figures,
 * that bounds follow the drawn curve, that a matrix moves the points, and that conversion to and
 * from QPainterPath keeps figures and fill rule.
 */
#include "GPPath.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> TypesOf(const TGPPath& Path)
{
    return Path.Types();
}

} // namespace

TEST(GPPath, FiguresAndTypeBytes)
{
    TGPPath path;
    path.AddLine({ 0, 0 }, { 1, 0 });
    path.AddLine({ 1, 0 }, { 1, 1 }); // continues without repeating (1, 0)
    path.AddLine({ 2, 2 }, { 3, 2 }); // joined to the open figure by a line
    // Trace: the first line gives 0, 1. The second adds only (1, 1) as a 1. The third starts away
    // from the last point, so both of its points are added as line points, giving five bytes in
    // all.
    EXPECT_EQ(TypesOf(path), (std::vector<uint8_t> { 0, 1, 1, 1, 1 }));
    path.CloseFigure();
    EXPECT_EQ(path.Types().back(), 0x81);

    path.AddBezier({ 5, 5 }, { 6, 5 }, { 7, 6 }, { 7, 7 });
    path.StartFigure();
    path.AddLines(std::vector<TGPPointF> { { 9, 9 }, { 10, 9 }, { 10, 10 } });
    path.CloseFigure();
    path.CloseFigure(); // nothing open: no second flag
    // The Bezier after the closed figure opens a new one (0, 3, 3, 3). StartFigure makes the lines
    // begin with a 0 of their own. Index 9 is therefore the first line point: five points, then
    // four Bezier points.
    EXPECT_EQ(TypesOf(path), (std::vector<uint8_t> { 0, 1, 1, 1, 0x81, 0, 3, 3, 3, 0, 1, 0x81 }));
    EXPECT_EQ(path.Points()[9], (TGPPointF { 9, 9 }));

    TGPPath shapes(TGPFillMode::Winding);
    shapes.AddRectangle({ 1, 2, 3, 4 });
    shapes.AddPolygon(std::vector<TGPPointF> { { 0, 0 }, { 1, 0 } }); // too short: nothing
    shapes.AddBeziers(std::vector<TGPPointF> { { 0, 0 }, { 1, 0 }, { 2, 0 } }); // not 3n + 1: nothing
    shapes.AddEllipse({ 0, 0, 4, 2 });
    EXPECT_EQ(shapes.GetFillMode(), TGPFillMode::Winding);
    // The rectangle gives four points, closed. The ellipse gives thirteen: a start point and four
    // Bezier segments of three points each. Point 2 is the far corner (1 + 3, 2 + 4). The ellipse
    // starts and ends at its right middle (0 + 4, 0 + 2 / 2), and its last byte is 0x83.
    ASSERT_EQ(shapes.PointCount(), 4 + 13);
    EXPECT_EQ(shapes.Points()[2], (TGPPointF { 4, 6 }));
    EXPECT_EQ(shapes.Types()[3], 0x81);
    EXPECT_EQ(shapes.Types()[4], 0);
    EXPECT_EQ(shapes.Points()[4], (TGPPointF { 4, 1 }));
    EXPECT_EQ(shapes.Types().back(), 0x83);
    EXPECT_EQ(shapes.Points().back(), (TGPPointF { 4, 1 }));

    TGPPath joined;
    joined.AddLine({ 0, 0 }, { 1, 1 });
    joined.AddPath(shapes);
    EXPECT_EQ(joined.PointCount(), 2 + 17);
    // A 0 at index 2 shows that the added path's first figure starts anew instead of joining the
    // open line.
    EXPECT_EQ(joined.Types()[2], 0);
}

TEST(GPPath, BoundsFollowTheCurveNotItsControlPoints)
{
    TGPPath path;
    // An empty path has a zeroed rectangle as its bounds.
    EXPECT_EQ(path.GetBounds(), (TGPRectF {}));
    path.AddBezier({ 0, 0 }, { 0, 10 }, { 10, 10 }, { 10, 0 });
    const TGPRectF b = path.GetBounds();
    EXPECT_FLOAT_EQ(b.X, 0);
    EXPECT_FLOAT_EQ(b.Width, 10);
    // Here y(t) = 30 t (1 - t), which peaks at 7.5 when t = 0.5. The control points alone would
    // give a height of 10.
    EXPECT_FLOAT_EQ(b.Height, 7.5f);

    TGPPath ellipse;
    ellipse.AddEllipse({ 1, 2, 6, 4 });
    const TGPRectF e = ellipse.GetBounds();
    EXPECT_FLOAT_EQ(e.X, 1);
    EXPECT_FLOAT_EQ(e.Y, 2);
    EXPECT_FLOAT_EQ(e.Width, 6);
    EXPECT_FLOAT_EQ(e.Height, 4);

    // Rotated by 180 degrees about (5, 5) and moved: (0, 0) goes to (10, 10) + (1, 0).
    path.Transform({ -1, 0, 0, -1, 11, 10 });
    EXPECT_EQ(path.Points()[0], (TGPPointF { 11, 10 }));
    EXPECT_EQ(path.Points()[3], (TGPPointF { 1, 10 }));
}

TEST(GPPath, PainterPathKeepsFiguresAndFillMode)
{
    // A ring: two ellipses in one path; alternate filling leaves the hole empty.
    TGPPath ring;
    ring.AddEllipse({ 0, 0, 10, 10 });
    ring.AddEllipse({ 2, 2, 6, 6 });
    QPainterPath drawn = ring.ToPainterPath();
    // A path that has not been given a fill mode comes out with the odd-even rule.
    EXPECT_EQ(drawn.fillRule(), Qt::OddEvenFill);
    // (5, 5) lies inside both ellipses. Odd-even filling counts two crossings and leaves it empty,
    // while winding filling fills it.
    EXPECT_FALSE(drawn.contains(QPointF(5, 5)));
    EXPECT_TRUE(drawn.contains(QPointF(1, 5)));
    ring.SetFillMode(TGPFillMode::Winding);
    EXPECT_TRUE(ring.ToPainterPath().contains(QPointF(5, 5)));

    // An open figure stays open: its first and last points are not joined.
    TGPPath open;
    open.AddLines(std::vector<TGPPointF> { { 0, 0 }, { 4, 0 }, { 4, 4 } });
    const QPainterPath openDrawn = open.ToPainterPath();
    // A move and two lines make three elements. There is no closing element back to (0, 0), so the
    // pen ends at (4, 4).
    EXPECT_EQ(openDrawn.elementCount(), 3);
    EXPECT_EQ(openDrawn.currentPosition(), QPointF(4, 4));

    QPainterPath source;
    source.addRect(1, 2, 3, 4);
    source.moveTo(10, 10);
    source.cubicTo(11, 10, 12, 11, 12, 12);
    const TGPPath converted = TGPPath::FromPainterPath(source);
    // The rectangle comes back as four points with the close flag on the last one. The moveTo then
    // starts a new figure, and the cubic adds three 3s.
    EXPECT_EQ(TypesOf(converted), (std::vector<uint8_t> { 0, 1, 1, 0x81, 0, 3, 3, 3 }));
    EXPECT_EQ(converted.Points()[2], (TGPPointF { 4, 6 }));
}
