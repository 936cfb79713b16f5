// Opens the input as raster artwork the way the import dialog does: loaded, its one
// page selected and drawn. The file is named after what its first bytes look like
// (TIFF, JPEG, PNG or BMP; TIFF when they look like none), so every reader is
// reached. Whatever the bytes, this must end without a crash; a file that cannot
// be used says why, and one that can has a page of a positive, finite size.

#include "FuzzSupport.h"
#include "MatrixClass.h"
#include "RenderLibClasses.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char* ExtensionFor(const uint8_t* Data, size_t Size)
{
    auto startsWith = [&](const char* Magic, size_t Length) {
        return Size >= Length && std::memcmp(Data, Magic, Length) == 0;
    };
    if (startsWith("\xFF\xD8", 2))
        return ".jpg";
    if (startsWith("\x89PNG", 4))
        return ".png";
    if (startsWith("BM", 2))
        return ".bmp";
    return ".tif";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    fuzz::EnsureApplication();
    const fuzz::TScratchFile scratch(Data, Size, ExtensionFor(Data, Size));
    const std::string& name = scratch.Name();

    const TRef<TRenderGraphicGDIPObj> raster = MakeRef<TRenderGraphicGDIPObj>();
    if (!raster->LoadFromFile(name)) {
        fuzz::Check(!raster->LastError.empty(), "a file that cannot be loaded says why");
        return 0;
    }
    fuzz::Check(raster->PageCount == 1, "raster artwork has one page");
    fuzz::Check(!raster->SelectPage(1), "there is no second page");
    if (!raster->SelectPage(0))
        return 0;
    fuzz::Check(std::isfinite(raster->PageWidth()) && raster->PageWidth() > 0 && std::isfinite(raster->PageHeight())
            && raster->PageHeight() > 0,
        "the page has a positive, finite size");
    TBitmap32 bitmap(24, 24);
    bitmap.Clear(0xFFFFFFFFu);
    raster->RenderTo(
        bitmap, *TMatrixObj::CreateScaleOffset(24 / raster->PageWidth(), 24 / raster->PageHeight(), 0, 0), true);
    return 0;
}
