/*
 * Reads and writes the cmf document format, plus contour curve lists and JPEG output. A document
 * is written as its colour, gradient and texture libraries, then every node in pre-order, then a
 * document information block, and last a fixed-size trailer that holds each section's count and
 * offset; reading starts from that trailer at the end of the stream and seeks to each section by
 * its offset. Nodes are read as a flat list whose parent IDs are checked for range, loops and
 * depth before the tree is linked. A failed read returns a null document and sets FErrorText,
 * while a library section that stops early keeps the items read before the failure.
 */
#include "cmf_utils.h"

#include "ByteStream.h"
#include "FastPack.h"
#include "GR32_Pack.h"
#include "JpegCodec.h"
#include "StreamLoader.h"
#include "TextureServer.h"
#include "UniColorClass.h"
#include "kxGradServerClass.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Stores V low byte first, whatever the host's byte order.
void PutU32(uint8_t* At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        At[i] = static_cast<uint8_t>(V >> (8 * i));
}

void PutI64(uint8_t* At, int64_t V)
{
    const auto u = static_cast<uint64_t>(V);
    for (int i = 0; i < 8; ++i)
        At[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Builds the value from the highest byte down, the inverse of PutU32: bytes 01 02 03 04 give
// 0x04030201.
uint32_t GetU32(const uint8_t* At)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | At[i];
    return v;
}

int64_t GetI64(const uint8_t* At)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | At[i];
    return static_cast<int64_t>(v);
}

void WriteSingles(TDataStream& Data, std::initializer_list<float> Values)
{
    for (float v : Values)
        Data.WriteSingle(v);
}

void WriteFrame(TDataStream& Data, const TFrame2D& F)
{
    WriteSingles(Data, { F.Origin.X, F.Origin.Y, F.XCorner.X, F.XCorner.Y, F.YCorner.X, F.YCorner.Y });
}

void WriteBounds(TDataStream& Data, const TBounds2D& R)
{
    WriteSingles(Data, { R.MinX, R.MinY, R.MaxX, R.MaxY });
}

// Stops at the first short read; the values before it have already been overwritten.
bool ReadSingles(TDataStream& Data, std::initializer_list<float*> Values)
{
    for (float* v : Values) {
        if (!Data.TryReadSingle(*v))
            return false;
    }
    return true;
}

bool ReadFrame(TDataStream& Data, TFrame2D& F)
{
    return ReadSingles(Data, { &F.Origin.X, &F.Origin.Y, &F.XCorner.X, &F.XCorner.Y, &F.YCorner.X, &F.YCorner.Y });
}

bool ReadBounds(TDataStream& Data, TBounds2D& R)
{
    return ReadSingles(Data, { &R.MinX, &R.MinY, &R.MaxX, &R.MaxY });
}

// One stored curve: header and points.
void WriteCurveRecord(TDataStream& Data, const TGeoCurve& Curve)
{
    std::vector<uint8_t> bytes;
    AppendStoredCurve(Curve, bytes);
    Data.WriteBuffer(bytes.data(), bytes.size());
}

bool HasPoints(const TGeoCurve* Curve)
{
    return Curve != nullptr && Curve->PointCount() > 0;
}

// Reads a stored curve header; false on a short read.
bool ReadCurveHeader(TDataStream& Data, TCurveHeader& Header)
{
    std::array<uint8_t, CurveHeaderSize> bytes;
    if (!Data.ReadBuffer(bytes.data(), bytes.size()))
        return false;
    Header = CurveHeaderFromBytes(bytes);
    return true;
}

// Reads the points the header announces into a curve; null when they are not all
// there (nothing is allocated for points the stream cannot hold).
std::unique_ptr<TGeoCurve> ReadCurvePoints(TDataStream& Data, const TCurveHeader& Header)
{
    // The count is checked against the stream before the buffer is allocated, so a huge count in a
    // damaged file fails here rather than in the allocation.
    if (!Data.CountFits(Header.PointCount, CurvePtSize))
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(Header.PointCount) * CurvePtSize);
    if (!Data.ReadBuffer(bytes.data(), bytes.size()))
        return nullptr;
    TCurvePtArray points(static_cast<size_t>(Header.PointCount));
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = CurvePtFromBytes(std::span<const uint8_t>(bytes).subspan(i * CurvePtSize).first<CurvePtSize>());
    return TGeoCurve::CreateFromHeader(Header, std::move(points));
}

