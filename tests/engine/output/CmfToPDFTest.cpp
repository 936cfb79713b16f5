/*
 * Checks TCmfToPdfMaker, which places a vector document on a PDF page and writes its shapes as
 * page operators. PageMaker opens a 100 x 50 mm page with a fixed clock and uncompressed streams.
 * That makes Saved reproducible byte for byte and lets Content cut the page stream out by
 * following /Contents. DrawDocument maps a document through a frame: Frame moves the 10 mm test
 * square to (10, 10) mm, and SquarePath gives that square in points, with y measured up from the
 * page bottom. The tests cover fills, cut separations, clipping, translucent and gradient images,
 * reading back a saved file and recovery after a throw.
 */
#include "CmfToPDF.h"
#include "PdfReadBack.h"

#include "Bitmap32.h"
#include "UniColorClass.h"
#include "cmf_class.h"
#include "kxGradRangeClass.h"
#include "kxGradServerClass.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// One fixed time, given to both the maker and the saver, keeps the written dates identical between
// runs.
const QDateTime FixedTime(QDate(2026, 1, 2), QTime(3, 4, 5));

std::unique_ptr<TGeoCurve> Rectangle(float MinX, float MinY, float MaxX, float MaxY)
{
    auto Curve = std::make_unique<TGeoCurve>();
    Curve->BeginPath(0.1f);
    Curve->AddRectangle(MakeBounds2D(MinX, MinY, MaxX, MaxY));
    Curve->EndPath();
    return Curve;
}

// In the cases below, 0x10 fill values carry an RGB colour, 0x20 values give cut and mark pens,
// 0x00 values index the library colours and 0x40 values index the gradients.
TRef<TcmfGeo> Shape(uint32_t Fill, uint32_t Flags = 0, const TBounds2D& R = { 0, 0, 10, 10 })
{
    auto Geo = MakeRef<TcmfGeo>();
    Geo->SetMainCurve(Rectangle(R.MinX, R.MinY, R.MaxX, R.MaxY));
    Geo->GetCommonBlock().FillValue = Fill;
    Geo->GetCommonBlock().Flags = Flags;
    return Geo;
}

// A document 10 x 10 mm holding the nodes under its root.
TRef<TcmfFile> Document(std::vector<TRef<TcmfGeneric>> Nodes)
{
    auto Doc = MakeRef<TcmfFile>();
    Doc->Bounds = MakeBounds2D(0, 0, 10, 10);
    auto Root = MakeRef<TcmfGroup>();
    for (auto& Node : Nodes)
        Root->AddChild(std::move(Node));
    Doc->SetRoot(std::move(Root));
    return Doc;
}

// A maker writing uncompressed streams on a 100 x 50 mm page.
std::unique_ptr<TCmfToPdfMaker> PageMaker(bool Turn = false, std::string_view Marks = {})
{
    auto Maker = std::make_unique<TCmfToPdfMaker>([] { return FixedTime; });
    Maker->Document().Compression = false;
    // The second box is where the mark commands are laid out. With its top at y -20, a mark at its
    // top-left corner lies above the page bounds and makes the page grow.
    Maker->BeginPage(MakeBounds2D(0, 0, 100, 50), MakeBounds2D(0, -20, 100, 50), Turn, Marks);
    return Maker;
}

// The document's frame on the page: moved by (10, 10) mm.
const TFrame2D Frame { { 10, 10 }, { 20, 10 }, { 10, 20 } };

std::string Saved(TCmfToPdfMaker& Maker)
{
    plat::TMemoryStream Stream;
    Maker.Document().SaveToStream(Stream, FixedTime);
    return std::string(Stream.Data().begin(), Stream.Data().end());
}

// The page's content stream, written uncompressed.
std::string Content(TCmfToPdfMaker& Maker)
{
    const std::string File = Saved(Maker);
    const size_t Ref = File.find("/Contents ");
    // The reference reads "/Contents N 0 R". N is taken up to the next space and looked up as "\nN
    // 0 obj", which only works on uncompressed output.
    const std::string Object = "\n" + File.substr(Ref + 10, File.find(' ', Ref + 10) - Ref - 10) + " 0 obj";
    const size_t Start = File.find("stream\n", File.find(Object)) + 7;
    return File.substr(Start, File.find("\nendstream", Start) - Start);
}

