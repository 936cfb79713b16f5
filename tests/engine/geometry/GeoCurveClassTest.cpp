/*
 * Tests for TGeoCurve and TCompoundGeo. A curve is a flat array of points whose flags mark contour
 * starts, closing and control points, with a two-byte code for a conic weight. Curves are either
 * read from stored headers and point records, or built by BeginPath, then AddPoint, AddConic,
 * AddCubic or AddGPPath and EndContour, and finally EndPath; any of these calls made before
 * BeginPath throws an assertion. The checks cover the byte layout, contour splitting, smooth
 * flags, bounds and area through the header matrix, GP paths in both directions, quadratic copies,
 * damaged data that must end in bounded work, and drawing with a painter.
 */
#include "GeoCurveClass.h"

#include "Assertion.h"
#include "GPPath.h"
#include "PointExpect.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Sets the fields directly, so flags and weight codes go in unchecked, unlike points added by the
// builder.
TCurvePt Pt(float X, float Y, uint8_t Flags = 0, uint16_t Weight = 0)
{
    TCurvePt p;
    p.X = X;
    p.Y = Y;
    p.Flags = Flags;
    p.Weight = Weight;
    return p;
}

// Goes through CreateFromHeader with a default header, so contours come only from the flags on the
// points.
std::unique_ptr<TGeoCurve> CurveOf(const TCurvePtArray& Points, bool Closed = false)
{
    TCurveHeader header;
    header.Closed = Closed;
    return TGeoCurve::CreateFromHeader(header, Points);
}

// The rectangle path gives a signed area of +100, and the point order in the other branch gives
// -100.
std::unique_ptr<TGeoCurve> Square(bool Clockwise)
{
    auto curve = std::make_unique<TGeoCurve>();
    curve->BeginPath(0.0001f);
    if (Clockwise) {
        curve->AddRectangle({ 0, 0, 10, 10 });
    } else {
        for (const TGPPointF p : { TGPPointF { 0, 0 }, { 0, 10 }, { 10, 10 }, { 10, 0 } })
            curve->AddPoint(p);
        curve->EndContour(true);
    }
    curve->EndPath();
    return curve;
}

} // namespace

TEST(GeoCurveClass, StoredRecordsAreByteExact)
{
    // X 1.0, Y -2.0, flags 5, weight 0x4000 at offset 9, spare 0.
    const std::vector<uint8_t> ptBytes { 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x05, 0x00, 0x40, 0x00 };
    std::vector<uint8_t> written;
    // A point record is twelve bytes, and reading it back gives the same fields.
    AppendCurvePtBytes(Pt(1, -2, 5, 0x4000), written);
    EXPECT_EQ(written, ptBytes);
    const TCurvePt read = CurvePtFromBytes(std::span<const uint8_t, 12>(ptBytes.data(), 12));
    EXPECT_EQ(read.X, 1);
    EXPECT_EQ(read.Y, -2);
    EXPECT_EQ(read.Flags, 5);
    EXPECT_EQ(read.Weight, 0x4000);

    // The header is 76 bytes; only the first 44 are set and the rest stay zero.
    std::vector<uint8_t> headBytes(76, 0);
    const uint8_t head[] = {
        1, 0, 0, 0, // filled, not closed
        0x07, 0x00, 0x00, 0x00, // Attribute1 7
        0xFF, 0xFF, 0xFF, 0xFF, // Attribute2 -1
        0x04, 0x03, 0x02, 0x01, // Attribute3 0x01020304
        0x00, 0x00, 0x00, 0x3F, // DX 0.5
        0x00, 0x00, 0x00, 0x00, // DY 0
        0x00, 0x00, 0x80, 0x3F, // M11 1
        0x00, 0x00, 0x00, 0x00, // M12 0
        0x00, 0x00, 0x00, 0x00, // M21 0
        0x00, 0x00, 0x00, 0x40, // M22 2
        0x01, 0x00, 0x00, 0x00, // one point follows
    };
    std::copy(std::begin(head), std::end(head), headBytes.begin());
    TCurveHeader header;
    header.Filled = true;
    header.Closed = false;
    header.Attribute1 = 7;
    header.Attribute2 = -1;
    header.Attribute3 = 0x01020304;
    header.Matrix = MakeAffine2D(0.5f, 0, 1, 0, 0, 2);
    header.PointCount = 1;
    const auto headerOut = CurveHeaderToBytes(header);
    EXPECT_EQ(std::vector<uint8_t>(headerOut.begin(), headerOut.end()), headBytes);

    // Bytes 2-3 and 44-75 are not read; the stored curve reads back with its point.
    std::vector<uint8_t> stored = headBytes;
    stored[2] = stored[50] = 0xEE;
    stored.insert(stored.end(), ptBytes.begin(), ptBytes.end());
    size_t used = 0;
    // Used counts the 76-byte header plus one 12-byte point, 88 bytes.
    const auto curve = ReadStoredCurve(stored, used);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(used, 88u);
    EXPECT_TRUE(curve->Filled);
    EXPECT_FALSE(curve->Closed);
    EXPECT_EQ(curve->Attribute2, -1);
    EXPECT_EQ(curve->Attribute3, 0x01020304);
    EXPECT_EQ(curve->GetMatrix(), header.Matrix);
    ASSERT_EQ(curve->PointCount(), 1);
    EXPECT_EQ(curve->GetCurvePt(0).Flags, 5);

    std::vector<uint8_t> rewritten;
    // The rewritten header equals the clean bytes, so the marks put at bytes 2 and 50 are not
    // kept.
    AppendStoredCurve(*curve, rewritten);
    EXPECT_EQ(std::vector<uint8_t>(rewritten.begin(), rewritten.begin() + 76), headBytes);

    // Too few bytes for the points announced, or a negative count: no curve.
    stored.pop_back();
    EXPECT_EQ(ReadStoredCurve(stored, used), nullptr);
    // On failure, used is reset to 0.
    EXPECT_EQ(used, 0u);
    // The top byte of the little-endian point count gets its sign bit, which makes the count
    // negative.
    headBytes[43] = 0x80;
    EXPECT_EQ(ReadStoredCurve(headBytes, used), nullptr);
}

