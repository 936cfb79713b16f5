/*
 * Checks the document file format byte for byte: TBytes assembles little-endian records by hand,
 * ImportDocument and ImportDocumentBytes give one document and its exact file, and Write and Read
 * run TcmfWriter on memory streams. A file holds the colour, gradient and texture sections when
 * there are any, then the node records, a 1304-byte information block and a 152-byte trailer whose
 * counts and offsets locate the rest. Further tests cover library order, round trips, how reading
 * stops or fails on bad nodes, parents and nesting, contour list files and the JPEG preview
 * writer.
 */
#include "cmf_utils.h"

#include "ByteStream.h"
#include "JpegCodec.h"
#include "TextureServer.h"
#include "UniColorClass.h"
#include "kxGradServerClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Little-endian bytes put together field by field, as the file layout gives them.
struct TBytes {
    std::vector<uint8_t> Data;

    // Appends V low byte first; every other writer goes through this, so the whole buffer is
    // little-endian.
    TBytes& U32(uint32_t V)
    {
        for (int i = 0; i < 4; ++i)
            Data.push_back(uint8_t(V >> (8 * i)));
        return *this;
    }
    TBytes& I32(int32_t V) { return U32(uint32_t(V)); }
    // The low 32 bits go first, then the high 32 bits.
    TBytes& I64(int64_t V) { return U32(uint32_t(uint64_t(V))).U32(uint32_t(uint64_t(V) >> 32)); }
    // Copies the float's bit pattern into a word and appends it.
    TBytes& F32(float V)
    {
        uint32_t bits;
        std::memcpy(&bits, &V, 4);
        return U32(bits);
    }
    TBytes& Zeros(size_t N)
    {
        Data.insert(Data.end(), N, 0);
        return *this;
    }
    TBytes& Raw(std::initializer_list<uint8_t> Bytes)
    {
        Data.insert(Data.end(), Bytes);
        return *this;
    }
    size_t Size() const { return Data.size(); }
};

// A node's common block as a new node holds it: no fill, no outline, zeros.
void NewCommonBlock(TBytes& B)
{
    // 4 + 4 + 140 = 148 bytes; with the 12-byte node head (ID, parent, kind) in front, a node
    // starts with 160.
    B.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).Zeros(140);
}

// The stored rectangle (0, 0)-(10, 5): identity matrix, four points, the first
// opening a closed contour.
void RectangleRecord(TBytes& B)
{
    // 16 bytes of flags, six matrix singles (24), the point count with 32 bytes after it (36),
    // then 12 bytes per point: 76 + 4 x 12 = 124, the size the offset sums below use.
    B.Raw({ 1, 1, 0, 0 }).Zeros(12);
    B.F32(0).F32(0).F32(1).F32(0).F32(0).F32(1);
    B.I32(4).Zeros(32);
    const float points[4][2] = { { 0, 0 }, { 10, 0 }, { 10, 5 }, { 0, 5 } };
    for (int i = 0; i < 4; ++i)
        B.F32(points[i][0]).F32(points[i][1]).Raw({ uint8_t(i == 0 ? 0x0C : 0), 0, 0, 0 });
}

// The same rectangle as a curve object, so writing it must give RectangleRecord's bytes.
std::unique_ptr<TGeoCurve> RectangleCurve()
{
    TCurveHeader header;
    header.PointCount = 4;
    TCurvePtArray points(4);
    const float xy[4][2] = { { 0, 0 }, { 10, 0 }, { 10, 5 }, { 0, 5 } };
    for (int i = 0; i < 4; ++i)
        points[size_t(i)] = { xy[i][0], xy[i][1], uint8_t(i == 0 ? 0x0C : 0), 0, 0 };
    return TGeoCurve::CreateFromHeader(header, std::move(points));
}

// The packed bitmap stream of one pixel 0xFF112233: the FastPack stream is the
// pixel raw (B, G, R, A), and its run-length code is the same four bytes.
void OnePixelBitmap(TBytes& B)
{
    // 5 x 4 + 4 + 8 = 32 bytes: width 1 and height 1, then three fields, the first at offset 8
    // being the run-length size that the corruption test patches, then the four pixel bytes and
    // eight zeros.
    B.I32(1).I32(1).I32(4).I32(~4).I32(4).Raw({ 0x33, 0x22, 0x11, 0xFF }).Zeros(8);
}

