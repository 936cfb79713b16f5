/*
 * Holds one owned bitmap behind a reference-counted interface. Its pixels can be viewed as a
 * QImage without copying, or the bitmap swapped out, and holders are made only for non-null
 * bitmaps.
 */
#include "LayerManager_Class.h"

TSharedBM32::TSharedBM32(std::unique_ptr<TBitmap32> Bitmap)
    : FBitmap(std::move(Bitmap))
{
}

QImage TSharedBM32::MakeGPBitmap()
{
    if (FBitmap == nullptr || FBitmap->Empty())
        return {};
    // Stride is four bytes per pixel with no row padding.
    return QImage(reinterpret_cast<uchar*>(FBitmap->Bits()), FBitmap->Width(), FBitmap->Height(),
        qsizetype(FBitmap->Width()) * 4, QImage::Format_ARGB32);
}

std::unique_ptr<TBitmap32> TSharedBM32::SwapBitmap(std::unique_ptr<TBitmap32> Bitmap)
{
    std::swap(FBitmap, Bitmap);
    return Bitmap;
}

TRef<ISharedBM32> MakeSharedBM32(std::unique_ptr<TBitmap32> Bitmap)
{
    if (Bitmap == nullptr)
        return {};
    return TRef<ISharedBM32>::Adopt(new TSharedBM32(std::move(Bitmap)));
}