TEST(GeoCurveClass, WeightCoding)
{
    struct Case {
        float Weight;
        uint16_t Code;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // From 0.5 to 2 the code is 16384 per unit of weight; 6 gives 49151, and from 10 upward the
    // code stays at the top, 65535. Negative weights and NaN give 0, and infinity gives the top
    // code.
    const Case cases[] = { { 0, 0 }, { 1, 16384 }, { 2, 32768 }, { 0.5f, 8192 }, { 6, 49151 }, { 10, 65535 },
        { 25, 65535 }, { -3, 0 }, { nan, 0 }, { std::numeric_limits<float>::infinity(), 65535 } };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeConicWeight(c.Weight), c.Code) << c.Weight;
    // Decoding is not the exact inverse: code 16384 reads as a little over 1, and only 0 and the
    // top code give round values.
    EXPECT_FLOAT_EQ(DecodeConicWeight(16384), 1.0000153f);
    EXPECT_FLOAT_EQ(DecodeConicWeight(32768), 2.0001221f);
    EXPECT_FLOAT_EQ(DecodeConicWeight(65535), 10);
    EXPECT_EQ(DecodeConicWeight(0), 0);
}

TEST(GeoCurveClass, BuildingDropsNearPointsAndRepeats)
{
    TGeoCurve line;
    // With a tolerance of 0.01, the point 0.005 from the start is dropped, which leaves two
    // points.
    line.BeginPath(0.01f);
    line.AddPoint({ 0, 0 });
    line.AddPoint({ 0.005f, 0 });
    line.AddPoint({ 10, 0 });
    line.EndPath();
    EXPECT_EQ(line.PointCount(), 2);
    ASSERT_EQ(line.ContourCount(), 1);
    // An open contour does not carry the closed flag.
    EXPECT_FALSE((line.GetCurvePt(0).Flags & CurvePtContourClosed) != 0);

    const auto square = Square(true);
    ASSERT_EQ(square->PointCount(), 4);
    EXPECT_EQ(square->GetCurvePt(0).Flags, CurvePtContourStart | CurvePtContourClosed);
    ASSERT_EQ(square->ContourCount(), 1);
    EXPECT_TRUE(square->GetContour(0)->IsClosed());
    EXPECT_FLOAT_EQ(square->SignedArea(), 100);
    EXPECT_EQ(square->GetBounds(), (TBounds2D { 0, 0, 10, 10 }));

    TGeoCurve repeated;
    repeated.BeginPath(0.001f);
    for (const TGPPointF p : { TGPPointF { 0, 0 }, { 5, 0 }, { 5, 5 }, { 0, 0 } })
        repeated.AddPoint(p);
    repeated.EndContour(true);
    repeated.EndPath();
    // The final (0, 0) repeats the start of a closed contour, so it is dropped and three points
    // remain.
    EXPECT_EQ(repeated.PointCount(), 3);

    // Weight 0 stores no control point; weight 1 stores code 16384.
    TGeoCurve conics;
    conics.BeginPath(0.001f);
    conics.AddConic({ 0, 0 }, { 5, 5 }, { 10, 0 }, 0);
    conics.EndContour(false);
    conics.AddConic({ 0, 20 }, { 5, 25 }, { 10, 20 }, 1);
    conics.EndPath();
    // The first contour keeps only its two ends, and the second has start, control and end, so
    // five points in all; the control is at index 3.
    ASSERT_EQ(conics.PointCount(), 5);
    EXPECT_EQ(conics.GetCurvePt(3).Flags, CurvePtControl);
    EXPECT_EQ(conics.GetCurvePt(3).Weight, 16384);
    ASSERT_EQ(conics.ContourCount(), 2);
    TConic k;
    ASSERT_TRUE(conics.GetContour(1)->GetConic(3, k));
    EXPECT_FLOAT_EQ(k.W, 1.0000153f);
    EXPECT_EQ(k.S, (TGPPointF { 0, 20 }));
    EXPECT_EQ(k.E, (TGPPointF { 10, 20 }));
}

