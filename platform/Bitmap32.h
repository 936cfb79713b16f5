#pragma once

#include <QImage>

#include <cstdint>

// Which of the two 32-bit forms a bitmap's pixels are in. Drawing works on
// premultiplied pixels; stored pictures and some filters want straight alpha, so
// every routine that cares says which form it expects.
enum class TAlphaForm { Premultiplied, Straight };

// The one 32-bit bitmap of the system: pixels 0xAARRGGBB, so bytes B, G, R, A in
// memory, rows top first and packed without gaps (Width x 4 bytes a row), over a
// QImage of format ARGB32_Premultiplied or ARGB32 so that QPainter can draw on it.
// Copies share their pixels until one of them writes.
class TBitmap32 {
public:
    // The most pixels a bitmap may hold (1 GiB of pixel memory); readers of stored
    // sizes refuse larger ones before they allocate anything.
    static constexpr int64_t MaxPixels = int64_t(1) << 28;

    explicit TBitmap32(TAlphaForm Form = TAlphaForm::Premultiplied);
    // A bitmap of the given size with every pixel 0; std::bad_alloc when the size is
    // negative, beyond MaxPixels or cannot be allocated.
    TBitmap32(int Width, int Height, TAlphaForm Form = TAlphaForm::Premultiplied);
    // The image's pixels: an ARGB32 image keeps straight alpha, any other format is
    // converted to premultiplied.
    static TBitmap32 FromImage(const QImage& Image);

    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    int64_t PixelCount() const { return int64_t(Width()) * Height(); }
    bool Empty() const { return PixelCount() == 0; }
    TAlphaForm Form() const { return FForm; }

    // Resizes to Width x Height with every pixel 0; false (the bitmap unchanged) when
    // the size is negative, beyond MaxPixels or cannot be allocated.
    bool SetSize(int Width, int Height);

    // The first pixel of the first row; all rows follow without gaps. Null when empty.
    uint32_t* Bits();
    const uint32_t* Bits() const;
    uint32_t* ScanLine(int Y) { return Bits() + int64_t(Y) * Width(); }
    const uint32_t* ScanLine(int Y) const { return Bits() + int64_t(Y) * Width(); }
    uint32_t Pixel(int X, int Y) const { return ScanLine(Y)[X]; }
    void SetPixel(int X, int Y, uint32_t Color) { ScanLine(Y)[X] = Color; }
    void Clear(uint32_t Color);

    // A copy in the given form (the same pixels when already in it).
    TBitmap32 ConvertedTo(TAlphaForm Form) const;

    // The image behind the pixels, for QPainter and Qt's image functions.
    QImage& Image() { return FImage; }
    const QImage& Image() const { return FImage; }

private:
    static QImage::Format FormatOf(TAlphaForm Form);

    TAlphaForm FForm;
    QImage FImage;
};