// A curve record of the object section: null for a short read or no points.
std::unique_ptr<TGeoCurve> ReadCurveRecord(TDataStream& Data)
{
    TCurveHeader header;
    // A header that announces zero or fewer points gives no curve.
    if (!ReadCurveHeader(Data, header) || header.PointCount <= 0)
        return nullptr;
    return ReadCurvePoints(Data, header);
}

bool ValidOffset(TDataStream& Data, int64_t Offset)
{
    // An offset equal to the size is accepted; a read there meets the end of the stream at once.
    return Offset >= 0 && Offset <= Data.Stream()->Size();
}

// The older bitmap form: width, height and N bytes of a FastPack pixel stream.
// Null when the sizes are not positive, the bytes are not there or cannot hold
// that many pixels, or the pixels end early.
std::unique_ptr<TBitmap32> ReadOldBitmap(TDataStream& Data)
{
    int32_t width = 0, height = 0, size = 0;
    if (!Data.TryReadInt(width) || !Data.TryReadInt(height) || !Data.TryReadInt(size))
        return nullptr;
    if (width <= 0 || height <= 0 || size <= 0 || !Data.CountFits(size, 1))
        return nullptr;
    // Computed in 64 bits so that two large sizes cannot overflow; with size 100, at most 100 * 4
    // + 8 = 408 pixels are allowed.
    const int64_t pixels = int64_t(width) * height;
    // Eight pixels take at least a two-byte block header, the last few four bytes each.
    if (pixels > TBitmap32::MaxPixels || pixels > int64_t(size) * 4 + 8)
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!Data.ReadBuffer(bytes.data(), bytes.size()))
        return nullptr;
    auto bitmap = std::make_unique<TBitmap32>();
    // A bitmap that cannot take the size gives null as well.
    if (!bitmap->SetSize(width, height))
        return nullptr;
    const uint8_t* src = bytes.data();
    // The unpacker must fill all the pixels from the bytes read; running out first gives null.
    if (!FastUnpack32(src, bytes.data() + bytes.size(), bitmap->Bits(), pixels))
        return nullptr;
    return bitmap;
}

// Reads the source stream's block after a bitmap: 6, N and N bytes, then two more
// numbers; anything else completes the image.
bool ReadSourceStream(TDataStream& Data, TcmfImage& Image)
{
    int32_t tag = 0, size = 0;
    // A missing or different block is not an error: the image is already complete with its bitmap,
    // so every way out returns true.
    if (!Data.TryReadInt(tag) || !Data.TryReadInt(size))
        return true;
    // The size must be positive, within cmfMaxSourceStreamSize and within what the stream still
    // holds before the memory stream is sized.
    if (tag != cmfTagSourceStream || size < 1 || size > cmfMaxSourceStreamSize || !Data.CountFits(size, 1))
        return true;
    auto source = std::make_unique<plat::TMemoryStream>();
    source->SetSize(size);
    if (!Data.ReadBuffer(source->Memory(), static_cast<size_t>(size)))
        return true;
    Image.SetSourceStream(std::move(source));
    // The two numbers after the source bytes are read and their values dropped.
    Data.TryReadInt(tag);
    Data.TryReadInt(size);
    return true;
}

bool ReadImageData(TDataStream& Data, TcmfImage& Image)
{
    // Only a missing placement fails the image; a stream that ends right after it leaves an image
    // with no clip curve and no bitmap.
    if (!ReadFrame(Data, Image.Placement))
        return false;
    int32_t tag = 0;
    if (!Data.TryReadInt(tag))
        return true;
    // The clip curve is optional and comes before the bitmap tag; a short or empty clip record
    // leaves the image with a null clip curve.
    if (tag == cmfTagClipCurve) {
        Image.SetClipCurve(ReadCurveRecord(Data));
        if (!Data.TryReadInt(tag))
            return true;
    }
    if (tag == cmfTagBitmap) {
        // The packed bitmap is read from the underlying stream by its own reader, not through
        // Data.
        auto bitmap = ReadPackedBitmap32(*Data.Stream());
        if (!bitmap)
            return false;
        Image.SetBitmap(std::move(bitmap));
        return ReadSourceStream(Data, Image);
    }
    if (tag == cmfTagOldBitmap) {
        auto bitmap = ReadOldBitmap(Data);
        if (!bitmap)
            return false;
        Image.SetBitmap(std::move(bitmap));
        // The older form ends with two numbers that are read and dropped.
        int32_t ignored = 0;
        Data.TryReadInt(ignored);
        Data.TryReadInt(ignored);
    }
    // Any other tag completes the image without a bitmap, which is how WriteNode marks an image
    // that has none (tag 0).
    return true;
}

