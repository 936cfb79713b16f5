#include "AdjustOffsetDlg.h"
#include "AutoBladeOffsetDlg.h"
#include "CalibrateMediaDlg.h"
#include "CutterCommandStream.h"
#include "JobPreviewClass.h"
#include "JobRunRig.h"
#include "MoveCutterDlg.h"
#include "UserPointer.h"

#include "IniFile.h"
#include "OwnControlLook.h"
#include "RecordingDialogs.h"
#include "UserWindowInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <numeric>

// The calibration dialogs' logic against the simulated cutter, without a display, and
// their windows offscreen.

namespace {

class TScriptedCalibrationUI : public ICalibrationUI {
public:
    std::vector<std::string> Messages;
    std::deque<int> Answers;
    std::deque<std::string> Inputs;
    int Busy = 0;
    std::function<void()> OnProcessMessages;

    int MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons Buttons) override
    {
        Messages.push_back(Text);
        if (!Answers.empty()) {
            const int Answer = Answers.front();
            Answers.pop_front();
            return Answer;
        }
        return (Buttons & mbYes) ? idYes : idOK;
    }
    bool InputQuery(const std::string&, const std::string&, std::string& Value) override
    {
        if (Inputs.empty())
            return false;
        Value = Inputs.front();
        Inputs.pop_front();
        return true;
    }
    void SetBusy(bool On) override { Busy += On ? 1 : -1; }
    void Changed() override { }
    void ProcessMessages() override
    {
        if (OnProcessMessages)
            OnProcessMessages();
    }
    int DoubleClickInterval() override { return 400; }
};

// A cutter whose media shows, where the blade cut the 20 mm square, the peeled hole.
struct TOffsetBench {
    explicit TOffsetBench(TGPPointF SensorToBlade)
    {
        TSlabMarks Hole;
        Hole.BoxWidth = 300;
        Hole.BoxHeight = 100;
        Hole.MarkPositions = { 0 };
        Hole.MarkWidth = Hole.MarkHeight = 20;
        Hole.SolidMarks = true;
        TMediaPose Pose;
        // The hole's centre lies half its width right of the far row's line.
        Pose.FirstMark = { 10 - SensorToBlade.X - (10 - 3.75f), 10 - SensorToBlade.Y };
        Rig.AddSlab(Hole, Pose, {});
        Rig.Cutter.SetSensorToBlade(SensorToBlade);
        Rig.Connect();
        Rig.Detector().LaserOffsetX = 1.5f;
        Rig.Detector().LaserOffsetY = -2.5f;
    }
    // The user peels the square out before pressing "Next" again: seconds, far longer
    // than a double click.
    void PeelOut() { Rig.Clock.Now += 5000; }
    TJobRunRig Rig;
    TScriptedCalibrationUI UI;
    int Positionings = 0;
};

TEST(AutoOffsetWizard, FindsTheHoleAndRecoversTheSensorToBladeOffset)
{
    struct TCase {
        TGPPointF Offset;
        int RightPresses; // of the positioning dialog, when the hole is not where expected
    };
    for (const TCase& C : { TCase { { 20, 0 }, 0 }, TCase { { 20.3f, -0.4f }, 0 }, TCase { { 35, 3 }, 3 } }) {
        SCOPED_TRACE(C.Offset.X);
        TOffsetBench B(C.Offset);
        TMarqDetector& D = B.Rig.Detector();
        TAutoOffsetController Wizard(D, nullptr, B.UI, [&](TGPPointF& Position) {
            ++B.Positionings;
            TMoveCutterController Move(D, Position);
            for (int I = 0; I < C.RightPresses; ++I)
                Move.RightClick();
            Position = { Move.X, Move.Y };
            return true;
        });
        Wizard.Show();
        Wizard.NextClick();
        EXPECT_EQ(Wizard.Step, 1);
        EXPECT_EQ(Wizard.Texts.Title, "Peel out 20mm x 20mm square");
        B.PeelOut();
        Wizard.NextClick();

        EXPECT_EQ(B.Positionings, C.RightPresses > 0 ? 1 : 0);
        EXPECT_NEAR(Wizard.Result.X, C.Offset.X, 0.05);
        EXPECT_NEAR(Wizard.Result.Y, C.Offset.Y, 0.05);
        EXPECT_TRUE(Wizard.FinishedVisible);
        EXPECT_FALSE(Wizard.NextVisible);
        EXPECT_NE(Wizard.Texts.Body.find("Correct Offset: "), std::string::npos);
        EXPECT_EQ(B.UI.Busy, 0);
        // Until Finished the detector keeps the offsets it had.
        EXPECT_FLOAT_EQ(D.LaserOffsetX, 1.5f);
        EXPECT_FLOAT_EQ(D.LaserOffsetY, -2.5f);
        Wizard.FinishedClick();
        EXPECT_FLOAT_EQ(D.LaserOffsetX, Wizard.Result.X);
        EXPECT_FLOAT_EQ(D.LaserOffsetY, Wizard.Result.Y);
    }
}

TEST(AutoOffsetWizard, HoleNotFoundAndCutterSilentLeaveTheOffsetsAlone)
{
    TOffsetBench B({ 35, 3 });
    TMarqDetector& D = B.Rig.Detector();
    TAutoOffsetController Wizard(D, nullptr, B.UI, [](TGPPointF&) { return false; });
    // The write fails, and so does its one more try on the device opened afresh.
    B.Rig.Cutter.FailWrites(2);
    Wizard.NextClick();
    EXPECT_EQ(Wizard.Step, 0);
    ASSERT_EQ(B.UI.Messages.size(), 1u);
    EXPECT_EQ(B.UI.Messages[0], "Unable to communicate with cutter");

    Wizard.NextClick();
    B.PeelOut();
    Wizard.NextClick();
    EXPECT_EQ(Wizard.Texts.Title, "Unable to scan 20x20mm box");
    EXPECT_FALSE(Wizard.NextEnabled);
    EXPECT_FALSE(Wizard.FinishedVisible);
    EXPECT_FLOAT_EQ(D.LaserOffsetX, 1.5f);
    EXPECT_FLOAT_EQ(D.LaserOffsetY, -2.5f);
}