TEST(GeoCurveClass, ContoursFollowTheStartFlags)
{
    const uint8_t s = CurvePtContourStart, c = CurvePtContourClosed;
    // A single-point run forms no contour; the last point joins the last run even
    // with its start flag.
    const auto curve =
        CurveOf({ Pt(0, 0, s | c), Pt(1, 0), Pt(2, 0), Pt(5, 5, s), Pt(7, 7, s), Pt(8, 7), Pt(9, 9, s) });
    ASSERT_EQ(curve->ContourCount(), 2);
    EXPECT_EQ(curve->GetContour(0)->FirstIndex(), 0);
    EXPECT_EQ(curve->GetContour(0)->LastIndex(), 2);
    EXPECT_EQ(curve->GetContour(1)->FirstIndex(), 4);
    EXPECT_EQ(curve->GetContour(1)->LastIndex(), 6);
    EXPECT_TRUE(curve->GetContour(0)->IsClosed());
    EXPECT_FALSE(curve->GetContour(1)->IsClosed());
    // In a closed contour, Next wraps from the last index to the first; in an open one it gives -1
    // past either end.
    EXPECT_EQ(curve->GetContour(0)->Next(2), 0);
    EXPECT_EQ(curve->GetContour(1)->Next(6), -1);
    EXPECT_EQ(curve->GetContour(1)->Prev(4), -1);
    EXPECT_EQ(curve->GetContour(2), nullptr);
    EXPECT_EQ(CurveOf({ Pt(0, 0, s) })->ContourCount(), 0);

    // The curve's own closed flag closes contours but does not wrap neighbours.
    const auto closedCurve = CurveOf({ Pt(0, 0, s), Pt(1, 0), Pt(1, 1) }, true);
    EXPECT_TRUE(closedCurve->GetContour(0)->IsClosed());
    EXPECT_EQ(closedCurve->GetContour(0)->Next(2), -1);
}

