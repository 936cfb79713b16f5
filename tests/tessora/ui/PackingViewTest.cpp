#include "PackingView.h"

#include "../draw/SolidPicture.h"
#include "../slab/SlabDocuments.h"
#include "ByteStream.h"
#include "DebugPage.h"
#include "MainWindowRig.h"
#include "SysColors.h"
#include "UserWindowInput.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

TEST(PackingView, ZoomAllFitsTheSlabWithAtLeast160mmOfWidth)
{
    const struct {
        TBounds2D Bounds;
        int Width, Height;
        float Zoom, PanX, PanY;
    } cases[] = {
        // 50 mm wide: 160 mm fit, centred: zoom min(560 / 160, 360 / 100) = 3.5.
        { { 0, 0, 50, 100 }, 600, 400, 3.5f, 20, 25 },
        { { 10, 10, 410, 110 }, 440, 1000, 1, 20, 450 },
        // Views smaller than the spare room still get a positive, finite zoom.
        { { 0, 0, 200, 100 }, 30, 20, 1.0f / 200, 14.5f, 9.75f },
        { { 0, 0, 200, 100 }, 0, 0, 1.0f / 200, -0.5f, -0.25f },
    };
    for (const auto& c : cases) {
        TViewTransform view;
        ZoomAll(view, c.Bounds, c.Width, c.Height);
        EXPECT_FLOAT_EQ(view.Zoom, c.Zoom) << c.Width;
        EXPECT_FLOAT_EQ(view.PanX, c.PanX) << c.Width;
        EXPECT_FLOAT_EQ(view.PanY, c.PanY) << c.Width;
    }
    TViewTransform view { 5, 7, 9 };
    ZoomAll(view, std::nullopt, 600, 400);
    EXPECT_FLOAT_EQ(view.Zoom, 1.0f / 3);
    EXPECT_FLOAT_EQ(view.PanX, 0);
}

TEST(PackingView, ZoomsAboutTheCentreAndInThenOutEndsLarger)
{
    TViewTransform view { 1, 0, 0 };
    const QPointF centre(300, 200);
    const QPointF atCentre = MapFromView(view, centre);
    ZoomIn(view, 600, 400);
    EXPECT_FLOAT_EQ(view.Zoom, 880.0f / 600);
    EXPECT_NEAR(MapToView(view, atCentre).x(), centre.x(), 1e-3);
    EXPECT_NEAR(MapToView(view, atCentre).y(), centre.y(), 1e-3);
    ZoomOut(view, 600, 400);
    EXPECT_FLOAT_EQ(view.Zoom, 880.0f / 760);
    EXPECT_NEAR(MapToView(view, atCentre).x(), centre.x(), 1e-3);

    // A zoom of exactly 0 counts as a third of a pixel per millimetre.
    const QPointF mapped = MapToView(TViewTransform { 0, 1, 2 }, { 30, 60 });
    EXPECT_NEAR(mapped.x(), 11, 1e-5);
    EXPECT_NEAR(mapped.y(), 22, 1e-5);
}