int Occurrences(const std::string& Text, const std::string& Part)
{
    int Count = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + Part.size()))
        ++Count;
    return Count;
}

// "Next" pressed again while the wizard looks for the hole starts nothing: the one
// step measures the hole and takes its new origin, once.
TEST(AutoOffsetWizard, NextWhileTheHoleIsSoughtStartsNoSecondStep)
{
    TOffsetBench B({ 20.3f, -0.4f });
    TAutoOffsetController Wizard(B.Rig.Detector(), nullptr, B.UI, {});
    Wizard.NextClick();
    B.PeelOut();
    std::string Sent;
    B.Rig.OnWrite = [&](std::string_view Bytes) { Sent += Bytes; };
    bool Again = false;
    B.Rig.Clock.OnSleep = [&] {
        if (Again || Wizard.Texts.Title != "Calculating Laser Offset")
            return;
        Again = true;
        Wizard.NextClick();
    };
    Wizard.NextClick();
    B.Rig.Clock.OnSleep = nullptr;
    ASSERT_TRUE(Again);
    EXPECT_EQ(Occurrences(Sent, "MS;PU0,0;"), 1);
    EXPECT_EQ(Occurrences(Sent, "PU0,1000;!PG;"), 1);
    EXPECT_TRUE(Wizard.FinishedVisible);
    EXPECT_NEAR(Wizard.Result.X, 20.3, 0.05);
    EXPECT_NEAR(Wizard.Result.Y, -0.4, 0.05);
}

TEST(AutoOffsetWizard, TextsComeFromTheWizardFileWithLineBreaks)
{
    plat::TMemIniFile Ini("");
    Ini.SetStrings({ "[AutoOffsetFrm]", "Caption=Laser\\nOffset", "Step4Body=X=(XOS) Y=(yos)" });
    TOffsetBench B({ 20, 0 });
    TAutoOffsetController Wizard(B.Rig.Detector(), &Ini, B.UI, {});
    Wizard.Show();
    EXPECT_EQ(Wizard.Texts.Caption, "Laser\rOffset");
    EXPECT_EQ(Wizard.Texts.Title, "Calculate Laser Offset") << "design text without a key";
    Wizard.NextClick();
    B.PeelOut();
    Wizard.NextClick();
    EXPECT_EQ(Wizard.Texts.Body, "X=20.000 Y=0.000");
}

TEST(MoveCutter, ButtonsAndCursorKeysJogTheHead)
{
    TOffsetBench B({ 20, 0 });
    TMoveCutterController Move(B.Rig.Detector(), { -10, 10 });
    EXPECT_TRUE(Move.CurrentText.empty());
    Move.RightClick();
    Move.RightClick();
    Move.RightClick();
    Move.UpClick();
    EXPECT_EQ(Move.CurrentText, "-25.0 , 15.0");
    EXPECT_EQ(B.Rig.Cutter.Head().X, -25 * 40);
    EXPECT_EQ(B.Rig.Cutter.Head().Y, 15 * 40);

    bool Close = false;
    EXPECT_TRUE(Move.KeyPressed(TMoveCutterController::TKey::Left, Close));
    EXPECT_TRUE(Move.KeyPressed(TMoveCutterController::TKey::Down, Close));
    EXPECT_EQ(Move.CurrentText, "-20 , 10");
    EXPECT_FALSE(Close);
    EXPECT_FALSE(Move.KeyPressed(TMoveCutterController::TKey::Other, Close));
    Move.RightClick();
    const std::vector<std::string> Before = B.Rig.Cutter.CommandTexts();
    EXPECT_TRUE(Move.KeyPressed(TMoveCutterController::TKey::Escape, Close));
    EXPECT_TRUE(Close);
    EXPECT_EQ(Move.CurrentText, "-25 , 10");
    const std::vector<std::string> After = B.Rig.Cutter.CommandTexts();
    ASSERT_GT(After.size(), Before.size()) << "Esc moves to the position once more";
    EXPECT_EQ(After.back(), Before.back());
}

TEST(AdjustOffset, TypedAmountsMoveTheOffset)
{
    using TDirection = TAdjustOffsetController::TDirection;
    struct TCase {
        TDirection Direction;
        const char* Typed;
        float DX;
        float DY;
    };
    const TCase Cases[] = {
        { TDirection::Left, "0,5", 0.5f, 0 },
        { TDirection::Left, "-0.2", -0.2f, 0 },
        { TDirection::Left, "150", 0, 0 },
        { TDirection::Left, "0", 0, 0 },
        { TDirection::Left, "abc", 0, 0 },
        { TDirection::Right, "1.25", -1.25f, 0 },
        { TDirection::Front, "0.3", 0, -0.3f },
        { TDirection::Back, "0.3", 0, 0.3f },
        { TDirection::Back, nullptr, 0, 0 },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Typed ? C.Typed : "cancelled");
        TMarqDetector D;
        D.LaserOffsetX = 20;
        D.LaserOffsetY = 0;
        TScriptedCalibrationUI UI;
        if (C.Typed)
            UI.Inputs = { C.Typed };
        TAdjustOffsetController Adjust(D, UI);
        Adjust.Adjust(C.Direction);
        EXPECT_NEAR(D.LaserOffsetX, 20 + C.DX, 1e-5);
        EXPECT_NEAR(D.LaserOffsetY, C.DY, 1e-5);
    }
    TMarqDetector D;
    D.LaserOffsetX = 20.5f;
    TScriptedCalibrationUI UI;
    TAdjustOffsetController Adjust(D, UI);
    EXPECT_EQ(Adjust.CurrentText(), "20.500 , 0.000");
    UI.Answers = { idNo, idYes };
    EXPECT_FALSE(Adjust.AbortClick());
    EXPECT_EQ(Adjust.Outcome, TAdjustOffsetController::CutNext);
    EXPECT_TRUE(Adjust.AbortClick());
    EXPECT_EQ(Adjust.Outcome, TAdjustOffsetController::AbortJob);
}

