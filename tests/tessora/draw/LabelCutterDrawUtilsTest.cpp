/*
 * Tests TJobPreview loading from picture files and building thumbnails, and the label cutter
 * drawing helpers: placed frames, placed previews, lightening, view shadow and sunken border,
 * rulers, and cut lines. Each test builds small temporary files or bitmaps, then checks chosen
 * pixels or values against numbers worked out from the sizes and scales it set.
 */
#include "LabelCutterDrawUtils.h"

#include "SolidPicture.h"

#include "GeoCurveClass.h"
#include "LabelJobPacker.h"
#include "MatrixClass.h"
#include "RipJobClass.h"
#include "RulerObjEx.h"
#include "SysColors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TRef<TJobPreview> PreviewOf(const std::string& FileName)
{
    // The tests treat an empty ref from a failed CreateFromFile as "no preview".
    return TRef<TJobPreview>::Adopt(TJobPreview::CreateFromFile(FileName));
}

} // namespace

TEST(JobPreview, FromAPictureFile)
{
    QTemporaryDir dir;
    const std::string wide = SolidPicture(dir, "wide.png", 400, 100, 0xFF0000FF);
    const TRef<TJobPreview> preview = PreviewOf(wide);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->FileName, wide);
    EXPECT_EQ(preview->ImageWidth, 400);
    EXPECT_EQ(preview->ImageHeight, 100);
    // Aspect is width over height: 400 / 100 = 4.
    EXPECT_EQ(preview->Aspect, 4.0f);
    EXPECT_FALSE(preview->IsValid()) << "no pixels until a thumbnail is asked for";

    ASSERT_TRUE(preview->EnsureThumbnail());
    // 128 x 32 keeps the 4:1 aspect. Index 16 * 128 + 64 is row 16, column 64, near the
    // thumbnail's middle.
    EXPECT_EQ(preview->Width, 128);
    EXPECT_EQ(preview->Height, 32);
    EXPECT_EQ(preview->Pixels[16 * 128 + 64], 0xFF0000FFu);

    // A JPEG goes through the JPEG reader.
    const std::string jpeg = dir.filePath("tall.jpg").toStdString();
    QImage picture(30, 60, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(QString::fromStdString(jpeg), "JPEG"));
    const TRef<TJobPreview> tall = PreviewOf(jpeg);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->Aspect, 0.5f);
    // Both thumbnails fit width = sqrt(4096 x Aspect) rounded up, then height = width / Aspect
    // rounded up: 128 and 32 for Aspect 4, and 46 and 91 for 0.5.
    ASSERT_TRUE(tall->EnsureThumbnail());
    EXPECT_EQ(tall->Width, 46); // sqrt(2048) = 45.25
    EXPECT_EQ(tall->Height, 91); // 45.25 / 0.5

    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A preview whose second half is lost shows as no picture, not one made up; its
    // picture has detail enough that the half lost is of its pixel data.
    QImage detailed(128, 128, QImage::Format_RGB32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            detailed.setPixel(x, y, qRgb(x * 2, y * 2, (x + y) % 2 * 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(detailed.save(&buffer, "JPEG"));
    QFile cut(dir.filePath("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Only the first half of the encoded bytes is written.
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    // An empty name, a missing file, text under a picture extension and a truncated JPEG must each
    // give no preview.
    for (const std::string& bad : { std::string(), dir.filePath("missing.png").toStdString(),
             dir.filePath("notes.png").toStdString(), dir.filePath("cut.jpg").toStdString() })
        EXPECT_FALSE(PreviewOf(bad)) << bad;
}

TEST(JobPreview, DrawInRectFitsAndCentres)
{
    QTemporaryDir dir;
    const TRef<TJobPreview> preview = PreviewOf(SolidPicture(dir, "wide.png", 400, 100, 0xFF00FF00));
    ASSERT_TRUE(preview);
    QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(0xFFFFFFFF);
    {
        QPainter painter(&canvas);
        preview->DrawInRect(painter, { 0, 0, 9, 60 });
    }
    EXPECT_EQ(canvas.pixel(4, 30), 0xFFFFFFFFu) << "under 10 pixels wide: nothing";
    {
        QPainter painter(&canvas);
        // 400 x 100 fitted into 60 x 60 scales by 0.15, giving 60 x 15 centred at (60 - 15) / 2
        // down, so rows 22.5 to 37.5 are green and rows 10 and 50 stay white.
        preview->DrawInRect(painter, { 0, 0, 60, 60 });
    }
    // 60 x 15 pixels, 22.5 pixels down.
    EXPECT_EQ(canvas.pixel(30, 30), 0xFF00FF00u);
    EXPECT_EQ(canvas.pixel(30, 10), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(30, 50), 0xFFFFFFFFu);
}

TEST(LabelCutterDrawUtils, PlacedFrames)
{
    const struct {
        bool Rotated;
        TFrame2D Frame;
    } cases[] = {
        { false, { { 10, 20 }, { 40, 20 }, { 10, 70 } } },
        { true, { { 60, 20 }, { 60, 50 }, { 10, 20 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlacedFrame(10, 20, 30, 50, c.Rotated), c.Frame) << c.Rotated;
}

TEST(LabelCutterDrawUtils, PlacedPreviewBySizeInTheView)
{
    QTemporaryDir dir;
    // The file is blue; the thumbnail is made red by hand, to tell them apart.
    TJobPreview* preview = TJobPreview::CreateFromFile(SolidPicture(dir, "job.png", 200, 200, 0xFF0000FF));
    ASSERT_NE(preview, nullptr);
    // Replacing the thumbnail pixels by hand makes it tell apart from the file, so each case shows
    // which source was drawn.
    preview->Width = 64;
    preview->Height = 64;
    preview->Pixels.assign(64 * 64, 0xFFFF0000u);
    const TRef<TLabelJob> job = MakeRef<TLabelJob>(1, 10.0f, 10.0f, 1);
    job->SetPreview(preview);
    const TRef<TPackedFile> copy = MakeRef<TPackedFile>(job.get());
    // Placed at (1, 1), the 10 x 10 mm job spans 1 to 11 mm: 6 mm is its middle and 11.5 mm lies
    // past its edge.
    copy->X = 1;
    copy->Y = 1;
    const struct {
        float PixPerMM;
        uint32_t Inside;
    } cases[] = {
        { 0.3f, 0xFF7F7F7F }, // 3 x 3 pixels: a grey square
        { 6.4f, 0xFFFF0000 }, // 64 x 64: the thumbnail
        { 10.0f, 0xFF0000FF }, // 100 x 100: the picture file
    };
    for (const auto& c : cases) {
        TBitmap32 view(200, 200);
        view.Clear(0xFFFFFFFF);
        const TRef<IMatrix> m = TMatrixObj::CreateScaleOffset(c.PixPerMM, c.PixPerMM, 0, 0);
        DrawPlacedJobPreview(copy.get(), &view, m.get());
        // At 6.4 pixels per mm, for example, the middle is int(38.4) = 38 and the outside check is
        // int(73.6) + 1 = 74.
        const int middle = int(6 * c.PixPerMM);
        EXPECT_EQ(view.Pixel(middle, middle), c.Inside) << c.PixPerMM;
        EXPECT_EQ(view.Pixel(int(11.5f * c.PixPerMM) + 1, middle), 0xFFFFFFFFu) << c.PixPerMM;
    }

    // Entirely outside the bitmap: nothing.
    TBitmap32 view(20, 20);
    view.Clear(0xFFFFFFFF);
    // An offset of 100 moves the copy to x 101 to 111, right of the 20-pixel bitmap.
    const TRef<IMatrix> away = TMatrixObj::CreateScaleOffset(1, 1, 100, 0);
    DrawPlacedJobPreview(copy.get(), &view, away.get());
    EXPECT_EQ(view.Pixel(19, 5), 0xFFFFFFFFu);
}

TEST(LabelCutterDrawUtils, LightenRectHalfwayToWhite)
{
    TBitmap32 bitmap(4, 3);
    bitmap.Clear(0xFF000000);
    bitmap.SetPixel(1, 1, 0xFFFFFFFF);
    bitmap.SetPixel(2, 1, 0xFF204060);
    LightenRect(bitmap, { -5, 1, 2, 9 }); // clipped to columns 0..2, rows 1..2
    const struct {
        int X, Y;
        uint32_t Color;
    } cases[] = {
        { 0, 1, 0xFF808080 }, { 1, 1, 0xFFFFFFFF }, { 2, 1, 0xFF90A0B0 }, // inside
        { 3, 1, 0xFF000000 }, { 0, 0, 0xFF000000 }, // outside
    };
    // The expected values match (c + 256) / 2 per channel: 0x00 gives 0x80, 0x20 gives 0x90, 0x60
    // gives 0xB0, and 0xFF stays 0xFF.
    for (const auto& c : cases)
        EXPECT_EQ(bitmap.Pixel(c.X, c.Y), c.Color) << c.X << "," << c.Y;
}

TEST(LabelCutterDrawUtils, SunkenBorderAndShadow)
{
    TBitmap32 bitmap(40, 30);
    bitmap.Clear(0xFFFFFFFF);
    DrawViewShadow(bitmap);
    // The low byte is the blue channel; below 0xFF means the white was darkened.
    EXPECT_LT(bitmap.Pixel(20, 2) & 0xFF, 0xFFu) << "shade under the top edge";
    EXPECT_LT(bitmap.Pixel(2, 20) & 0xFF, 0xFFu) << "shade beside the left edge";
    // A point far from the top and left edges stays white.
    EXPECT_EQ(bitmap.Pixel(30, 25), 0xFFFFFFFFu);

    DrawSunkenBorder(bitmap);
    // The system colour is forced opaque so it compares equal to the opaque bitmap pixels.
    const uint32_t shadow = plat::SysColor(plat::TSysColor::BtnShadow).rgba() | 0xFF000000u;
    const uint32_t dark = bitmap.Pixel(20, 1);
    const uint32_t light = bitmap.Pixel(20, 29);
    // The outer row and column on the top and left take the shadow colour. Inside them sits a
    // darker line, and the bottom and right edges take a lighter one.
    EXPECT_EQ(bitmap.Pixel(20, 0), shadow);
    EXPECT_EQ(bitmap.Pixel(0, 15), shadow);
    EXPECT_EQ(bitmap.Pixel(1, 15), dark);
    EXPECT_EQ(bitmap.Pixel(39, 15), light);
    EXPECT_LT(dark & 0xFF, shadow & 0xFF);
    EXPECT_GT(light & 0xFF, shadow & 0xFF);
}

TEST(LabelCutterDrawUtils, RulersCoverTheViewsRange)
{
    TBitmap32 top(200, 20);
    TBitmap32 left(20, 100);
    const TRef<IMatrix> m = TMatrixObj::CreateScaleOffset(2, 2, 0, 0);
    // A scale of 2 makes the 200-pixel top strip span 100 view units, matching the strip that is
    // rendered below for comparison.
    DrawViewRulers(top, left, *m, 0xFFC0C0C0);
    // Something was drawn over the cleared colour in both strips.
    const auto drawn = [](const TBitmap32& B) {
        for (int y = 0; y < B.Height(); ++y)
            for (int x = 0; x < B.Width(); ++x)
                if (B.Pixel(x, y) != 0xFFC0C0C0u)
                    return true;
        return false;
    };
    EXPECT_TRUE(drawn(top));
    EXPECT_TRUE(drawn(left));

    // The strip shows the workspace's unit, steps and labels, not the ruler's own.
    const auto strip = [](bool FollowWorkSpace) {
        TRulerObjEx ruler;
        ruler.Length = 200;
        ruler.BackColor = 0xFFC0C0C0;
        ruler.HideNegative = true;
        if (FollowWorkSpace)
            ruler.FollowWorkSpace();
        return ruler.Render(0, 100, 0);
    };
    const auto sameAsTop = [&top](const TBitmap32& Strip) {
        for (int y = 0; y < Strip.Height(); ++y)
            for (int x = 0; x < Strip.Width(); ++x)
                if (top.Pixel(x, y) != Strip.Pixel(x, y))
                    return false;
        return true;
    };
    // Only the ruler that follows the workspace reproduces the top strip, so DrawViewRulers draws
    // with the workspace's settings.
    EXPECT_TRUE(sameAsTop(*strip(true)));
    EXPECT_FALSE(sameAsTop(*strip(false)));
}

TEST(LabelCutterDrawUtils, PlacedCutLinesFollowTheCopy)
{
    // A 40 x 20 mm job whose outline lies 5 mm inside it.
    const TRef<TRipfileData> job = MakeRef<TRipfileData>();
    job->ScaledClipBounds = { 0, 0, 40, 20 };
    auto outline = std::make_unique<TGeoCurve>();
    outline->BeginPath(0.0001f);
    outline->AddRectangle({ 5, 5, 35, 15 });
    outline->EndPath();
    auto geometry = MakeRef<TCompoundGeo>();
    geometry->Add(std::move(outline));
    job->SetCutGeo(geometry.Detach());
    job->CutGeo = "outline.kxgeo";
    const TRef<TRipNode> node = MakeRef<TRipNode>(job.get());
    const TRef<TLabelJob> entry = MakeRef<TLabelJob>(1, 40.0f, 20.0f, 1);
    entry->SetNode(node.get());
    const TRef<TPackedFile> copy = MakeRef<TPackedFile>(entry.get());
    // Lines on pixel centres at 2 pixels per mm.
    copy->X = 0.25f;
    copy->Y = 0.25f;
    const TRef<IMatrix> view = TMatrixObj::CreateScaleOffset(2, 2, 0, 0);
    // Blue here means a high blue channel with a low red one, so white and grey do not count.
    const auto blue = [](uint32_t Pixel) { return (Pixel & 0xFF) > 0xC0 && ((Pixel >> 16) & 0xFF) < 0x80; };

    const struct {
        bool Rotated;
        int LineX, LineY; // on the outline
        int OffX, OffY; // where only the other placement has its line
    } cases[] = {
        { false, 40, 10, 10, 60 }, // outline (5, 5)-(35, 15) mm: top edge at x 20 mm
        { true, 10, 60, 40, 10 }, // turned: (5, 5)-(15, 35) mm: left edge at y 30 mm
    };
    for (const auto& c : cases) {
        // Unrotated, the outline covers pixels 10.5 to 70.5 across and 10.5 to 30.5 down. Rotated,
        // it covers 10.5 to 30.5 across and 10.5 to 70.5 down. Each off point lies on the other
        // placement's edge line but beyond this placement's extent.
        copy->Rotated = c.Rotated;
        TBitmap32 bitmap(100, 100);
        bitmap.Clear(0xFFFFFFFF);
        DrawPlacedJobCutLines(copy.get(), &bitmap, view.get());
        EXPECT_TRUE(blue(bitmap.Pixel(c.LineX, c.LineY))) << c.Rotated;
        EXPECT_EQ(bitmap.Pixel(c.OffX, c.OffY), 0xFFFFFFFFu) << c.Rotated;
        // (20, 22) lies inside the outline in both placements and must stay white, so the outline
        // is stroked, not filled.
        EXPECT_EQ(bitmap.Pixel(20, 22), 0xFFFFFFFFu) << c.Rotated;
    }
}
