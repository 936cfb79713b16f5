/*
 * Finds the laser sensitivity (SV) that reads printed marks best. Next first finds a side mark
 * near the laser, trying the user's SV and then 7, 6 and 5. It then makes that mark's centre the
 * cutter origin and sweeps from FirstSV to LastSV, scoring each edge scan. PickSV smooths the
 * scores and takes the lowest as ResultSV, and Apply writes it into the detector. The detector's
 * SV is put back to the user's value on every way out of the run. The dialog is the UI: Changed
 * draws texts, progress, the abort box and both chart series.
 */
#include "CalibrateMediaDlg.h"

#include "ChartPanelClass.h"
#include "FormWidgets.h"
#include "NumberText.h"
#include "TransManClass.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// A smoothed score counts only below this.
constexpr float ScoreLimit = 2147483648.0f;

} // namespace

TCalibrateMediaController::TCalibrateMediaController(
    TMarqDetector& Detector, const plat::TMemIniFile* WizTexts, ICalibrationUI& UI)
    : FDetector(Detector)
    , FWizTexts(WizTexts)
    , FUI(UI)
{
    Texts = { "Calibrate Media", "Calibrate Media",
        "Please place the laser dot inside one of the side marks of the printed media, then press Next" };
}

std::string TCalibrateMediaController::WizardText(std::string_view Key, std::string_view Default) const
{
    return ReadWizText(FWizTexts, SectionName, Key, Default);
}

void TCalibrateMediaController::Show()
{
    Texts.Caption = WizardText("Caption", Texts.Caption);
    Texts.Title = WizardText("Step1Caption", Texts.Title);
    Texts.Body = WizardText("Step1Body", Texts.Body);
    FUI.Changed();
}

int TCalibrateMediaController::PickSV(const std::vector<float>& Scores, int FirstFailed, TSeries& Smoothed)
{
    // The mean of the scores at SV s - 1, s and s + 1.
    auto Mean = [&](int S) {
        double Sum = 0;
        // Averages Scores[S-5..S-3]. An index outside Scores counts as 0 but still divides by 3:
        // with Scores {a, b}, Mean(5) is (a+b)/3.
        for (int K = S - 5; K <= S - 3; ++K)
            Sum += K >= 0 && K < static_cast<int>(Scores.size()) ? Scores[static_cast<size_t>(K)] : 0.0f;
        return static_cast<float>(Sum / 3);
    };
    Smoothed.clear();
    int Best = 0;
    // Three passes, each one index narrower at both ends. Every pass adds its points to Smoothed,
    // but only the last pass's Best is returned.
    for (int Narrow = 0; Narrow < 3; ++Narrow) {
        const int First = 5 + Narrow;
        // For example, FirstFailed 12 gives S from 5 to 11 in the first pass and from 7 to 9 in
        // the last. An empty range leaves Best at 0.
        const int Last = FirstFailed - 1 - Narrow;
        float BestScore = ScoreLimit;
        Best = 0;
        for (int S = First; S <= Last; ++S) {
            const float A = Mean(S);
            Smoothed.push_back({ S, A });
            if (A < BestScore) {
                BestScore = A;
                Best = S;
            }
        }
    }
    return Best;
}

bool TCalibrateMediaController::FindSideMark(TMarkObj& Mark, int UserSV)
{
    for (int SV : { UserSV, 7, 6, 5 }) {
        if (FDetector.Aborted)
            break;
        // The SV tried last stays set on the detector. NextClick restores the user's value
        // afterwards.
        FDetector.SV = SV;
        Mark.ResetMeasured();
        Mark.ClearEdgePoints();
        Mark.SetSearchPoint({ 0, 0 });
        if (FDetector.FindMark(Mark))
            return true;
    }
    return false;
}

