#include "ByteStream.h"
#include "FuzzSupport.h"
#include "NativeImageClass.h"

#include <algorithm>
#include <cstring>

// The native raster image reader on any bytes. An accepted image unpacks to rows of
// Stride bytes; written again as plain rows it reads back to the same rows, and its
// bitmap has its size.
namespace {

void AppendInt32(plat::TMemoryStream& Stream, int32_t Value)
{
    Stream.WriteBuffer(&Value, 4);
}

// The image's unpacked rows as a plain file (Flags 0).
void WritePlain(const TNativeImageData& Image, plat::TMemoryStream& Stream)
{
    AppendInt32(Stream, TNativeImageData::Magic);
    AppendInt32(Stream, Image.Width());
    AppendInt32(Stream, Image.Height());
    const uint8_t typeAndFlags[5] = { Image.PixelType(), 0, 0, 0, 0 };
    Stream.WriteBuffer(typeAndFlags, sizeof typeAndFlags);
    AppendInt32(Stream, int32_t(Image.Palette().size()));
    if (!Image.Palette().empty())
        Stream.WriteBuffer(Image.Palette().data(), Image.Palette().size() * 4);
    for (int32_t y = 0; y < Image.Height(); ++y)
        Stream.WriteBuffer(Image.GetRow(y), size_t(Image.Stride()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::TMemoryStream input;
    input.WriteBuffer(data, size);
    input.SetPosition(0);
    TRef<TNativeImageData> image = MakeRef<TNativeImageData>();
    if (!image->LoadFromStream(input))
        return 0;
    image->DecompressRows();
    image->UnpackRows();
    for (const std::vector<uint8_t>& row : image->Rows())
        fuzz::Check(row.size() == size_t(image->Stride()), "unpacked rows are Stride bytes");

    plat::TMemoryStream plain;
    WritePlain(*image, plain);
    plain.SetPosition(0);
    TRef<TNativeImageData> again = MakeRef<TNativeImageData>();
    fuzz::Check(again->LoadFromStream(plain), "plain rows of an accepted image are accepted");
    fuzz::Check(
        again->Rows() == image->Rows() && again->Palette() == image->Palette(), "plain rows read back to themselves");

    std::unique_ptr<TBitmap32> bitmap = NativeImageToBitmap32(*image);
    if (bitmap)
        fuzz::Check(bitmap->Width() == image->Width() && bitmap->Height() == image->Height(),
            "the bitmap has the image's size");
    return 0;
}
