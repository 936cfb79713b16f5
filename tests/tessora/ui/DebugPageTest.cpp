#include "DebugPage.h"

#include "CurveFixtures.h"
#include "GeoCurveClass.h"
#include "MainWindowRig.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

TEST(DebugPage, ShowsThroughTheAdminMenuAndDoPackListsThePacking)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    QTabWidget& pages = *window.TntPageControl1;
    const int debugIndex = pages.indexOf(window.TabDebug);
    EXPECT_FALSE(pages.isTabVisible(debugIndex));
    window.ShowHideDebug1->trigger();
    ASSERT_TRUE(pages.isTabVisible(debugIndex));
    pages.setCurrentIndex(debugIndex);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.DebugPage->isVisible(); }));

    TLabelCutJobController& controller = window.Controller();
    TRef<TLabelJob> entry = MakeRef<TLabelJob>(1, 40, 30, 2);
    entry->SetNode(controller.FindJobNode(1));
    controller.BatchList.push_back(entry);
    ClickWidget(window.DebugPage->Button1);
    // Two 40 x 30 copies side by side, printed once.
    EXPECT_EQ(window.DebugPage->Memo2->toPlainText(), "Sheet Height : 30.00\nRepeatCount 1\nTotal Len 30.00");

    // The lighten button brightens the view's picture halfway to white; the repaint
    // button draws it again.
    TPackingView& view = *window.pb;
    view.RedrawView();
    const QPoint inside(view.width() - 40, view.height() - 40);
    const QRgb before = view.Picture().Pixel(inside.x(), inside.y());
    ClickWidget(window.DebugPage->SpeedButton11);
    const QRgb lightened = view.Picture().Pixel(inside.x(), inside.y());
    EXPECT_NE(lightened, before);
    for (int shift : { 0, 8, 16 })
        EXPECT_EQ((lightened >> shift) & 0xFF, 128 + ((before >> shift) & 0xFF) / 2) << shift;
    ClickWidget(window.DebugPage->SpeedButton12);
    EXPECT_EQ(view.Picture().Pixel(inside.x(), inside.y()), before);

    // The packing rendered at 4 pixels per millimetre goes into the view and onto the
    // clipboard.
    controller.PackBatch();
    ASSERT_NE(controller.Packer().Result(), nullptr);
    const TBounds2D bounds = controller.Packer().Result()->Bounds();
    ClickWidget(window.DebugPage->Button4);
    EXPECT_EQ(view.Picture().Width(), static_cast<int>(std::ceil(Bounds2DWidth(bounds) * 4)));
    EXPECT_EQ(view.Picture().Height(), static_cast<int>(std::ceil(Bounds2DHeight(bounds) * 4)));
    EXPECT_EQ(QApplication::clipboard()->image().size(), view.Picture().Image().size());

    // The sorted copies framed in red over the view where the job page draws them: in
    // the slab's content box. At 2 pixels per millimetre the first copy's left edge
    // runs at x = 2 x (its left + the content box's left).
    view.View = { 2, 0, 0 };
    view.RedrawView();
    ClickWidget(window.DebugPage->Button3);
    TBounds2D full, content, mark;
    ASSERT_TRUE(controller.SlabBuilder().GetSlabBounds(bounds, full, content, mark));
    const TBounds2D copy = controller.Packer().Result()->Copies()[0]->GetBounds();
    const int left = static_cast<int>(std::lround(2 * (copy.MinX + content.MinX - full.MinX)));
    const int middle = static_cast<int>(std::lround(2 * (copy.MinY + copy.MaxY) / 2 + 2 * (content.MinY - full.MinY)));
    int red = 0;
    for (int x = left - 1; x <= left + 1; ++x)
        red += view.Picture().Pixel(x, middle) == 0xFFFF0000u;
    EXPECT_EQ(red, 1);

    // "build cf" on a slab with one square in zone 1: the text in the memo, the shifted
    // square in dark green over the view. At 4 pixels per millimetre its top edge runs
    // at y = 4 x (10 + 7 + 3.6) from x = 4 x (2 + 5 + 3.75) on.
    TRef<TCompoundGeo> square = MakeRef<TCompoundGeo>();
    square->Add(RectangleCurve(0, 0, 10, 10));
    TRef<TRipfileData> job = MakeRef<TRipfileData>();
    job->JobName = "Square";
    job->CutGeo = "Square.kxgeo";
    job->SetCutGeo(TReleaseObj::AddRef(square.get()));
    TRef<TRipPackedSlab> slab = MakeRef<TRipPackedSlab>();
    slab->JobID = 7;
    slab->MarkBoundsMM = { 2, 10, 102, 310 };
    slab->FullBoundsMM = { 0, 0, 110, 320 };
    slab->AddJob(job.get());
    TRipJobPackedPos pos;
    pos.Placement = MakeAffine2D(5, 7, 1, 0, 0, 1);
    pos.Zone = 1;
    slab->Positions = { pos };
    controller.CurrentSlab = slab;
    view.View = { 4, 0, 0 };
    view.RedrawView();
    ClickWidget(window.DebugPage->Button6);
    const QStringList memo = window.DebugPage->Memo3->toPlainText().split('\n');
    ASSERT_GE(memo.size(), 16);
    EXPECT_EQ(memo[0], "[PARAMS]");
    EXPECT_EQ(memo[13], "MARKB_MINX=2");
    EXPECT_EQ(memo[15], "[PLTDATA]");
    int green = 0;
    for (int y = 81; y <= 83; ++y)
        green += view.Picture().Pixel(60, y) == OddZoneColor;
    EXPECT_EQ(green, 1);

    // "Debug Output" puts cut lines over the slab view and the slab's TIFF output.
    window.DebugPage->cDebugOutput->click();
    EXPECT_TRUE(view.DebugCutLines);
    EXPECT_TRUE(window.SlabPrinter().DebugCutLines);
    // "Debug WF" leaves the artwork out of the slab view, slab previews and TIFF output.
    window.DebugPage->cDebugWF->click();
    EXPECT_TRUE(view.DebugWireFrame);
    EXPECT_TRUE(window.SlabPrinter().DebugWireFrame);
    EXPECT_TRUE(controller.SlabBuilder().DebugWireFrame);

    window.ShowHideDebug1->trigger();
    EXPECT_FALSE(pages.isTabVisible(debugIndex));
}
