#include "RulerObjEx.h"

#include "General_Utils.h"
#include "GlobalUnits.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

namespace {

const QRgb Back = qRgb(220, 220, 220);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Grey = qRgb(127, 127, 127);

QRgb At(const TBitmap32& Bitmap, int X, int Y)
{
    return Bitmap.Image().pixel(X, Y) | 0xFF000000u;
}

// True when a pixel of the rectangle is clearly darker than the background: text.
bool HasInk(const TBitmap32& Bitmap, QRect Area)
{
    const QImage& Image = Bitmap.Image();
    Area = Area.intersected(Image.rect());
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (qGray(Image.pixel(x, y)) < 150)
                return true;
    return false;
}

// A value just below X, clear of the last bits that a unit conversion leaves.
double JustBelow(double X)
{
    return X * (1 - 1e-12);
}

// How many pixels a tick at column X rises from the bottom row.
int TickHeight(const TBitmap32& Image, int X)
{
    int height = 0;
    for (int y = Image.Height() - 1; y >= 0 && At(Image, X, y) == Black; --y)
        ++height;
    return height;
}

int CharWidth(const TRulerObjEx& Ruler)
{
    QFont font(QString::fromStdString(Ruler.FontName));
    font.setPointSize(Ruler.FontSize);
    return QFontMetrics(font).horizontalAdvance("0");
}

} // namespace

TEST(RulerObjEx, DefaultStepsTicksAndLabels)
{
    TRulerObjEx ruler;
    ruler.Length = 500;
    std::vector<double> labels;
    ruler.OnFormatLabel = [&](double V) {
        labels.push_back(V);
        return DefaultRulerLabel(V);
    };
    const auto image = ruler.Render(0, 100, 0);
    ASSERT_TRUE(image);
    const int thickness = ruler.Thickness();
    ASSERT_EQ(image->Width(), 500);
    ASSERT_EQ(image->Height(), thickness);
    EXPECT_EQ(thickness, QFontMetrics(QFont("Tahoma", 7)).height() + 9);

    // Bottom border, and the background opaque wherever nothing is drawn.
    EXPECT_EQ(At(*image, 250, thickness - 1), Black);
    EXPECT_EQ(image->Image().pixel(105, thickness - 3) >> 24, 255u);
    EXPECT_EQ(At(*image, 105, thickness - 3), Back);

    // Step 20 (10 requested, a power of ten goes up), minor ticks every 2 units.
    EXPECT_EQ(TickHeight(*image, 10), 3);
    EXPECT_EQ(TickHeight(*image, 30), 3);
    EXPECT_EQ(TickHeight(*image, 50), 5);
    EXPECT_EQ(TickHeight(*image, 150), 5);
    EXPECT_EQ(TickHeight(*image, 200), 6);
    EXPECT_EQ(TickHeight(*image, 15), 1);

    // The origin's tick has grey sides.
    EXPECT_EQ(At(*image, 0, thickness - 2), Black);
    EXPECT_EQ(At(*image, 1, thickness - 2), Grey);
    EXPECT_EQ(At(*image, 1, thickness - 6), Grey);

    // Numbers stand at X - CharW, one per major tick.
    const int charW = CharWidth(ruler);
    const int textBottom = thickness - 8;
    EXPECT_TRUE(HasInk(*image, QRect(100 - charW, 2, charW, textBottom - 2)));
    EXPECT_TRUE(HasInk(*image, QRect(300 - charW, 2, charW, textBottom - 2)));
    EXPECT_FALSE(HasInk(*image, QRect(60, 2, 25, textBottom - 2)));
    EXPECT_EQ(DefaultRulerLabel(20), "20.000");
    EXPECT_EQ(DefaultRulerLabel(12345.6), "12,345.600");
    EXPECT_NE(std::find(labels.begin(), labels.end(), 0.0), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), 40.0), labels.end());
}

TEST(RulerObjEx, DefaultStepGoesPastEachThreshold)
{
    // The comparisons are strict: a request on 2, 5 or 10 times a power of ten takes
    // the next step, one just below keeps it.
    const struct {
        double Requested;
        double Step;
    } cases[] = {
        { JustBelow(1.0), 1 },
        { 1, 2 },
        { JustBelow(2.0), 2 },
        { 2, 5 },
        { JustBelow(5.0), 5 },
        { 5, 10 },
        { JustBelow(10.0), 10 },
        { 10, 20 },
        { JustBelow(20.0), 20 },
        { 20, 50 },
        { JustBelow(0.2), 0.2 },
        { 0.2, 0.5 },
        { JustBelow(0.05), 0.05 },
        { 0.05, 0.1 },
        { std::nextafter(2.0, 0.0), 5 }, // off by the last bit only
        { 0, 0 },
        { -1, 0 },
    };
    for (const auto& c : cases) {
        double step = -1;
        int32_t subdivisions = 0;
        DefaultRulerStep(c.Requested, step, subdivisions);
        EXPECT_DOUBLE_EQ(step, c.Step) << std::setprecision(17) << c.Requested;
        EXPECT_EQ(subdivisions, 10);
    }
}

