#include "PackingView.h"

#include "MainWindowRig.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>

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

TEST(PackingView, ShowsTheMessageWithoutPackingAndTheSlabWithOne)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    const QImage empty = window.pb->grab().toImage();
    EXPECT_EQ(empty.pixel(window.pb->width() / 2, window.pb->height() - 20), 0xFFE8E8E8);

    window.Tree1->selectionModel()->select(window.JobModel().index(0, 0, window.JobModel().index(rqCurrent, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window.AddSelectedToBatch();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Controller().Packer().Result() != nullptr; }));
    ProcessEventsUntil([] { return false; });
    // Zoom All put the slab in the middle of the view: white there.
    const QImage packed = window.pb->grab().toImage();
    const QPointF topLeft = MapToView(window.pb->View, { 0, 0 });
    EXPECT_GT(window.pb->View.Zoom, 0);
    EXPECT_EQ(packed.pixel(int(topLeft.x()) + 2, int(topLeft.y()) + 2), 0xFFFFFFFF);
}