void ReadGeoData(TDataStream& Data, TcmfGeo& Geo)
{
    int32_t tag = 0;
    // Tags are read until one that is neither curve tag, such as the writer's closing 0; a second
    // tag of the same kind replaces the curve read before.
    while (Data.TryReadInt(tag)) {
        if (tag == cmfTagMainCurve)
            Geo.SetMainCurve(ReadCurveRecord(Data));
        else if (tag == cmfTagOutlineCurve)
            Geo.SetOutlineCurve(ReadCurveRecord(Data));
        else
            return;
    }
}

// An unknown kind gives null, which makes ReadNode fail.
TRef<TcmfGeneric> MakeNode(int32_t Kind)
{
    switch (Kind) {
    case cmfKindGeneric:
        return MakeRef<TcmfGeneric>();
    case cmfKindGroup:
        return MakeRef<TcmfGroup>();
    case cmfKindGeo:
        return MakeRef<TcmfGeo>();
    case cmfKindImage:
        return MakeRef<TcmfImage>();
    default:
        return nullptr;
    }
}

// One node of the object section; null when it fails.
TRef<TcmfGeneric> ReadNode(TDataStream& Data)
{
    int32_t index = 0, parent = 0, kind = 0;
    TcmfCommonBlock block;
    // ID, parent ID, kind and then the common block, the order that WriteNode writes them in.
    if (!Data.TryReadInt(index) || !Data.TryReadInt(parent) || !Data.TryReadInt(kind) || !ReadCommonBlock(Data, block))
        return nullptr;
    TRef<TcmfGeneric> node = MakeNode(kind);
    if (!node)
        return nullptr;
    // A group fails without its clip mode; a shape never fails, whatever its curve records hold.
    if (auto* group = dynamic_cast<TcmfGroup*>(node.get())) {
        if (!Data.TryReadInt(group->ClipMode))
            return nullptr;
    } else if (auto* geo = dynamic_cast<TcmfGeo*>(node.get())) {
        ReadGeoData(Data, *geo);
    } else if (auto* image = dynamic_cast<TcmfImage*>(node.get())) {
        if (!ReadImageData(Data, *image))
            return nullptr;
        // An image's bounds always come from its placement, never from the file.
        block.CachedBounds = Frame2DBounds(image->Placement);
    }
    // The block is assigned after the kind's own data, so an image's bounds recomputed from its
    // placement replace the stored ones.
    node->GetCommonBlock() = block;
    // The stored IDs are kept so that ReadDocument can link each node to its parent.
    node->SetID(index);
    node->SetParentID(parent);
    return node;
}

void ReadColors(TDataStream& Data, const TcmfTrailer& Trailer, TcmfFile& Document)
{
    // A count of zero or less, or an offset outside the stream, skips the section; a failing item
    // ends it and keeps the items read before it.
    if (Trailer.ColorCount <= 0 || !ValidOffset(Data, Trailer.ColorOffset))
        return;
    Data.SetPosition(Trailer.ColorOffset);
    for (int32_t i = 0; i < Trailer.ColorCount; ++i) {
        TuniColorObj* color = TuniColorObj::LoadFromStream(&Data);
        if (color == nullptr)
            return;
        // The list takes over the reference that LoadFromStream hands to its caller.
        Document.ColorList().push_back(color);
    }
}