TEST(RulerObjEx, TheUnitTextKeepsNumbersAway)
{
    TRulerObjEx ruler;
    ruler.Length = 500;
    ruler.UnitText = "mm";
    const auto image = ruler.Render(0, 100, 0);
    ASSERT_TRUE(image);
    const int charW = CharWidth(ruler);
    // The unit at the right end; the number 100 at x = 500 - CharW has no room.
    EXPECT_TRUE(HasInk(*image, QRect(470, 2, 21, ruler.Thickness() - 10)));
    EXPECT_TRUE(HasInk(*image, QRect(400 - charW, 2, charW, ruler.Thickness() - 10)));
    EXPECT_FALSE(HasInk(*image, QRect(440, 2, 25, ruler.Thickness() - 10)));
}

TEST(RulerObjEx, ReversedRangeTicksLikeTheSwappedRange)
{
    TRulerObjEx ruler;
    ruler.Length = 500;
    std::vector<double> reversedLabels;
    ruler.OnFormatLabel = [&](double V) {
        reversedLabels.push_back(V);
        return std::string();
    };
    const auto reversed = ruler.Render(100, 0, 0);
    ruler.OnFormatLabel = [](double) { return std::string(); };
    const auto swapped = ruler.Render(0, 100, 0);
    ASSERT_TRUE(reversed && swapped);
    for (int x = 3; x < 497; ++x)
        ASSERT_EQ(TickHeight(*reversed, x), TickHeight(*swapped, x)) << x;
    // The numbers keep the sign of the caller's values.
    EXPECT_NE(std::find(reversedLabels.begin(), reversedLabels.end(), 40.0), reversedLabels.end());
    EXPECT_EQ(std::find(reversedLabels.begin(), reversedLabels.end(), -40.0), reversedLabels.end());
}

TEST(RulerObjEx, VerticalStripIsMirroredAndTurned)
{
    TRulerObjEx ruler;
    ruler.Length = 500;
    ruler.Vertical = true;
    ruler.OnFormatLabel = [](double) { return std::string(); };
    const auto image = ruler.Render(0, 100, 0);
    ASSERT_TRUE(image);
    const int thickness = ruler.Thickness();
    ASSERT_EQ(image->Width(), thickness);
    ASSERT_EQ(image->Height(), 500);
    // The bottom border becomes the right column; value 2 (X 10, mirrored to 490)
    // lands on row 9, value 10 on row 49.
    EXPECT_EQ(At(*image, thickness - 1, 250), Black);
    EXPECT_EQ(At(*image, thickness - 3, 9), Black);
    EXPECT_EQ(At(*image, thickness - 4, 9), Back);
    EXPECT_EQ(At(*image, thickness - 5, 49), Black);
    EXPECT_EQ(At(*image, thickness - 6, 49), Back);
    EXPECT_EQ(At(*image, thickness - 6, 99), Black);
}

TEST(RulerObjEx, NoStripOrOutOfRangeTexts)
{
    TRulerObjEx ruler;
    ruler.Length = 1;
    EXPECT_FALSE(ruler.Render(0, 100, 0));

    ruler.Length = 300;
    ruler.TooSmallText = "Too small";
    ruler.TooLargeText = "Too large";
    for (const double end : { 0.0, 1e9 }) {
        const auto image = ruler.Render(0, end, 0);
        ASSERT_TRUE(image);
        EXPECT_TRUE(HasInk(*image, QRect(130, 4, 40, ruler.TextHeight()))) << end;
        EXPECT_EQ(TickHeight(*image, 100), 1) << end; // no ticks
    }

    ruler.OnGetStep = [](double Requested, double& Step, int32_t& Subdivisions) {
        Step = Requested;
        Subdivisions = 0;
    };
    EXPECT_FALSE(ruler.Render(0, 100, 0));
    // A callback that never gives a step of a pixel or more ends with no strip.
    ruler.OnGetStep = [](double, double& Step, int32_t& Subdivisions) {
        Step = 1e-6;
        Subdivisions = 10;
    };
    EXPECT_FALSE(ruler.Render(0, 100, 0));
}

TEST(RulerObjEx, WorkspaceCallbacksAndHiddenNegatives)
{
    TWorkSpace space;
    space.SetUnitSystem(3); // inches
    TRulerObjEx ruler;
    ruler.Length = 508; // 10 pixels per 0.1 inch
    ruler.HideNegative = true;
    ruler.OnGetStep = [&](double Requested, double& Step, int32_t& Subdivisions) {
        space.GetRulerStep(Requested, Step, Subdivisions);
    };
    std::vector<std::string> labels;
    ruler.OnFormatLabel = [&](double V) {
        // Labels are formatted in the normal rounding mode, not the ticks' round-up.
        EXPECT_EQ(GetFpuRoundMode(), rmNearest);
        labels.push_back(space.FormatRulerValue(V));
        return labels.back();
    };
    const auto image = ruler.Render(-25.4, 25.4, 0);
    ASSERT_TRUE(image);
    // A quarter inch per major step (63.5 pixels), eighths of it between them.
    EXPECT_EQ(TickHeight(*image, 254), 6);
    EXPECT_EQ(TickHeight(*image, 381), 6);
    EXPECT_EQ(TickHeight(*image, 286), 5);
    EXPECT_EQ(TickHeight(*image, 262), 3);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "1/2"), labels.end());
    // Numbers left of the origin are hidden.
    EXPECT_FALSE(HasInk(*image, QRect(10, 2, 230, ruler.Thickness() - 10)));
    EXPECT_TRUE(HasInk(*image, QRect(254 + 127 - 5, 2, 30, ruler.Thickness() - 10)));
}