TEST(MediaSweep, CandidatesLieBelowTheFirstFailedScan)
{
    struct TCase {
        int FirstFailed;
        int Expected;
    };
    // Scores falling to their lowest at SV 16 (index 12), then rising.
    std::vector<float> Scores;
    for (int K = 0; K < 17; ++K)
        Scores.push_back(0.1f + 0.05f * std::abs(K - 12));
    for (const TCase& C : { TCase { TCalibrateMediaController::NoFailure, 16 }, TCase { 11, 8 }, TCase { 10, 7 },
             TCase { 9, 0 }, TCase { 0, 0 } }) {
        SCOPED_TRACE(C.FirstFailed);
        TCalibrateMediaController::TSeries Smoothed;
        EXPECT_EQ(TCalibrateMediaController::PickSV(Scores, C.FirstFailed, Smoothed), C.Expected);
    }
    // With every scan successful the candidates are SV 7 to 17.
    std::vector<float> Flat(17, 1.0f);
    Flat[15] = 0; // SV 19 pulls the smoothed scores of SV 18 to 20 down
    TCalibrateMediaController::TSeries Smoothed;
    EXPECT_EQ(TCalibrateMediaController::PickSV(Flat, TCalibrateMediaController::NoFailure, Smoothed), 7);
    EXPECT_EQ(Smoothed.size(), 15u + 13u + 11u);
}

// The media under the sensor: standard side marks, the sensor inside the first one.
struct TMediaBench {
    TMediaBench()
    {
        const TSlabMarks Marks = RigSlabMarks(200, 300, 100, false, -1);
        TMediaPose Pose;
        Pose.FirstMark = { 1.0f, 2.0f };
        Rig.AddSlab(Marks, Pose, {});
        Rig.Connect();
        Rig.Detector().SV = 9;
    }
    // The sensor reads most steadily at SV 9 and sees nothing above SV 17.
    void SensorBestAt9()
    {
        Rig.Cutter.SetSensitivityBand(1, 17);
        Rig.OnWrite = [this](std::string_view Bytes) {
            // A scan at a sensitivity of its own: "MKy1,x1,y2,x2,SV;MS;".
            const size_t Start = Bytes.find("MK");
            TCutterCommand Scan;
            if (Start != std::string_view::npos
                && TCutterCommandStream::Parse(Bytes.substr(Start, Bytes.find(';', Start) - Start), Scan)
                && Scan.Args.size() == 5)
                Rig.Cutter.SetNoise(0.005 + 0.03 * std::abs(Scan.Args[4] - 9), ++Seed);
        };
    }
    // Everything the cutter is sent, in one text.
    void RecordSent()
    {
        Rig.OnWrite = [this, Sensor = Rig.OnWrite](std::string_view Bytes) {
            Sent += Bytes;
            if (Sensor)
                Sensor(Bytes);
        };
    }
    TJobRunRig Rig;
    TScriptedCalibrationUI UI;
    uint32_t Seed = 1;
    std::string Sent;
};

// The moves that a new origin follows, of the commands the cutter received.
std::vector<std::string> MovesToNewOrigins(const std::vector<std::string>& Texts)
{
    std::vector<std::string> Moves;
    for (size_t I = 1; I < Texts.size(); ++I)
        if (Texts[I] == "!PG" && Texts[I - 1].rfind("PU", 0) == 0)
            Moves.push_back(Texts[I - 1]);
    return Moves;
}

TEST(MediaSweep, PicksTheSensitivityAtWhichTheSensorIsBest)
{
    for (bool Fast : { false, true }) {
        SCOPED_TRACE(Fast ? "quick test" : "full test");
        TMediaBench B;
        B.SensorBestAt9();
        TCalibrateMediaController Sweep(B.Rig.Detector(), nullptr, B.UI);
        Sweep.FastTest = Fast;
        Sweep.Show();
        Sweep.NextClick();
        EXPECT_TRUE(B.UI.Messages.empty());
        EXPECT_EQ(Sweep.ResultSV, 9);
        EXPECT_EQ(Sweep.Series1.size(), 17u);
        EXPECT_EQ(Sweep.Texts.Body, "The optimum Laser SV = 9");
        EXPECT_TRUE(Sweep.ApplyVisible);
        EXPECT_FALSE(Sweep.Running);
        EXPECT_EQ(B.Rig.Detector().SV, 9) << "the SV in force comes back";
        // After the sweep the head goes back to the side mark's centre, the origin since,
        // and takes it as the origin again.
        const std::vector<std::string> Moves = MovesToNewOrigins(B.Rig.Cutter.CommandTexts());
        ASSERT_EQ(Moves.size(), 2u);
        EXPECT_NE(Moves[0], "PU0,0");
        EXPECT_EQ(Moves[1], "PU0,0");
        Sweep.ApplyClick();
        EXPECT_EQ(B.Rig.Detector().SV, 9);
    }
}

// Whole, quick or stopped, the sweep leaves the head on the side mark's centre, and the
// cutter's origin there: where the mark is printed, not that far again beyond it.
TEST(MediaSweep, EndsOnTheSideMarksCentreAsTheOrigin)
{
    struct TCase {
        const char* Name;
        bool Fast;
        int AbortAtPump;
    };
    for (const TCase& C : { TCase { "whole", false, 0 }, TCase { "quick", true, 0 }, TCase { "stopped", false, 5 } }) {
        SCOPED_TRACE(C.Name);
        TMediaBench B;
        B.SensorBestAt9();
        TCalibrateMediaController Sweep(B.Rig.Detector(), nullptr, B.UI);
        Sweep.FastTest = C.Fast;
        int Pumps = 0;
        B.UI.OnProcessMessages = [&] {
            if (++Pumps == C.AbortAtPump)
                Sweep.AbortChanged(true);
        };
        Sweep.NextClick();
        EXPECT_TRUE(B.UI.Messages.empty()) << B.UI.Messages.front();
        EXPECT_EQ(Sweep.ResultSV, C.AbortAtPump ? 0 : 9);
        const TPoint Head = B.Rig.Cutter.Head();
        const TPoint Origin = B.Rig.Cutter.Origin();
        EXPECT_EQ(Head.X, Origin.X);
        EXPECT_EQ(Head.Y, Origin.Y);
        // The first far mark's centre, in the cutter's millimetres.
        const TGPPointF Centre = B.Rig.Media.DesignToCutter(B.Rig.Media.Marks().FarMarkCentre(0));
        EXPECT_NEAR(Origin.X / 40.0, Centre.X, 0.1);
        EXPECT_NEAR(Origin.Y / 40.0, Centre.Y, 0.1);
    }
}