void ReadGradients(TDataStream& Data, const TcmfTrailer& Trailer, TcmfFile& Document)
{
    if (Trailer.GradientCount <= 0 || !ValidOffset(Data, Trailer.GradientOffset))
        return;
    Data.SetPosition(Trailer.GradientOffset);
    for (int32_t i = 0; i < Trailer.GradientCount; ++i) {
        TStoredGradient* gradient = TStoredGradient::LoadFromStream(Data);
        if (gradient == nullptr)
            return;
        Document.GradientList().push_back(gradient);
    }
}

// One texture blob: its size and its bytes, read from a stream of its own so that
// the offsets inside it count from its first byte.
TStoredTexture32* ReadTextureBlob(TDataStream& Data)
{
    // A zero size or one the stream cannot hold gives null before any memory is allocated.
    uint32_t size = 0;
    if (!Data.TryReadDWord(size) || size == 0 || !Data.CountFits(size, 1))
        return nullptr;
    plat::TMemoryStream blob;
    blob.SetSize(size);
    if (!Data.ReadBuffer(blob.Memory(), size))
        return nullptr;
    TDataStream blobData(blob);
    // Adopt takes over the reference that LoadFromStream returns, so it is released on every way
    // out of this function.
    auto texture = TRef<TFileTexture32>::Adopt(TFileTexture32::LoadFromStream(blobData));
    if (!texture)
        return nullptr;
    return new TStoredTexture32(texture.get());
}

void ReadTextures(TDataStream& Data, const TcmfTrailer& Trailer, TcmfFile& Document)
{
    if (Trailer.TextureCount <= 0 || !ValidOffset(Data, Trailer.TextureOffset))
        return;
    Data.SetPosition(Trailer.TextureOffset);
    for (int32_t i = 0; i < Trailer.TextureCount; ++i) {
        TStoredTexture32* texture = ReadTextureBlob(Data);
        if (texture == nullptr)
            return;
        Document.TextureList().push_back(texture);
    }
}

void ReadDocInfo(TDataStream& Data, const TcmfTrailer& Trailer, TcmfFile& Document)
{
    if (Trailer.DocInfoSize <= 0 || !ValidOffset(Data, Trailer.DocInfoOffset))
        return;
    Data.SetPosition(Trailer.DocInfoOffset);
    std::array<uint8_t, cmfDocInfoSize> info {};
    // At most cmfDocInfoSize bytes are read even when the trailer claims more.
    const auto wanted = static_cast<size_t>(std::min(Trailer.DocInfoSize, cmfDocInfoSize));
    const size_t got = static_cast<size_t>(Data.Stream()->Read(info.data(), wanted));
    // Zeroing what was not read gives a truncated block zero bounds, an empty name and a zero
    // value.
    std::fill(info.begin() + static_cast<std::ptrdiff_t>(got), info.end(), uint8_t(0));
    auto single = [&](size_t At) {
        const uint32_t bits = GetU32(&info[At]);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    };
    // The layout follows WriteDocInfo: two numbers at 0 and 4, the four bounds at 8 to 23, the
    // name's length byte at 24 with its characters from 25, and the value at 280.
    Document.Bounds = { single(8), single(12), single(16), single(20) };
    // The length byte allows at most 255 characters, which always lie inside the 256-byte name
    // field.
    Document.Name.assign(reinterpret_cast<const char*>(&info[25]), info[24]);
    Document.Value = static_cast<int32_t>(GetU32(&info[280]));
}

// How deep each node lies below the first, the root, when every later node hangs
// under the node at Parents[i], which may come before or after it in the file;
// empty when a node is its own ancestor.
std::vector<int> NodeDepths(const std::vector<size_t>& Parents)
{
    // Parents must not be empty. onTheWay marks the nodes of the current upward walk; meeting one
    // again means that the parent chain loops.
    constexpr int unknown = -1, onTheWay = -2;
    std::vector<int> depths(Parents.size(), unknown);
    depths[0] = 0;
    std::vector<size_t> line;
    for (size_t i = 1; i < Parents.size(); ++i) {
        size_t at = i;
        // Walks up from node i until it meets a node whose depth is known, marking each node it
        // passes.
        for (; depths[at] == unknown; at = Parents[at]) {
            depths[at] = onTheWay;
            line.push_back(at);
        }
        if (depths[at] == onTheWay)
            return {};
        // Fills the depths back down the walk, each one more than its parent's; with parents {0,
        // 2, 0}, node 1's walk passes 1 and 2 and stops at the root, so node 2 gets depth 1 and
        // node 1 depth 2.
        for (auto node = line.rbegin(); node != line.rend(); ++node)
            depths[*node] = depths[Parents[*node]] + 1;
        line.clear();
    }
    return depths;
}

} // namespace