bool TCalibrateMediaController::Sweep(std::vector<float>& Scores, int& FirstFailed)
{
    FirstFailed = NoFailure;
    for (int SV = FirstSV; SV <= LastSV; ++SV) {
        const int K = SV - FirstSV;
        // Progress is the sweep index, matching the bar's range. ProcessMessages lets the abort
        // box be clicked mid-sweep, so Aborted is tested right after it.
        Progress = K;
        FUI.Changed();
        FUI.ProcessMessages();
        if (FDetector.Aborted)
            return false;
        FDetector.SV = SV;
        TMarkObj Mark(0, 0, 0, TMarkObj::StandardWidth, TMarkObj::StandardHeight);
        const bool Found = FastTest ? FDetector.MarkEdgeScan(Mark, 2, 3) : FDetector.MarkEdgeScan(Mark, 6, 12);
        TMarkCorners Corners;
        Mark.GetCorners(Corners);
        Mark.FitResidual(Corners);
        float Score = 3 * Mark.ResidualRMS();
        // A failed scan scores 0, and FirstFailed keeps the lowest such index. PickSV's windows
        // end before FirstFailed, so these zeros do not win.
        if (!Found) {
            Score = 0;
            FirstFailed = std::min(FirstFailed, K);
        }
        Scores.push_back(Score);
        Series1.push_back({ SV, Score });
    }
    // Returns false only when stopped.
    return true;
}

void TCalibrateMediaController::NextClick()
{
    // "Next" again while the sweep runs starts nothing.
    if (Running)
        return;
    Series1.clear();
    Series2.clear();
    Running = true;
    Progress = 0;
    AbortChanged(false);
    FUI.Changed();
    // If the command fails, Running is reset and the step-1 texts stay, with Next still enabled.
    if (!FDetector.SendCommand("!PG;")) {
        Running = false;
        SayUnableToCommunicate();
        FUI.Changed();
        return;
    }
    NextEnabled = false;
    const int UserSV = FDetector.SV;
    ResultSV = 0;
    // Saved so that BackToStart can restore the step-1 texts when no SV is found.
    FStartTitle = Texts.Title;
    FStartBody = Texts.Body;
    Texts.Title = WizardText("Step2Running", "Calibrating..");
    Texts.Body = WizardText("Step2BodyRunning",
        "Determining optimum Laser sensitivity value.\r\rPlease wait while the system performs this test. It usually "
        "takes about 5 minutes to collect the required data.");
    FUI.SetBusy(true);
    FUI.Changed();
    try {
        TMarkObj Side(0, 0, 0, TMarkObj::StandardWidth, TMarkObj::StandardHeight);
        const bool Found = FindSideMark(Side, UserSV);
        // Restored straight after the search. Sweep sets each SV itself.
        FDetector.SV = UserSV;
        if (!Found && !FDetector.Aborted)
            FUI.MessageDlg(TranslateMsg("(__Unable to read current mark, please try a different one.__)"),
                TMsgDlgType::mtWarning, mbOK);
        if (Found && !FDetector.Aborted)
            SweepAround(Side.GetCenter());
    } catch (...) {
        // Restores the SV and clears the busy and running state before rethrowing.
        FDetector.SV = UserSV;
        Finish();
        throw;
    }
    FDetector.SV = UserSV;
    Finish();
}

void TCalibrateMediaController::SweepAround(const TGPPointF& Centre)
{
    // The mark's centre becomes the origin every sweep mark is read around.
    if (!NewOriginAt(Centre)) {
        SayUnableToCommunicate();
        return;
    }
    std::vector<float> Scores;
    int FirstFailed = NoFailure;
    const bool Swept = Sweep(Scores, FirstFailed);
    // Whole or stopped, the sweep ends back at the mark's centre, the origin since,
    // and takes it as the origin again.
    const bool Back = NewOriginAt({ 0, 0 });
    // A stopped or unfinished sweep leaves ResultSV at 0, so Finish returns to step 1.
    if (Swept && !FDetector.Aborted)
        ResultSV = PickSV(Scores, FirstFailed, Series2);
    if (!Back)
        SayUnableToCommunicate();
}