// The cutter unplugged and plugged back while Dravik was idle: "Next" reaches it on the
// device opened afresh, and the sweep runs.
TEST(MediaSweep, TheFirstNextAfterAReplugReachesTheCutter)
{
    TMediaBench B;
    B.SensorBestAt9();
    B.Rig.Unplug();
    B.Rig.Plug();
    const size_t Before = B.Rig.Cutter.CommandTexts().size();
    TCalibrateMediaController Sweep(B.Rig.Detector(), nullptr, B.UI);
    Sweep.FastTest = true;
    Sweep.Show();
    Sweep.NextClick();
    EXPECT_TRUE(B.UI.Messages.empty()) << B.UI.Messages.front();
    const std::vector<std::string> Texts = B.Rig.Cutter.CommandTexts();
    ASSERT_GT(Texts.size(), Before);
    EXPECT_EQ(Texts[Before], "!PG");
    EXPECT_EQ(Sweep.ResultSV, 9);
}

TEST(MediaSweep, NoMarkOrAnAbortGoesBackToTheStart)
{
    {
        TMediaBench B;
        B.Rig.Cutter.SetSensitivityBand(100, 200);
        TCalibrateMediaController Sweep(B.Rig.Detector(), nullptr, B.UI);
        Sweep.Show();
        const std::string Start = Sweep.Texts.Title;
        Sweep.NextClick();
        ASSERT_EQ(B.UI.Messages.size(), 1u);
        EXPECT_EQ(B.UI.Messages[0], "Unable to read current mark, please try a different one.");
        EXPECT_EQ(Sweep.ResultSV, 0);
        EXPECT_EQ(Sweep.Texts.Title, Start);
        EXPECT_TRUE(Sweep.NextEnabled);
    }
    {
        TMediaBench B;
        TCalibrateMediaController Sweep(B.Rig.Detector(), nullptr, B.UI);
        int Pumps = 0;
        B.UI.OnProcessMessages = [&] {
            if (++Pumps == 5)
                Sweep.AbortChanged(true);
        };
        Sweep.NextClick();
        EXPECT_EQ(Sweep.ResultSV, 0);
        EXPECT_EQ(Sweep.Series1.size(), 4u);
        // The head goes back to the side mark's centre, the origin since, and takes it as
        // the origin again, and that is the last the cutter hears.
        const std::vector<std::string> Texts = B.Rig.Cutter.CommandTexts();
        const std::vector<std::string> Moves = MovesToNewOrigins(Texts);
        ASSERT_EQ(Moves.size(), 2u);
        EXPECT_EQ(Moves[1], "PU0,0");
        EXPECT_EQ(Texts.back(), "!PG");
        EXPECT_FALSE(B.Rig.Detector().Aborted);
        EXPECT_EQ(B.Rig.Detector().SV, 9);
        EXPECT_EQ(B.UI.Busy, 0);
    }
}

// "Next" again while the sweep runs starts no second sweep inside it.
TEST(MediaSweep, NextWhileItRunsStartsNoSecondSweep)
{
    TMediaBench B;
    B.SensorBestAt9();
    B.RecordSent();
    TCalibrateMediaController Sweep(B.Rig.Detector(), nullptr, B.UI);
    bool Again = false;
    B.UI.OnProcessMessages = [&] {
        if (Again || Sweep.Progress != 2)
            return;
        Again = true;
        Sweep.NextClick();
    };
    Sweep.NextClick();
    ASSERT_TRUE(Again);
    EXPECT_EQ(Occurrences(B.Sent, "!PG;"), 3) << "the side mark, its centre, the end of the sweep";
    EXPECT_EQ(Sweep.Series1.size(), 17u);
    EXPECT_EQ(Sweep.ResultSV, 9);
    EXPECT_TRUE(Sweep.ApplyVisible);
}

// The windows

void PressKey(QWidget* Target, int Key)
{
    QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &Release);
}

TEST(CalibrationWindows, CursorKeysMoveTheHeadWhileAButtonHasTheFocus)
{
    TOffsetBench B({ 20, 0 });
    TMoveCutterFrm Dialog(B.Rig.Detector(), { -10, 10 });
    Dialog.show();
    auto* Up = Dialog.findChild<QWidget*>("dUp");
    Up->setFocus();
    PressKey(Up, Qt::Key_Left);
    PressKey(Up, Qt::Key_Left);
    PressKey(Up, Qt::Key_Down);
    EXPECT_EQ(Dialog.findChild<QLabel*>("lbCurrOS")->text().toStdString(), "0 , 5");
    EXPECT_EQ(B.Rig.Cutter.Head().X, 0);
    EXPECT_EQ(B.Rig.Cutter.Head().Y, 5 * 40);
    PressKey(Up, Qt::Key_A);
    EXPECT_TRUE(Dialog.isVisible()) << "other keys pass on";
    PressKey(Up, Qt::Key_Escape);
    EXPECT_FALSE(Dialog.isVisible());
}

