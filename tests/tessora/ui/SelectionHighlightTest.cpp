#include "SelectionHighlight.h"

#include <QColor>
#include <gtest/gtest.h>

// Expected colours worked out by hand from the gradient's two polynomials.
TEST(SelectionHighlight, GradientRowsOfBothHalves)
{
    const struct {
        int Row, Height;
        QRgb Color;
    } cases[] = {
        { 0, 26, qRgb(184, 219, 252) }, // t = 0
        { 1, 26, qRgb(180, 219, 251) }, // t = 0.0769
        { 12, 26, qRgb(77, 191, 240) }, // t = 0.923
        { 13, 26, qRgb(63, 186, 239) }, // t = 1: still the upper half
        { 14, 26, qRgb(4, 135, 224) }, // u = 0.0769: the sharp split
        { 25, 26, qRgb(8, 89, 182) }, // u = 0.923
        { 16, 32, qRgb(63, 186, 239) }, { 31, 32, qRgb(8, 88, 180) }, // u = 0.9375
        { 1, 4, qRgb(140, 211, 247) }, // t = 0.5
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionGradientColor(c.Row, c.Height), c.Color) << c.Row << " of " << c.Height;
}

TEST(SelectionHighlight, FramedGradientBlendedAt54)
{
    const TBitmap32 highlight = SelectionHighlight(5, 4);
    for (const QPoint frame : { QPoint(0, 0), QPoint(2, 0), QPoint(4, 0), QPoint(0, 2), QPoint(4, 1), QPoint(2, 3) })
        EXPECT_EQ(highlight.Pixel(frame.x(), frame.y()), 0xFFBDBDBDu) << frame.x() << "," << frame.y();
    EXPECT_EQ(highlight.Pixel(1, 1), qRgb(140, 211, 247));
    EXPECT_EQ(highlight.Pixel(3, 2), qRgb(63, 186, 239));

    // Over white and over the batched rows' grey: (s * 54 + d * 201) / 255, rounded.
    const struct {
        QRgb Under;
        QRgb Frame, Row1, Row2;
    } cases[] = {
        { qRgb(255, 255, 255), qRgb(241, 241, 241), qRgb(231, 246, 253), qRgb(214, 240, 252) },
        { qRgb(245, 245, 245), qRgb(233, 233, 233), qRgb(223, 238, 245), qRgb(206, 233, 244) },
    };
    for (const auto& c : cases) {
        TBitmap32 row(5, 4);
        row.Clear(c.Under);
        BlendSelectionHighlight(row);
        EXPECT_EQ(row.Pixel(0, 1), c.Frame);
        EXPECT_EQ(row.Pixel(2, 3), c.Frame);
        EXPECT_EQ(row.Pixel(2, 1), c.Row1);
        EXPECT_EQ(row.Pixel(3, 2), c.Row2);
    }
}
