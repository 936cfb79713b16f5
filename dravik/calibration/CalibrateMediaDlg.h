#pragma once

#include "CalibrationFrmClass.h"
#include "ScanMarkUtilsV2.h"

#include <utility>
#include <vector>

class QCheckBox;
class QProgressBar;
class TChartPanel;

// The media sensitivity sweep: with the sensor inside a printed side mark, the mark's
// edges are scanned at every sensitivity from 4 to 20 and the value whose edges
// scatter least, with its neighbours, is proposed.
class TCalibrateMediaController {
public:
    static constexpr const char* SectionName = "CalibrateMediaFrm";
    static constexpr int FirstSV = 4;
    static constexpr int LastSV = 20;
    // The first failed scan's index when every scan succeeds.
    static constexpr int NoFailure = 20;

    // (SV, score) points of the chart.
    using TSeries = std::vector<std::pair<int, float>>;

    TCalibrateMediaController(TMarqDetector& Detector, const plat::TMemIniFile* WizTexts, ICalibrationUI& UI);

    TWizardTexts Texts;
    // The proposed sensitivity; 0 for none.
    int ResultSV = 0;
    bool NextVisible = true;
    bool NextEnabled = true;
    bool ApplyVisible = false;
    // The chart, the progress bar and "Abort Calibration" are shown while it runs, and
    // "Next" starts nothing.
    bool Running = false;
    int Progress = 0;
    // "Perform quick test (not as accurate)": fewer probes per mark.
    bool FastTest = false;
    TSeries Series1;
    TSeries Series2;

    void Show();
    void NextClick();
    // "Abort Calibration" checked or unchecked.
    void AbortChanged(bool Checked) { FDetector.Aborted = Checked; }
    // The window goes while the sweep runs: it stops as on "Abort Calibration".
    void Stop() { AbortChanged(true); }
    // "Apply": the detector takes the proposed sensitivity.
    void ApplyClick();

    // The sensitivity the scores propose: the scores smoothed over three neighbours, in
    // three ever narrower ranges below the first failed scan (FirstFailed, an index of
    // Scores), the lowest smoothed score of the last range; 0 when that range is empty.
    // Smoothed receives the smoothed points of all three ranges.
    static int PickSV(const std::vector<float>& Scores, int FirstFailed, TSeries& Smoothed);

    std::string WizardText(std::string_view Key, std::string_view Default) const;

private:
    bool FindSideMark(TMarkObj& Mark, int UserSV);
    // Scores every sensitivity; false when aborted.
    bool Sweep(std::vector<float>& Scores, int& FirstFailed);
    // With the side mark's centre found: the centre made the origin, the sweep around
    // it, and the head back there; ResultSV when the sweep was whole.
    void SweepAround(const TGPPointF& Centre);
    // The head moves to a point and the cutter takes it as its origin, the page
    // command without the release's pause; false when either could not be sent.
    bool NewOriginAt(const TGPPointF& Point);
    void SayUnableToCommunicate();
    void Finish();
    void BackToStart();

    TMarqDetector& FDetector;
    const plat::TMemIniFile* FWizTexts;
    ICalibrationUI& FUI;
    std::string FStartTitle;
    std::string FStartBody;
};

// "Calibrate Media".
class TCalibrateMediaFrm : public TCalibrationFrm {
    Q_OBJECT
public:
    TCalibrateMediaFrm(TMarqDetector& Detector, const plat::TMemIniFile* WizTexts, QWidget* Parent = nullptr);

    TCalibrateMediaController Controller;

private:
    void Changed() override;
    void StopStep() override { Controller.Stop(); }

    TChartPanel* Chart1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QCheckBox* cFastTest = nullptr;
    QCheckBox* cAbort = nullptr;
};
