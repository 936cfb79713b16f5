/*
 * Runs the two-step laser offset wizard. In step 0, Next sends SquareCommand so the blade cuts the
 * square, and Step becomes 1. In step 1, Next zeroes the offsets, searches for the hole,
 * edge-scans it and sets Result from the fitted centre; Finished then copies Result into the
 * detector. The helper scopes put back the offsets and clear the busy state however a measurement
 * ends. Stop raises the detector's Aborted flag, which NextClick lowers again once the step ends.
 * The dialog is the controller's UI: it redraws texts and picture fills on Changed and opens the
 * move-cutter dialog when the sensor must be placed by hand.
 */
#include "AutoBladeOffsetDlg.h"

#include "MoveCutterDlg.h"
#include "NumberText.h"
#include "TransManClass.h"
#include "Vector2D_Utils.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Width and height in millimetres of the square the scans look for.
constexpr float HoleSize = 20;
// The hole's centre in the cutter's coordinates of the cut.
constexpr float HoleCentre = 10;
// Where a sensor 20 mm from the blade along -X sees the hole.
constexpr TGPPointF HoleGuess { -10, 10 };
// Sensitivity used for the first scan. The user's SV is used only when that scan fails.
constexpr int WizardSV = 8;

// The laser offsets of the detector as they were, put back however the step ends.
class TOffsetKeeper {
public:
    // Copies both offsets on construction. The destructor writes them back on return, early exit
    // or exception alike, and deleted copying keeps that to a single restore.
    explicit TOffsetKeeper(TMarqDetector& Detector)
        : FDetector(Detector)
        , FX(Detector.LaserOffsetX)
        , FY(Detector.LaserOffsetY)
    {
    }
    ~TOffsetKeeper()
    {
        FDetector.LaserOffsetX = FX;
        FDetector.LaserOffsetY = FY;
    }
    TOffsetKeeper(const TOffsetKeeper&) = delete;
    TOffsetKeeper& operator=(const TOffsetKeeper&) = delete;

private:
    TMarqDetector& FDetector;
    float FX;
    float FY;
};

class TBusyScope {
public:
    // Keeps the UI busy for the scope's lifetime and releases it even when a scan throws.
    explicit TBusyScope(ICalibrationUI& UI)
        : FUI(UI)
    {
        FUI.SetBusy(true);
    }
    ~TBusyScope() { FUI.SetBusy(false); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    ICalibrationUI& FUI;
};

} // namespace

TAutoOffsetController::TAutoOffsetController(
    TMarqDetector& Detector, const plat::TMemIniFile* WizTexts, ICalibrationUI& UI, TPositionLaser PositionLaser)
    : FDetector(Detector)
    , FWizTexts(WizTexts)
    , FUI(UI)
    , FPositionLaser(std::move(PositionLaser))
{
    // Built-in texts. Show replaces them with the wizard file's texts where that file has them.
    Texts = { "Calculate Laser Offset", "Calculate Laser Offset",
        "Please insert the blade and place the cutter over a spare, blank part of the media, then press Next" };
}

std::string TAutoOffsetController::WizardText(std::string_view Key, std::string_view Default) const
{
    return ReadWizText(FWizTexts, SectionName, Key, Default);
}

void TAutoOffsetController::SetTexts(
    std::string_view TitleKey, std::string_view TitleDefault, std::string_view BodyKey, std::string_view BodyDefault)
{
    Texts.Title = WizardText(TitleKey, TitleDefault);
    Texts.Body = WizardText(BodyKey, BodyDefault);
    FUI.Changed();
}

void TAutoOffsetController::Show()
{
    Texts.Caption = WizardText("Caption", Texts.Caption);
    // The current title and body serve as the defaults for the step-1 keys.
    SetTexts("Step1Caption", Texts.Title, "Step1Body", Texts.Body);
}

bool TAutoOffsetController::RepeatOfTheCut(int64_t Now) const
{
    // For example, with a 500 ms interval and the cut at 10000 ms, a Next at 10300 is ignored and
    // one at 10600 measures.
    return Step == 1 && Now - FCutNextAt < FUI.DoubleClickInterval();
}

void TAutoOffsetController::NextClick()
{
    const int64_t Now = FDetector.Clock().NowMs();
    // Running blocks a second Next while a step is still driving the cutter.
    if (Running || RepeatOfTheCut(Now))
        return;
    // Set on every step-0 Next, including one whose command fails. Only a successful cut moves to
    // step 1 and freezes this time.
    if (Step == 0)
        FCutNextAt = Now;
    Running = true;
    // A stop ends with the step it stopped, also on an exception.
    auto End = [this] {
        Running = false;
        if (FStopped)
            FDetector.Aborted = false;
        FStopped = false;
    };
    try {
        if (Step == 0)
            CutSquare();
        else
            MeasureHole();
    } catch (...) {
        // End runs before rethrowing, so Running cannot stay true after an exception.
        End();
        throw;
    }
    End();
}

void TAutoOffsetController::Stop()
{
    FStopped = true;
    FDetector.Aborted = true;
}

