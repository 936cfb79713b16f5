#include "FuzzSupport.h"

#include "StreamLoader.h"
#include "Texture32Class.h"

#include <algorithm>

// The texture blob reader on any bytes. A texture it accepts and can write is
// written again and reads back with a full bitmap of the same size, and with the
// same pixels where they were stored losslessly both times.
namespace {

TRef<TFileTexture32> Load(plat::TMemoryStream& Stream)
{
    Stream.SetPosition(0);
    TDataStream data(Stream);
    return TRef<TFileTexture32>::Adopt(TFileTexture32::LoadFromStream(data));
}

bool SamePixels(const TBitmap32& A, const TBitmap32& B)
{
    return A.Width() == B.Width() && A.Height() == B.Height()
        && std::equal(A.Bits(), A.Bits() + A.PixelCount(), B.Bits());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::TMemoryStream input;
    input.WriteBuffer(data, size);
    TRef<TFileTexture32> texture = Load(input);
    if (!texture)
        return 0;
    fuzz::Check(texture->Full() && texture->Full()->GetBitmap(), "an accepted texture has its full bitmap");
    plat::TMemoryStream written;
    TDataStream out(written);
    if (!texture->SaveToStream(out)) {
        fuzz::Check(written.Size() == 0, "a texture that cannot be written leaves nothing");
        return 0;
    }
    TRef<TFileTexture32> again = Load(written);
    fuzz::Check(bool(again), "a written texture reads back");
    const TBitmap32& first = *texture->Full()->GetBitmap();
    const TBitmap32& second = *again->Full()->GetBitmap();
    fuzz::Check(first.Width() == second.Width() && first.Height() == second.Height(), "the full bitmap keeps its size");
    if (texture->FullDesc().Encoding == tePackedPixels && again->FullDesc().Encoding == tePackedPixels)
        fuzz::Check(SamePixels(first, second), "packed pixels survive writing");
    return 0;
}