int Count(const std::string& Text, const std::string& Part)
{
    int N = 0;
    // Searching again one character after each hit counts overlapping matches too.
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++N;
    return N;
}

// The 10 mm square of the document at (10, 10) mm on the page, in points, y up.
const std::string SquarePath = "28.35 113.39 m\n56.69 113.39 l\n56.69 85.04 l\n28.35 85.04 l\n28.35 113.39 l\nh\n";

std::vector<int> RgbAt(const QImage& Image, int X, int Y)
{
    const QColor C = Image.pixelColor(X, Y);
    return { C.red(), C.green(), C.blue() };
}

} // namespace

TEST(CmfToPdf, PageIsSizedToItsBoundsAndMarks)
{
    auto Plain = PageMaker();
    EXPECT_TRUE(Plain->HasPage());
    // 100 x 50 mm is 283.46 x 141.73 pt, written rounded as 283 and 142.
    EXPECT_NE(Saved(*Plain).find("/MediaBox [0 0 283 142 ]"), std::string::npos);

    // A black 10 mm square mark above the page bounds grows the page to 70 mm.
    auto Marked = PageMaker(false, "FB 10 10 RE");
    // The mark covers y -20 to -10, so the page now spans -20 to 50 mm. That is 70 mm, or 198.43
    // pt, written as 198. The mark becomes the top 28.35 pt of the page, from 198.43 down to
    // 170.08.
    EXPECT_NE(Saved(*Marked).find("/MediaBox [0 0 283 198 ]"), std::string::npos);
    EXPECT_EQ(
        Content(*Marked), "0 0 0 rg\n0 198.43 m\n28.35 198.43 l\n28.35 170.08 l\n0 170.08 l\n0 198.43 l\nh\nf*\n");

    TCmfToPdfMaker None([] { return FixedTime; });
    // A zero-width page is refused: HasPage is false, and a later DrawDocument adds no page.
    None.BeginPage(MakeBounds2D(0, 0, 0, 50), {}, false, {});
    EXPECT_FALSE(None.HasPage());
    auto Doc = Document({ Shape(0x10FF0000) });
    None.DrawDocument(*Doc, Frame);
    EXPECT_TRUE(None.Document().Pages().empty());
}

TEST(CmfToPdf, ShapesBecomeTheirOperators)
{
    auto Outlined = [](uint32_t OutlineValue, bool Filled) {
        auto Geo = Shape(0x10FF0000, cmfFlagStrokeOnly);
        auto Outline = Rectangle(0, 0, 10, 10);
        Outline->Filled = Filled;
        Geo->SetOutlineCurve(std::move(Outline));
        Geo->GetCommonBlock().OutlineValue = OutlineValue;
        return Geo;
    };
    struct TCase {
        const char* Name;
        TRef<TcmfGeo> Node;
        bool Suppress;
        std::string Expected;
    };
    // In SquarePath, 10 mm is 28.35 pt and 20 mm is 56.69 pt, and on the 50 mm page y 10 and 20 mm
    // flip to 113.39 and 85.04 pt. Fills use the even-odd f*. Cut pens stroke a 0 w hairline in
    // the CS1 or CS_BC separation. Stroke-only shapes use their colour as a 1 w pen. A filled
    // outline uses the nonzero f, and not-printed or no-fill shapes write nothing.
    const std::vector<TCase> Cases = {
        { "direct colour fill", Shape(0x10FF0000), false, "1 0 0 rg\n" + SquarePath + "f*\n" },
        { "cut contour", Shape(0x20000001), false, "/CS1 CS 1.00 SCN\n0 w\n" + SquarePath + "S\n" },
        { "suppressed cut contour", Shape(0x20000001), true, "" },
        { "perforation cut", Shape(0x20000003), false, "/CS_BC CS 1.00 SCN\n0 w\n" + SquarePath + "S\n" },
        { "pen of a stroke-only shape", Shape(0x100000FF, cmfFlagStrokeOnly), false,
            "0 0 1 RG\n1 w\n" + SquarePath + "S\n" },
        { "grey pen of another mark", Shape(0x20000005, cmfFlagStrokeOnly), false,
            "0.75 0.75 0.75 RG\n1 w\n" + SquarePath + "S\n" },
        { "not printed", Shape(0x10FF0000, cmfFlagNotPrinted), false, "" },
        { "no fill", Shape(NoFillValue), false, "" },
        { "stroked outline sets its width", Outlined(0x1000FF00, false), false,
            "0 1 0 RG\n1 w\n" + SquarePath + "S\n" },
        { "filled outline winds", Outlined(0x1000FF00, true), false, "0 1 0 rg\n" + SquarePath + "f\n" },
    };
    for (const TCase& Case : Cases) {
        auto Maker = PageMaker();
        // Cut-contour suppression is set on the maker before it draws.
        Maker->SuppressCutContour = Case.Suppress;
        auto Doc = Document({ Case.Node });
        Maker->DrawDocument(*Doc, Frame);
        EXPECT_EQ(Content(*Maker), Case.Expected) << Case.Name;
    }
}