// The arrows of both dialogs are tool buttons: a click at their place in the dialog,
// or the space bar once Tab has reached them, runs their step; the pointer over one
// shows it hot.
TEST(CalibrationWindows, ArrowToolButtonsRunTheirStepsFromTheMouseAndTheKeyboard)
{
    TOffsetBench B({ 20, 0 });
    {
        TMoveCutterFrm Dialog(B.Rig.Detector(), { -10, 10 });
        ShowActive(Dialog);
        auto* Right = Dialog.findChild<QWidget*>("dRight");
        for (int I = 0; I < 3; ++I)
            ClickOn(Right);
        ClickOn(Dialog.findChild<QWidget*>("dUp"));
        EXPECT_EQ(Dialog.findChild<QLabel*>("lbCurrOS")->text().toStdString(), "-25.0 , 15.0");
        EXPECT_EQ(B.Rig.Cutter.Head().X, -25 * 40);
        EXPECT_EQ(B.Rig.Cutter.Head().Y, 15 * 40);

        QWidget* Down = Dialog.findChild<QWidget*>("dDown");
        EXPECT_FALSE(ShowsRaisedEdge(Down));
        MovePointerOver(Down);
        EXPECT_TRUE(ShowsRaisedEdge(Down));

        Dialog.findChild<QWidget*>("dUp")->setFocus();
        UserKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), Dialog.findChild<QWidget*>("dLeftg"));
        UserKey(Qt::Key_Space, " ");
        EXPECT_EQ(Dialog.findChild<QLabel*>("lbCurrOS")->text().toStdString(), "-20.0 , 15.0");
    }
    {
        struct TTyped : TRecordingDialogs {
            bool InputQuery(const std::string&, const std::string&, std::string& Value) override
            {
                Value = "0.5";
                return true;
            }
        } Typed;
        TMarqDetector& D = B.Rig.Detector();
        TAdjustOffsetFrm Dialog(D);
        ShowActive(Dialog);
        const float X = D.LaserOffsetX;
        const float Y = D.LaserOffsetY;
        ClickOn(Dialog.findChild<QWidget*>("dLeftg"));
        ClickOn(Dialog.findChild<QWidget*>("dDown"));
        EXPECT_NEAR(D.LaserOffsetX, X + 0.5f, 1e-5);
        EXPECT_NEAR(D.LaserOffsetY, Y - 0.5f, 1e-5);
        Dialog.findChild<QWidget*>("dLeftg")->setFocus();
        UserKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), Dialog.findChild<QWidget*>("dRight"));
        UserKey(Qt::Key_Space, " ");
        EXPECT_NEAR(D.LaserOffsetX, X, 1e-5);
    }
}

TEST(CalibrationWindows, WizardTextsBreakTheirLinesAndKeepRoomForThem)
{
    TMediaBench B;
    B.SensorBestAt9();
    TCalibrateMediaFrm Dialog(B.Rig.Detector(), nullptr);
    Dialog.show();
    QLabel* Info = Dialog.findChild<QLabel*>("lbinfo");
    QWidget* Chart = Dialog.findChild<QWidget*>("Chart1");
    QString Running;
    bool Room = false;
    B.Rig.Clock.OnSleep = [&] {
        if (!Running.isEmpty() || Dialog.findChild<QLabel*>("lbTitle")->text() != "Calibrating..")
            return;
        QCoreApplication::processEvents();
        Running = Info->text();
        Room = Info->height() >= Info->heightForWidth(Info->width())
            && Info->geometry().bottom() < Chart->geometry().top();
    };
    Dialog.findChild<QPushButton*>("dNext")->click();
    B.Rig.Clock.OnSleep = nullptr;
    EXPECT_TRUE(Running.startsWith("Determining optimum Laser sensitivity value.\n\nPlease wait"))
        << Running.toStdString();
    EXPECT_TRUE(Room) << "the step text's lines lie above the chart";
}

TEST(CalibrationWindows, EnterKeepsTheMeasuredOffset)
{
    TOffsetBench B({ 20.3f, -0.4f });
    TMarqDetector& D = B.Rig.Detector();
    TAutoOffsetFrm Dialog(D, nullptr);
    Dialog.show();
    Dialog.activateWindow();
    QApplication::setActiveWindow(&Dialog);
    auto* Next = Dialog.findChild<QPushButton*>("dNext");
    Next->setFocus();
    Next->click();
    B.PeelOut();
    Next->click();
    ASSERT_TRUE(Dialog.findChild<QPushButton*>("dFinished")->isVisible());
    QWidget* Focus = QApplication::focusWidget();
    ASSERT_NE(Focus, nullptr);
    PressKey(Focus, Qt::Key_Return);
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_NEAR(D.LaserOffsetX, 20.3, 0.05);
    EXPECT_NEAR(D.LaserOffsetY, -0.4, 0.05);
}

// A double click on the offset wizard's last "Next": the hole is measured and
// "Finished" takes Next's place; the second click does not press it, so the measured
// offset waits for the user to look at it.
TEST(CalibrationWindows, ADoubleClickOnTheLastNextPressesNoFinished)
{
    TOffsetBench B({ 20.3f, -0.4f });
    TMarqDetector& D = B.Rig.Detector();
    TAutoOffsetFrm Dialog(D, nullptr);
    ShowActive(Dialog);
    auto* Next = Dialog.findChild<QPushButton*>("dNext");
    auto* Finished = Dialog.findChild<QPushButton*>("dFinished");
    ClickOn(Next);
    B.PeelOut();
    const QPoint NextAt = WindowPoint(Next, Next->rect().center());

    QuickDoubleClickOn(Next);
    ASSERT_EQ(WidgetAt(Dialog, NextAt), Finished) << "Finished stands where Next stood";
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_FLOAT_EQ(D.LaserOffsetX, 1.5f);
    EXPECT_FLOAT_EQ(D.LaserOffsetY, -2.5f);
    LaterClickOn(Finished);
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_NEAR(D.LaserOffsetX, 20.3, 0.05);
}

