#include "kxGradRangeClass.h"

#include "Bitmap32.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>
#include <optional>

// Every brush here fills a 100 x 100 pixel square whose gradient rectangle is the same
// square (document units are device pixels). Linear and radial colours are sampled at
// pixel centres; the conical bitmap maps each pixel's top-left corner.

namespace {

constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Blue = 0xFF0000FF;

constexpr TFrame2D UnitFrame { { 0, 0 }, { 1, 0 }, { 0, 1 } };
// Origin in the middle of the square, each axis half the square long.
constexpr TFrame2D CentreFrame { { 0.5f, 0.5f }, { 1, 0.5f }, { 0.5f, 1 } };
constexpr TRect Square { 0, 0, 100, 100 };

TRef<TGradRange> Range(int32_t Type, std::vector<TGradColor> Stops = { { Red, 0 }, { Blue, 1 } })
{
    TRef<TGradRange> range = MakeRef<TGradRange>();
    range->Type = Type;
    range->Stops = std::move(Stops);
    return range;
}

// The brush's own colours: the square is filled with the source composition.
std::optional<TBitmap32> Paint(const TGradRange& Range, const TFrame2D& Frame, int Transparency = 0,
    const TRect& Clip = Square, const TBounds2D& GradientRect = { 0, 0, 100, 100 })
{
    const std::optional<TGradBrush> brush = Range.MakeBrush(GradientRect, Frame, Transparency, Clip, IdentityAffine2D);
    if (!brush)
        return std::nullopt;
    TBitmap32 bitmap(100, 100);
    QPainter painter(&bitmap.Image());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QPainterPath path;
    path.addRect(0, 0, 100, 100);
    brush->FillPath(painter, path);
    return bitmap;
}

// Straight colour of a pixel within Tolerance per channel of the expected one.
testing::AssertionResult Near(const TBitmap32& Bitmap, int X, int Y, uint32_t Expected, int Tolerance = 2)
{
    const uint32_t pixel = qUnpremultiply(Bitmap.Pixel(X, Y));
    for (int shift : { 24, 16, 8, 0 })
        if (std::abs(int((pixel >> shift) & 0xFF) - int((Expected >> shift) & 0xFF)) > Tolerance)
            return testing::AssertionFailure()
                << "pixel " << QString::number(pixel, 16).toStdString() << " expected "
                << QString::number(Expected, 16).toStdString() << " at " << X << "," << Y;
    return testing::AssertionSuccess();
}

struct PixelCase {
    int X;
    int Y;
    uint32_t Color;
};

// A gradient and the colours it gives at some pixels.
struct BrushCase {
    const char* Name;
    int32_t Type = gtLinear;
    TFrame2D Frame = UnitFrame;
    bool Gamma = false;
    bool FullTurn = false;
    std::vector<TGradColor> Stops = { { Red, 0 }, { Blue, 1 } };
    std::vector<PixelCase> Pixels;
};

void ExpectPixels(const BrushCase& Case)
{
    TRef<TGradRange> range = Range(Case.Type, Case.Stops);
    range->Gamma = Case.Gamma;
    range->FullTurn = Case.FullTurn;
    const std::optional<TBitmap32> bitmap = Paint(*range, Case.Frame);
    ASSERT_TRUE(bitmap) << Case.Name;
    // Gamma-corrected spans reach Qt as short linear steps.
    const int tolerance = Case.Gamma ? 3 : 2;
    for (const PixelCase& p : Case.Pixels)
        EXPECT_TRUE(Near(*bitmap, p.X, p.Y, p.Color, tolerance)) << Case.Name;
}

} // namespace

TEST(GradBrush, LinearStopsFollowTheFrameAndEndColoursFillTheWidening)
{
    // A frame a quarter in from both sides is widened to the square: the stops keep
    // their place (x 25 .. 75) and the end colours fill the rest, where the brush's
    // mirrored repeat would otherwise show.
    const TFrame2D inner { { 0.25f, 0 }, { 0.75f, 0 }, { 0.25f, 1 } };
    const BrushCase cases[] = {
        { .Name = "spans the square",
            .Pixels = { { 25, 50, 0xFFBE0041 }, { 0, 0, 0xFFFE0001 }, { 99, 99, 0xFF0100FE } } },
        { .Name = "stops out of order", .Stops = { { Blue, 1 }, { Red, 0 } }, .Pixels = { { 25, 50, 0xFFBE0041 } } },
        { .Name = "gamma", .Gamma = true, .Pixels = { { 25, 50, 0xFFDF0089 } } },
        { .Name = "inside the square",
            .Frame = inner,
            .Pixels = { { 10, 50, Red }, { 24, 50, Red }, { 49, 50, 0xFF82007D }, { 90, 50, Blue } } },
        { .Name = "stops inside 0..1",
            .Stops = { { Red, 0.5f }, { Blue, 0.75f } },
            .Pixels = { { 20, 10, Red }, { 62, 10, 0xFF800080 }, { 90, 10, Blue } } },
        { .Name = "no stops", .Stops = {}, .Pixels = { { 10, 10, 0 }, { 90, 90, 0 } } },
    };
    for (const BrushCase& c : cases)
        ExpectPixels(c);
}

TEST(GradBrush, AngleTurnsTheFrameAboutTheMiddle)
{
    TRef<TGradRange> range = Range(gtLinear);
    range->Angle = float(std::numbers::pi / 2);
    const std::optional<TBitmap32> bitmap = Paint(*range, UnitFrame);
    ASSERT_TRUE(bitmap);
    for (int x : { 10, 90 }) {
        EXPECT_TRUE(Near(*bitmap, x, 25, 0xFFBE0041));
        EXPECT_TRUE(Near(*bitmap, x, 75, 0xFF3E00C1));
    }
}

