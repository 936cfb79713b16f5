/*
 * Exercises the hot tool button, starting with its widget-free state machine. That machine turns
 * mouse, key, hover and timer calls into states and into click, enter, exit and timer requests.
 * Further tests check the payload each action type builds and the command a button submits.
 * Painting checks compare pixels with system colours for latched frames, opaque faces and
 * group-box frames, and icon checks cover the disabled, hot and washed-out pictures derived from
 * one picture. The last fixture shows a real form and sends key and mouse input to check tabbing,
 * focus and clicks.
 */
#include "StaticBtn.h"
#include "ToolIconUtils.h"

#include "GuiTestSupport.h"
#include "SysColors.h"
#include "UserWindowInput.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <string>
#include <vector>

namespace {

using TState = THotButtonLogic::TState;

// A 25 x 25 button logic that records what it asks of its button.
struct LogicFixture : ::testing::Test {
    THotButtonLogic logic;
    std::vector<std::string> events;

    // The logic acts on its button only through these callbacks, so events records the order of
    // its requests.
    void SetUp() override
    {
        logic.SetClientSize(25, 25);
        logic.OnClick = [this] { events.push_back("click"); };
        logic.OnEnter = [this] { events.push_back("enter"); };
        logic.OnExit = [this] { events.push_back("exit"); };
        logic.OnStartTimer = [this] { events.push_back("timer"); };
    }
    int Clicks() const { return static_cast<int>(std::count(events.begin(), events.end(), "click")); }
};

TEST_F(LogicFixture, PressDragAndReleaseInsideClicks)
{
    // Moving out while held drops the state to Up without ending the drag. Moving back presses it
    // again, and a release inside clicks once.
    logic.MouseDown(5, 5);
    EXPECT_EQ(logic.State(), TState::Pressed);
    EXPECT_TRUE(logic.Dragging());
    logic.MouseMove(30, 5);
    EXPECT_EQ(logic.State(), TState::Up);
    logic.MouseMove(24, 25); // the bottom row counts as inside
    EXPECT_EQ(logic.State(), TState::Pressed);
    logic.MouseUp(24, 25);
    EXPECT_EQ(logic.State(), TState::Up);
    EXPECT_FALSE(logic.Dragging());
    EXPECT_EQ(Clicks(), 1);
    EXPECT_TRUE(logic.Hot()); // tracking picks the pointer up again
}

TEST_F(LogicFixture, ReleaseOutsideOrOnTheRightColumnDoesNotClick)
{
    // Column 25 is outside but row 25 is inside, so a release at x = 25 or y = 26 makes no click.
    // After a release outside, the button is not hot.
    logic.MouseDown(5, 5);
    logic.MouseUp(25, 5);
    logic.MouseDown(5, 5);
    logic.MouseUp(5, 26);
    EXPECT_EQ(Clicks(), 0);
    EXPECT_FALSE(logic.Hot());
    EXPECT_FALSE(logic.Inside(-1, 0));
    EXPECT_TRUE(logic.Inside(0, 0));
}

TEST_F(LogicFixture, LatchedButtonStaysDownWhilePressedAndDisabledIgnoresPresses)
{
    // Latched holds through a press, a drag out and a release, and the release inside still
    // clicks. SetDown(false) returns the state to Up. While disabled, presses make no click.
    logic.SetDown(true);
    EXPECT_EQ(logic.State(), TState::Latched);
    logic.MouseDown(5, 5);
    logic.MouseMove(40, 40);
    EXPECT_EQ(logic.State(), TState::Latched);
    logic.MouseUp(5, 5);
    EXPECT_EQ(logic.State(), TState::Latched);
    EXPECT_EQ(Clicks(), 1);
    logic.SetDown(false);
    EXPECT_EQ(logic.State(), TState::Up);

    logic.SetEnabled(false);
    logic.MouseDown(5, 5);
    logic.MouseUp(5, 5);
    EXPECT_EQ(Clicks(), 1);
}

TEST_F(LogicFixture, SpaceBarPressesAndClicksOnRelease)
{
    // KeyUp clicks only after a KeyDown, so the stray release adds none. Further on, KeyCancel
    // withdraws the pending press so the next KeyUp does not click.
    logic.KeyDown();
    EXPECT_EQ(logic.State(), TState::Pressed);
    logic.KeyUp();
    EXPECT_EQ(logic.State(), TState::Up);
    logic.KeyUp(); // a release without its press
    EXPECT_EQ(Clicks(), 1);

    logic.SetDown(true);
    logic.KeyDown();
    EXPECT_EQ(logic.State(), TState::Latched);
    logic.KeyUp();
    EXPECT_EQ(logic.State(), TState::Latched);
    EXPECT_EQ(Clicks(), 2);

    logic.KeyDown();
    logic.KeyCancel();
    logic.KeyUp();
    logic.SetEnabled(false);
    logic.KeyDown();
    logic.KeyUp();
    EXPECT_EQ(Clicks(), 2);
}

TEST_F(LogicFixture, HoverFollowsEnterLeaveAndTheTimer)
{
    // Entering while the mouse is captured elsewhere still reports enter but does not make the
    // button hot. Painting a hot button asks for the timer.
    logic.MouseEnter(true); // another window holds the mouse
    EXPECT_FALSE(logic.Hot());
    logic.MouseEnter(false);
    EXPECT_TRUE(logic.Hot());
    logic.Painted();
    EXPECT_EQ(events, (std::vector<std::string> { "enter", "enter", "timer" }));

    events.clear();
    // A tick that still finds the pointer over the button asks for the timer again. One that does
    // not clears Hot, and MouseLeave then reports exit. A button that is not flat never becomes
    // hot.
    logic.TimerTick(true);
    EXPECT_EQ(events, std::vector<std::string> { "timer" });
    logic.TimerTick(false); // left without a leave notice
    EXPECT_FALSE(logic.Hot());
    logic.MouseLeave();
    EXPECT_EQ(events, (std::vector<std::string> { "timer", "exit" }));

    logic.SetFlat(false);
    logic.MouseEnter(false);
    EXPECT_FALSE(logic.Hot());
}

TEST_F(LogicFixture, LeaveWhileDraggingKeepsHot)
{
    // A leave notice during a drag is ignored, so a held button stays hot.
    logic.MouseMove(3, 3);
    EXPECT_TRUE(logic.Hot());
    logic.MouseDown(3, 3);
    logic.MouseLeave();
    EXPECT_TRUE(logic.Hot());
}

struct PayloadCase {
    TAutoActionType action;
    bool down;
    const char* kind; // "int", "bool" or "plain"
    int value;
};

TEST(ToolButtonPayload, EachActionBuildsItsValue)
{
    const PayloadCase cases[] = {
        { TAutoActionType::aaExecute, false, "int", -1 },
        { TAutoActionType::aaToggle, false, "bool", 1 },
        { TAutoActionType::aaToggle, true, "bool", 0 },
        { TAutoActionType::aaToggleNot, true, "bool", 1 },
        { TAutoActionType::aaSetBool, false, "bool", 1 },
        { TAutoActionType::aaSetValue, false, "int", 7 },
        { TAutoActionType::aaNone, false, "plain", 0 },
    };
    for (const PayloadCase& c : cases) {
        // The payload kind is found by which getter succeeds, integer first. aaExecute gives -1.
        // aaToggle gives the opposite of the down state and aaToggleNot the state itself.
        // aaSetBool gives true for value 7, aaSetValue gives the value, and aaNone gives a plain
        // payload.
        const auto data = CreateCmdPayload(c.action, 33, c.down, 7);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->ID(), 33);
        int32_t number = 0;
        bool flag = false;
        const std::string kind = data->GetAsInteger(number) ? "int" : data->GetAsBoolean(flag) ? "bool" : "plain";
        EXPECT_EQ(kind, c.kind) << static_cast<int>(c.action);
        if (kind == "int") {
            EXPECT_EQ(number, c.value);
        }
        if (kind == "bool") {
            EXPECT_EQ(flag, c.value != 0) << static_cast<int>(c.action);
        }
    }
    // CompareBoolean returns 0 on a match, so aaSetBool with value 0 carries false.
    EXPECT_EQ(CreateCmdPayload(TAutoActionType::aaSetBool, 1, false, 0)->CompareBoolean(false), 0);
}