TEST(CmfToPdf, LibraryColoursClipGroupsAndPerforationSpace)
{
    auto Maker = PageMaker();
    auto Group = MakeRef<TcmfGroup>();
    Group->ClipMode = 1;
    Group->AddChild(Shape(0x20000003));
    Group->AddChild(Shape(ClipFillValue));
    Group->AddChild(Shape(0x20000003));
    // The group's ClipFillValue child is written first as a W n clip inside q ... Q, although it
    // is the second child, and both perforation children are drawn inside that clip. Library
    // colour 0 writes its RGB with 1.5 capped at 1. Index 7, beyond the one-entry list, writes
    // nothing.
    auto Doc = Document({ Group, Shape(0x00000000), Shape(0x00000007) });
    Doc->ColorList().push_back(new TuniColorObj(MakeRGB(0, 0.5f, 1.5f), "Sky"));
    Maker->DrawDocument(*Doc, Frame);
    const std::string Perforation = "/CS_BC CS 1.00 SCN\n0 w\n" + SquarePath + "S\n";
    EXPECT_EQ(Content(*Maker),
        "q\n" + SquarePath + "W n\n" + Perforation + Perforation + "Q\n0 0.5 1 rg\n" + SquarePath + "f*\n");
    const std::string File = Saved(*Maker);
    // The perforation separation is defined once, although two shapes use it.
    EXPECT_EQ(Count(File, "/PerfCutContour"), 1);
    EXPECT_NE(
        File.find("/CS_BC [/Separation /PerfCutContour /DeviceCMYK <<\n/C0 [0 0 0 0 ]\n/C1 [0.57 0.56 0.01 0.5 ]\n"
                  "/Domain [0 1 ]\n/FunctionType 2\n/N 1\n/Range [0 1 0 1 0 1 0 1 ]\n>> ]\n>>"),
        std::string::npos);
    Doc->ColorList().ReleaseAll();
}

TEST(CmfToPdf, TranslucentFillBecomesAClippedImageWithASoftMask)
{
    auto Maker = PageMaker();
    Maker->JpegImages = false;
    Maker->Interpolation = false;
    auto Opaque = Shape(0x100000FF);
    Opaque->GetCommonBlock().Transparency = 1;
    auto Translucent = Shape(0x100000FF);
    Translucent->GetCommonBlock().Transparency = 128;
    auto Doc = Document({ Opaque, Translucent });
    Maker->DrawDocument(*Doc, Frame);
    // A transparency of 1 still writes a plain fill, while 128 turns the square into an image
    // drawn inside an even-odd clip of the same path. The cm matrix scales the unit image to 28.35
    // pt and places it at the square's lower-left corner (28.35, 85.04).
    EXPECT_EQ(Content(*Maker),
        "0 0 1 rg\n" + SquarePath + "f*\nq\n" + SquarePath + "W*\nn\n28.35 0 0 28.35 28.35 85.04 cm\n/Img2 Do\nQ\n");
    const std::string File = Saved(*Maker);
    // Img1 is the 8 x 8 grey soft mask, with each byte equal to 255 - 128 = 127; Img2 holds the
    // colour and refers to the mask as object 6.
    EXPECT_NE(
        File.find("/Width 8\n/Height 8\n/BitsPerComponent 8\n/ColorSpace /DeviceGray\n/Decode [0 1 ]\n/Name /Img1\n"),
        std::string::npos);
    // Blue at alpha 127 out of premultiplied form is pure blue again.
    EXPECT_NE(File.find(std::string(8 * 8, '\x7F')), std::string::npos);
    std::string Blue;
    for (int I = 0; I < 64; ++I)
        Blue += std::string("\0\0\xFF", 3);
    EXPECT_NE(File.find("/SMask 6 0 R\n/Name /Img2\n>>\nstream\n" + Blue), std::string::npos);
    // Interpolation = false leaves the /Interpolate key out altogether.
    EXPECT_EQ(Count(File, "/Interpolate"), 0);
}