TEST(GeoCurveClass, SmoothFlagsMarkTangentJoins)
{
    // A line along +x into a conic that leaves along +x: the join is smooth.
    TGeoCurve curve;
    curve.BeginPath(0.001f);
    curve.AddPoint({ 0, 0 });
    // The line reaches (10, 0) along +x and the conic leaves toward its control (20, 0), also
    // along +x, so that join is smooth; the conic then arrives at (20, 10) along +y.
    curve.AddConic({ 10, 0 }, { 20, 0 }, { 20, 10 }, 1);
    curve.AddPoint({ 30, 10 }); // leaves the conic at a right angle: not smooth
    curve.EndPath();
    ASSERT_EQ(curve.PointCount(), 5);
    EXPECT_EQ(curve.GetCurvePt(1).Flags & CurvePtSmooth, CurvePtSmooth);
    EXPECT_EQ(curve.GetCurvePt(3).Flags & CurvePtSmooth, 0);

    // Flags of a stored curve are kept as they were read.
    const auto stored = CurveOf({ Pt(0, 0, CurvePtContourStart | CurvePtSmooth), Pt(1, 0) });
    EXPECT_EQ(stored->GetCurvePt(0).Flags & CurvePtSmooth, CurvePtSmooth);
}

TEST(GeoCurveClass, ConicBoundsAndArea)
{
    const uint8_t s = CurvePtContourStart;
    // A parabola from (0, 0) over (1, 1) to (2, 0) peaks at y 0.5; the matrix doubles it.
    TCurveHeader header;
    header.Closed = false;
    header.Matrix = MakeAffine2D(0, 0, 2, 0, 0, 2);
    // The points are stored before the matrix, and bounds and area are taken after it.
    const auto curve = TGeoCurve::CreateFromHeader(
        header, { Pt(0, 0, s | CurvePtContourClosed), Pt(1, 1, CurvePtControl, 16384), Pt(2, 0) });
    const TBounds2D b = curve->GetBounds();
    EXPECT_NEAR(b.MinX, 0, 1e-5);
    EXPECT_NEAR(b.MaxX, 4, 1e-5);
    EXPECT_NEAR(b.MaxY, 1, 1e-4);
    // Two thirds of the control triangle (area 4), counter-clockwise on the page.
    EXPECT_NEAR(curve->SignedArea(), -8.0 / 3, 2e-3);
    EXPECT_EQ(curve->GetMappedPoint(2), (TGPPointF { 4, 0 }));

    // Moving the points drops the cached bounds.
    curve->TransformPoints(MakeAffine2D(10, 0, 1, 0, 0, 1));
    EXPECT_NEAR(curve->GetBounds().MinX, 20, 1e-5);
}

TEST(GeoCurveClass, GPPathOfTheCurve)
{
    // A single-point contour gives an empty path.
    EXPECT_EQ(CurveOf({ Pt(3, 3, CurvePtContourStart) })->MakeGPPath(nullptr, 0.25f).PointCount(), 0);

    const auto square = Square(true);
    const TRef<IMatrix> twice = TMatrixObj::CreateScaleOffset(2, 2, 0, 0);
    const TGPPath path = square->MakeGPPath(twice.get(), 0.25f);
    EXPECT_EQ(path.GetFillMode(), TGPFillMode::Winding);
    // Types: 0 starts the figure, 1 marks lines, and the last line carries the 0x80 bit that
    // closes the figure; the scale takes corner (10, 10) to (20, 20).
    EXPECT_EQ(path.Types(), (std::vector<uint8_t> { 0, 1, 1, 0x81 }));
    EXPECT_EQ(path.Points()[2], (TGPPointF { 20, 20 }));

    // A circle of four quarter conics becomes Beziers that stay on the circle.
    const float w = std::numbers::sqrt2_v<float> / 2;
    TGeoCurve circle;
    circle.BeginPath(0.0001f);
    circle.AddConic({ 10, 0 }, { 10, 10 }, { 0, 10 }, w);
    circle.AddConic({ 0, 10 }, { -10, 10 }, { -10, 0 }, w);
    circle.AddConic({ -10, 0 }, { -10, -10 }, { 0, -10 }, w);
    circle.AddConic({ 0, -10 }, { 10, -10 }, { 10, 0 }, w);
    circle.EndContour(true);
    circle.EndPath();
    EXPECT_NEAR(circle.SignedArea(), std::numbers::pi * 100, 0.5);
    const TGPPath round = circle.MakeGPPath(nullptr, 0.01f);
    // The circle ends on a Bezier point with the closing bit set.
    EXPECT_EQ(round.Types().back(), 0x83);
    const QPainterPath drawn = round.ToPainterPath();
    for (int i = 0; i <= 100; ++i) {
        // Sampled along its length, the drawn circle stays within 0.05 of radius 10.
        const QPointF p = drawn.pointAtPercent(i / 100.0);
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 10, 0.05) << i;
    }
}

