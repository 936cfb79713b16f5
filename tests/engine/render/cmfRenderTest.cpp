/*
 * Tests that TcmfRender turns a cmf document into exact pixels on a 12 x 12 bitmap at one pixel
 * per millimetre. Each test builds a document from the helpers in the anonymous namespace: a root
 * group, squares, images and stored colours, textures or gradients. It then renders through
 * RenderFinal (final output on) or RenderScreen (final output off) and checks the result pixel by
 * pixel. The tests cover fills and marks, outlines and strokes, clipping groups, placed images and
 * their source streams, a decode pixel cap, textures, gradients and bounds culling.
 */
#include "cmfRender.h"

#include "ByteStream.h"
#include "Texture32Class.h"
#include "TextureServer.h"
#include "cmf_class.h"
#include "kxGradServerClass.h"

#include <QBuffer>
#include <QPainter>

#include "../raster/JpegSamples.h"
#include "CurveFixtures.h"
#include "LargestAllocation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Pictures are 12 x 12 pixels at one pixel per millimetre, so shapes whose edges
// lie on whole millimetres cover whole pixels and every pixel has one exact value.

namespace {

// Picture width and height in pixels, and also in millimetres under OnePixelPerMm.
constexpr int Size = 12;
// The case names in SolidFillsCoverExactlyTheirSquare tie this value to the opaque red direct
// colour.
constexpr uint32_t DirectRed = 0x10FF0000u;

// A rectangle shape with edges on whole millimetres, so that it covers whole pixels.
TRef<TcmfGeo> Square(float MinX, float MinY, float MaxX, float MaxY, uint32_t Fill)
{
    auto shape = MakeRef<TcmfGeo>();
    shape->SetMainCurve(RectangleCurve(MinX, MinY, MaxX, MaxY));
    shape->GetCommonBlock().FillValue = Fill;
    return shape;
}

TRef<TcmfFile> Document()
{
    // The root group is set so that tests can add children through Root() at once.
    auto document = MakeRef<TcmfFile>();
    document->SetRoot(MakeRef<TcmfGroup>());
    return document;
}

TRef<IMatrix> OnePixelPerMm()
{
    // Scale 1 and offset 0 map millimetre (x, y) straight onto pixel (x, y).
    return TMatrixObj::CreateScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
}

// Rendering as slab output does: final output on.
TBitmap32 RenderFinal(TcmfFile& Document, bool UseSourceStream = false)
{
    TBitmap32 bitmap(Size, Size);
    QPainter painter(&bitmap.Image());
    auto render = MakeRef<TcmfRender>();
    // Off by default, so images draw from their bitmaps unless a test asks for the source stream.
    render->UseSourceStream = UseSourceStream;
    // The bounds cover the whole bitmap, so no node in range is culled.
    render->Render(&Document, painter, MakeBounds2D(0, 0, Size, Size), *OnePixelPerMm());
    return bitmap;
}

// Rendering as the cutter pictures are drawn: final output off.
TBitmap32 RenderScreen(TcmfFile& Document)
{
    TBitmap32 bitmap(Size, Size);
    RenderCmfToBitmap(&Document, bitmap, *OnePixelPerMm());
    return bitmap;
}

using TExpected = std::function<uint32_t(int X, int Y)>;

// Every pixel against the expected picture; reports the first that differs.
void ExpectPicture(const TBitmap32& Bitmap, const TExpected& Expected)
{
    for (int y = 0; y < Bitmap.Height(); ++y)
        for (int x = 0; x < Bitmap.Width(); ++x)
            if (Bitmap.Pixel(x, y) != Expected(x, y)) {
                // Stops at the first mismatch, so a wrong render reports one pixel rather than up
                // to 144.
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << Bitmap.Pixel(x, y)
                              << ", expected " << Expected(x, y);
                return;
            }
}

bool Inside(int X, int Y, int MinX, int MinY, int MaxX, int MaxY)
{
    // Half-open ranges: Inside(x, y, 3, 4, 8, 10) holds for x 3..7 and y 4..9, matching the pixels
    // that a square with those edges covers.
    return X >= MinX && X < MaxX && Y >= MinY && Y < MaxY;
}

// A picture of Width x Height pixels of one premultiplied colour.
std::unique_ptr<TBitmap32> Picture(int Width, int Height, uint32_t Color)
{
    auto bitmap = std::make_unique<TBitmap32>(Width, Height);
    bitmap->Clear(Color);
    return bitmap;
}

// An image of a 4 x 4 picture placed over (2, 2)-(10, 10), clipped to Clip.
TRef<TcmfImage> PlacedImage(uint32_t Color, std::unique_ptr<TGeoCurve> Clip)
{
    auto image = MakeRef<TcmfImage>();
    // Per the comment above, these points place the picture over (2, 2)-(10, 10), so each of the 4
    // x 4 picture pixels covers 2 x 2 output pixels.
    image->Placement = { { 2, 2 }, { 10, 2 }, { 2, 10 } };
    image->SetBitmap(Picture(4, 4, Color));
    image->SetClipCurve(std::move(Clip));
    return image;
}

// A blue image over the whole picture.
TRef<TcmfImage> CoveringImage()
{
    auto image = MakeRef<TcmfImage>();
    image->Placement = { { 0, 0 }, { Size, 0 }, { 0, Size } };
    // A 6 x 6 picture stretched over 12 mm, with a clip that covers the whole picture, so every
    // pixel shows its blue.
    image->SetBitmap(Picture(6, 6, 0xFF0000FFu));
    image->SetClipCurve(RectangleCurve(0, 0, Size, Size));
    return image;
}

std::unique_ptr<plat::TMemoryStream> PngStream(uint32_t Color)
{
    // A 3 x 3 image, which gives 9 pixels for the cap test to compare against.
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto stream = std::make_unique<plat::TMemoryStream>();
    // The stream holds the encoded PNG bytes, not raw pixels.
    stream->WriteBuffer(bytes.data(), size_t(bytes.size()));
    return stream;
}

} // namespace