// The stored records

std::vector<uint8_t> cmfTrailerToBytes(const TcmfTrailer& T)
{
    // Counts take four bytes each and offsets eight; bytes 28 to 31 stay zero.
    std::vector<uint8_t> bytes(static_cast<size_t>(cmfTrailerSize), 0);
    PutU32(&bytes[0], T.Magic);
    PutU32(&bytes[4], T.Version);
    PutU32(&bytes[8], static_cast<uint32_t>(T.GradientCount));
    PutU32(&bytes[12], static_cast<uint32_t>(T.TextureCount));
    PutU32(&bytes[16], static_cast<uint32_t>(T.ColorCount));
    PutU32(&bytes[20], static_cast<uint32_t>(T.NodeCount));
    PutU32(&bytes[24], static_cast<uint32_t>(T.DocInfoSize));
    PutI64(&bytes[32], T.GradientOffset);
    PutI64(&bytes[40], T.TextureOffset);
    PutI64(&bytes[48], T.ColorOffset);
    PutI64(&bytes[56], T.ObjectOffset);
    PutI64(&bytes[64], T.DocInfoOffset);
    return bytes;
}

TcmfTrailer cmfTrailerFromBytes(std::span<const uint8_t> Bytes)
{
    TcmfTrailer t;
    // A span shorter than the trailer gives a default trailer.
    if (Bytes.size() < static_cast<size_t>(cmfTrailerSize))
        return t;
    t.Magic = GetU32(&Bytes[0]);
    t.Version = GetU32(&Bytes[4]);
    t.GradientCount = static_cast<int32_t>(GetU32(&Bytes[8]));
    t.TextureCount = static_cast<int32_t>(GetU32(&Bytes[12]));
    t.ColorCount = static_cast<int32_t>(GetU32(&Bytes[16]));
    t.NodeCount = static_cast<int32_t>(GetU32(&Bytes[20]));
    t.DocInfoSize = static_cast<int32_t>(GetU32(&Bytes[24]));
    t.GradientOffset = GetI64(&Bytes[32]);
    t.TextureOffset = GetI64(&Bytes[40]);
    t.ColorOffset = GetI64(&Bytes[48]);
    t.ObjectOffset = GetI64(&Bytes[56]);
    t.DocInfoOffset = GetI64(&Bytes[64]);
    return t;
}

// The field order must match ReadCommonBlock exactly; the transform goes out as DX, DY and then
// the four matrix entries.
void WriteCommonBlock(TDataStream& Data, const TcmfCommonBlock& B)
{
    Data.WriteDWord(B.FillValue);
    Data.WriteDWord(B.OutlineValue);
    Data.WriteDWord(B.Flags);
    Data.WriteInt(B.Transparency);
    WriteFrame(Data, B.FillFrame);
    WriteBounds(Data, B.GradientRect);
    WriteBounds(Data, B.TextureRect);
    const TAffine2D& m = B.FillTransform;
    WriteSingles(Data, { m.DX, m.DY, m.M11, m.M12, m.M21, m.M22 });
    WriteBounds(Data, B.CachedBounds);
    Data.WriteBuffer(B.Reserved.data(), B.Reserved.size());
}

bool ReadCommonBlock(TDataStream& Data, TcmfCommonBlock& B)
{
    TAffine2D& m = B.FillTransform;
    // The chain stops at the first short read and returns false.
    return Data.TryReadDWord(B.FillValue) && Data.TryReadDWord(B.OutlineValue) && Data.TryReadDWord(B.Flags)
        && Data.TryReadInt(B.Transparency) && ReadFrame(Data, B.FillFrame) && ReadBounds(Data, B.GradientRect)
        && ReadBounds(Data, B.TextureRect) && ReadSingles(Data, { &m.DX, &m.DY, &m.M11, &m.M12, &m.M21, &m.M22 })
        && ReadBounds(Data, B.CachedBounds) && Data.ReadBuffer(B.Reserved.data(), B.Reserved.size());
}