// 1304 bytes: a 1, the block's own size, the bounds as four singles, the name as a length byte and
// a 255-byte field, the value, and 1020 zeros: 8 + 16 + 256 + 4 + 1020 = 1304. Name must be at
// most 255 bytes, since its length goes into one byte and the padding is 255 minus it.
void DocInfo(TBytes& B, const std::string& Name, const TBounds2D& R, int32_t Value)
{
    B.I32(1).I32(1304).F32(R.MinX).F32(R.MinY).F32(R.MaxX).F32(R.MaxY);
    B.Raw({ uint8_t(Name.size()) });
    B.Data.insert(B.Data.end(), Name.begin(), Name.end());
    B.Zeros(255 - Name.size()).I32(Value).Zeros(1020);
}

// 152 bytes: eight header words (magic, 1, two zeros, the colour and node counts, the information
// size 1304, then zeros), five 64-bit words whose last three are the colour, object and
// information offsets, and 80 zeros. The node count sits at offset 20 and the object offset at 56,
// which the failure cases patch.
void Trailer(TBytes& B, int32_t Colors, int32_t Nodes, int64_t ColorOffset, int64_t ObjectOffset, int64_t InfoOffset)
{
    B.U32(0x9C0E58B8u).U32(1).I32(0).I32(0).I32(Colors).I32(Nodes).I32(1304).Zeros(4);
    B.I64(0).I64(0).I64(ColorOffset).I64(ObjectOffset).I64(InfoOffset).Zeros(80);
}

// The document the import dialog builds: a root and one image, clipped by its
// rectangle.
TRef<TcmfFile> ImportDocument()
{
    // Only the name, bounds, placement, clip curve and bitmap are set; the image's cached bounds
    // stay zero, which is what ImportDocumentBytes stores.
    auto document = MakeRef<TcmfFile>();
    document->Name = "Job";
    document->Bounds = MakeBounds2D(0, 0, 10, 5);
    auto image = MakeRef<TcmfImage>();
    image->Placement = { { 0, 0 }, { 10, 0 }, { 0, 5 } };
    image->SetClipCurve(RectangleCurve());
    auto bitmap = std::make_unique<TBitmap32>(1, 1);
    bitmap->SetPixel(0, 0, 0xFF112233u);
    image->SetBitmap(std::move(bitmap));
    document->Root()->AddChild(image);
    return document;
}

std::vector<uint8_t> ImportDocumentBytes()
{
    TBytes b;
    // Root: ID 0, parent -1, kind 0, then its block and nothing more, 160 bytes.
    b.I32(0).I32(-1).I32(0);
    NewCommonBlock(b);
    EXPECT_EQ(b.Size(), 160u);
    // Image: ID 1 under node 0, kind 3, then the placement, tag 3 with the clip rectangle, tag 5
    // with the bitmap and two zero words: 160 + 24 + 4 + 124 + 4 + 32 + 8 = 356 bytes, so the
    // nodes end at 516.
    b.I32(1).I32(0).I32(3);
    NewCommonBlock(b);
    b.F32(0).F32(0).F32(10).F32(0).F32(0).F32(5);
    b.I32(3);
    RectangleRecord(b);
    b.I32(5);
    OnePixelBitmap(b);
    b.I32(0).I32(0);
    EXPECT_EQ(b.Size(), 516u);
    DocInfo(b, "Job", MakeBounds2D(0, 0, 10, 5), 0);
    // No colours and two nodes; colour and object offsets are 0 because the nodes start the file,
    // and the information starts at 516.
    Trailer(b, 0, 2, 0, 0, 516);
    EXPECT_EQ(b.Size(), 516u + 1304 + 152);
    return b.Data;
}

std::vector<uint8_t> Write(const TcmfFile* Document)
{
    plat::TMemoryStream stream;
    TcmfWriter writer;
    // A failed write prints the writer's error text with the failure.
    EXPECT_TRUE(writer.WriteDocument(Document, stream)) << writer.ErrorText();
    return stream.Data();
}

// Gives null when the read fails; when Error is given it receives the writer's error text either
// way.
TRef<TcmfFile> Read(const std::vector<uint8_t>& Bytes, std::string* Error = nullptr)
{
    plat::TMemoryStream stream;
    stream.Write(Bytes.data(), Bytes.size());
    stream.SetPosition(0);
    TcmfWriter writer;
    TRef<TcmfFile> document = writer.ReadDocument(stream);
    if (Error != nullptr)
        *Error = writer.ErrorText();
    return document;
}