struct ButtonFixture : ::testing::Test {
    TStaticHotBtn button;
    std::vector<TRef<IUserCmd>> submitted;

    void SetUp() override
    {
        // Distinct IDs show which command field each one reaches.
        button.OwnerID = 11;
        button.ToolID = 12;
        button.CtrlID = 13;
        button.PropertyID = 14;
        button.OnSubmitData = [this](const TRef<IUserCmd>& cmd, TCmdContext context) {
            EXPECT_EQ(context, 1);
            submitted.push_back(cmd);
        };
    }
};

TEST_F(ButtonFixture, ToggleClickSubmitsTheNewValue)
{
    button.ActionType = TAutoActionType::aaToggle;
    // A toggle click submits the owner, tool and control IDs and a payload whose ID is PropertyID
    // and whose text is "True". The fixed ParamA, ParamB, ByteA, ByteB and WordA values are pinned
    // as sent.
    ClickAt(button, { 5, 5 }, { 6, 6 });
    ASSERT_EQ(submitted.size(), 1u);
    const IUserCmd& cmd = *submitted[0];
    EXPECT_EQ(cmd.GetOwnerID(), 11);
    EXPECT_EQ(cmd.GetToolID(), 12);
    EXPECT_EQ(cmd.GetCtrlID(), 13);
    EXPECT_EQ(cmd.GetParamA(), -1);
    EXPECT_EQ(cmd.GetParamB(), 0);
    EXPECT_EQ(cmd.GetByteA(), 16);
    EXPECT_EQ(cmd.GetByteB(), 15);
    EXPECT_EQ(cmd.GetWordA(), 1023);
    EXPECT_EQ(cmd.GetData()->ID(), 14);
    EXPECT_EQ(cmd.GetData()->GetAsText(), "True");

    // A press released outside submits nothing.
    ClickAt(button, { 5, 5 }, { 40, 5 });
    EXPECT_EQ(submitted.size(), 1u);
}

