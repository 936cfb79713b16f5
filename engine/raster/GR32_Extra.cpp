/*
 * Draws and derives small 32-bit raster images: checkerboards, lightened pixels, grey gradients,
 * sunken frames, 4:1 downsamples and an image-to-parallelogram transform. The shadow routines
 * share one path. MakeShadowTile builds an 8 x 8 black tile whose alpha comes from ShadowAlpha.
 * DrawSoftShadow then draws these tiles through a QPainter on the bitmap's image, stretching the
 * edge tiles and placing the corner tiles unscaled, and skips any tile that misses the bitmap.
 * DrawInsetShadow calls DrawSoftShadow with rectangles placed so that only their edges reach the
 * bitmap.
 */
#include "GR32_Extra.h"

#include "SysColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t LightGrey = 0xFFE0E0E0;
constexpr int TileSize = 8;

uint32_t LightenChannel(uint32_t C, int Shift, uint32_t Base)
{
    // Base is 256 - (256 >> Shift), so a channel never passes 255: Shift 1 maps 255 to 128 + 127,
    // and Shift 3 maps it to 224 + 31.
    return Base + (C >> Shift);
}

uint8_t ShadowAlpha(int S)
{
    const float root = std::sqrt(float(S));
    const double r = 2.1003 * root / 7;
    const float falloff = float(0.03 * std::exp(-r * r));
    return uint8_t(std::min(255.0, std::nearbyint(255 * std::sqrt(double(falloff)))));
}

bool MeetsBitmap(int Left, int Top, const TBitmap32& Bitmap)
{
    // A tile at Left = -8 ends at column -1, so it fails the first test and is skipped.
    return Left + TileSize > 0 && Top + TileSize > 0 && Left < Bitmap.Width() && Top < Bitmap.Height();
}

void DrawTile(QPainter& Painter, const TBitmap32& Tile, const QRect& Target)
{
    if (Target.width() > 0 && Target.height() > 0)
        Painter.drawImage(Target, Tile.Image());
}

} // namespace

void DrawCheckerboard(TBitmap32& Bitmap, int XPhase, int YPhase)
{
    const int width = Bitmap.Width();
    if (Bitmap.Empty())
        return;
    // Two rows, one for each phase of bit 3 of the row, copied into every row.
    std::vector<uint32_t> rows[2];
    for (int phase = 0; phase < 2; ++phase) {
        rows[phase].resize(size_t(width));
        for (int x = 0; x < width; ++x)
            rows[phase][size_t(x)] = (((XPhase + x) >> 3) & 1) != phase ? White : LightGrey;
    }
    for (int y = 0; y < Bitmap.Height(); ++y)
        std::memcpy(Bitmap.ScanLine(y), rows[((YPhase + y) >> 3) & 1].data(), size_t(width) * 4);
}

void LightenBitmap32(TBitmap32& Bitmap, int Mode)
{
    if (Mode < 1 || Mode > 3)
        return;
    // Mode 2 gives base 192, so a channel of 100 becomes 192 + 25 = 217.
    const uint32_t base = 256 - (256u >> Mode);
    uint32_t* pixel = Bitmap.Bits();
    for (int64_t i = 0; i < Bitmap.PixelCount(); ++i, ++pixel) {
        const uint32_t c = *pixel;
        *pixel = 0xFF000000u | LightenChannel((c >> 16) & 0xFF, Mode, base) << 16
            | LightenChannel((c >> 8) & 0xFF, Mode, base) << 8 | LightenChannel(c & 0xFF, Mode, base);
    }
}

TBitmap32 MakeShadowTile(int A, int B, int C, int D)
{
    TBitmap32 tile(TileSize, TileSize);
    for (int i = 0; i < TileSize; ++i)
        for (int j = 0; j < TileSize; ++j) {
            // s is zero at the tile corner that touches the rectangle. For example, (1, 1, 0, 0)
            // gives s = j² + i², which is zero at the top-left, and the alpha falls off away from
            // it.
            const int s = A * j * j + B * i * i + C * (j - 7) * (j - 7) + D * (i - 7) * (i - 7);
            // Black: the same pixel in either alpha form.
            tile.SetPixel(j, i, uint32_t(ShadowAlpha(s)) << 24);
        }
    return tile;
}