TcmfImage* ImageAt(TcmfGeneric* Node, int Index)
{
    // Null when the child is missing or is not an image.
    return dynamic_cast<TcmfImage*>(Node->GetChild(Index));
}

// Overwrites four bytes, low byte first, at At; At + 4 must lie within Bytes.
void PatchI32(std::vector<uint8_t>& Bytes, size_t At, int32_t V)
{
    for (int i = 0; i < 4; ++i)
        Bytes[At + size_t(i)] = uint8_t(uint32_t(V) >> (8 * i));
}

} // namespace

TEST(cmfFile, ImportDocumentWritesTheWorkedBytes)
{
    // The written file must equal the hand-built bytes exactly, padding and reserved fields
    // included.
    EXPECT_EQ(Write(ImportDocument().get()), ImportDocumentBytes());
}

TEST(cmfFile, ImportDocumentReadsFromTheWorkedBytes)
{
    auto document = Read(ImportDocumentBytes());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Name, "Job");
    EXPECT_EQ(document->Bounds, MakeBounds2D(0, 0, 10, 5));
    EXPECT_TRUE(document->ColorList().empty());
    ASSERT_EQ(document->Root()->ChildCount(), 1);
    EXPECT_EQ(document->Root()->GetKind(), cmfKindGeneric);
    TcmfImage* image = ImageAt(document->Root(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetID(), 1);
    EXPECT_EQ(image->ParentID(), 0);
    EXPECT_EQ(image->Placement, (TFrame2D { { 0, 0 }, { 10, 0 }, { 0, 5 } }));
    // The bounds come from the placement, not from the zeros stored.
    EXPECT_EQ(image->GetCommonBlock().CachedBounds, MakeBounds2D(0, 0, 10, 5));
    ASSERT_NE(image->ClipCurve(), nullptr);
    EXPECT_EQ(image->ClipCurve()->PointCount(), 4);
    // No tag 6 was read, so the image has no source stream.
    EXPECT_EQ(image->SourceStream(), nullptr);
    TcmfImageLock lock(*image);
    ASSERT_NE(lock.Bitmap(), nullptr);
    EXPECT_EQ(lock.Bitmap()->Pixel(0, 0), 0xFF112233u);
}

TEST(cmfFile, ColourSectionComesFirst)
{
    auto document = ImportDocument();
    document->ColorList().push_back(new TuniColorObj(MakeRGB(1, 0, 0), "Red"));
    document->ColorList().push_back(new TuniColorObj(MakeGrey(0.5f), ""));
    const std::vector<uint8_t> bytes = Write(document.get());
    // Each record: ID, owner value, stored value, the 28-byte colour, the name.
    const int64_t colors = (12 + 28 + 4 + 3) + (12 + 28 + 4);
    TBytes trailer;
    // Colour offset 0: the colour section starts the file.
    Trailer(trailer, 2, 2, 0, colors, colors + 516);
    ASSERT_EQ(bytes.size(), size_t(colors) + 516 + 1304 + 152);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 152, bytes.end()), trailer.Data);

    auto back = Read(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ColorList().size(), 2u);
    auto* red = dynamic_cast<TuniColorObj*>(back->ColorList()[0]);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->Name(), "Red");
    EXPECT_EQ(red->Color(), MakeRGB(1, 0, 0));
    EXPECT_EQ(back->Root()->ChildCount(), 1);
}