TEST_F(ButtonFixture, SetValueClickSubmitsTheDefaultValue)
{
    button.ActionType = TAutoActionType::aaSetValue;
    button.DefaultValue = 7;
    ClickAt(button, { 5, 5 }, { 5, 5 });
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0]->GetData()->CompareInteger(7), 0);
}

TEST(StaticHotBtn, ClickWithoutHandlerBuildsNoCommand)
{
    // Counting CreateCmdData shows that with no OnSubmitData handler no payload is built, while
    // OnClick still fires.
    struct CountingButton : TStaticHotBtn {
        mutable int built = 0;
        std::unique_ptr<TData> CreateCmdData() const override
        {
            ++built;
            return TStaticHotBtn::CreateCmdData();
        }
    } button;
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    ClickAt(button, { 5, 5 }, { 5, 5 });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.built, 0);
}

TEST(StaticHotBtn, LoadedJoinsTheToolHints)
{
    TStaticHotBtn button;
    button.ToolText().SetHint("Zoom In");
    button.ToolText().SetFullHint("Increase the current zoom level.");
    // Loaded joins the short and full hints with a bar, and the tooltip shows only the short one.
    // An empty short hint leaves the full hint alone, with no bar.
    button.Loaded();
    EXPECT_EQ(button.Hint(), "Zoom In|Increase the current zoom level.");
    EXPECT_EQ(button.toolTip(), "Zoom In");

    button.ToolText().SetHint("");
    button.Loaded();
    EXPECT_EQ(button.Hint(), "Increase the current zoom level.");
}

TEST(StaticHotBtn, DefaultsAndLatchedFrameOfAButtonWithoutLatchFrame)
{
    TStaticHotBtn button;
    EXPECT_EQ(button.size(), QSize(25, 25));
    EXPECT_EQ(button.ToolID, -1);
    EXPECT_EQ(button.ActionType, TAutoActionType::aaExecute);
    EXPECT_EQ(button.Layout(), THotButtonLayout::blGlyphOnly);
    EXPECT_EQ(button.Gap(), 4);
    // Any margin below -1 is clamped to -1.
    button.SetMargin(-5);
    EXPECT_EQ(button.Margin(), -1);

    // Latched with the default CtrlID, the top edge is drawn in the shadow colour; with CtrlID -2
    // it is not.
    button.SetDown(true);
    const QColor shadow = plat::SysColor(plat::TSysColor::BtnShadow);
    EXPECT_EQ(button.grab().toImage().pixelColor(12, 0), shadow);
    button.CtrlID = -2;
    EXPECT_NE(button.grab().toImage().pixelColor(12, 0), shadow);
}