TEST(GradBrush, RadialAndRectangularRingsAboutTheFrameOrigin)
{
    // Centre (50, 50), unit length 50 pixels: a stop at p lies p units from the
    // centre, round for the ellipse, square for the rectangle; the last colour
    // reaches beyond.
    const BrushCase cases[] = {
        { .Name = "radial",
            .Type = gtRadial,
            .Frame = CentreFrame,
            .Pixels = { { 75, 50, 0xFF7D0082 }, { 60, 90, 0xFF2A00D5 }, { 99, 50, 0xFF0300FC }, { 0, 0, Blue } } },
        { .Name = "radial gamma",
            .Type = gtRadial,
            .Frame = CentreFrame,
            .Gamma = true,
            .Pixels = { { 75, 50, 0xFFB800BC } } },
        { .Name = "rectangular",
            .Type = gtRectangular,
            .Frame = CentreFrame,
            .Pixels = { { 75, 60, 0xFF7D0082 }, { 60, 90, 0xFF3000CF }, { 0, 0, 0xFF0200FD } } },
    };
    for (const BrushCase& c : cases)
        ExpectPixels(c);
}

TEST(GradBrush, RadialAndRectangularPaintNothingBeyondTheirPath)
{
    // A gradient rectangle of 20 x 20 pixels in the middle of the square: the path
    // reaches 20 pixels from the centre for the ellipse (twice the rectangle's half
    // size) and 10 for the rectangle; the square beyond it keeps its pixels.
    const TBounds2D middle { 40, 40, 60, 60 };
    const struct {
        int32_t Type;
        std::vector<PixelCase> Painted;
    } cases[] = {
        // The stops span the first half of the ellipse's radius, the last colour the rest.
        { gtRadial, { { 62, 50, Blue }, { 50, 65, Blue }, { 61, 61, Blue }, { 37, 42, Blue } } },
        { gtRectangular, { { 54, 57, 0xFF4000BF }, { 42, 45, 0xFF4000BF } } },
    };
    for (const auto& c : cases) {
        const std::optional<TBitmap32> bitmap = Paint(*Range(c.Type), CentreFrame, 0, Square, middle);
        ASSERT_TRUE(bitmap) << c.Type;
        for (const PixelCase& p : c.Painted)
            EXPECT_TRUE(Near(*bitmap, p.X, p.Y, p.Color)) << c.Type;
        for (const auto& [x, y] : { std::pair { 2, 2 }, { 97, 97 }, { 2, 97 }, { 50, 90 }, { 90, 50 }, { 50, 75 } })
            EXPECT_EQ(bitmap->Pixel(x, y), 0u) << c.Type << " at " << x << "," << y;
    }
}

TEST(GradBrush, ConicalFullTurnAndMirroredHalves)
{
    // Angles about (50, 50): a full turn starts just below the negative x axis (red)
    // and comes round to it again from above (blue); mirrored halves run from the
    // positive x axis (red) to the negative one (blue) on both sides.
    const BrushCase cases[] = {
        { .Name = "full turn",
            .Type = gtConical,
            .Frame = CentreFrame,
            .FullTurn = true,
            .Pixels = { { 25, 49, 0xFFFD0002 }, { 25, 50, Blue }, { 50, 10, 0xFFBF0040 }, { 90, 51, 0xFF7E0081 },
                { 51, 90, 0xFF4100BE } } },
        { .Name = "mirrored",
            .Type = gtConical,
            .Frame = CentreFrame,
            .Pixels = { { 90, 50, Red }, { 10, 50, Blue }, { 51, 90, 0xFF82007D }, { 49, 10, 0xFF7D0082 } } },
    };
    for (const BrushCase& c : cases)
        ExpectPixels(c);
}

TEST(GradBrush, TransparencyAppliesToLinearGradientsOnly)
{
    // 255 x round(127 x 65536 / 255) / 65536 = 126.
    const struct {
        int32_t Type;
        int Alpha;
    } cases[] = { { gtLinear, 126 }, { gtRadial, 255 }, { gtRectangular, 255 }, { gtConical, 255 } };
    for (const auto& c : cases) {
        const std::optional<TBitmap32> bitmap = Paint(*Range(c.Type), CentreFrame, 128);
        ASSERT_TRUE(bitmap) << c.Type;
        EXPECT_NEAR(qAlpha(bitmap->Pixel(75, 60)), c.Alpha, 1) << c.Type;
    }
}

TEST(GradBrush, BitmapGradientsKeepToTheClipAndDegenerateFramesGiveNoBrush)
{
    const TRect away { 200, 200, 300, 300 };
    const TFrame2D flat { { 0.5f, 0.5f }, { 1, 0.5f }, { 1.5f, 0.5f } };
    for (int32_t type : { gtLinear, gtRadial, gtRectangular, gtConical }) {
        TRef<TGradRange> range = Range(type);
        const bool onBitmap = type == gtRectangular || type == gtConical;
        EXPECT_EQ(Paint(*range, CentreFrame, 0, away).has_value(), !onBitmap) << type;
        EXPECT_FALSE(Paint(*range, flat)) << type;
    }
    // The bitmap covers the top-left quarter only: beyond it the fill leaves the
    // pixels as they were instead of repeating the bitmap.
    for (int32_t type : { gtRectangular, gtConical }) {
        const std::optional<TBitmap32> bitmap = Paint(*Range(type), CentreFrame, 0, { 0, 0, 50, 50 });
        ASSERT_TRUE(bitmap) << type;
        EXPECT_NE(bitmap->Pixel(25, 25), 0u) << type;
        EXPECT_EQ(bitmap->Pixel(75, 75), 0u) << type;
        EXPECT_EQ(bitmap->Pixel(25, 75), 0u) << type;
    }
}