namespace {

bool IsGrey(uint32_t Pixel, int Level)
{
    return Pixel == (0xFF000000u | uint32_t(Level) * 0x010101u);
}

// Whether any pixel of the rectangle (right and bottom exclusive) satisfies Test.
template <typename Test> bool AnyPixel(const TBitmap32& Bitmap, const TRect& R, Test&& Holds)
{
    for (int y = std::max(R.Top, 0); y < std::min(R.Bottom, Bitmap.Height()); ++y)
        for (int x = std::max(R.Left, 0); x < std::min(R.Right, Bitmap.Width()); ++x)
            if (Holds(Bitmap.Pixel(x, y)))
                return true;
    return false;
}

// Selects the first job of the "Current" folder in the job tree.
void SelectFirstCurrentJob(TLabelCutJobGui& Window)
{
    Window.Tree1->selectionModel()->select(Window.JobModel().index(0, 0, Window.JobModel().index(rqCurrent, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The main window with job "A" (40 x 30 mm) in the tree, packed once; its preview
// picture is Preview when one is given.
struct TPackedViewRig : TMainWindowRig {
    explicit TPackedViewRig(const QImage& Preview = QImage())
    {
        Jobs.WriteJob("A", 1);
        if (!Preview.isNull()) {
            EXPECT_TRUE(Preview.save(QString::fromStdString(Jobs.Path("A.jpg")), "JPG", 100));
        }
        Open();
        TLabelCutJobGui& window = *Window;
        SelectFirstCurrentJob(window);
        window.AddSelectedToBatch();
        // The idle handler packs and then zooms to fit at once.
        EXPECT_TRUE(ProcessEventsUntil([&] { return window.Controller().Packer().Result() != nullptr; }));
    }
    TLabelCutJobGui& Gui() { return *Window; }
    TRect ViewRect(const TBounds2D& Bounds) { return Window->pb->ViewMatrix()->TransformBoundsToRect(Bounds); }
};

} // namespace

TEST(PackingView, WithoutPackingTheGreyViewShowsTheMessage)
{
    TMainWindowRig rig;
    rig.Open();
    TPackingView& view = *rig.Window->pb;
    view.RedrawView();
    const TBitmap32& picture = view.Picture();
    ASSERT_EQ(picture.Width(), view.width());
    EXPECT_EQ(picture.Pixel(view.width() / 2, view.height() - 20), ViewBackground);
    // Black text in the message box, none below it.
    const auto dark = [](uint32_t Pixel) { return qRed(Pixel) < 64; };
    EXPECT_TRUE(AnyPixel(picture, { 40, 20, view.width() - 40, 100 }, dark));
    EXPECT_FALSE(AnyPixel(picture, { 40, 110, view.width() - 40, view.height() - 10 }, dark));
    // The sunken frame at the edge.
    EXPECT_EQ(picture.Pixel(0, view.height() / 2), plat::SysColor(plat::TSysColor::BtnShadow).rgba());
}

TEST(PackingView, PackingOnAWhiteSlabWithShadowAndMarks)
{
    TPackedViewRig rig;
    TPackingView& view = *rig.Gui().pb;
    const std::optional<TBounds2D> full = view.FullBounds();
    ASSERT_TRUE(full);
    const float fullWidth = full->MaxX - full->MinX;
    const float fullHeight = full->MaxY - full->MinY;
    // Zoom All centres the slab with 20 pixels to spare.
    const float zoom = std::min((view.width() - 40) / std::max(fullWidth, 160.0f), (view.height() - 40) / fullHeight);
    EXPECT_FLOAT_EQ(view.View.Zoom, zoom);
    EXPECT_FLOAT_EQ(view.View.PanX, (view.width() - zoom * fullWidth) / 2);
    const TBitmap32& picture = view.Picture();
    const TRect slab = rig.ViewRect(*full);
    const int middleY = (slab.Top + slab.Bottom) / 2;
    EXPECT_EQ(picture.Pixel(slab.Left - 3, middleY), ViewBackground);
    EXPECT_EQ(picture.Pixel(slab.Left + 2, slab.Bottom - 2), 0xFFFFFFFFu);
    // The shadow darkens the background beside and below the slab, not above it.
    EXPECT_LT(qRed(picture.Pixel(slab.Right + 2, middleY)), qRed(ViewBackground));
    // (The marks may have grown the slab downwards.)
    const int middleX = (slab.Left + slab.Right) / 2;
    int below = slab.Bottom - 2;
    while (below < picture.Height() - 1 && picture.Pixel(middleX, below) == 0xFFFFFFFFu)
        ++below;
    EXPECT_LT(qRed(picture.Pixel(middleX, below + 1)), qRed(ViewBackground));
    EXPECT_EQ(picture.Pixel((slab.Left + slab.Right) / 2, slab.Top - 3), ViewBackground);
    // The marks: black inside the slab.
    EXPECT_TRUE(AnyPixel(picture, slab, [](uint32_t Pixel) { return IsGrey(Pixel, 0); }));

    // Margins: the three boxes framed in blue, green and red.
    TBounds2D fullBox, content, mark;
    ASSERT_TRUE(rig.Gui().Controller().SlabBuilder().GetSlabBounds(
        rig.Gui().Controller().Packer().Result()->Bounds(), fullBox, content, mark));
    rig.Gui().cDrawMargins->setChecked(true);
    const TRect contentRect = rig.ViewRect(content);
    const TRect markRect = rig.ViewRect(mark);
    EXPECT_EQ(picture.Pixel(slab.Left, middleY), 0xFFFF0000u);
    EXPECT_EQ(picture.Pixel(contentRect.Left, (contentRect.Top + contentRect.Bottom) / 2), 0xFF0000FFu);
    EXPECT_EQ(picture.Pixel((markRect.Left + markRect.Right) / 2, markRect.Bottom - 1), 0xFF007F00u);

    // Wire Frame: the copy framed in red at its place in the content box.
    rig.Gui().cDrawMargins->setChecked(false);
    rig.Gui().CheckBox1->setChecked(true);
    TBounds2D copy = rig.Gui().Controller().Packer().Result()->Copies()[0]->GetBounds();
    copy = { copy.MinX + content.MinX - fullBox.MinX, copy.MinY + content.MinY - fullBox.MinY,
        copy.MaxX + content.MinX - fullBox.MinX, copy.MaxY + content.MinY - fullBox.MinY };
    const TRect copyRect = rig.ViewRect(copy);
    EXPECT_EQ(picture.Pixel(copyRect.Left, (copyRect.Top + copyRect.Bottom) / 2), 0xFFFF0000u);
    EXPECT_EQ(picture.Pixel(copyRect.Left + 3, (copyRect.Top + copyRect.Bottom) / 2), 0xFFFFFFFFu);
}

TEST(PackingView, PointerShowsOnBothRulersAndInTheLabel)
{
    TMainWindowRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    TPackingView& view = *window.pb;
    view.View = { 2, 10, 20 };
    view.RedrawView();
    ASSERT_EQ(window.TopRuler->Picture().Height(), RulerThickness);
    ASSERT_EQ(window.LeftRuler->Picture().Width(), RulerThickness);
    ASSERT_EQ(window.TopRuler->Picture().Width(), view.width());
    const QPoint at(110, 100); // (50 mm, 40 mm)
    QMouseEvent move(
        QEvent::MouseMove, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    constexpr uint32_t Blue = 0xFF0000FF;
    EXPECT_EQ(window.TopRuler->Picture().Pixel(at.x(), RulerThickness - 1), Blue);
    EXPECT_NE(window.TopRuler->Picture().Pixel(at.x() + 1, RulerThickness - 1), Blue);
    EXPECT_EQ(window.LeftRuler->Picture().Pixel(RulerThickness - 1, at.y()), Blue);
    EXPECT_EQ(window.lbMousePos->text().toStdString(), "50 mm , 40 mm");

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_TRUE(window.lbMousePos->text().isEmpty());
    EXPECT_NE(window.TopRuler->Picture().Pixel(at.x(), RulerThickness - 1), Blue);

    // A resized ruler is drawn again at its new size, and so is the view.
    window.TopRuler->resize(view.width() - 30, RulerThickness);
    EXPECT_EQ(window.TopRuler->Picture().Width(), view.width() - 30);
    view.resize(300, 200);
    EXPECT_EQ(view.Picture().Width(), 300);
    EXPECT_EQ(view.Picture().Height(), 200);

    // Dragging with any button pans by the pointer's movement.
    const auto mouse = [&view](QEvent::Type Type, QPoint At, Qt::MouseButton Button) {
        QMouseEvent event(Type, QPointF(At), view.mapToGlobal(QPointF(At)), Button, Button, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    mouse(QEvent::MouseButtonPress, { 10, 10 }, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, { 30, 50 }, Qt::RightButton);
    EXPECT_FLOAT_EQ(view.View.PanX, 30);
    EXPECT_FLOAT_EQ(view.View.PanY, 60);
}

namespace {

// The main window on the slab page with the view at 4 pixels per millimetre from (20,
// 20): a 100 x 50 mm slab shows 400 x 200 pixels at (20, 20).
struct TSlabPageRig : TMainWindowRig {
    TSlabPageRig()
    {
        Open();
        Window->TntPageControl1->setCurrentWidget(Window->TabSlabList);
        Window->pb->View = { 4, 20, 20 };
    }
};

} // namespace

TEST(PackingView, SlabPageDrawsALargePreviewElseRendersTheSlab)
{
    TSlabPageRig rig;
    TLabelCutJobGui& window = *rig.Window;
    TPackingView& view = *window.pb;
    // A 100 x 50 mm slab: a black 5 mm mark at (5, 5) mm and a red job at (15, 15) -
    // (35, 25) mm whose cut outline runs 2 mm inside it.
    const QTemporaryDir dir;
    const auto path = [&dir](const char* Name) { return dir.filePath(Name).toStdString(); };
    const TRef<TRipPackedSlab> slab = MakeRef<TRipPackedSlab>();
    slab->FullBoundsMM = { 0, 0, 100, 50 };
    slab->MarkBoundsMM = { 5, 5, 95, 45 };
    slab->MarkCmdStr = "FB 5 5 RE";
    const TRef<TRipfileData> job = MakeRef<TRipfileData>();
    job->ClipBounds = { 0, 0, 20, 10 };
    job->ScaledClipBounds = job->ClipBounds;
    job->SrcFile = path("red.cmf");
    {
        plat::TFileStream file(job->SrcFile, plat::TFileMode::Create);
        ASSERT_TRUE(TcmfWriter().WriteDocument(FilledDocument(0xFF0000).get(), file));
    }
    SetCutOutline(*job, { 2, 2, 18, 8 });
    slab->AddJob(job.get());
    slab->Positions = { Placed(0, 10, 10) };
    window.Controller().CurrentSlab = slab;

    const auto picture = [&dir](const char* Name, int Width, int Height) {
        return SolidPicture(dir, Name, Width, Height, 0xFF00FF00);
    };
    // The cut line's blue over the red artwork (anti-aliased across two rows).
    const auto blue = [](uint32_t Pixel) { return qBlue(Pixel) > 0x60 && qGreen(Pixel) < 0xC0; };
    const struct {
        const char* Name;
        std::string Preview;
        bool CutLines;
        uint32_t Job, Mark;
        bool Blue;
    } cases[] = {
        { "small preview", picture("small.png", 399, 400), false, 0xFFFF0000, 0xFF000000, false },
        { "with cut lines", picture("small.png", 399, 400), true, 0xFFFF0000, 0xFF000000, true },
        { "large preview", picture("large.png", 400, 200), false, 0xFF00FF00, 0xFF00FF00, false },
        { "no preview file", path("gone.jpg"), false, 0xFFE0E0E0, 0xFFE0E0E0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        slab->PrevFilename = c.Preview;
        window.DebugPage->cDebugOutput->setChecked(c.CutLines);
        view.RedrawView();
        const TBitmap32& drawn = view.Picture();
        EXPECT_EQ(drawn.Pixel(120, 100), c.Job);
        EXPECT_EQ(drawn.Pixel(50, 50), c.Mark);
        EXPECT_EQ(drawn.Pixel(300, 180), c.Mark == 0xFF000000 ? 0xFFFFFFFF : c.Mark);
        // The outline's top edge at y 17 mm.
        EXPECT_EQ(AnyPixel(drawn, { 110, 86, 130, 90 }, blue), c.Blue);
        EXPECT_FALSE(job->SrcDoc) << "the documents are unloaded after drawing";
        EXPECT_EQ(window.SlabPrinter().DebugCutLines, c.CutLines);
    }
}

// Panning a slab redraws it from its preview decoded once; the preview is decoded anew
// when its file changes or another slab is shown.
TEST(PackingView, SlabPreviewIsDecodedOnceUntilItChanges)
{
    TSlabPageRig rig;
    TLabelCutJobGui& window = *rig.Window;
    TPackingView& view = *window.pb;
    const QTemporaryDir dir;
    const auto slabWith = [](const std::string& Preview) {
        const TRef<TRipPackedSlab> slab = MakeRef<TRipPackedSlab>();
        slab->FullBoundsMM = { 0, 0, 100, 50 };
        slab->PrevFilename = Preview;
        return slab;
    };
    window.Controller().CurrentSlab = slabWith(SolidPicture(dir, "first.png", 400, 200, 0xFF00FF00));
    view.RedrawView();
    const int decoded = window.SlabPreview().Decodes();
    EXPECT_EQ(view.Picture().Pixel(120, 100), 0xFF00FF00u);

    // Two drags: the slab moves, its preview is not decoded again.
    const auto drag = [&view](QPoint From, QPoint To) {
        for (const auto& [type, at] :
            { std::pair(QEvent::MouseButtonPress, From), std::pair(QEvent::MouseButtonRelease, To) }) {
            QMouseEvent event(
                type, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &event);
        }
    };
    drag({ 100, 100 }, { 110, 100 });
    drag({ 100, 100 }, { 110, 100 });
    EXPECT_FLOAT_EQ(view.View.PanX, 40);
    EXPECT_EQ(view.Picture().Pixel(435, 100), 0xFF00FF00u);
    EXPECT_EQ(window.SlabPreview().Decodes(), decoded);

    // A new preview file of the same slab, then another slab's preview.
    SolidPicture(dir, "first.png", 420, 210, 0xFF0000FF);
    view.RedrawView();
    EXPECT_EQ(window.SlabPreview().Decodes(), decoded + 1);
    EXPECT_EQ(view.Picture().Pixel(120, 100), 0xFF0000FFu);
    window.Controller().CurrentSlab = slabWith(SolidPicture(dir, "second.png", 400, 200, 0xFFFF0000));
    view.RedrawView();
    EXPECT_EQ(window.SlabPreview().Decodes(), decoded + 2);
    EXPECT_EQ(view.Picture().Pixel(120, 100), 0xFFFF0000u);
}

TEST(PackingView, JobsDroppedOnTheViewGoOnTheBatch)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    TPackingView& view = *window.pb;
    SelectFirstCurrentJob(window);
    const QPoint at = view.rect().center();
    // Straight to the view: outside a real drag the application passes drops to no widget.
    QObject& target = view;
    QMimeData other;
    other.setText("anything");
    QDragEnterEvent enter(at, Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    target.event(&enter);
    EXPECT_TRUE(enter.isAccepted()) << "every drag over the view is accepted";
    QDropEvent dropOther(QPointF(at), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    target.event(&dropOther);
    EXPECT_TRUE(window.Controller().BatchList.empty());

    QMimeData jobs;
    jobs.setData(JobNodesMimeType, QByteArray());
    QDropEvent drop(QPointF(at), Qt::MoveAction, &jobs, Qt::LeftButton, Qt::NoModifier);
    target.event(&drop);
    ASSERT_EQ(window.Controller().BatchList.size(), 1u);
    EXPECT_EQ(window.Controller().BatchList[0]->JobID, 1);
}

TEST(PackingView, TopBarBandsAndItsShadowLine)
{
    // 100 rows: the first band covers rows 0 to round(99 * 0.014) = 1, from 220 to 252;
    // the last runs from row round(99 * 0.704) = 70 at 220 to row 99 at 205.
    TBitmap32 bands(3, 100);
    PaintTopBarBands(bands, 0xFF123456);
    EXPECT_EQ(bands.Pixel(0, 0), 0xFFDCDCDCu);
    EXPECT_EQ(bands.Pixel(2, 1), 0xFFFCFCFCu);
    EXPECT_EQ(bands.Pixel(0, 70), 0xFFDCDCDCu);
    EXPECT_EQ(bands.Pixel(0, 99), 0xFFCDCDCDu);

    TMainWindowRig rig;
    rig.Open();
    const QImage bar = rig.Window->TopBar->grab().toImage();
    EXPECT_EQ(bar.pixel(bar.width() - 2, bar.height() - 1), plat::SysColor(plat::TSysColor::BtnShadow).rgba());
    // The bands lie 2 rows higher than the bar: its row 5 is row 7 of the bands.
    TBitmap32 taller(1, bar.height() + 2);
    PaintTopBarBands(taller, 0);
    EXPECT_EQ(bar.pixel(bar.width() - 2, 5), taller.Pixel(0, 7));
}

// A batched job's copies show its preview picture (red here) on the slab, however large
// they are drawn.
TEST(PackingView, CopiesShowTheirJobsPreviewPicture)
{
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    TPackedViewRig rig(red);
    TLabelCutJobGui& window = rig.Gui();
    ASSERT_NE(window.Controller().Packer().Result(), nullptr);
    const size_t copies = window.Controller().Packer().Result()->Copies().size();
    // Small copies show their thumbnail, large ones the picture itself.
    for (float zoom : { 1.0f, 2.5f }) {
        window.pb->View = { zoom, 0, 0 };
        window.pb->RedrawView();
        const TBitmap32& picture = window.pb->Picture();
        int reds = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                reds += qRed(picture.Pixel(x, y)) > 200 && qGreen(picture.Pixel(x, y)) < 60;
        EXPECT_GT(reds, 0.9 * copies * 40 * 30 * zoom * zoom) << zoom;
    }
}

// A preview drawn larger than its picture is enlarged smoothly: halfway between its
// black and its white column the copy shows a blend, not one of the two.
TEST(PackingView, EnlargedPreviewsAreBlended)
{
    QImage halves(2, 2, QImage::Format_RGB32);
    halves.fill(Qt::white);
    for (int y : { 0, 1 })
        halves.setPixel(0, y, qRgb(0, 0, 0));
    TPackedViewRig rig(halves);
    TPackingView& view = *rig.Gui().pb;
    view.View = { 3, 0, 0 }; // a copy 120 x 90 pixels: the picture, not its thumbnail
    view.RedrawView();
    const TPackedFile& copy = *rig.Gui().Controller().Packer().Result()->Copies()[0];
    const TRect r = view.PackingMatrix(*view.ViewMatrix())->TransformBoundsToRect(copy.GetBounds());
    const uint32_t middle = view.Picture().Pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_NEAR(qRed(middle), 128, 32);
}

TEST(PackingView, DeepZoomKeepsDrawingTheSlab)
{
    // Some forty steps in map the slab wider than an int: the view still shows its
    // middle, on both pages, with every overlay on.
    TPackedViewRig rig;
    TLabelCutJobGui& window = rig.Gui();
    TPackingView& view = *window.pb;
    const TRef<TRipPackedSlab> slab = MakeRef<TRipPackedSlab>();
    slab->FullBoundsMM = { 0, 0, 300, 1000 };
    slab->PrevFilename = "gone.jpg";
    window.Controller().CurrentSlab = slab;
    for (QCheckBox* box : { window.cDrawMargins, window.CheckBox2 })
        box->setChecked(true);
    const QPoint middle(view.width() / 2, view.height() / 2);
    for (const bool slabPage : { false, true }) {
        SCOPED_TRACE(slabPage);
        window.TntPageControl1->setCurrentWidget(slabPage ? window.TabSlabList : window.TabJobs);
        view.ZoomAllClick();
        for (int i = 0; i < 60; ++i)
            view.ZoomInClick();
        EXPECT_GT(view.View.Zoom, 1e6f);
        window.CheckBox1->setChecked(true);
        view.ShowMousePos(middle);
        EXPECT_EQ(view.Picture().Pixel(middle.x(), middle.y()), slabPage ? 0xFFE0E0E0u : 0xFFFFFFFFu);
        window.CheckBox1->setChecked(false);
    }
}

// Zoomed in past its preview, a slab is drawn from its jobs' artwork. With an artwork
// gone from the jobs folder the view says which one cannot be loaded, in the message
// box along its top, instead of showing an empty white slab.
TEST(PackingView, ZoomedSlabSaysWhichArtworkCannotBeLoaded)
{
    TMainWindowRig rig;
    rig.WriteJobWithArtwork("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    TPackingView& view = *window.pb;
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.stSubmit->isEnabled(); }));
    UserClickOn(window.stSubmit);
    ASSERT_TRUE(window.IsSlabPage());
    const TRipPackedSlab& slab = *window.Controller().CurrentSlab;
    const QImage preview(QString::fromStdString(slab.PrevFilename));
    ASSERT_FALSE(preview.isNull());
    const auto previewSuffices = [&] {
        const float zoom = view.View.Zoom;
        return preview.width() >= Bounds2DWidth(slab.FullBoundsMM) * zoom
            && preview.height() >= Bounds2DHeight(slab.FullBoundsMM) * zoom;
    };
    for (int i = 0; i < 30 && previewSuffices(); ++i)
        UserClickOn(window.stZoomIn);
    ASSERT_FALSE(previewSuffices());
    EXPECT_EQ(view.Message(), "");

    const std::string artwork = rig.Jobs.Path("A.cmf");
    ASSERT_TRUE(std::filesystem::remove(artwork));
    UserClickOn(window.stZoomIn);
    EXPECT_EQ(view.Message(),
        "The artwork of Job No 1 (A) could not be loaded (The artwork file \"" + artwork
            + "\" of the job cannot be found.); the slab cannot be drawn.");
    const auto dark = [](uint32_t Pixel) { return qRed(Pixel) < 64; };
    EXPECT_TRUE(AnyPixel(view.Picture(), { 40, 20, view.width() - 40, 100 }, dark));
}
