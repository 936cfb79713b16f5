#pragma once

#include "Bitmap32.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>

// Small pictures of the kinds the codecs meet: noise, flat artwork with sharp edges,
// smooth gradients and soft alpha.
namespace sample {

inline TBitmap32 Noise(int Width, int Height, uint32_t Seed)
{
    TBitmap32 bitmap(Width, Height);
    std::mt19937 random(Seed);
    for (int64_t i = 0; i < bitmap.PixelCount(); ++i)
        bitmap.Bits()[i] = random();
    return bitmap;
}

inline TBitmap32 FlatArtwork(int Width, int Height)
{
    TBitmap32 bitmap(Width, Height);
    const uint32_t colors[] = { 0xFFFFFFFF, 0xFFE30613, 0xFF009FE3, 0xFF1D1D1B };
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            bitmap.SetPixel(x, y, colors[(x / 7 + y / 5) % 4]);
    return bitmap;
}

inline TBitmap32 Gradient(int Width, int Height)
{
    TBitmap32 bitmap(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            bitmap.SetPixel(
                x, y, 0xFF000000u | uint32_t(x * 255 / Width) << 16 | uint32_t(y * 255 / Height) << 8 | 0x40);
    return bitmap;
}

// Premultiplied pixels whose alpha falls off from the centre.
inline TBitmap32 SoftAlpha(int Width, int Height)
{
    TBitmap32 bitmap(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const uint32_t alpha =
                uint32_t(255 - std::min(255, 4 * (std::abs(x - Width / 2) + std::abs(y - Height / 2))));
            bitmap.SetPixel(x, y, alpha << 24 | (alpha / 2) << 16 | (alpha / 3) << 8 | alpha / 5);
        }
    return bitmap;
}

} // namespace sample