void DrawSoftShadow(const TRect& Rect, TBitmap32& Bitmap, bool Opaque)
{
    if (Bitmap.Empty())
        return;
    const int width = Bitmap.Width();
    const int height = Bitmap.Height();
    QPainter painter(&Bitmap.Image());
    // Source replaces the covered pixels with the black tile, alpha included, while SourceOver
    // darkens what is already there.
    painter.setCompositionMode(Opaque ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
    // QRect corners are inclusive, so the bottom edge is Right - Left - 9 wide. A rectangle nine
    // or fewer pixels wide gets no bottom edge, only corners.
    if (Rect.Bottom >= -9 && Rect.Bottom <= height && Rect.Left <= width && Rect.Right > -9)
        DrawTile(painter, MakeShadowTile(0, 1, 0, 0),
            QRect(QPoint(Rect.Left + 9, Rect.Bottom), QPoint(Rect.Right - 1, Rect.Bottom + 7)));
    if (Rect.Right > -9 && Rect.Right <= width && Rect.Bottom >= -9 && Rect.Top <= height)
        DrawTile(painter, MakeShadowTile(1, 0, 0, 0),
            QRect(QPoint(Rect.Right, Rect.Top + 9), QPoint(Rect.Right + 7, Rect.Bottom - 1)));
    // These are the bottom-left, bottom-right and top-right corners, each drawn unscaled with its
    // zero-s corner against the rectangle.
    const struct {
        int Left, Top, A, B, C, D;
    } corners[] = {
        { Rect.Left + 1, Rect.Bottom, 0, 1, 1, 0 },
        { Rect.Right, Rect.Bottom, 1, 1, 0, 0 },
        { Rect.Right, Rect.Top + 1, 1, 0, 0, 1 },
    };
    for (const auto& corner : corners)
        if (MeetsBitmap(corner.Left, corner.Top, Bitmap))
            DrawTile(painter, MakeShadowTile(corner.A, corner.B, corner.C, corner.D),
                QRect(corner.Left, corner.Top, TileSize, TileSize));
}

void DrawInsetShadow(TBitmap32& Bitmap)
{
    // Only this rectangle's bottom edge lands, in rows 0..7. Its corners lie off the bitmap, and
    // its right edge fails Right <= width.
    DrawSoftShadow(TRect { -32, -32, Bitmap.Width() + 32, 0 }, Bitmap, false);
    // Only the right edge lands here, in columns 0..7. The top-left 8 x 8 block is covered by both
    // shadows and is blended twice.
    DrawSoftShadow(TRect { -32, -32, 0, Bitmap.Height() + 32 }, Bitmap, false);
}

void DrawSunkenFrame(TBitmap32& Bitmap)
{
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    if (W < 2 || H < 2)
        return;
    QPainter Painter(&Bitmap.Image());
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.fillRect(0, 0, W, 1, plat::SysColor(plat::TSysColor::BtnShadow));
    Painter.fillRect(0, 0, 1, H, plat::SysColor(plat::TSysColor::BtnShadow));
    Painter.fillRect(1, 1, W - 1, 1, plat::SysColor(plat::TSysColor::DkShadow3D));
    Painter.fillRect(1, 1, 1, H - 1, plat::SysColor(plat::TSysColor::DkShadow3D));
    // The light rows are filled last, so they overwrite the corners (0, H - 1) and (W - 1, 0).
    Painter.fillRect(0, H - 1, W, 1, plat::SysColor(plat::TSysColor::Light3D));
    Painter.fillRect(W - 1, 0, 1, H, plat::SysColor(plat::TSysColor::Light3D));
}

void DrawGrayGradient(int A, int B, TBitmap32& Bitmap, float F1, float F0)
{
    const double last = Bitmap.Height() - 1;
    // Far-off fractions stay far off without leaving the range of int.
    const auto row = [last](float F) { return int(std::clamp(std::nearbyint(last * double(F)), -1e9, 1e9)); };
    const int r0 = row(F0);
    const int r1 = row(F1);
    if (r1 < r0 || Bitmap.Empty())
        return;
    // When r0 equals r1, span is 1 and t is 0, so that single row takes level A. For example, H =
    // 11 with F0 = 0 and F1 = 1 covers rows 0..10, and row 5 has t = 0.5.
    const int span = std::max(r1 - r0, 1);
    for (int r = std::max(r0, 0); r <= std::min(r1, Bitmap.Height() - 1); ++r) {
        const double t = double(r - r0) / span;
        const uint32_t grey = uint32_t(std::clamp(std::nearbyint(B * t + (1 - t) * A), 0.0, 255.0));
        const uint32_t color = 0xFF000000u | grey << 16 | grey << 8 | grey;
        std::fill_n(Bitmap.ScanLine(r), Bitmap.Width(), color);
    }
}

std::unique_ptr<TBitmap32> Downsample4(const TBitmap32* Bitmap)
{
    if (Bitmap == nullptr || Bitmap->Width() < 4 || Bitmap->Height() < 4)
        return nullptr;
    auto result = std::make_unique<TBitmap32>(Bitmap->Width() / 4, Bitmap->Height() / 4, Bitmap->Form());
    for (int y = 0; y < result->Height(); ++y) {
        uint32_t* out = result->ScanLine(y);
        for (int x = 0; x < result->Width(); ++x) {
            // Sums of 16 channel values in 16-bit lanes of one word: A, R, G, B.
            uint64_t sum = 0;
            for (int row = 0; row < 4; ++row) {
                const uint32_t* in = Bitmap->ScanLine(4 * y + row) + 4 * x;
                for (int k = 0; k < 4; ++k) {
                    const uint64_t c = in[k];
                    // Blue sits in bits 0..7, green in 16..23, red in 32..39 and alpha in 48..55.
                    // Since 16 x 255 = 4080, a lane never carries into the next.
                    sum += (c & 0xFF) | (c & 0xFF00) << 8 | (c & 0xFF0000) << 16 | (c & 0xFF000000) << 24;
                }
            }
            // Shifting by 4 divides each lane by 16, and the mask drops the bits moved in from the
            // lane above. For example, sixteen blues of 255 sum to 4080, which gives 255.
            sum = (sum >> 4) & 0x00FF00FF00FF00FFull;
            out[x] = uint32_t((sum & 0xFF) | (sum >> 8 & 0xFF00) | (sum >> 16 & 0xFF0000) | (sum >> 24 & 0xFF000000));
        }
    }
    return result;
}

QTransform ImageToParallelogram(const QSize& Size, TGPPointF TopLeft, TGPPointF TopRight, TGPPointF BottomLeft)
{
    const double w = Size.width();
    const double h = Size.height();
    // QTransform maps (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy). So (0, 0) goes to
    // TopLeft, (w, 0) to TopRight, (0, h) to BottomLeft, and (w, h) to TopRight + BottomLeft -
    // TopLeft.
    return QTransform((TopRight.X - TopLeft.X) / w, (TopRight.Y - TopLeft.Y) / w, (BottomLeft.X - TopLeft.X) / h,
        (BottomLeft.Y - TopLeft.Y) / h, TopLeft.X, TopLeft.Y);
}
