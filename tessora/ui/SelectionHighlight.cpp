/*
 * Draws the selection highlight for tree rows: a two-part vertical colour gradient framed in grey,
 * blended onto a row bitmap. SelectionHighlight builds the highlight at the row's size, and
 * BlendSelectionHighlight lays it over the row pixel by pixel at SelectionOpacity.
 */
#include "SelectionHighlight.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

int Channel(double Value)
{
    // Rounds first and then clamps, so a curve value such as -0.4 gives 0 and 255.6 gives 255.
    return std::clamp(int(std::lround(Value)), 0, 255);
}

// Source laid over Target with the weight Opacity / 255, rounded to the nearest.
uint32_t Blend(uint32_t Source, uint32_t Target, int Opacity)
{
    const auto mix = [Opacity](int Shift, uint32_t S, uint32_t T) {
        const uint32_t s = (S >> Shift) & 0xFF;
        const uint32_t t = (T >> Shift) & 0xFF;
        // Adding 127 before dividing by 255 rounds to the nearest. For example, at Opacity 54 with
        // s=255 and t=0 the sum is (13770+127)/255, which gives 54. The alpha byte of the result
        // is always set to 0xFF.
        return ((s * uint32_t(Opacity) + t * uint32_t(255 - Opacity) + 127) / 255) << Shift;
    };
    return 0xFF000000u | mix(16, Source, Target) | mix(8, Source, Target) | mix(0, Source, Target);
}

} // namespace

uint32_t SelectionGradientColor(int Row, int Height)
{
    // t runs from 0 at the top to 2 at the bottom. With Height 10, row 5 gives t=1 and still uses
    // the upper curve, while row 6 gives t=1.2 and uses the lower curve with u=0.2. Row 0 gives
    // (184,219,252).
    const double t = Height > 0 ? 2.0 * Row / Height : 0.0;
    double r, g, b;
    if (t <= 1) {
        r = 184.46 - 55.329 * t - 66.583 * t * t;
        g = 218.88 - 0.1118 * t - 32.993 * t * t;
        b = 252.18 - 8.9945 * t - 4.2686 * t * t;
    } else {
        const double u = t - 1;
        r = 3.807 + 4.386 * u;
        g = 136.88 - 23.792 * u - 30.384 * u * u;
        b = 223 + 16.387 * u - 66.378 * u * u;
    }
    return qRgb(Channel(r), Channel(g), Channel(b));
}

TBitmap32 SelectionHighlight(int Width, int Height)
{
    TBitmap32 highlight(Width, Height);
    for (int y = 0; y < Height; ++y) {
        const bool edgeRow = y == 0 || y == Height - 1;
        // The first and last rows are filled entirely with the frame colour, and every row's end
        // pixels are then overwritten with it. The Width > 0 check skips SetPixel on an empty row.
        std::fill_n(highlight.ScanLine(y), Width, edgeRow ? SelectionFrameColor : SelectionGradientColor(y, Height));
        if (Width > 0) {
            highlight.SetPixel(0, y, SelectionFrameColor);
            highlight.SetPixel(Width - 1, y, SelectionFrameColor);
        }
    }
    return highlight;
}

void BlendSelectionHighlight(TBitmap32& Row)
{
    const TBitmap32 highlight = SelectionHighlight(Row.Width(), Row.Height());
    for (int y = 0; y < Row.Height(); ++y) {
        uint32_t* target = Row.ScanLine(y);
        const uint32_t* source = highlight.ScanLine(y);
        for (int x = 0; x < Row.Width(); ++x)
            target[x] = Blend(source[x], target[x], SelectionOpacity);
    }
}