TEST(cmfFile, LibrariesInColourGradientTextureOrder)
{
    auto document = ImportDocument();
    document->ColorList().push_back(new TuniColorObj(MakeGrey(0.5f), ""));
    TRef<TGradRange> range = MakeRef<TGradRange>();
    range->Name = "Sky";
    range->Stops = { { 0xFF000000u, 0.0f }, { 0xFFFFFFFFu, 1.0f } };
    document->GradientList().push_back(new TStoredGradient(range.Detach()));
    TRef<TFileTexture32> texture = MakeRef<TFileTexture32>();
    auto full = std::make_unique<TBitmap32>(4, 2, TAlphaForm::Straight);
    full->Clear(0xFF336699u);
    texture->SetDimensions(4, 2);
    texture->SetColorMode(1);
    texture->SetFull(std::move(full));
    document->TextureList().push_back(new TStoredTexture32(texture.get()));
    // A last texture that cannot be written is left out and not counted.
    document->TextureList().push_back(new TStoredTexture32(MakeRef<TFileTexture32>().get()));

    const std::vector<uint8_t> bytes = Write(document.get());
    // The trailer is read from the last 152 bytes.
    const TcmfTrailer trailer = cmfTrailerFromBytes(std::span(bytes).last(152));
    EXPECT_EQ(trailer.ColorCount, 1);
    EXPECT_EQ(trailer.GradientCount, 1);
    EXPECT_EQ(trailer.TextureCount, 1);
    EXPECT_EQ(trailer.ColorOffset, 0);
    // The gradients follow the one 44-byte grey record, the textures come after them, and the
    // nodes last.
    EXPECT_EQ(trailer.GradientOffset, 12 + 28 + 4);
    EXPECT_LT(trailer.GradientOffset, trailer.TextureOffset);
    EXPECT_LT(trailer.TextureOffset, trailer.ObjectOffset);

    auto back = Read(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GradientList().size(), 1u);
    EXPECT_EQ(dynamic_cast<TStoredGradient*>(back->GradientList()[0])->Range()->Name, "Sky");
    ASSERT_EQ(back->TextureList().size(), 1u);
    auto* readTexture = dynamic_cast<TStoredTexture32*>(back->TextureList()[0]);
    ASSERT_NE(readTexture, nullptr);
    ASSERT_NE(readTexture->Texture(), nullptr);
    EXPECT_EQ(readTexture->Texture()->Dimension(0), 4);
    EXPECT_EQ(readTexture->Texture()->RefCount(), 0); // held by the stored texture alone
    EXPECT_EQ(back->ColorList().size(), 1u);
    EXPECT_EQ(back->Root()->ChildCount(), 1);
    // Read back, the image's bounds are its placement's; from then on the bytes stay.
    const std::vector<uint8_t> again = Write(back.get());
    EXPECT_EQ(again.size(), bytes.size());
    EXPECT_EQ(Write(Read(again).get()), again);
}

TEST(cmfFile, TexturesAfterOneThatCannotBeWrittenAreLeftOutNotRenumbered)
{
    // Fill values name textures by their place in the list: the texture after one
    // that cannot be written must not move into its place.
    auto document = ImportDocument();
    // Sides 4, 0 and 8: the empty middle texture cannot be written, and the 8 x 8 one after it is
    // left out too, so one texture is counted and the first keeps its place.
    for (int side : { 4, 0, 8 }) {
        TRef<TFileTexture32> texture = MakeRef<TFileTexture32>();
        if (side > 0) {
            auto full = std::make_unique<TBitmap32>(side, side, TAlphaForm::Straight);
            full->Clear(0xFF336699u);
            texture->SetDimensions(side, side);
            texture->SetColorMode(1);
            texture->SetFull(std::move(full));
        }
        document->TextureList().push_back(new TStoredTexture32(texture.get()));
    }
    const std::vector<uint8_t> bytes = Write(document.get());
    EXPECT_EQ(cmfTrailerFromBytes(std::span(bytes).last(152)).TextureCount, 1);
    auto back = Read(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->TextureList().size(), 1u);
    auto* first = dynamic_cast<TStoredTexture32*>(back->TextureList()[0]);
    ASSERT_TRUE(first != nullptr && first->Texture() != nullptr);
    EXPECT_EQ(first->Texture()->Dimension(0), 4);
}