TEST(CmfToPdf, ALibraryColourOutOfRangeWritesNothingAtAnyTransparency)
{
    // The document's one library colour is index 0; index 1 names none.
    const struct {
        const char* Name;
        uint32_t Fill;
        int Transparency;
        bool Written;
    } Cases[] = {
        { "in range, opaque", 0x00000000, 0, true },
        { "in range, translucent", 0x00000000, 128, true },
        { "out of range, opaque", 0x00000001, 0, false },
        { "out of range, translucent", 0x00000001, 128, false },
    };
    for (const auto& Case : Cases) {
        auto Maker = PageMaker();
        auto Geo = Shape(Case.Fill);
        Geo->GetCommonBlock().Transparency = Case.Transparency;
        auto Doc = Document({ Geo });
        Doc->ColorList().push_back(new TuniColorObj(MakeRGB(0, 0.5f, 1), "Sky"));
        Maker->DrawDocument(*Doc, Frame);
        EXPECT_EQ(!Content(*Maker).empty(), Case.Written) << Case.Name;
        // An in-range translucent fill writes two image objects, the colour image and its mask; an
        // out-of-range index writes neither a fill nor an image.
        EXPECT_EQ(Count(Saved(*Maker), "/Subtype /Image"), Case.Written && Case.Transparency > 1 ? 2 : 0) << Case.Name;
        Doc->ColorList().ReleaseAll();
    }
}

TEST(CmfToPdf, SlabOutputOpensRendersAndCarriesTheCutSeparations)
{
    QTemporaryDir Dir;
    const std::string Name = Dir.filePath("slab.pdf").toStdString();
    auto Maker = std::make_unique<TCmfToPdfMaker>();
    Maker->JpegImages = false;
    // Turn is true here, so the page comes out half turned, which the pixel checks below rely on.
    Maker->BeginPage(MakeBounds2D(0, 0, 100, 50), MakeBounds2D(0, 0, 100, 50), true, "FB 10 10 RE");

    // One job: a red square, a cut line and a picture with a transparent half.
    auto Picture = MakeRef<TcmfImage>();
    // A 4 x 2 bitmap whose top row is opaque 0xFF00C000 and whose bottom row is set to 0,
    // stretched over the 10 mm square.
    auto Pixels = std::make_unique<TBitmap32>(4, 2);
    Pixels->Clear(0xFF00C000);
    for (int X = 0; X < 4; ++X)
        Pixels->SetPixel(X, 1, 0);
    Picture->SetBitmap(std::move(Pixels));
    Picture->Placement = { { 0, 0 }, { 10, 0 }, { 0, 10 } };
    auto Job = Document({ Shape(0x10FF0000, 0, { 0, 5, 10, 10 }), Shape(0x20000003), Picture });
    // Clearing the resource names before the first draw lets all three placements share one
    // embedded picture.
    TCmfToPdfMaker::ResetImageNames(*Job);
    for (float X : { 30.0f, 50.0f, 70.0f })
        Maker->DrawDocument(*Job, { { X, 20 }, { X + 10, 20 }, { X, 30 } });
    ASSERT_TRUE(Maker->Document().SaveToFile(Name));

    // 25.4 dpi gives one pixel per millimetre.
    const TPdfReadBack Read = ReadBackPdf(Name, 25.4f);
    ASSERT_TRUE(Read.Opened);
    EXPECT_FALSE(Read.Repaired);
    EXPECT_EQ(Read.Separations, std::vector<std::string>({ "CutContour", "PerfCutContour" }));
    // One pixel a millimetre; turned, the mark at the top-left lies at the bottom right,
    // and in each job the red bottom half, seen through the picture's transparent
    // half, lies above the green one.
    ASSERT_EQ(Read.Page.width(), 100);
    ASSERT_GE(Read.Page.height(), 50);
    EXPECT_EQ(RgbAt(Read.Page, 95, 45), std::vector<int>({ 0, 0, 0 }));
    EXPECT_EQ(RgbAt(Read.Page, 5, 5), std::vector<int>({ 255, 255, 255 }));
    // Half turned, the jobs at x 30, 50 and 70 mm land around x 65, 45 and 25. Each job's lower
    // half now lies above its upper half: red at y 22, and green with 0xC0 = 192 at y 28.
    for (int X : { 25, 45, 65 }) {
        EXPECT_EQ(RgbAt(Read.Page, X, 22), std::vector<int>({ 255, 0, 0 })) << X;
        EXPECT_EQ(RgbAt(Read.Page, X, 28), std::vector<int>({ 0, 192, 0 })) << X;
    }
    const std::string File = Saved(*Maker);
    EXPECT_EQ(Count(File, "/Subtype /Image"), 2) << "one picture and its mask";
    // The picture keeps its resource name after drawing, so a new maker needs the reset below.
    EXPECT_EQ(Picture->PdfResourceName, "Img2");

    // Another document (its names reset) embeds the picture again, as JPEG by default.
    TCmfToPdfMaker Jpeg;
    Jpeg.BeginPage(MakeBounds2D(0, 0, 100, 50), {}, false, {});
    TCmfToPdfMaker::ResetImageNames(*Job);
    // ResetImageNames clears the name, so the second maker embeds the picture again.
    EXPECT_EQ(Picture->PdfResourceName, "");
    Jpeg.DrawDocument(*Job, Frame);
    plat::TMemoryStream Stream;
    Jpeg.Document().SaveToStream(Stream);
    const std::string JpegFile(Stream.Data().begin(), Stream.Data().end());
    // JpegImages is left at its default here, and that writes DCT-encoded image data.
    EXPECT_NE(JpegFile.find("/Filter [/DCTDecode ]"), std::string::npos);
}

