/*
 * Keeps each bitmap's QImage in the format its alpha form names: Straight maps to ARGB32,
 * Premultiplied to ARGB32_Premultiplied. Every constructor, FromImage, SetSize and ConvertedTo
 * allocate or convert through FormatOf. SetSize checks a size against MaxPixels before it
 * allocates anything.
 */
#include "Bitmap32.h"

#include <new>

namespace {

bool SizeAllowed(int Width, int Height)
{
    // The product is taken in int64_t so that, for example, 65536 x 65536 gives 2^32 (16 times
    // MaxPixels, refused) instead of overflowing int.
    return Width >= 0 && Height >= 0 && int64_t(Width) * Height <= TBitmap32::MaxPixels;
}

} // namespace

QImage::Format TBitmap32::FormatOf(TAlphaForm Form)
{
    return Form == TAlphaForm::Straight ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
}

TBitmap32::TBitmap32(TAlphaForm Form)
    : FForm(Form)
    , FImage(0, 0, FormatOf(Form))
{
}

TBitmap32::TBitmap32(int Width, int Height, TAlphaForm Form)
    : TBitmap32(Form)
{
    if (!SetSize(Width, Height))
        throw std::bad_alloc();
}

TBitmap32 TBitmap32::FromImage(const QImage& Image)
{
    TBitmap32 result(Image.format() == QImage::Format_ARGB32 ? TAlphaForm::Straight : TAlphaForm::Premultiplied);
    result.FImage = Image.convertToFormat(FormatOf(result.FForm));
    return result;
}

bool TBitmap32::SetSize(int Width, int Height)
{
    if (!SizeAllowed(Width, Height))
        return false;
    QImage image(Width, Height, FormatOf(FForm));
    // QImage gives a null image when it cannot allocate the pixels.
    if (image.isNull() && Width > 0 && Height > 0)
        return false;
    // A new QImage's pixel memory is not initialized, so it is filled with 0 (every pixel fully
    // transparent), as the constructor and SetSize promise.
    image.fill(0);
    FImage = image;
    return true;
}

uint32_t* TBitmap32::Bits()
{
    return Empty() ? nullptr : reinterpret_cast<uint32_t*>(FImage.bits());
}

const uint32_t* TBitmap32::Bits() const
{
    return Empty() ? nullptr : reinterpret_cast<const uint32_t*>(FImage.constBits());
}

void TBitmap32::Clear(uint32_t Color)
{
    if (!Empty())
        FImage.fill(Color);
}

TBitmap32 TBitmap32::ConvertedTo(TAlphaForm Form) const
{
    TBitmap32 result(Form);
    result.FImage = FImage.convertToFormat(FormatOf(Form));
    return result;
}