TEST(cmfRender, SolidFillsCoverExactlyTheirSquare)
{
    struct TCase {
        const char* Name;
        uint32_t Fill;
        int Transparency;
        uint32_t Flags;
        uint32_t Expected; // premultiplied
    };
    // Worked values: transparency 128 gives alpha 255 x (255 - 128) / 255 = 127 = 0x7F, and the
    // premultiplied red is 0x7F too. A value of 300 clamps to 255, so nothing shows, and -20
    // clamps to 0, so the fill stays opaque. The white fill flag overrides both the colour and the
    // transparency.
    const TCase cases[] = {
        { "direct colour", DirectRed, 0, 0, 0xFFFF0000u },
        { "library colour", 0x00000000u, 0, 0, 0xFF00FF00u },
        { "library index out of range is black", 0x00000005u, 0, 0, 0xFF000000u },
        { "half transparent", DirectRed, 128, 0, 0x7F7F0000u },
        { "fully transparent", DirectRed, 255, 0, 0 },
        { "transparency above 255 clamps", DirectRed, 300, 0, 0 },
        { "negative transparency clamps", DirectRed, -20, 0, 0xFFFF0000u },
        { "white fill flag", DirectRed, 128, cmfFlagWhiteFill, 0xFFFFFFFFu },
        { "black mark in final output", 0x20000002u, 0, 0, 0xFF000000u },
        { "grey mark", 0x20000009u, 0, 0, 0xFFC0C0C0u },
        { "cut contour left out of final output", 0x20000001u, 0, 0, 0 },
        { "no fill", 0xFFFFFFFFu, 0, 0, 0 },
        { "unused kind", 0x30FF0000u, 0, 0, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = Document();
        // The library holds one green entry: index 0 finds it, and index 5 falls outside the list
        // and renders black.
        document->ColorList().push_back(new TuniColorObj(MakeRGB(0, 1, 0), "Green"));
        auto shape = Square(3, 4, 8, 10, c.Fill);
        shape->GetCommonBlock().Transparency = c.Transparency;
        shape->GetCommonBlock().Flags = c.Flags;
        document->Root()->AddChild(shape);
        // Pixels outside the square must stay zero, fully clear.
        ExpectPicture(
            RenderFinal(*document), [&](int x, int y) { return Inside(x, y, 3, 4, 8, 10) ? c.Expected : 0u; });
    }
}

TEST(cmfRender, CutLineMarksAreHatchedOnlyOnScreen)
{
    // The two fill values tried here are the cut line marks that are hatched on screen.
    for (uint32_t fill : { 0x20000001u, 0x20000003u }) {
        SCOPED_TRACE(fill);
        auto document = Document();
        document->Root()->AddChild(Square(0, 0, Size, Size, fill));
        const TBitmap32 screen = RenderScreen(*document);
        int painted = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                painted += screen.Pixel(x, y) != 0;
        // A hatch: some pixels painted, some left as they were.
        EXPECT_GT(painted, 0);
        // Fewer than all 144 pixels painted shows a pattern, not a solid fill.
        EXPECT_LT(painted, Size * Size);
        // The same marks leave the final output untouched.
        ExpectPicture(RenderFinal(*document), [](int, int) { return 0u; });
    }
    // The black mark is grey on screen.
    auto document = Document();
    document->Root()->AddChild(Square(0, 0, Size, Size, 0x20000002u));
    // The black mark is 0xFF000000 in final output but mid grey on screen.
    EXPECT_EQ(RenderScreen(*document).Pixel(5, 5), 0xFF808080u);
}

TEST(cmfRender, OutlineCurveIsFilledOpaqueWithTheOutlineValue)
{
    auto document = Document();
    auto shape = Square(2, 2, 6, 6, DirectRed);
    shape->GetCommonBlock().Transparency = 128;
    // The outline value is a direct blue, drawn over the outline curve (6, 2)-(10, 6) next to the
    // fill square.
    shape->GetCommonBlock().OutlineValue = 0x100000FFu;
    shape->SetOutlineCurve(RectangleCurve(6, 2, 10, 6));
    document->Root()->AddChild(shape);
    ExpectPicture(RenderFinal(*document), [](int x, int y) {
        if (Inside(x, y, 2, 2, 6, 6))
            return 0x7F7F0000u;
        // The outline stays fully opaque even though the shape has transparency 128, which halves
        // its fill alpha only.
        return Inside(x, y, 6, 2, 10, 6) ? 0xFF0000FFu : 0u;
    });
}

TEST(cmfRender, StrokeOnlyShapesDrawAPenOutsideClippingGroupsOnly)
{
    auto stroked = [] {
        auto shape = Square(2, 2, 9, 9, DirectRed);
        shape->GetCommonBlock().Flags = cmfFlagStrokeOnly;
        return shape;
    };
    auto document = Document();
    document->Root()->AddChild(stroked());
    const TBitmap32 plain = RenderFinal(*document);
    // Column 2 holds the left edge of the square, where the pen lands.
    EXPECT_NE(plain.Pixel(2, 5), 0u); // on the left edge
    // The stroke-only flag leaves the interior unpainted.
    EXPECT_EQ(plain.Pixel(5, 5), 0u); // not filled

    auto clipped = Document();
    auto group = MakeRef<TcmfGroup>();
    group->ClipMode = 1;
    // Inside a clipping group a ClipFillValue square acts as a clip shape and draws nothing
    // itself.
    group->AddChild(Square(0, 0, Size, Size, ClipFillValue));
    group->AddChild(stroked());
    clipped->Root()->AddChild(group);
    // Within the clipping group neither the stroke nor the clip shape paints anything.
    ExpectPicture(RenderFinal(*clipped), [](int, int) { return 0u; });
}

TEST(cmfRender, ClippingGroupShowsChildrenInsideOrOutsideTheClipShapes)
{
    // Two clip shapes (2, 2)-(5, 5) and (7, 7)-(10, 10) over an image that covers
    // the picture.
    auto inUnion = [](int x, int y) { return Inside(x, y, 2, 2, 5, 5) || Inside(x, y, 7, 7, 10, 10); };
    for (int mode : { 1, 2 }) {
        SCOPED_TRACE(mode);
        auto document = Document();
        auto group = MakeRef<TcmfGroup>();
        // Mode 1 shows the children inside the clip shapes, and mode 2 shows them outside.
        group->ClipMode = mode;
        group->AddChild(Square(2, 2, 5, 5, ClipFillValue));
        // The image sits between the two clip shapes, and both still count: the clip is the union
        // of every clip shape in the group.
        group->AddChild(CoveringImage());
        group->AddChild(Square(7, 7, 10, 10, ClipFillValue));
        document->Root()->AddChild(group);
        ExpectPicture(
            RenderFinal(*document), [&](int x, int y) { return inUnion(x, y) == (mode == 1) ? 0xFF0000FFu : 0u; });
    }
}

TEST(cmfRender, ExclusiveClipInsideAnotherClipShowsWhereOnlyOneOfThemLies)
{
    // Outer clip (0, 0)-(6, 12), inner exclusive clip (4, 0)-(10, 12): the image
    // shows in (0, 0)-(4, 12) and (6, 0)-(10, 12).
    auto document = Document();
    auto outer = MakeRef<TcmfGroup>();
    outer->ClipMode = 1;
    outer->AddChild(Square(0, 0, 6, Size, ClipFillValue));
    auto inner = MakeRef<TcmfGroup>();
    inner->ClipMode = 2;
    inner->AddChild(Square(4, 0, 10, Size, ClipFillValue));
    inner->AddChild(CoveringImage());
    outer->AddChild(inner);
    document->Root()->AddChild(outer);
    // Mode 1 alone would allow x < 6, and mode 2 alone would allow x < 4 or x >= 10. Nested, they
    // show the image where exactly one of the two clips lies: columns 0..3 and 6..9.
    ExpectPicture(RenderFinal(*document), [](int x, int) { return x < 4 || (x >= 6 && x < 10) ? 0xFF0000FFu : 0u; });
}

TEST(cmfRender, ClipShapesOutsideClippingGroupsShowAHatch)
{
    auto document = Document();
    // Outside any clipping group a clip shape draws a visible hatch and is not treated as a clip.
    document->Root()->AddChild(Square(0, 0, Size, Size, ClipFillValue));
    const TBitmap32 bitmap = RenderFinal(*document);
    // The half-transparent white background lies under every pixel.
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            ASSERT_GE(bitmap.Pixel(x, y) >> 24, 0x80u) << x << ", " << y;
}

TEST(cmfRender, ImageShowsOnlyInsideItsClipCurveAndPlacement)
{
    // The clip reaches beyond the placement on the right: the picture is not repeated.
    auto document = Document();
    // The clip (4, 0)-(12, 6) meets the placement (2, 2)-(10, 10) in (4, 2)-(10, 6). Columns 10
    // and 11 inside the clip stay clear.
    document->Root()->AddChild(PlacedImage(0xFF00FF00u, RectangleCurve(4, 0, Size, 6)));
    ExpectPicture(RenderFinal(*document), [](int x, int y) { return Inside(x, y, 4, 2, 10, 6) ? 0xFF00FF00u : 0u; });

    auto unclipped = Document();
    // An image without a clip curve draws nothing at all.
    unclipped->Root()->AddChild(PlacedImage(0xFF00FF00u, nullptr));
    ExpectPicture(RenderFinal(*unclipped), [](int, int) { return 0u; });
}

TEST(cmfRender, ImageDrawsFromItsSourceStreamOrFallsBackToItsBitmap)
{
    struct TCase {
        const char* Name;
        bool UseSourceStream;
        bool Decodable;
        uint32_t Expected;
    };
    const TCase cases[] = {
        { "source stream", true, true, 0xFF0000FFu },
        { "source stream not asked for", false, true, 0xFF00FF00u },
        { "undecodable source stream", true, false, 0xFF00FF00u },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = Document();
        auto image = PlacedImage(0xFF00FF00u, RectangleCurve(0, 0, 6, 6));
        auto stream = PngStream(0xFF0000FFu);
        if (!c.Decodable)
            stream->SetSize(20);
        image->SetSourceStream(std::move(stream));
        document->Root()->AddChild(image);
        // The clip (0, 0)-(6, 6) meets the placement in (2, 2)-(6, 6).
        ExpectPicture(RenderFinal(*document, c.UseSourceStream),
            [&](int x, int y) { return Inside(x, y, 2, 2, 6, 6) ? c.Expected : 0u; });
    }
}

// JPEG data in a source stream are drawn only whole: damaged data, and small data
// claiming as many pixels as a source picture may have, leave the image to its
// bitmap, neither made up past the damage nor taking memory for pixels they do not
// hold.
TEST(cmfRender, JpegSourceStreamsThatAreNotWholeLeaveTheImageToItsBitmap)
{
    struct TCase {
        std::string Name;
        jpegsample::TBytes Bytes;
    };
    std::vector<TCase> cases;
    // Streams claiming 6000 x 6000 pixels, together with damaged ones, all make up one list of
    // cases.
    for (const jpegsample::TClaim& claim : jpegsample::ClaimingHuge(6000, 6000))
        cases.push_back({ claim.Name, claim.Bytes });
    for (const jpegsample::TDamaged& damaged : jpegsample::Damaged())
        cases.push_back({ damaged.Name, damaged.Bytes });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = Document();
        auto image = PlacedImage(0xFF00FF00u, RectangleCurve(0, 0, 6, 6));
        auto stream = std::make_unique<plat::TMemoryStream>();
        stream->WriteBuffer(c.Bytes.data(), c.Bytes.size());
        image->SetSourceStream(std::move(stream));
        document->Root()->AddChild(image);
        // Records allocations made during the render. The size checks below apply only when
        // Watching() reports that recording works.
        TLargestAllocation largest;
        const TBitmap32 picture = RenderFinal(*document, true);
        // Green means the bitmap was drawn, so the stream was refused whole rather than partly
        // decoded.
        ExpectPicture(picture, [](int x, int y) { return Inside(x, y, 2, 2, 6, 6) ? 0xFF00FF00u : 0u; });
        if (largest.Watching()) {
            // A few megabytes for each kilobyte stored.
            const uint64_t allowed = c.Bytes.size() * 2048;
            EXPECT_LE(largest.Bytes(), allowed) << c.Bytes.size() << " bytes stored";
            EXPECT_LE(largest.MostHeld(), allowed) << c.Bytes.size() << " bytes stored";
        }
    }
}