// Notes and closes every modal window that comes up over Own while it lives; Idle is
// called while Own itself is the modal window on top.
class TOtherWindowsClosed {
public:
    explicit TOtherWindowsClosed(QWidget& Own, std::function<void()> Idle = {})
    {
        QObject::connect(&FWatch, &QTimer::timeout, [this, &Own, Idle] {
            QWidget* Modal = QApplication::activeModalWidget();
            if (Modal && Modal != &Own) {
                Others.push_back(Modal->objectName().toStdString());
                Modal->close();
            } else if (Modal && Idle) {
                Idle();
            }
        });
        FWatch.start(5);
    }

    void Stop() { FWatch.stop(); }

    std::vector<std::string> Others;

private:
    QTimer FWatch;
};

// Cancel while the offset wizard looks for the hole stops the scans at once: the
// wizard asks for no positioning by hand, the detector keeps its offsets and can read
// again, and the window closes once the step has ended, not before.
TEST(CalibrationWindows, CancelWhileTheOffsetWizardScansStopsItBeforeTheWindowCloses)
{
    TOffsetBench B({ 20, 0 });
    TMarqDetector& D = B.Rig.Detector();
    TAutoOffsetFrm Dialog(D, nullptr);
    std::vector<std::string> Writes;
    B.Rig.OnWrite = [&](std::string_view Bytes) { Writes.emplace_back(Bytes); };
    size_t WritesAtCancel = 0;
    bool OpenAfterCancel = false;
    std::vector<std::string> Others;
    B.Rig.Clock.OnSleep = [&] {
        if (WritesAtCancel || Dialog.Controller.Texts.Title != "Calculating Laser Offset")
            return;
        WritesAtCancel = Writes.size();
        ClickOn(Dialog.findChild<QPushButton*>("dCancel"));
        OpenAfterCancel = Dialog.isVisible();
    };
    // "Next" twice: the square, then, once it is peeled out, the search for the hole.
    // Any other window that comes up is noted and closed.
    int NextClicks = 0;
    const int Result = [&] {
        TOtherWindowsClosed Watch(Dialog, [&] {
            if (NextClicks < 2) {
                if (NextClicks++ == 1)
                    B.PeelOut();
                ClickOn(Dialog.findChild<QPushButton*>("dNext"));
            }
        });
        const int Result = Dialog.exec();
        Others = Watch.Others;
        return Result;
    }();
    B.Rig.Clock.OnSleep = nullptr;
    ASSERT_GT(WritesAtCancel, 0u) << "the wizard scanned";
    EXPECT_TRUE(OpenAfterCancel) << "the window waits for the step to stop";
    EXPECT_EQ(Result, QDialog::Rejected);
    EXPECT_EQ(std::vector<std::string>(Writes.begin() + static_cast<std::ptrdiff_t>(WritesAtCancel), Writes.end()),
        std::vector<std::string> {})
        << "the cutter got nothing after Cancel";
    EXPECT_TRUE(Others.empty()) << Others.front();
    EXPECT_FALSE(D.Aborted);
    EXPECT_FLOAT_EQ(D.LaserOffsetX, 1.5f);
    EXPECT_FLOAT_EQ(D.LaserOffsetY, -2.5f);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// What the hand does to a wizard's "Next" again while the step that its click started
// runs.
enum class TAgain { Click, DoubleClick, Enter, Space };

const char* AgainName(TAgain Way)
{
    constexpr const char* Names[] = { "a second click", "a double click", "Enter", "the space bar" };
    return Names[static_cast<int>(Way)];
}

void PressNextAgain(QPushButton* Next, TAgain Way)
{
    switch (Way) {
    case TAgain::Click:
        LaterClickOn(Next);
        break;
    case TAgain::DoubleClick:
        SecondClickOn(Next);
        break;
    case TAgain::Enter:
        UserKey(Qt::Key_Return);
        break;
    case TAgain::Space:
        UserKey(Qt::Key_Space, " ");
        break;
    }
}

// No button of the wizard but "Cancel" can be pressed.
bool OnlyCancelUsable(QDialog& Dialog)
{
    for (const char* Name : { "dNext", "dFinished" }) {
        const auto* Button = Dialog.findChild<QPushButton*>(Name);
        if (Button->isVisible() && Button->isEnabled())
            return false;
    }
    return Dialog.findChild<QPushButton*>("dCancel")->isEnabled();
}

// Counts the double clicks the window system gives a widget's window, before the
// application takes them.
class TDoubleClicks : public QObject {
public:
    explicit TDoubleClicks(QWidget* Widget)
        : FWindow(Widget->window()->windowHandle())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TDoubleClicks() override { QCoreApplication::instance()->removeEventFilter(this); }
    TDoubleClicks(const TDoubleClicks&) = delete;
    TDoubleClicks& operator=(const TDoubleClicks&) = delete;
    int Count = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        Count += Watched == FWindow && Event->type() == QEvent::MouseButtonDblClick;
        return false;
    }

private:
    QWindow* FWindow;
};

