#pragma once

#include "Bitmap32.h"
#include "ReleaseObjClass.h"

#include <QImage>

#include <memory>

// A reference-counted holder of one bitmap, shared by the textures that draw it.
class ISharedBM32 : public virtual IInterface {
public:
    // The held bitmap, or null.
    virtual TBitmap32* GetBitmap() = 0;
    // An image that views the held pixels as straight ARGB without copying them; a
    // null image without a bitmap. It is valid while the bitmap is held.
    virtual QImage MakeGPBitmap() = 0;
    // Holds the new bitmap and hands back the previous one.
    virtual std::unique_ptr<TBitmap32> SwapBitmap(std::unique_ptr<TBitmap32> Bitmap) = 0;

protected:
    ~ISharedBM32() = default;
};

class TSharedBM32 : public TReleaseObj, public ISharedBM32 {
public:
    explicit TSharedBM32(std::unique_ptr<TBitmap32> Bitmap);

    TBitmap32* GetBitmap() override { return FBitmap.get(); }
    QImage MakeGPBitmap() override;
    std::unique_ptr<TBitmap32> SwapBitmap(std::unique_ptr<TBitmap32> Bitmap) override;

protected:
    ~TSharedBM32() override = default;

private:
    std::unique_ptr<TBitmap32> FBitmap;
};

// A new holder of the bitmap behind an interface reference; empty for a null bitmap.
TRef<ISharedBM32> MakeSharedBM32(std::unique_ptr<TBitmap32> Bitmap);