TEST(GeoCurveClass, CurvesFromGPPaths)
{
    TGPPath source;
    source.AddRectangle({ 0, 0, 10, 10 });
    source.AddEllipse({ 20, 0, 10, 10 });
    // A raised quadratic: exactly one conic of weight 1.
    source.StartFigure();
    // The cubic's control points lie two thirds of the way from each end toward (10, 30), so it is
    // a raised quadratic with that control point.
    source.AddBezier({ 0, 20 }, { 20.0f / 3, 20 + 20.0f / 3 }, { 40.0f / 3, 20 + 20.0f / 3 }, { 20, 20 });
    TGeoCurve curve;
    curve.BeginPath(0.0001f);
    curve.AddGPPath(source);
    curve.EndPath();
    ASSERT_EQ(curve.ContourCount(), 3);
    EXPECT_TRUE(curve.GetContour(0)->IsClosed());
    EXPECT_NEAR(curve.GetContour(1)->SignedArea(), std::numbers::pi * 25, 0.05);
    TGeoContour* last = curve.GetContour(2);
    // The raised quadratic comes back as start, control and end, and the control carries the
    // weight code for 1.
    EXPECT_EQ(last->LastIndex() - last->FirstIndex(), 2);
    EXPECT_EQ(curve.GetCurvePt(last->FirstIndex() + 1).Weight, 16384);
    const TCurvePt& control = curve.GetCurvePt(last->FirstIndex() + 1);
    ExpectNear({ control.X, control.Y }, { 10, 30 }, 1e-4);

    // A cubic whose control points lie inside a Tol x Tol box (and that is no
    // raised quadratic) adds nothing.
    TGeoCurve tiny;
    // With a tolerance of 0.5, all four control points fit in a 0.5 box.
    tiny.BeginPath(0.5f);
    tiny.AddCubic(MakeBzr({ 0, 0 }, { 0.45f, 0.45f }, { 0, 0.45f }, { 0.45f, 0 }), 0.5f);
    tiny.EndPath();
    EXPECT_EQ(tiny.PointCount(), 0);
}

TEST(GeoCurveClass, CopiesAsQuadraticsAndReversed)
{
    TRef<TCompoundGeo> geo = MakeRef<TCompoundGeo>();
    geo->Add(Square(false));
    // Null is ignored; out-of-range indices give null.
    geo->Add(nullptr);
    EXPECT_EQ(geo->Count(), 1);
    EXPECT_EQ(geo->GetCurve(-1), nullptr);
    EXPECT_EQ(geo->GetCurve(1), nullptr);
    EXPECT_FLOAT_EQ(geo->GetCurve(0)->SignedArea(), -100);

    // The source winds counter-clockwise with area -100, and asking for orientation gives a copy
    // with area +100 that starts at (0, 0) and runs along +x.
    const TRef<TCompoundGeo> oriented = TCompoundGeo::CopyAsQuadratics(geo.get(), true, 0.5f);
    TGeoCurve* copy = oriented->GetCurve(0);
    ASSERT_EQ(copy->PointCount(), 4);
    EXPECT_FLOAT_EQ(copy->SignedArea(), 100);
    const TGPPointF expected[] = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy->GetMappedPoint(i), expected[i]) << i;
    EXPECT_EQ(TCompoundGeo::CopyAsQuadratics(nullptr, true, 0.5f), nullptr);
    EXPECT_EQ(oriented->GetBounds(), (TBounds2D { 0, 0, 10, 10 }));

    // A quarter circle (weight 1/sqrt 2) becomes parabolas whose ends stay on it.
    TGeoCurve arc;
    arc.Attribute1 = 4;
    arc.Attribute3 = 9;
    arc.BeginPath(0.0001f);
    arc.AddConic({ 10, 0 }, { 10, 10 }, { 0, 10 }, std::numbers::sqrt2_v<float> / 2);
    arc.EndPath();
    // Attribute1 is copied and Attribute3 is reset to 0.
    const auto quads = CopyCurveAsQuadratics(&arc);
    ASSERT_GT(quads->PointCount(), 3);
    EXPECT_EQ(quads->Attribute1, 4);
    EXPECT_EQ(quads->Attribute3, 0);
    for (int i = 0; i < quads->PointCount(); ++i) {
        const TCurvePt& p = quads->GetCurvePt(i);
        // Every control point is a parabola with the code for weight 1, and every on-curve point
        // lies on the circle.
        if ((p.Flags & CurvePtControl) != 0)
            EXPECT_EQ(p.Weight, 16384);
        else
            EXPECT_NEAR(std::hypot(p.X, p.Y), 10, 1e-3);
    }
    EXPECT_EQ(CopyCurveAsQuadratics(nullptr), nullptr);
}