TEST(HotButton, OpaqueButtonShowsTheButtonFace)
{
    ThotButton button;
    button.resize(25, 25);
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, Qt::red);
    palette.setColor(QPalette::Window, Qt::blue);
    button.setPalette(palette);
    // With transparency off, the middle is painted in the palette's Button colour, not Window.
    button.SetTransparent(false);
    EXPECT_EQ(button.grab().toImage().pixelColor(12, 12), QColor(Qt::red));
}

TEST(RebuildToolIcons, DerivesMissingStatesOnTrueColourOnly)
{
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* button = new TStaticHotBtn(panel);
    TMultiStateIcon icon;
    QImage picture = SolidPicture(Qt::red, 16);
    // A white corner gives a second colour to check besides the red.
    picture.setPixelColor(0, 0, QColor(255, 255, 255, 255));
    icon.SetPic(picture);
    button->SetToolIcon(icon);

    // The button is reached through the form and its panel, so nested buttons are rebuilt. With 16
    // as the second argument nothing is derived; with 24 the gray and hot pictures are added, and
    // the pictures stay 16 pixels.
    RebuildToolIcons(&form, 16);
    EXPECT_FALSE(button->ToolIcon().HasPicture(TIconPicture::Gray));
    EXPECT_FALSE(button->ToolIcon().HasPicture(TIconPicture::Hot));

    RebuildToolIcons(&form, 24);
    const TMultiStateIcon& derived = button->ToolIcon();
    ASSERT_TRUE(derived.HasPicture(TIconPicture::Gray));
    ASSERT_TRUE(derived.HasPicture(TIconPicture::Hot));
    EXPECT_EQ(derived.Size(), 16);
    EXPECT_EQ(derived.Pic_Hot().pixelColor(5, 5), QColor(Qt::red));
    // White: intensity 255 gives grey 240 at alpha 84, and stays white washed out.
    EXPECT_EQ(derived.Pic_Gray().pixelColor(0, 0), QColor(240, 240, 240, 84));
    EXPECT_EQ(derived.Pic().pixelColor(0, 0), QColor(255, 255, 255));
    // Red: intensity 60 gives grey 103 disabled, and 126 washed (178, 76, 76 after blending).
    EXPECT_EQ(derived.Pic_Gray().pixelColor(5, 5), QColor(103, 103, 103, 84));
    EXPECT_EQ(derived.Pic().pixelColor(5, 5), QColor(178, 76, 76));

    // Copies kept to prove that a rebuild at 32 derives nothing more from pictures that were
    // already derived.
    const QImage gray = derived.Pic_Gray(), normal = derived.Pic(), hot = derived.Pic_Hot();
    RebuildToolIcons(&form, 32);
    EXPECT_EQ(button->ToolIcon().Pic_Gray(), gray);
    EXPECT_EQ(button->ToolIcon().Pic(), normal);
    EXPECT_EQ(button->ToolIcon().Pic_Hot(), hot);
}

TEST(RebuildToolIcons, DisabledPictureComesFromTheDownPictureWhenPresent)
{
    TMultiStateIcon icon;
    icon.SetPic(SolidPicture(Qt::white));
    icon.SetPic_On(SolidPicture(Qt::black));
    // When a down picture exists, the disabled picture is derived from it, so the black down
    // picture gives grey 40 at alpha 84.
    DeriveIconStates(icon);
    EXPECT_EQ(icon.Pic_Gray().pixelColor(3, 3), QColor(40, 40, 40, 84));
    // Works on straight alpha: a half-transparent white keeps its grey.
    EXPECT_EQ(DeriveDisabledPicture(
                  SolidPicture(QColor(255, 255, 255, 128)).convertToFormat(QImage::Format_ARGB32_Premultiplied))
                  .pixelColor(0, 0),
        QColor(240, 240, 240, 42));
}

} // namespace

namespace {

TEST(StaticGroupBox, PaintsThroughTheDrawer)
{
    TStaticGroupBox box("Source Fill type");
    box.resize(200, 60);
    const QImage image = box.grab().toImage();
    // The frame line sits at half the font height, with the shadow colour on the row above it and
    // the highlight colour on that row.
    const int frameTop = QFontMetrics(box.font()).height() / 2;
    EXPECT_EQ(image.pixelColor(190, frameTop - 1), plat::SysColor(plat::TSysColor::BtnShadow));
    EXPECT_EQ(image.pixelColor(190, frameTop), plat::SysColor(plat::TSysColor::BtnHighlight));
}

} // namespace