// TcmfWriter

bool TcmfWriter::WriteDocument(const TcmfFile* Document, plat::TStream& Stream)
{
    FErrorText.clear();
    if (Document == nullptr) {
        FErrorText = "No document to write.";
        return false;
    }
    TDataStream data(Stream);
    FTrailer = TcmfTrailer {};
    FTrailer.Magic = cmfTrailerMagic;
    FTrailer.Version = cmfVersion;

    // Items of other types are skipped; the offset is taken before the first item written, so an
    // empty library keeps a zero count and a zero offset.
    for (TObject* item : Document->ColorList()) {
        const auto* color = dynamic_cast<const TuniColorObj*>(item);
        if (color == nullptr)
            continue;
        // The post-increment tests the count before this item, so only the first item sets the
        // offset.
        if (FTrailer.ColorCount++ == 0)
            FTrailer.ColorOffset = data.GetPosition();
        color->SaveToStream(data);
    }
    for (TObject* item : Document->GradientList()) {
        const auto* gradient = dynamic_cast<const TStoredGradient*>(item);
        if (gradient == nullptr)
            continue;
        if (FTrailer.GradientCount++ == 0)
            FTrailer.GradientOffset = data.GetPosition();
        gradient->SaveToStream(data);
    }
    WriteTextures(data, *Document);

    // FlattenTree also renumbers each node's ID and parent ID, which WriteNode then stores, so the
    // stored IDs are list positions.
    const auto nodes = Document->FlattenTree();
    FTrailer.NodeCount = static_cast<int32_t>(nodes.size());
    FTrailer.ObjectOffset = data.GetPosition();
    for (const TRef<TcmfGeneric>& node : nodes)
        WriteNode(data, *node);

    WriteDocInfo(data, *Document);
    bool complete = false;
    // Only the trailer write is checked; Complete tells whether all its bytes went out.
    WriteTrailer(data, complete);
    if (!complete)
        FErrorText = "The document could not be written in full.";
    return complete;
}

// Fill values name textures by their place in the list, so the textures are written
// up to the first that cannot be written whole and the trailer counts only those:
// a fill that names a later one then finds no texture (and is not drawn) instead
// of another one.
void TcmfWriter::WriteTextures(TDataStream& Data, const TcmfFile& Document)
{
    for (TObject* item : Document.TextureList()) {
        const auto* stored = dynamic_cast<const TStoredTexture32*>(item);
        if (stored == nullptr || stored->Texture() == nullptr)
            return;
        plat::TMemoryStream blob;
        TDataStream blobData(blob);
        // Each texture is first written to a memory blob so that its size, which must fit four
        // bytes, can go before its bytes.
        if (!stored->Texture()->SaveToStream(blobData) || blob.Size() == 0 || blob.Size() > UINT32_MAX)
            return;
        if (FTrailer.TextureCount++ == 0)
            FTrailer.TextureOffset = Data.GetPosition();
        Data.WriteDWord(static_cast<uint32_t>(blob.Size()));
        Data.WriteBuffer(blob.Memory(), static_cast<size_t>(blob.Size()));
    }
}