// "Next" pressed again while the offset wizard looks for the hole starts no second
// step: the hole is sought and measured once. Cancel after that stops the one step
// that runs; the window closes once it has ended, and the cutter gets nothing more.
TEST(CalibrationWindows, NextPressedAgainWhileTheOffsetWizardScansStartsNoSecondStep)
{
    for (const TAgain Way : { TAgain::Click, TAgain::DoubleClick, TAgain::Enter, TAgain::Space }) {
        for (const bool CancelLater : { false, true }) {
            SCOPED_TRACE(std::string(AgainName(Way)) + (CancelLater ? ", then Cancel" : ""));
            TOffsetBench B({ 20.3f, -0.4f });
            TMarqDetector& D = B.Rig.Detector();
            TAutoOffsetFrm Dialog(D, nullptr);
            ShowActive(Dialog);
            auto* Next = Dialog.findChild<QPushButton*>("dNext");
            ClickOn(Next);
            ASSERT_EQ(Dialog.Controller.Step, 1) << "the square is cut";
            B.PeelOut();
            TDoubleClicks DoubleClicks(Next);
            // Any other window that comes up is noted and closed.
            TOtherWindowsClosed Watch(Dialog);
            std::vector<std::string> Writes;
            B.Rig.OnWrite = [&](std::string_view Bytes) { Writes.emplace_back(Bytes); };
            // At the step's first pause the hand presses again, and at its tenth the
            // user cancels.
            int Pauses = 0;
            bool Usable = true;
            size_t WritesAtCancel = 0;
            bool OpenAfterCancel = false;
            B.Rig.Clock.OnSleep = [&] {
                ++Pauses;
                if (Pauses == 1) {
                    PressNextAgain(Next, Way);
                    Usable = !OnlyCancelUsable(Dialog);
                } else if (Pauses == 10 && CancelLater) {
                    WritesAtCancel = Writes.size();
                    ClickOn(Dialog.findChild<QPushButton*>("dCancel"));
                    OpenAfterCancel = Dialog.isVisible();
                }
            };
            ClickOn(Next);
            B.Rig.Clock.OnSleep = nullptr;
            Watch.Stop();
            EXPECT_TRUE(Watch.Others.empty()) << Watch.Others.front();
            EXPECT_FALSE(Usable) << "another button could be pressed while the hole was sought";
            EXPECT_EQ(DoubleClicks.Count, Way == TAgain::DoubleClick ? 1 : 0);
            const std::string Sent = std::accumulate(Writes.begin(), Writes.end(), std::string());
            EXPECT_EQ(Occurrences(Sent, "MS;PU0,0;"), 1);
            EXPECT_FLOAT_EQ(D.LaserOffsetX, 1.5f);
            EXPECT_FLOAT_EQ(D.LaserOffsetY, -2.5f);
            EXPECT_FALSE(D.Aborted);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            if (!CancelLater) {
                EXPECT_EQ(Occurrences(Sent, "PU0,1000;!PG;"), 1);
                EXPECT_TRUE(Dialog.isVisible());
                EXPECT_NEAR(Dialog.Controller.Result.X, 20.3, 0.05);
                EXPECT_NEAR(Dialog.Controller.Result.Y, -0.4, 0.05);
                EXPECT_TRUE(Dialog.findChild<QPushButton*>("dFinished")->isEnabled());
                continue;
            }
            ASSERT_GT(WritesAtCancel, 0u) << "the wizard scanned";
            EXPECT_TRUE(OpenAfterCancel) << "the window waits for the step to stop";
            EXPECT_FALSE(Dialog.isVisible());
            EXPECT_EQ(Dialog.result(), QDialog::Rejected);
            EXPECT_EQ(Occurrences(Sent, "!PG;"), 0);
            EXPECT_EQ(
                std::vector<std::string>(Writes.begin() + static_cast<std::ptrdiff_t>(WritesAtCancel), Writes.end()),
                std::vector<std::string> {})
                << "the cutter got nothing after Cancel";
        }
    }
}

// A double click on the offset wizard's first "Next", or Enter or the space bar pressed
// twice, cuts the square once and does not look for the hole before the user could
// peel the square out; so does a double click whose second click the program takes
// only after a cutter slow to take the square, and a quick burst of three clicks 250 ms
// apart, whose third comes past the double-click time after the first. Once the square
// is peeled out, "Next" looks for the hole.
TEST(CalibrationWindows, PressingTheFirstNextTwiceCutsTheSquareAndLooksForNoHole)
{
    enum class THand { DoubleClick, DoubleClickOnASlowCutter, ThreeQuickClicks, EnterTwice, SpaceTwice };
    const std::pair<THand, const char*> Hands[] = {
        { THand::DoubleClick, "a double click" },
        { THand::DoubleClickOnASlowCutter, "a double click on a slow cutter" },
        { THand::ThreeQuickClicks, "three clicks 250 ms apart" },
        { THand::EnterTwice, "Enter twice" },
        { THand::SpaceTwice, "the space bar twice" },
    };
    for (const auto& [Hand, Name] : Hands) {
        SCOPED_TRACE(Name);
        TOffsetBench B({ 20.3f, -0.4f });
        TAutoOffsetFrm Dialog(B.Rig.Detector(), nullptr);
        ShowActive(Dialog);
        auto* Next = Dialog.findChild<QPushButton*>("dNext");
        Next->setFocus();
        // The slow cutter takes the square longer than a double click.
        std::string Sent;
        bool Slow = Hand == THand::DoubleClickOnASlowCutter;
        B.Rig.OnWrite = [&](std::string_view Bytes) {
            Sent += Bytes;
            if (Slow)
                B.Rig.Clock.Now += 2 * QGuiApplication::styleHints()->mouseDoubleClickInterval();
            Slow = false;
        };
        TOtherWindowsClosed Watch(Dialog);
        switch (Hand) {
        case THand::DoubleClick:
        case THand::DoubleClickOnASlowCutter:
            DoubleClickOn(Next);
            break;
        case THand::ThreeQuickClicks: {
            // The cutter's clock goes on with the hand's.
            THandBurst Burst(250);
            for (int Click = 0; Click < 3; ++Click) {
                Burst.ClickAt(&Dialog, WindowPoint(Next, Next->rect().center()));
                B.Rig.Clock.Now += 250;
            }
            break;
        }
        case THand::EnterTwice:
            UserKey(Qt::Key_Return);
            UserKey(Qt::Key_Return);
            break;
        case THand::SpaceTwice:
            UserKey(Qt::Key_Space, " ");
            UserKey(Qt::Key_Space, " ");
            break;
        }
        EXPECT_EQ(Occurrences(Sent, "PD800,0;PD800,800;PD0,800;PD0,0;"), 1) << "one square";
        EXPECT_EQ(Occurrences(Sent, "MS;"), 0) << "no scan";
        EXPECT_EQ(Dialog.Controller.Texts.Title, "Peel out 20mm x 20mm square");

        B.PeelOut();
        ClickOn(Next);
        Watch.Stop();
        EXPECT_TRUE(Watch.Others.empty()) << Watch.Others.front();
        EXPECT_EQ(Occurrences(Sent, "PD800,0;PD800,800;PD0,800;PD0,0;"), 1);
        EXPECT_EQ(Occurrences(Sent, "MS;PU0,0;"), 1);
        EXPECT_NEAR(Dialog.Controller.Result.X, 20.3, 0.05);
        EXPECT_NEAR(Dialog.Controller.Result.Y, -0.4, 0.05);
    }
}