TEST(cmfFile, RichDocumentRoundTrip)
{
    auto document = MakeRef<TcmfFile>();
    // 300 bytes, more than the information block's 255-byte name field holds.
    document->Name = std::string(300, 'n');
    document->Value = -7;
    auto group = MakeRef<TcmfGroup>();
    group->ClipMode = 2;
    // A reserved byte of the common block, set to show that it is carried through.
    group->GetCommonBlock().Reserved[35] = 0xAB;
    auto clip = MakeRef<TcmfGeo>();
    clip->GetCommonBlock().FillValue = 0xC0000000u;
    clip->SetMainCurve(RectangleCurve());
    auto outlineOnly = MakeRef<TcmfGeo>();
    outlineOnly->SetOutlineCurve(RectangleCurve());
    auto plainImage = MakeRef<TcmfImage>();
    plainImage->Placement = { { 1, 1 }, { 3, 1 }, { 1, 2 } };
    plainImage->SetBitmap(std::make_unique<TBitmap32>(2, 2));
    auto source = std::make_unique<plat::TMemoryStream>();
    // These ten bytes must come back as tag 6 after the bitmap.
    const char sourceBytes[] = "0123456789";
    source->Write(sourceBytes, 10);
    plainImage->SetSourceStream(std::move(source));
    group->AddChild(clip);
    group->AddChild(outlineOnly);
    group->AddChild(plainImage);
    document->Root()->AddChild(group);
    document->Root()->AddChild(MakeRef<TcmfGeneric>());

    const std::vector<uint8_t> bytes = Write(document.get());
    // The outline-only shape: head, block, tag 2 and its record, then 0.
    const size_t outlineAt = 160 + 164 + (160 + 4 + 124 + 4);
    // outlineAt skips the root (160), the group (164 with its clip mode) and the clip shape (292);
    // the outline shape's first tag sits 160 bytes into it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(outlineAt) + 160, bytes.begin() + long(outlineAt) + 164),
        (std::vector<uint8_t> { 2, 0, 0, 0 }));
    // The image without a clip curve: tag 5 straight after the placement, and its
    // source stream after the bitmap.
    const size_t imageAt = outlineAt + 160 + 4 + 124 + 4;
    EXPECT_EQ(bytes[imageAt + 160 + 24], 5);
    TBytes tail;
    // Tag 6, length 10 and the bytes, then the image's two closing zero words.
    tail.I32(6).I32(10).Raw({ '0', '1', '2', '3', '4', '5', '6', '7', '8', '9' }).I32(0).I32(0);
    // The plain node after the image takes the 160 bytes before the information.
    const size_t infoAt = bytes.size() - 152 - 1304;
    ASSERT_GT(infoAt, imageAt + 160 + tail.Size());
    EXPECT_EQ(
        std::vector<uint8_t>(bytes.begin() + long(infoAt - 160 - tail.Size()), bytes.begin() + long(infoAt - 160)),
        tail.Data);

    auto back = Read(bytes);
    ASSERT_TRUE(back);
    // The name comes back cut to 255 bytes.
    EXPECT_EQ(back->Name, std::string(255, 'n'));
    EXPECT_EQ(back->Value, -7);
    ASSERT_EQ(back->Root()->ChildCount(), 2);
    auto* readGroup = dynamic_cast<TcmfGroup*>(back->Root()->GetChild(0));
    ASSERT_NE(readGroup, nullptr);
    EXPECT_EQ(readGroup->ClipMode, 2);
    EXPECT_EQ(readGroup->GetCommonBlock().Reserved[35], 0xAB);
    ASSERT_EQ(readGroup->ChildCount(), 3);
    EXPECT_TRUE(readGroup->GetChild(0)->IsClipShape());
    auto* readOutline = dynamic_cast<TcmfGeo*>(readGroup->GetChild(1));
    ASSERT_NE(readOutline, nullptr);
    EXPECT_EQ(readOutline->MainCurve(), nullptr);
    ASSERT_NE(readOutline->OutlineCurve(), nullptr);
    TcmfImage* readImage = ImageAt(readGroup, 2);
    ASSERT_NE(readImage, nullptr);
    EXPECT_EQ(readImage->ClipCurve(), nullptr);
    ASSERT_NE(readImage->SourceStream(), nullptr);
    EXPECT_EQ(readImage->SourceStream()->Data(), std::vector<uint8_t>(sourceBytes, sourceBytes + 10));
    // The stream comes back rewound.
    EXPECT_EQ(readImage->SourceStream()->Position(), 0);
    EXPECT_TRUE(readImage->HasBitmap());
    EXPECT_EQ(back->Root()->GetChild(1)->GetKind(), cmfKindGeneric);
    // Written again, the document gives the same bytes (the name already cut).
    EXPECT_EQ(Write(back.get()).size(), bytes.size());
    // A further pass through Read and Write must give the same bytes.
    EXPECT_EQ(Write(back.get()), Write(Read(Write(back.get())).get()));
}

