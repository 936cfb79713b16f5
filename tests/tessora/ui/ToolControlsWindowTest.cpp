#include "MainWindowRig.h"

#include "ImageList.h"
#include "JobTreeModel.h"
#include "ProgramLook.h"
#include "StaticBtn.h"
#include "UserWindowInput.h"
#include "XPMenu.h"

#include <QMenu>

namespace {

QPoint InWindow(QWidget* Widget)
{
    return Widget->mapTo(Widget->window(), Widget->rect().center());
}

// The command a button submits, kept on its way to the window.
struct TSubmitted {
    int ToolID = -100;
    int Value = 0;
};

TSubmitted* TapSubmissions(TStaticHotBtn* Button)
{
    auto* seen = new TSubmitted;
    Button->OnSubmitData = [seen, forward = Button->OnSubmitData](const TRef<IUserCmd>& Cmd, TCmdContext Context) {
        seen->ToolID = Cmd->GetToolID();
        if (const auto* value = dynamic_cast<const TDataInt*>(Cmd->GetData()))
            seen->Value = value->Value();
        if (forward)
            forward(Cmd, Context);
    };
    return seen;
}

} // namespace

// A click at a tool button's place in the window submits the button's command, and the
// window runs the command's handler with it.
TEST(LabelCutJobGui, AClickOnAToolButtonSubmitsACommandThatRunsItsHandler)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());
    TLabelCutJobGui& window = *rig.Window;
    const struct {
        const char* Name;
        TStaticHotBtn* Button;
        std::function<bool()> HandlerRan;
    } cases[] = {
        { "Zoom In", window.stZoomIn, [&, before = window.pb->View.Zoom] { return window.pb->View.Zoom > before; } },
        { "Remove All", window.stRemoveAll, [&] { return window.Controller().BatchList.empty(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Button->isVisible() && c.Button->isEnabled());
        const std::unique_ptr<TSubmitted> seen(TapSubmissions(c.Button));
        EXPECT_EQ(UserClickOn(c.Button), c.Button);
        EXPECT_EQ(seen->ToolID, c.Button->ToolID);
        EXPECT_EQ(seen->Value, -1);
        EXPECT_TRUE(c.HandlerRan());
    }
}

// The pointer over a tool button makes it hot and paints it so: the drawer's hover
// frame and the icon's own colours instead of its washed-out rest picture.
TEST(LabelCutJobGui, ToolButtonsTrackThePointerAndPaintHot)
{
    TMainWindowRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    TStaticHotBtn* button = window.stZoomAll;
    ASSERT_FALSE(button->Hot());
    const QImage atRest = button->grab().toImage();

    EXPECT_EQ(UserHoverAt(window, InWindow(button)), button);
    EXPECT_TRUE(button->Hot());
    EXPECT_NE(button->grab().toImage(), atRest);
}

// The command buttons are reached from the keyboard as push buttons are: Tab moves the
// focus on to the next one, the space bar and Enter run its command.
TEST(LabelCutJobGui, ToolButtonsAreReachedAndPressedFromTheKeyboard)
{
    TMainWindowRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ShowActive(window);
    window.pb->View.Zoom = 5;
    window.stZoomOut->setFocus(Qt::TabFocusReason);
    UserKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window.stZoomAll);
    UserKey(Qt::Key_Space, " ");
    EXPECT_LT(window.pb->View.Zoom, 5);

    const float fitted = window.pb->View.Zoom;
    window.stZoomIn->setFocus(Qt::TabFocusReason);
    UserKey(Qt::Key_Return);
    EXPECT_GT(window.pb->View.Zoom, fitted);
}

// The window's image lists hold 32 bits, so that the soft edges of their pictures keep
// their alpha; the tool buttons that have a picture gain their hot and disabled
// pictures, the others show their caption alone.
TEST(LabelCutJobGui, ImageListsHold32BitPicturesAndToolIconsGainTheirStates)
{
    TMainWindowRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    for (const plat::TImageList* list : { &window.ImageList1, &window.ImageList2 })
        EXPECT_EQ(list->ColorDepth(), 32);
    const QImage folder = window.ImageList1.Image(tiFolder);
    bool softEdge = false;
    for (int y = 0; y < folder.height(); ++y)
        for (int x = 0; x < folder.width(); ++x)
            softEdge = softEdge || (qAlpha(folder.pixel(x, y)) > 0 && qAlpha(folder.pixel(x, y)) < 255);
    EXPECT_TRUE(softEdge);

    for (TStaticHotBtn* zoom : { window.stZoomIn, window.stZoomOut, window.stZoomAll }) {
        EXPECT_TRUE(zoom->ToolIcon().HasPicture(TIconPicture::Hot));
        EXPECT_TRUE(zoom->ToolIcon().HasPicture(TIconPicture::Gray));
    }
    EXPECT_EQ(window.stLoadJob->ToolIcon().Size(), 0);
    EXPECT_EQ(window.stLoadJob->ToolText().Caption(), "Load Job");
    EXPECT_EQ(window.stZoomIn->Hint(), "Zoom In|Increase the current zoom level.");
}

// Under the program's look the menus are drawn by the menu theme: its gutter line runs
// down beside every item.
TEST(LabelCutJobGui, MenusTakeTheMenuTheme)
{
    const TProgramLook look;
    TMainWindowRig rig;
    rig.Open();
    QMenu* menu = rig.Window->mFile;
    ASSERT_NE(dynamic_cast<const TXPMenuStyle*>(menu->style()), nullptr);
    menu->adjustSize();
    const QImage picture = menu->grab().toImage();
    const QRect item = menu->actionGeometry(rig.Window->LoadArtwork1);
    EXPECT_EQ(picture.pixelColor(item.left() + 22, item.center().y()), QColor(227, 227, 227));
}