bool TCalibrateMediaController::NewOriginAt(const TGPPointF& Point)
{
    // Without the move the cutter would take its origin wherever the head stands.
    return FDetector.MoveTo(Point.X, Point.Y) && FDetector.SendCommand("!PG;");
}

void TCalibrateMediaController::SayUnableToCommunicate()
{
    FUI.MessageDlg(TranslateMsg("(__Unable to communicate with cutter__)"), TMsgDlgType::mtWarning, mbOK);
}

void TCalibrateMediaController::Finish()
{
    FUI.SetBusy(false);
    Running = false;
    AbortChanged(false);
    // 0 means no result: failed search, stop, communication failure or no pick.
    if (ResultSV == 0) {
        BackToStart();
        return;
    }
    Texts.Title = WizardText("Step2Caption", "Operation Complete");
    Texts.Body =
        ReplacePlaceholder(WizardText("Step2Body", "The optimum Laser SV = (SV)"), "SV", plat::IntToStr(ResultSV));
    NextVisible = false;
    ApplyVisible = true;
    FUI.Changed();
}

void TCalibrateMediaController::BackToStart()
{
    Texts.Title = WizardText("Step1Caption", FStartTitle);
    Texts.Body = WizardText("Step1Body", FStartBody);
    NextVisible = true;
    NextEnabled = true;
    ApplyVisible = false;
    FUI.Changed();
}

void TCalibrateMediaController::ApplyClick()
{
    // ApplyVisible is set only when ResultSV is nonzero, so Apply never writes 0.
    FDetector.SV = ResultSV;
}

// The dialog

TCalibrateMediaFrm::TCalibrateMediaFrm(TMarqDetector& Detector, const plat::TMemIniFile* WizTexts, QWidget* Parent)
    : TCalibrationFrm(TCalibrateMediaController::SectionName, Parent)
    , Controller(Detector, WizTexts, *this)
{
    auto* Layout = new QVBoxLayout(this);
    AddWizardTexts(Layout, "lbTitle");
    Chart1 = new TChartPanel(this);
    Chart1->setObjectName("Chart1");
    Chart1->AddSeries(QColor(200, 0, 0));
    Chart1->AddSeries(QColor(0, 160, 0));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, TCalibrateMediaController::LastSV - TCalibrateMediaController::FirstSV);
    cFastTest = CheckBox(this, "cFastTest", "Perform quick test (not as accurate)", false);
    cAbort = CheckBox(this, "cAbort", "Abort Calibration", false);
    for (QWidget* W : std::initializer_list<QWidget*> { Chart1, ProgressBar1, cFastTest, cAbort })
        Layout->addWidget(W);
    AddWizardButtons(
        Layout, "Apply", [this] { Controller.NextClick(); }, [this] { Controller.ApplyClick(); });

    connect(cFastTest, &QCheckBox::toggled, this, [this](bool On) { Controller.FastTest = On; });
    connect(cAbort, &QCheckBox::clicked, this, [this](bool On) { Controller.AbortChanged(On); });
    TransMan().TranslateForm(this);
    // Show ends in Changed, which uses every widget created above.
    Controller.Show();
}

void TCalibrateMediaFrm::Changed()
{
    const TCalibrateMediaController& C = Controller;
    ShowWizard(C.Texts, C.NextVisible, C.NextEnabled, C.ApplyVisible);
    ProgressBar1->setVisible(C.Running);
    ProgressBar1->setValue(C.Progress);
    cAbort->setVisible(C.Running);
    if (!C.Running)
        cAbort->setChecked(false);
    // The chart is rebuilt each time: series 0 holds the raw scores and series 1 the smoothed
    // ones.
    Chart1->ClearAll();
    for (const auto& [SV, Score] : C.Series1)
        Chart1->AddPoint(0, SV, Score);
    for (const auto& [SV, Score] : C.Series2)
        Chart1->AddPoint(1, SV, Score);
}