TEST(GeoCurveClass, DamagedPointsNeverHang)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const uint8_t s = CurvePtContourStart;
    // The contour with a point that is no number is left out; the other stays.
    const auto curve = CurveOf({ Pt(0, 0, s), Pt(nan, 1), Pt(2, 2), Pt(5, 5, s), Pt(6, 5), Pt(6, 6) });
    ASSERT_EQ(curve->ContourCount(), 1);
    EXPECT_EQ(curve->GetBounds(), (TBounds2D { 5, 5, 6, 6 }));
    EXPECT_EQ(curve->PointCount(), 6);

    // Huge coordinates and weights at the code limits end in bounded work.
    const auto huge = CurveOf({ Pt(-3e38f, 0, s | CurvePtContourClosed), Pt(3e38f, 3e38f, CurvePtControl, 65535),
        Pt(3e38f, -3e38f), Pt(0, 1e-30f, CurvePtControl, 1), Pt(inf, 0, s), Pt(1, 1) });
    EXPECT_EQ(huge->ContourCount(), 1);
    const TRef<IMatrix> big = TMatrixObj::CreateScaleOffset(1e30f, 1e30f, 0, 0);
    EXPECT_LE(huge->MakeGPPath(big.get(), 0.25f).PointCount(), 2 * 3 * 4096 + 8);
    EXPECT_LE(huge->CopyAsQuadratics(big.get(), 0.5f)->PointCount(), 2 * 2 * 6561 + 8);
    EXPECT_LE(huge->CopyAsQuadratics(nullptr, 0.5f)->PointCount(), 2 * 2 * 6561 + 8);
    // Only has to return; its value is not checked.
    huge->SignedArea();

    TCurveHeader header;
    header.Matrix.M11 = nan;
    // A NaN in the header matrix leaves the curve with no contours.
    EXPECT_EQ(TGeoCurve::CreateFromHeader(header, { Pt(0, 0, s), Pt(1, 1) })->ContourCount(), 0);
}

TEST(GeoCurveClass, DrawsOntoACanvas)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        // The square is doubled and shifted by 5, so its outline runs from 5 to 25: (15, 5) lies
        // on the top edge and (5, 15) on the left, while (15, 15) inside and (2, 2) outside stay
        // white.
        const TRef<IMatrix> m = TMatrixObj::CreateScaleOffset(2, 2, 5, 5);
        Square(true)->DrawToCanvas(painter, { 0, 0, 100, 100 }, m.get());
        // Outside the clip nothing is drawn.
        Square(true)->DrawToCanvas(painter, { 50, 50, 60, 60 }, nullptr);
    }
    EXPECT_EQ(image.pixel(15, 5), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 15), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 15), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
}

TEST(GeoCurveClass, MisuseIsAnAssertion)
{
    TGeoCurve curve;
    // Adding points, a conic or a contour end before BeginPath throws an assertion.
    EXPECT_THROW(curve.AddPoint({ 0, 0 }), plat::EAssertionFailed);
    EXPECT_THROW(curve.AddConic({ 0, 0 }, { 1, 1 }, { 2, 0 }, 1), plat::EAssertionFailed);
    EXPECT_THROW(curve.EndContour(true), plat::EAssertionFailed);
    const auto square = Square(true);
    TConic k;
    // Index 1 of the square is no control point, so asking it for a conic throws.
    EXPECT_THROW(square->GetContour(0)->GetConic(1, k), plat::EAssertionFailed);
}