void TcmfWriter::WriteNode(TDataStream& Data, TcmfGeneric& Node)
{
    Data.WriteInt(Node.GetID());
    Data.WriteInt(Node.ParentID());
    Data.WriteInt(Node.GetKind());
    WriteCommonBlock(Data, Node.GetCommonBlock());

    if (auto* group = dynamic_cast<TcmfGroup*>(&Node)) {
        Data.WriteInt(group->ClipMode);
    } else if (auto* geo = dynamic_cast<TcmfGeo*>(&Node)) {
        if (HasPoints(geo->MainCurve())) {
            Data.WriteInt(cmfTagMainCurve);
            WriteCurveRecord(Data, *geo->MainCurve());
        }
        if (HasPoints(geo->OutlineCurve())) {
            Data.WriteInt(cmfTagOutlineCurve);
            WriteCurveRecord(Data, *geo->OutlineCurve());
        }
        // The closing 0 ends ReadGeoData's tag loop.
        Data.WriteInt(0);
    } else if (auto* image = dynamic_cast<TcmfImage*>(&Node)) {
        WriteFrame(Data, image->Placement);
        if (HasPoints(image->ClipCurve())) {
            Data.WriteInt(cmfTagClipCurve);
            WriteCurveRecord(Data, *image->ClipCurve());
        }
        // The lock is released on every way out, including the early return below.
        TcmfImageLock lock(*image);
        if (lock.Bitmap() == nullptr) {
            // An image without a bitmap ends with a tag that completes it, so that
            // the nodes after it still read.
            Data.WriteInt(0);
            return;
        }
        Data.WriteInt(cmfTagBitmap);
        WritePackedBitmap32(lock.Bitmap(), *Data.Stream());
        plat::TMemoryStream* source = image->SourceStream();
        // An empty or oversized source stream is left out, and the bitmap alone is kept.
        if (source != nullptr && source->Size() > 0 && source->Size() <= cmfMaxSourceStreamSize) {
            Data.WriteInt(cmfTagSourceStream);
            Data.WriteInt(static_cast<int32_t>(source->Size()));
            Data.WriteBuffer(source->Memory(), static_cast<size_t>(source->Size()));
        }
        // After a source stream these are the two numbers that ReadSourceStream drops; without
        // one, ReadSourceStream reads them as a tag and a size of 0 and completes the image.
        Data.WriteInt(0);
        Data.WriteInt(0);
    }
}

void TcmfWriter::WriteDocInfo(TDataStream& Data, const TcmfFile& Document)
{
    FTrailer.DocInfoSize = cmfDocInfoSize;
    FTrailer.DocInfoOffset = Data.GetPosition();
    // The reader skips these two numbers and takes the bounds from byte 8.
    Data.WriteInt(1);
    Data.WriteInt(cmfDocInfoSize);
    WriteBounds(Data, Document.Bounds);
    std::array<uint8_t, 256> name {};
    const size_t length = std::min<size_t>(Document.Name.size(), 255);
    name[0] = static_cast<uint8_t>(length);
    std::memcpy(&name[1], Document.Name.data(), length);
    Data.WriteBuffer(name.data(), name.size());
    Data.WriteInt(Document.Value);
    // Zeros fill the block out past the value.
    const std::array<uint8_t, 1020> zeros {};
    Data.WriteBuffer(zeros.data(), zeros.size());
}

void TcmfWriter::WriteTrailer(TDataStream& Data, bool& Complete)
{
    const std::vector<uint8_t> bytes = cmfTrailerToBytes(FTrailer);
    Complete = Data.Stream()->Write(bytes.data(), bytes.size()) == bytes.size();
}

TRef<TcmfFile> TcmfWriter::Fail(std::string Text)
{
    FErrorText = std::move(Text);
    return nullptr;
}