// "Next" pressed again while "Calibrate Media" runs neither starts a second sweep nor,
// as Enter or the space bar on "Cancel" would, stops this one.
TEST(CalibrationWindows, NextPressedAgainWhileTheMediaSweepRunsStartsNoSecondSweep)
{
    for (const TAgain Way : { TAgain::Click, TAgain::DoubleClick, TAgain::Enter, TAgain::Space }) {
        SCOPED_TRACE(AgainName(Way));
        TMediaBench B;
        B.SensorBestAt9();
        TCalibrateMediaFrm Dialog(B.Rig.Detector(), nullptr);
        ShowActive(Dialog);
        auto* Next = Dialog.findChild<QPushButton*>("dNext");
        B.RecordSent();
        // Pressed again at the first pause, while the side mark is sought, and once more
        // as the sweep reaches SV 6.
        int Pauses = 0;
        bool AgainInSweep = false;
        bool Usable = false;
        B.Rig.Clock.OnSleep = [&] {
            const bool InSweep = !AgainInSweep && Dialog.Controller.Progress == 2;
            if (++Pauses != 1 && !InSweep)
                return;
            AgainInSweep = AgainInSweep || InSweep;
            PressNextAgain(Next, Way);
            Usable = Usable || !OnlyCancelUsable(Dialog);
        };
        ClickOn(Next);
        B.Rig.Clock.OnSleep = nullptr;
        ASSERT_TRUE(AgainInSweep);
        EXPECT_FALSE(Usable);
        EXPECT_EQ(Occurrences(B.Sent, "!PG;"), 3) << "the side mark, its centre, the end of the sweep";
        EXPECT_EQ(Dialog.Controller.Series1.size(), 17u);
        EXPECT_EQ(Dialog.Controller.ResultSV, 9);
        EXPECT_TRUE(Dialog.isVisible());
        EXPECT_TRUE(Dialog.findChild<QPushButton*>("dFinished")->isEnabled());
    }
}

// The paint boxes against the pictures the build writes: the base's bed is grey 200 and
// the head's carriage grey 160, drawn turned so that design (x, y) lands on box pixel
// (300 - 0.6 y, 0.5 x).
TEST(CalibrationWindows, PaintBoxesDrawTheirRectangleBetweenTheCutterPictures)
{
    const std::string Data = LABELCUT_DRAVIK_DATA;
    const TCutterPictures Both { LoadCmfPicture(Data + "/QVBottom.cmf"), LoadCmfPicture(Data + "/QVTop.cmf") };
    ASSERT_TRUE(Both.Bottom && Both.Top);
    using TMake = std::function<std::unique_ptr<QDialog>(TOffsetBench&, TCutterPictures)>;
    struct TCase {
        const char* Name;
        TMake Make;
        QRect Rect;
        QRgb Colour;
        bool Strip;
    };
    const TCase Cases[] = {
        { "positioning",
            [](TOffsetBench& B, TCutterPictures P) {
                return std::make_unique<TMoveCutterFrm>(B.Rig.Detector(), TGPPointF { -10, 10 }, P);
            },
            QRect(75, 170, 150, 60), 0x303030, false },
        { "offset wizard before the cut",
            [](TOffsetBench& B, TCutterPictures P) {
                return std::make_unique<TAutoOffsetFrm>(B.Rig.Detector(), nullptr, P);
            },
            QRect(75, 150, 150, 60), 0x000000, false },
        { "offset wizard after the cut",
            [](TOffsetBench& B, TCutterPictures P) {
                auto Dialog = std::make_unique<TAutoOffsetFrm>(B.Rig.Detector(), nullptr, P);
                Dialog->findChild<QPushButton*>("dNext")->click();
                EXPECT_EQ(Dialog->Controller.Step, 1);
                return Dialog;
            },
            QRect(75, 150, 150, 60), 0x000000, true },
        { "offset adjustment",
            [](TOffsetBench& B, TCutterPictures P) { return std::make_unique<TAdjustOffsetFrm>(B.Rig.Detector(), P); },
            QRect(75, 150, 150, 60), 0xFFFFFF, false },
    };
    const QPoint Bed(240, 50), Head(150, 50), StripSpot(190, 60);
    for (const TCase& C : Cases) {
        for (const bool WithPictures : { true, false }) {
            SCOPED_TRACE(std::string(C.Name) + (WithPictures ? " with pictures" : " with the bottom picture only"));
            TOffsetBench B({ 0, 0 });
            const auto Dialog = C.Make(B, WithPictures ? Both : TCutterPictures { Both.Bottom, {} });
            auto* Box = Dialog->findChild<QWidget*>("pb");
            ASSERT_NE(Box, nullptr);
            ASSERT_EQ(Box->size(), QSize(300, 240));
            const QImage Shot = Box->grab().toImage();
            const QRgb Background = Box->palette().window().color().rgb() & 0xFFFFFF;
            auto At = [&](QPoint P) { return Shot.pixel(P) & 0xFFFFFF; };
            if (!WithPictures) {
                for (const QPoint P : { Bed, Head, C.Rect.center() })
                    EXPECT_EQ(At(P), Background);
                continue;
            }
            EXPECT_EQ(At(Bed), 0xC8C8C8u);
            EXPECT_EQ(At(Head), 0xA0A0A0u);
            EXPECT_EQ(At(StripSpot), C.Strip ? 0xFFFFFFu : 0xC8C8C8u);
            EXPECT_EQ(At(C.Rect.topLeft()), C.Colour);
            EXPECT_EQ(At(C.Rect.bottomRight()), C.Colour);
            EXPECT_EQ(At(C.Rect.topLeft() - QPoint(1, 0)), Background);
            EXPECT_EQ(At(C.Rect.bottomRight() + QPoint(0, 1)), Background);
        }
    }
}

} // namespace