void TAutoOffsetController::CutSquare()
{
    // On a failed send Step stays 0, and the next Next tries the cut again.
    if (!FDetector.SendCommand(SquareCommand)) {
        FUI.MessageDlg(TranslateMsg("(__Unable to communicate with cutter__)"), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    Step = 1;
    SetTexts("Step2Caption", "Peel out 20mm x 20mm square", "Step2Body",
        "Please carefully peel out the 20x20mm square, then press next");
}

bool TAutoOffsetController::Rescan(TMarkObj& Hole)
{
    SetTexts("Step3Caption", "Calculating Laser Offset", "Step3Body", "Calculating...");
    TBusyScope Busy(FUI);
    return FDetector.RescanMark(Hole, HoleSize, HoleSize);
}

bool TAutoOffsetController::FindHole(std::unique_ptr<TMarkObj>& Hole, int UserSV)
{
    // The first attempt runs at WizardSV. The second reuses the same mark at the user's SV.
    if (Rescan(*Hole))
        return true;
    FDetector.SV = UserSV;
    // A stopped wizard tries nothing more.
    if (FDetector.Aborted)
        return false;
    if (Rescan(*Hole))
        return true;
    // Position starts at the guessed place and comes back as where the user left the sensor.
    TGPPointF Position = HoleGuess;
    // Gives up without the callback, when stopped, or when the user declines.
    if (FDetector.Aborted || !FPositionLaser || !FPositionLaser(Position))
        return false;
    // The caller's pointer is replaced, so MeasureHole goes on with the mark placed by hand.
    Hole = std::make_unique<TMarkObj>(Position.X, Position.Y, 0.0f, HoleSize, HoleSize);
    return Rescan(*Hole);
}

void TAutoOffsetController::MeasureHole()
{
    FDetector.SendCommand("MS;PU0,0;");
    // The scans must see the sensor's own coordinates; the offsets come back at the end.
    TOffsetKeeper Offsets(FDetector);
    const int UserSV = FDetector.SV;
    // With zero offsets the positions read are the sensor's own, which the result formula relies
    // on.
    FDetector.LaserOffsetX = FDetector.LaserOffsetY = 0;
    FDetector.SV = WizardSV;

    auto Hole = std::make_unique<TMarkObj>(HoleGuess.X, HoleGuess.Y, 0.0f, HoleSize, HoleSize);
    bool Found = FindHole(Hole, UserSV);
    if (Found) {
        // The sides are measured along their whole length around the centre found.
        const TGPPointF Centre = Hole->GetCenter();
        Hole = std::make_unique<TMarkObj>(Centre.X, Centre.Y, 0.0f, HoleSize, HoleSize);
        TBusyScope Busy(FUI);
        Found = FDetector.MarkEdgeScan(*Hole, 10, 10);
    }
    // On failure Step stays 1, Result and the offsets keep their values, and Next is disabled.
    if (!Found || FDetector.Aborted) {
        SetTexts("Step3ErrCaption", "Unable to scan 20x20mm box", "Step3ErrBody",
            "Please try again in a different location");
        NextEnabled = false;
        FUI.Changed();
        return;
    }
    TMarkCorners Corners;
    Hole->GetCorners(Corners);
    Hole->FitResidual(Corners);
    // The midpoint of the top-right and bottom-left fitted corners is the hole's centre.
    const TGPPointF C = PointFLerp(Corners.TopRight, Corners.BottomLeft, 0.5f);
    // For example, a centre found at (-9.5, 10.3) gives Result (19.5, -0.3).
    Result = { HoleCentre - C.X, HoleCentre - C.Y };
    FDetector.SendCommand("PU0,1000;!PG;");
    ShowResult();
}

void TAutoOffsetController::ShowResult()
{
    // Three decimals, placed where the wizard texts carry the xos and yos placeholders.
    const std::string X = plat::Format("%.3f", { Result.X });
    const std::string Y = plat::Format("%.3f", { Result.Y });
    auto Fill = [&](std::string Text) {
        return ReplacePlaceholder(ReplacePlaceholder(std::move(Text), "xos", X), "yos", Y);
    };
    Texts.Title = Fill(WizardText("Step4Caption", "Laser Offset Calculated"));
    Texts.Body = Fill(WizardText("Step4Body", "Correct Offset: (xos) , (yos)"));
    NextVisible = false;
    FinishedVisible = true;
    FUI.Changed();
}

void TAutoOffsetController::FinishedClick()
{
    // Finished is made visible only by ShowResult, so Result holds a measurement by the time this
    // runs.
    FDetector.LaserOffsetX = Result.X;
    FDetector.LaserOffsetY = Result.Y;
}

// The dialog

TAutoOffsetFrm::TAutoOffsetFrm(
    TMarqDetector& Detector, const plat::TMemIniFile* WizTexts, TCutterPictures Pictures, QWidget* Parent)
    : TCalibrationFrm(TAutoOffsetController::SectionName, Parent)
    , Controller(Detector, WizTexts, *this, [this, &Detector, Pictures](TGPPointF& Position) {
        // Pictures is captured by copy here, before the constructor body moves it into the picture
        // box.
        return TMoveCutterFrm::PositionLaser(Detector, Position, Pictures, this);
    })
{
    auto* Layout = new QVBoxLayout(this);
    AddWizardTexts(Layout, "lbcaption")->setMinimumHeight(120);
    pb = new TCutterPictureBox(std::move(Pictures), this);
    Layout->addWidget(pb);
    AddWizardButtons(
        Layout, "Finished", [this] { Controller.NextClick(); }, [this] { Controller.FinishedClick(); });
    TransMan().TranslateForm(this);
    // Show ends in Changed, which draws on pb, so it must come after pb is created.
    Controller.Show();
}

void TAutoOffsetFrm::Changed()
{
    ShowWizard(Controller.Texts, Controller.NextVisible, Controller.NextEnabled, Controller.FinishedVisible);
    // Once the square is cut, the white strip shows where it was.
    std::vector<TPictureFill> Fills { { QRect(75, 150, 150, 60), Qt::black } };
    if (Controller.Step > 0)
        Fills.push_back({ QRect(180, 20, 20, 150), Qt::white });
    pb->SetFills(std::move(Fills));
}