namespace {

// A small form: an edit, then a 60 x 25 tool button, as the windows place them.
struct ToolButtonInForm : ::testing::Test {
    QWidget form;
    // Parented to form, which owns and deletes the edit and the button.
    QLineEdit* edit = new QLineEdit(&form);
    TStaticHotBtn* button = new TStaticHotBtn(&form);
    int submitted = 0;

    void SetUp() override
    {
        form.resize(200, 60);
        edit->setGeometry(0, 0, 80, 25);
        button->setGeometry(100, 10, 60, 25);
        button->ToolText().SetCaption("Load");
        button->OnSubmitData = [this](const TRef<IUserCmd>&, TCmdContext) { ++submitted; };
        // Shown and activated so that keyboard focus and input events reach the widgets.
        ShowActive(form);
    }
    // How many pixels of the row two pixels inside the button's top edge are drawn in
    // the button text colour: the focus frame's dots.
    int FocusDots() const
    {
        const QImage image = button->grab().toImage();
        int dots = 0;
        for (int x = 3; x < button->width() - 3; ++x)
            dots += image.pixelColor(x, 2) == plat::SysColor(plat::TSysColor::BtnText);
        return dots;
    }
};

TEST_F(ToolButtonInForm, TabReachesTheButtonAndSpaceOrEnterClicksIt)
{
    edit->setFocus();
    EXPECT_EQ(FocusDots(), 0);
    // Tab moves focus from the edit to the button, which then draws its focus frame.
    UserKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_GT(FocusDots(), 5);

    UserKeyEvent(QEvent::KeyPress, Qt::Key_Space, " ");
    EXPECT_EQ(button->ButtonState(), THotButtonLogic::TState::Pressed);
    EXPECT_EQ(submitted, 0) << "a push button clicks when the space bar is let go";
    UserKeyEvent(QEvent::KeyRelease, Qt::Key_Space, " ");
    EXPECT_EQ(button->ButtonState(), THotButtonLogic::TState::Up);
    EXPECT_EQ(submitted, 1);

    // Return and Enter each submit on their own, so two more commands arrive.
    UserKey(Qt::Key_Return);
    UserKey(Qt::Key_Enter);
    EXPECT_EQ(submitted, 3);

    // The focus leaving while the space bar is held takes the press back.
    UserKeyEvent(QEvent::KeyPress, Qt::Key_Space, " ");
    edit->setFocus();
    EXPECT_EQ(button->ButtonState(), THotButtonLogic::TState::Up);
    EXPECT_EQ(submitted, 3);
    EXPECT_EQ(FocusDots(), 0);
}

TEST_F(ToolButtonInForm, OtherKeysPassOnToTheForm)
{
    struct KeyRecorder : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Counts only key presses and returns false, so every event still goes on to its
            // target.
            keys += event->type() == QEvent::KeyPress;
            return false;
        }
    } recorder;
    button->setFocus();
    form.installEventFilter(&recorder);
    // The button does not take Left, so it reaches the form's filter. The space bar is taken and
    // submits, so the form sees only one press.
    UserKey(Qt::Key_Left);
    UserKey(Qt::Key_Space, " ");
    EXPECT_EQ(recorder.keys, 1);
    EXPECT_EQ(submitted, 1);
}

// A click leaves the focus where the user types, as a tool button should.
TEST_F(ToolButtonInForm, ClickAtAPointOfTheFormSubmitsAndHoverPaintsItHot)
{
    edit->setFocus();
    // Form point (130, 20) lies inside the button's 100..160 by 10..35 area, so the button turns
    // hot and paints its top edge in the highlight colour.
    UserHoverAt(form, { 130, 20 });
    EXPECT_TRUE(button->Hot());
    EXPECT_EQ(button->grab().toImage().pixelColor(30, 0), plat::SysColor(plat::TSysColor::BtnHighlight));
    EXPECT_EQ(UserClickAt(form, { 130, 20 }), button);
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // At x = 170 the point is right of the button's edge at 160, so nothing is submitted.
    UserClickAt(form, { 170, 20 });
    EXPECT_EQ(submitted, 1);
}

} // namespace