TRef<TcmfFile> TcmfWriter::ReadDocument(plat::TStream& Stream)
{
    FErrorText.clear();
    try {
        TDataStream data(Stream);
        const int64_t size = Stream.Size();
        // The trailer is the last cmfTrailerSize bytes of the stream, so a shorter stream cannot
        // hold it.
        if (size < cmfTrailerSize)
            return Fail("The file is too short to be a cmf document.");
        data.SetPosition(size - cmfTrailerSize);
        std::vector<uint8_t> bytes(static_cast<size_t>(cmfTrailerSize));
        if (!data.ReadBuffer(bytes.data(), bytes.size()))
            return Fail("The trailer of the cmf document cannot be read.");
        FTrailer = cmfTrailerFromBytes(bytes);
        if (FTrailer.Magic != cmfTrailerMagic)
            return Fail("The file is not a cmf document.");
        if (FTrailer.NodeCount <= 0)
            return Fail("The cmf document holds no objects.");

        auto document = MakeRef<TcmfFile>();
        // Each section seeks to its own offset, so the order of these reads does not depend on the
        // order the sections were written in.
        ReadGradients(data, FTrailer, *document);
        ReadTextures(data, FTrailer, *document);
        ReadColors(data, FTrailer, *document);
        ReadDocInfo(data, FTrailer, *document);

        std::vector<TRef<TcmfGeneric>> nodes;
        if (ValidOffset(data, FTrailer.ObjectOffset)) {
            data.SetPosition(FTrailer.ObjectOffset);
            // A failing node ends the loop and keeps the nodes before it; only an unreadable first
            // node fails the document.
            for (int32_t i = 0; i < FTrailer.NodeCount; ++i) {
                TRef<TcmfGeneric> node = ReadNode(data);
                if (!node)
                    break;
                nodes.push_back(std::move(node));
            }
        }
        if (nodes.empty())
            return Fail("The first object of the cmf document cannot be read.");

        // Parents are positions in the list read and may come after their children.
        std::vector<size_t> parents(nodes.size(), 0);
        for (size_t i = 1; i < nodes.size(); ++i) {
            // Negative parent IDs, such as the root's -1, become 0, the first node; a node that
            // names parent 5 in a list of four nodes fails here.
            const auto parent = static_cast<size_t>(std::max(nodes[i]->ParentID(), 0));
            if (parent >= nodes.size())
                return Fail("An object of the cmf document names a parent that is not in it.");
            parents[i] = parent;
        }
        const std::vector<int> depths = NodeDepths(parents);
        if (depths.empty())
            return Fail("The parents of some objects of the cmf document run in a circle.");
        // The depth is bounded before the tree is linked, since AppendPreOrder recurses once for
        // each level.
        if (*std::max_element(depths.begin(), depths.end()) > cmfMaxTreeDepth)
            return Fail("The objects of the cmf document are nested too deeply.");
        // Children are attached in file order, so each parent's children keep the order they had
        // in the file.
        for (size_t i = 1; i < nodes.size(); ++i)
            nodes[parents[i]]->AddChild(nodes[i]);
        // The first node read becomes the root, whatever its own parent ID.
        document->SetRoot(nodes.front());
        return document;
    } catch (const plat::EStreamError& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("The cmf document is too large to be read.");
    }
}

// Contour files

void WriteCurveList(plat::TStream& Stream, std::span<const TGeoCurve* const> Curves)
{
    // Null entries are skipped, and a list with no curves writes nothing, not even the header.
    const auto count = std::count_if(Curves.begin(), Curves.end(), [](const TGeoCurve* C) { return C != nullptr; });
    if (count == 0)
        return;
    TDataStream data(Stream);
    data.WriteDWord(CurveListMagic);
    data.WriteDWord(CurveListVersion);
    data.WriteInt(static_cast<int32_t>(count));
    // The count is followed by a zero that the reader reads and ignores.
    data.WriteInt(0);
    for (const TGeoCurve* curve : Curves) {
        if (curve != nullptr)
            WriteCurveRecord(data, *curve);
    }
}

std::vector<std::unique_ptr<TGeoCurve>> ReadCurveList(plat::TStream& Stream)
{
    std::vector<std::unique_ptr<TGeoCurve>> curves;
    TDataStream data(Stream);
    uint32_t magic = 0, version = 0;
    int32_t count = 0, spare = 0;
    if (!data.TryReadDWord(magic) || !data.TryReadDWord(version) || !data.TryReadInt(count) || !data.TryReadInt(spare)
        || magic != CurveListMagic)
        return curves;
    for (int32_t i = 0; i < count; ++i) {
        TCurveHeader header;
        if (!ReadCurveHeader(data, header))
            break;
        // Headers that announce no points or more than CurveListMaxPoints give no curve.
        if (header.PointCount > CurveListMaxPoints || header.PointCount <= 0)
            continue;
        auto curve = ReadCurvePoints(data, header);
        // A short point read ends the list and keeps the curves read before it.
        if (!curve)
            break;
        curves.push_back(std::move(curve));
    }
    return curves;
}

bool SaveBitmap32ToJPEGStream(plat::TStream& Stream, const TBitmap32& Bitmap, int Quality)
{
    std::vector<uint8_t> jpeg;
    // Nothing is written when encoding fails.
    if (!EncodeJpeg(Bitmap, Quality, jpeg))
        return false;
    Stream.WriteBuffer(jpeg.data(), jpeg.size());
    return true;
}