TEST(cmfRender, SourcePicturesAboveThePixelCapAreRefused)
{
    auto stream = PngStream(0xFF0000FFu);
    // The test PNG holds 3 x 3 = 9 pixels, so a cap of 8 must refuse it and a cap of 9 must accept
    // it.
    for (int64_t cap : { 8, 9 }) {
        // A new adapter for each cap, so each read starts at the beginning of the stream.
        TFixStreamAdapter device(*stream);
        EXPECT_EQ(ReadImageCapped(device, cap) != nullptr, cap == 9) << cap;
    }
}

TEST(cmfRender, TextureFillsAreClampedUnlessTiled)
{
    // A 4 x 2 texture, left half red and right half blue, laid over (2, 2)-(6, 4)
    // one pixel per texture pixel. The shape covers (2, 2)-(10, 4).
    auto texture = MakeRef<TFileTexture32>();
    // Stored with straight alpha. The colours are opaque, so the premultiplied output values come
    // out the same.
    auto bitmap = std::make_unique<TBitmap32>(4, 2, TAlphaForm::Straight);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap->SetPixel(x, y, x < 2 ? 0xFFFF0000u : 0xFF0000FFu);
    texture->SetFull(std::move(bitmap));
    struct TCase {
        const char* Name;
        uint32_t Flags;
        // The colours of the four 2-pixel columns from x = 2 on.
        uint32_t Columns[4];
    };
    const TCase cases[] = {
        { "clamped", 0, { 0xFFFF0000u, 0xFF0000FFu, 0, 0 } },
        { "tiled", 0x01, { 0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu } },
        { "tiles flipped in X", 0x03, { 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = Document();
        // A fill value of 0x60000000 picks texture 0, the only entry added here.
        document->TextureList().push_back(new TStoredTexture32(texture.get()));
        auto shape = Square(2, 2, 10, 4, 0x60000000u);
        TcmfCommonBlock& common = shape->GetCommonBlock();
        common.Flags = c.Flags;
        common.TextureRect = MakeBounds2D(2, 2, 6, 4);
        // A unit frame with an identity transform lays the texture rectangle 1:1 onto the page.
        common.FillFrame = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
        common.FillTransform = IdentityAffine2D;
        document->Root()->AddChild(shape);
        ExpectPicture(RenderFinal(*document),
            [&](int x, int y) { return Inside(x, y, 2, 2, 10, 4) ? c.Columns[(x - 2) / 2] : 0u; });
    }
}

// A square (2, 2)-(10, 10) filled with the document's gradient 0 of the given stops
// over its own rectangle.
TRef<TcmfFile> GradientSquare(
    int32_t Type, std::vector<TGradColor> Stops, const TFrame2D& Frame, int Transparency, uint32_t Fill = 0x40000000u)
{
    auto document = Document();
    auto range = MakeRef<TGradRange>();
    range->Type = Type;
    range->Stops = std::move(Stops);
    document->GradientList().push_back(new TStoredGradient(range.Detach()));
    // The default fill picks gradient 0, the one pushed just above.
    auto shape = Square(2, 2, 10, 10, Fill);
    TcmfCommonBlock& common = shape->GetCommonBlock();
    common.GradientRect = MakeBounds2D(2, 2, 10, 10);
    common.FillFrame = Frame;
    common.FillTransform = IdentityAffine2D;
    common.Transparency = Transparency;
    document->Root()->AddChild(shape);
    return document;
}

TEST(cmfRender, GradientFillsFollowTheirFrameAndTransparency)
{
    const TFrame2D unit { { 0, 0 }, { 1, 0 }, { 0, 1 } };
    const std::vector<TGradColor> green { { 0xFF00FF00u, 0.0f }, { 0xFF00FF00u, 1.0f } };
    struct TCase {
        const char* Name;
        int32_t Type;
        int Transparency;
        uint32_t Fill;
        uint32_t Expected;
    };
    // Worked value for transparency 128: alpha 255 x 32639 / 65536 = 126.99, cut to 126 = 0x7E.
    // Red 0 stays 0 and green is premultiplied to 0x7E as well.
    const TCase cases[] = {
        { "linear", gtLinear, 0, 0x40000000u, 0xFF00FF00u },
        // Alpha 255 x (32639 / 65536), in integers.
        { "linear with transparency", gtLinear, 128, 0x40000000u, 0x7E007E00u },
        { "radial ignores transparency", gtRadial, 128, 0x40000000u, 0xFF00FF00u },
        { "index out of range", gtLinear, 0, 0x40000001u, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = GradientSquare(c.Type, green, unit, c.Transparency, c.Fill);
        const TBitmap32 bitmap = RenderFinal(*document);
        // Only the inner pixels 3..8 are checked, which keeps the edge pixels of the square out of
        // the comparison.
        for (int y = 3; y < 9; ++y)
            for (int x = 3; x < 9; ++x)
                ASSERT_EQ(bitmap.Pixel(x, y), c.Expected) << x << ", " << y;
        EXPECT_EQ(bitmap.Pixel(0, 0), 0u);
    }

    // Red to blue from the frame's origin towards its X corner.
    const std::vector<TGradColor> redToBlue { { 0xFFFF0000u, 0.0f }, { 0xFF0000FFu, 1.0f } };
    const TBitmap32 forward = RenderFinal(*GradientSquare(gtLinear, redToBlue, unit, 0));
    // Swapping the origin and the X corner reverses the gradient's direction across the square.
    const TBitmap32 mirrored = RenderFinal(*GradientSquare(gtLinear, redToBlue, { { 1, 0 }, { 0, 0 }, { 1, 1 } }, 0));
    auto red = [](uint32_t Pixel) { return (Pixel >> 16) & 0xFF; };
    auto blue = [](uint32_t Pixel) { return Pixel & 0xFF; };
    EXPECT_GT(red(forward.Pixel(2, 5)), blue(forward.Pixel(2, 5)));
    EXPECT_GT(blue(forward.Pixel(9, 5)), red(forward.Pixel(9, 5)));
    // After mirroring, the left edge holds the end stop's blue.
    EXPECT_GT(blue(mirrored.Pixel(2, 5)), red(mirrored.Pixel(2, 5)));
}

TEST(cmfRender, RadialAndRectangularGradientsPaintOnlyInsideTheirPath)
{
    // The shape covers the whole picture, its gradient rectangle only (5, 5)-(7, 7)
    // with the frame's origin in its middle: the ellipse reaches 2 mm from (6, 6),
    // the rectangle 1 mm; beyond them the shape is left clear.
    const TFrame2D centre { { 0.5f, 0.5f }, { 1, 0.5f }, { 0.5f, 1 } };
    const std::vector<TGradColor> green { { 0xFF00FF00u, 0.0f }, { 0xFF00FF00u, 1.0f } };
    for (int32_t type : { gtRadial, gtRectangular }) {
        SCOPED_TRACE(type);
        auto document = GradientSquare(type, green, centre, 0);
        // Child 0 is the square that GradientSquare added.
        auto* shape = dynamic_cast<TcmfGeo*>(document->Root()->GetChild(0));
        ASSERT_NE(shape, nullptr);
        // The shape is widened to the whole picture, so any clear pixel comes from the gradient
        // path alone.
        shape->SetMainCurve(RectangleCurve(0, 0, Size, Size));
        shape->GetCommonBlock().GradientRect = MakeBounds2D(5, 5, 7, 7);
        const TBitmap32 bitmap = RenderFinal(*document);
        // Pixels within 1 mm of (6, 6), which lie inside both the ellipse and the rectangle.
        for (const auto& [x, y] : { std::pair { 5, 5 }, { 6, 6 }, { 5, 6 } })
            EXPECT_EQ(bitmap.Pixel(x, y), 0xFF00FF00u) << x << ", " << y;
        for (const auto& [x, y] : { std::pair { 0, 0 }, { 11, 11 }, { 0, 11 }, { 11, 0 }, { 6, 11 }, { 0, 6 } })
            EXPECT_EQ(bitmap.Pixel(x, y), 0u) << x << ", " << y;
    }
}

TEST(cmfRender, NodesOutsideTheClipBoundsAreSkipped)
{
    // The cached bounds say where the node lies, whatever its curve holds.
    auto document = Document();
    auto far = Square(2, 2, 6, 6, DirectRed);
    // The cached bounds place the node far outside the render's ClipBounds, so it is culled even
    // though its curve lies on the picture.
    far->GetCommonBlock().CachedBounds = MakeBounds2D(100001, 0, 100002, 5);
    document->Root()->AddChild(far);
    TBitmap32 bitmap(Size, Size);
    QPainter painter(&bitmap.Image());
    auto render = MakeRef<TcmfRender>();
    // Passes the renderer's own ClipBounds, so culling is judged against its default bounds.
    render->Render(document.get(), painter, render->ClipBounds, *OnePixelPerMm());
    ExpectPicture(bitmap, [](int, int) { return 0u; });

    // A group without bounds of its own is drawn.
    auto grouped = Document();
    auto group = MakeRef<TcmfGroup>();
    group->AddChild(Square(2, 2, 6, 6, DirectRed));
    grouped->Root()->AddChild(group);
    TBitmap32 shifted(Size, Size);
    // An offset of -1 shifts the square (2, 2)-(6, 6) to pixels (1, 1)-(5, 5), which shows the
    // group was drawn through the matrix.
    RenderCmfToBitmap(grouped.get(), shifted, *TMatrixObj::CreateScaleOffset(1, 1, -1, -1));
    ExpectPicture(shifted, [](int x, int y) { return Inside(x, y, 1, 1, 5, 5) ? 0xFFFF0000u : 0u; });
}
