// cmf documents from outside drawn into a small bitmap, images from their source
// streams: drawing never fails, and the same document draws the same pixels twice.

#include "FuzzSupport.h"

#include "ByteStream.h"
#include "cmfRender.h"
#include "cmf_utils.h"

#include <QPainter>

#include <cstdint>
#include <cstring>

namespace {

constexpr int Side = 48;

TBitmap32 Draw(TcmfFile& Document, const IMatrix& Matrix)
{
    TBitmap32 bitmap(Side, Side);
    QPainter painter(&bitmap.Image());
    auto render = MakeRef<TcmfRender>();
    render->UseSourceStream = true;
    render->Render(&Document, painter, MakeBounds2D(0, 0, Side, Side), Matrix);
    return bitmap;
}

bool SamePixels(const TBitmap32& A, const TBitmap32& B)
{
    return std::memcmp(A.Bits(), B.Bits(), size_t(A.PixelCount()) * 4) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    fuzz::EnsureApplication();
    plat::TMemoryStream stream;
    stream.Write(Data, Size);
    stream.SetPosition(0);
    TcmfWriter reader;
    TRef<TcmfFile> document = reader.ReadDocument(stream);
    if (!document)
        return 0;
    const TRef<IMatrix> matrix = TMatrixObj::CreateScaleOffset(2.0f, 2.0f, 0.0f, 0.0f);
    fuzz::Check(
        SamePixels(Draw(*document, *matrix), Draw(*document, *matrix)), "the same document draws the same pixels");
    TBitmap32 screen(Side, Side);
    RenderCmfToBitmap(document.get(), screen, *matrix);
    return 0;
}