TEST(CmfToPdf, AFailedDrawingRestoresTheTransform)
{
    auto Maker = PageMaker();
    auto Broken = Shape(0x10FF0000);
    Broken->MainCurve()->TransformPoints({ std::numeric_limits<float>::infinity(), 0, 1, 0, 0, 1 });
    auto Bad = Document({ Broken });
    // The failing call uses a frame that scales by 5. The good square must still land exactly on
    // SquarePath afterwards, so that scale must not stay in effect.
    EXPECT_THROW(Maker->DrawDocument(*Bad, { { 0, 0 }, { 50, 0 }, { 0, 50 } }), EPdfInvalidValue);
    auto Good = Document({ Shape(0x10FF0000) });
    Maker->DrawDocument(*Good, Frame);
    const std::string Expected = "1 0 0 rg\n" + SquarePath + "f*\n";
    const std::string Written = Content(*Maker);
    ASSERT_GE(Written.size(), Expected.size());
    // Only the tail is compared, since the failed call may have written partial output first.
    EXPECT_EQ(Written.substr(Written.size() - Expected.size()), Expected);
}

TEST(CmfToPdf, GradientFillBecomesARasterScaledToThePage)
{
    auto Maker = PageMaker();
    Maker->JpegImages = false;
    auto Range = new TGradRange();
    Range->Stops = { { 0xFF00FF00, 0 }, { 0xFF0000FF, 1 } };
    auto Geo = Shape(0x40000000);
    TcmfCommonBlock& Common = Geo->GetCommonBlock();
    Common.GradientRect = MakeBounds2D(0, 0, 10, 10);
    Common.FillFrame = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
    Common.FillTransform = IdentityAffine2D;
    auto Doc = Document({ Geo });
    Doc->GradientList().push_back(new TStoredGradient(Range));
    Maker->DrawDocument(*Doc, Frame);
    // The gradient is drawn as an image clipped to the square, in the same way as a translucent
    // fill.
    EXPECT_EQ(Content(*Maker), "q\n" + SquarePath + "W*\nn\n28.35 0 0 28.35 28.35 85.04 cm\n/Img1 Do\nQ\n");
    // 3000 pixels for the page's 100 mm: 300 for the 10 mm square.
    EXPECT_NE(Saved(*Maker).find("/Width 300\n/Height 300\n"), std::string::npos);
    Doc->GradientList().ReleaseAll();

    auto Missing = PageMaker();
    // Index 3 of an empty gradient list names no gradient.
    auto Empty = Document({ Shape(0x40000003) });
    Missing->DrawDocument(*Empty, Frame);
    EXPECT_EQ(Content(*Missing), "") << "a gradient index out of range writes nothing";
}