TEST(cmfFile, ImageWithoutBitmapKeepsLaterNodesReadable)
{
    auto document = MakeRef<TcmfFile>();
    // An image without a bitmap is still written, so the group after it stays readable.
    document->Root()->AddChild(MakeRef<TcmfImage>());
    document->Root()->AddChild(MakeRef<TcmfGroup>());
    auto back = Read(Write(document.get()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Root()->ChildCount(), 2);
    EXPECT_FALSE(ImageAt(back->Root(), 0)->HasBitmap());
    EXPECT_EQ(back->Root()->GetChild(1)->GetKind(), cmfKindGroup);
}

TEST(cmfFile, ReadingStopsAtTheFirstBadNode)
{
    // Root, image (356 bytes) and a group: the group's kind becomes 7.
    auto document = ImportDocument();
    document->Root()->AddChild(MakeRef<TcmfGroup>());
    std::vector<uint8_t> bytes = Write(document.get());
    // 516 is where the group's record begins, after the 160-byte root and the 356-byte image, and
    // offset 8 in it is the kind; reading keeps the nodes before it and still returns a document.
    PatchI32(bytes, 516 + 8, 7);
    auto back = Read(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Root()->ChildCount(), 1);
    EXPECT_NE(ImageAt(back->Root(), 0), nullptr);

    // A corrupt bitmap fails its image, and the image is not kept.
    bytes = Write(document.get());
    // 160 + 356 - 8 - 32 is the start of the image's bitmap, and offset 8 in it is the run-length
    // size. The failed image is dropped and the group after it is not read either, so the root
    // ends with no children.
    PatchI32(bytes, 160 + 356 - 8 - 32 + 8, 0x7FFFFFFF); // the bitmap's run-length size
    back = Read(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Root()->ChildCount(), 0);
}

TEST(cmfFile, OlderBitmapForm)
{
    struct Case {
        const char* name;
        int32_t width;
        int32_t size;
        bool read;
    };
    // One pixel needs 4 bytes, so width 2 or 100 asks for more than the 4 given; only that image
    // fails, and the document is still read.
    const Case cases[] = {
        { "one pixel", 1, 4, true },
        { "pixels end early", 2, 4, false },
        { "more pixels than the bytes can hold", 100, 4, false },
    };
    for (const Case& c : cases) {
        TBytes b;
        b.I32(0).I32(-1).I32(0);
        NewCommonBlock(b);
        b.I32(1).I32(0).I32(3);
        NewCommonBlock(b);
        // 24 zero bytes of placement, then tag 4 with width, height 1, byte size and pixels, then
        // the two zero words that close an image.
        b.Zeros(24).I32(4).I32(c.width).I32(1).I32(c.size).Raw({ 0x33, 0x22, 0x11, 0xFF }).I32(0).I32(0);
        const auto infoAt = int64_t(b.Size());
        DocInfo(b, "", {}, 0);
        Trailer(b, 0, 2, 0, 0, infoAt);
        auto document = Read(b.Data);
        ASSERT_TRUE(document) << c.name;
        TcmfImage* image = ImageAt(document->Root(), 0);
        ASSERT_EQ(image != nullptr, c.read) << c.name;
        if (image == nullptr)
            continue;
        TcmfImageLock lock(*image);
        ASSERT_NE(lock.Bitmap(), nullptr);
        EXPECT_EQ(lock.Bitmap()->Pixel(0, 0), 0xFF112233u);
    }
}

TEST(cmfFile, ReadFailuresGiveNullAndSayWhy)
{
    const std::vector<uint8_t> good = ImportDocumentBytes();
    const size_t trailerAt = good.size() - 152;
    struct Case {
        const char* name;
        size_t at;
        int32_t value;
    };
    // The patches: the trailer magic, the node count set to 0 or -3, the image's parent set to its
    // own ID 1, the object offset's low word past the file or its high word set to -1, and the
    // root's kind set to 9.
    const Case cases[] = {
        { "wrong magic", trailerAt, 0x12345678 },
        { "no nodes", trailerAt + 20, 0 },
        { "negative node count", trailerAt + 20, -3 },
        { "node its own parent", 160 + 4, 1 },
        { "object offset beyond the file", trailerAt + 56, 0x7FFFFFF0 },
        { "object offset negative", trailerAt + 60, -1 },
        { "first node of unknown kind", 8, 9 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PatchI32(bytes, c.at, c.value);
        std::string error;
        EXPECT_FALSE(Read(bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    // 151 bytes is one short of a trailer.
    EXPECT_FALSE(Read(std::vector<uint8_t>(good.end() - 151, good.end()), &error));
    EXPECT_FALSE(error.empty());
}

TEST(cmfFile, ParentsMayComeAfterTheirChildrenButNoNodeIsItsOwnAncestor)
{
    // A root and two groups (164 bytes each: head, common block, clip mode); the
    // groups' clip modes are 1 and 2 so that each can be told by it. Parents are
    // given as positions in the file.
    struct TCase {
        const char* Name;
        int32_t FirstParent;
        int32_t SecondParent;
        std::vector<int32_t> ClipModesDown; // the one line of descent from the root; empty: no document
    };
    // The second case lists the parent after its child and still builds root, second group, first
    // group, and parent -1 maps to the root. A node naming itself, two nodes naming each other, or
    // position 3 when only three nodes are read each fail the whole read.
    const TCase cases[] = {
        { "the second under the first", 0, 1, { 1, 2 } },
        { "the first under the second, listed after it", 2, 0, { 2, 1 } },
        { "a negative parent is the root", 2, -1, { 2, 1 } },
        { "its own parent", 1, 0, {} },
        { "each the other's parent", 2, 1, {} },
        { "a parent beyond the nodes read", 3, 0, {} },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBytes b;
        b.I32(0).I32(-1).I32(0);
        NewCommonBlock(b);
        // The group at position 1: ID 1, the case's parent, kind 1, its block, then clip mode 1.
        b.I32(1).I32(c.FirstParent).I32(1);
        NewCommonBlock(b);
        b.I32(1);
        b.I32(2).I32(c.SecondParent).I32(1);
        NewCommonBlock(b);
        b.I32(2);
        ASSERT_EQ(b.Size(), 160u + 2 * 164);
        DocInfo(b, "", {}, 0);
        // Three nodes, with the information straight after them at 160 + 328 = 488.
        Trailer(b, 0, 3, 0, 0, 160 + 2 * 164);
        std::string error;
        const auto document = Read(b.Data, &error);
        if (c.ClipModesDown.empty()) {
            EXPECT_FALSE(document);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(document) << error;
        TcmfGeneric* node = document->Root();
        // Walks the one chain of first children, checks each group's clip mode in order, and ends
        // at a leaf.
        for (int32_t clipMode : c.ClipModesDown) {
            ASSERT_EQ(node->ChildCount(), 1);
            node = node->GetChild(0);
            ASSERT_EQ(node->GetKind(), cmfKindGroup);
            EXPECT_EQ(dynamic_cast<TcmfGroup*>(node)->ClipMode, clipMode);
        }
        EXPECT_EQ(node->ChildCount(), 0);
    }
}

TEST(cmfFile, DeepNestingIsRefused)
{
    auto document = MakeRef<TcmfFile>();
    TcmfGeneric* last = document->Root();
    // One group more than cmfMaxTreeDepth below the root; the writer still writes it, but reading
    // refuses it.
    for (int i = 0; i < cmfMaxTreeDepth + 1; ++i) {
        auto next = MakeRef<TcmfGroup>();
        last->AddChild(next);
        last = next.get();
    }
    std::string error;
    EXPECT_FALSE(Read(Write(document.get()), &error));
    EXPECT_NE(error.find("nested"), std::string::npos);
}

TEST(cmfFile, NullDocumentIsNotWritten)
{
    plat::TMemoryStream stream;
    TcmfWriter writer;
    EXPECT_FALSE(writer.WriteDocument(nullptr, stream));
    EXPECT_EQ(stream.Size(), 0);
}

TEST(ContourFile, WritesTheWorkedBytes)
{
    const auto curve = RectangleCurve();
    const TGeoCurve* curves[] = { curve.get() };
    plat::TMemoryStream stream;
    WriteCurveList(stream, curves);
    TBytes b;
    // A contour file is magic, 1, the curve count and a zero, 16 bytes, then each curve as a
    // RectangleRecord.
    b.U32(0x2F339B0D).U32(1).I32(1).I32(0);
    RectangleRecord(b);
    EXPECT_EQ(stream.Data(), b.Data);
}

TEST(ContourFile, ReadSkipsEmptyRecordsAndStopsAtTheEnd)
{
    TBytes b;
    // Count 3 with 9 in the second word; the middle record is a bare 76-byte header with point
    // count 0, which gives no curve, so two curves come back.
    b.U32(0x2F339B0D).U32(9).I32(3).I32(0);
    RectangleRecord(b);
    b.Zeros(76); // no points: no curve
    RectangleRecord(b);
    plat::TMemoryStream stream;
    stream.Write(b.Data.data(), b.Size());
    stream.SetPosition(0);
    auto curves = ReadCurveList(stream);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[1]->PointCount(), 4);

    // A count far beyond the records ends at the last whole record.
    PatchI32(b.Data, 8, 0x7FFFFFFF);
    b.Zeros(30);
    plat::TMemoryStream longer;
    longer.Write(b.Data.data(), b.Size());
    longer.SetPosition(0);
    EXPECT_EQ(ReadCurveList(longer).size(), 2u);

    // A point count above the limit reads as no curve.
    TBytes huge;
    // The point count, at offset 40 of the record, is 1000001.
    huge.U32(0x2F339B0D).U32(1).I32(1).I32(0).Zeros(40).I32(1000001).Zeros(32);
    plat::TMemoryStream hugeStream;
    hugeStream.Write(huge.Data.data(), huge.Size());
    hugeStream.SetPosition(0);
    EXPECT_TRUE(ReadCurveList(hugeStream).empty());
}

TEST(ContourFile, EmptyListAndEmptyStream)
{
    plat::TMemoryStream stream;
    // An empty list writes nothing at all, not even the header, and an empty stream reads as no
    // curves.
    WriteCurveList(stream, {});
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_TRUE(ReadCurveList(stream).empty());

    TBytes wrongMagic;
    // Magic one off: the file is rejected even though its record is good.
    wrongMagic.U32(0x2F339B0E).U32(1).I32(1).I32(0);
    RectangleRecord(wrongMagic);
    plat::TMemoryStream other;
    other.Write(wrongMagic.Data.data(), wrongMagic.Size());
    other.SetPosition(0);
    EXPECT_TRUE(ReadCurveList(other).empty());
}

TEST(PreviewJpeg, WritesAJpegOfTheGivenQualityAtThePosition)
{
    // Left half red, right half blue.
    TBitmap32 bitmap(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            bitmap.SetPixel(x, y, x < 8 ? 0xFFFF0000u : 0xFF0000FFu);
    plat::TMemoryStream stream;
    // Two bytes are already in the stream, so the JPEG must start at the current position.
    stream.WriteBuffer("ab", 2);
    ASSERT_TRUE(SaveBitmap32ToJPEGStream(stream, bitmap, 80));
    const std::vector<uint8_t>& bytes = stream.Data();
    ASSERT_GT(bytes.size(), 6u);
    // 'ab', then the JPEG start-of-image marker FF D8; the file ends with the end-of-image marker
    // FF D9.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t> { 'a', 'b', 0xFF, 0xD8 }));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 2, bytes.end()), (std::vector<uint8_t> { 0xFF, 0xD9 }));

    // The first quantisation table's first value: the base value 16 scaled for
    // quality 80 by (200 - 2 x 80) percent, (16 x 40 + 50) / 100 = 6.
    const uint8_t marker[] = { 0xFF, 0xDB };
    const auto dqt = std::search(bytes.begin(), bytes.end(), std::begin(marker), std::end(marker));
    // After FF DB come two length bytes and the table's precision and number byte, so dqt[5] is
    // the first table value.
    ASSERT_LT(dqt + 5, bytes.end());
    EXPECT_EQ(dqt[5], 6);

    // Decoding skips the two prefix bytes; pixels at x 2 and x 13 lie well inside each half, where
    // compression error stays within 12.
    const std::unique_ptr<TBitmap32> decoded = DecodeJpeg(bytes.data() + 2, bytes.size() - 2, 1000);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(qRed(decoded->Pixel(2, 4)), 255, 12);
    EXPECT_NEAR(qBlue(decoded->Pixel(2, 4)), 0, 12);
    EXPECT_NEAR(qBlue(decoded->Pixel(13, 4)), 255, 12);
    EXPECT_NEAR(qRed(decoded->Pixel(13, 4)), 0, 12);

    plat::TMemoryStream untouched;
    // An empty bitmap is refused and nothing is written.
    EXPECT_FALSE(SaveBitmap32ToJPEGStream(untouched, TBitmap32(), 80));
    EXPECT_EQ(untouched.Size(), 0);
}
