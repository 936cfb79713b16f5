#pragma once

#include "CalibrationFrmClass.h"
#include "CutterPictureBox.h"
#include "ScanMarkUtilsV2.h"

#include <cstdint>
#include <functional>

// The sensor-to-blade offset wizard: the blade cuts a 20 mm square with a tail to the
// corner, the user peels it out, the sensor finds the hole and the offset is where the
// hole was seen against where it was cut.
class TAutoOffsetController {
public:
    // Lets the user jog the sensor over the hole; true, with the position, when accepted.
    using TPositionLaser = std::function<bool(TGPPointF& Position)>;

    static constexpr const char* SectionName = "AutoOffsetFrm";
    // The square, a tail from its corner through the centre, and the head parked away.
    static constexpr const char* SquareCommand =
        "!PG;PU0,0;PD800,0;PD800,800;PD0,800;PD0,0;PD400,400;PD200,600;PU2000,400;";

    TAutoOffsetController(
        TMarqDetector& Detector, const plat::TMemIniFile* WizTexts, ICalibrationUI& UI, TPositionLaser PositionLaser);

    TWizardTexts Texts;
    // 0 before the square is cut, 1 after.
    int Step = 0;
    TGPPointF Result { 0, 0 };
    bool NextVisible = true;
    bool NextEnabled = true;
    bool FinishedVisible = false;
    // A step drives the cutter; "Next" meanwhile starts nothing.
    bool Running = false;

    // The window's texts as the wizard file has them.
    void Show();
    // A "Next" within the double-click interval of the one that cut the square is the
    // rest of a double click or a key pressed twice, not the user done peeling the
    // square out: it starts nothing.
    void NextClick();
    // The window goes while a step runs: the detector stops its scans, for this step
    // alone.
    void Stop();
    // Takes the measured offset into the detector.
    void FinishedClick();

    std::string WizardText(std::string_view Key, std::string_view Default) const;

private:
    bool RepeatOfTheCut(int64_t Now) const;
    void CutSquare();
    void MeasureHole();
    // Finds the hole near the mark's place, first with the wizard's sensitivity, then
    // with the user's, then after the user has placed the sensor.
    bool FindHole(std::unique_ptr<TMarkObj>& Hole, int UserSV);
    bool Rescan(TMarkObj& Hole);
    void ShowResult();
    void SetTexts(std::string_view TitleKey, std::string_view TitleDefault, std::string_view BodyKey,
        std::string_view BodyDefault);

    TMarqDetector& FDetector;
    const plat::TMemIniFile* FWizTexts;
    ICalibrationUI& FUI;
    TPositionLaser FPositionLaser;
    bool FStopped = false;
    // When the last "Next" of step 0 came; once the square is cut, that of the one
    // that cut it.
    int64_t FCutNextAt = 0;
};

// "Calibrate Offset".
class TAutoOffsetFrm : public TCalibrationFrm {
    Q_OBJECT
public:
    TAutoOffsetFrm(TMarqDetector& Detector, const plat::TMemIniFile* WizTexts, TCutterPictures Pictures = {},
        QWidget* Parent = nullptr);

    TAutoOffsetController Controller;

private:
    void Changed() override;
    void StopStep() override { Controller.Stop(); }

    TCutterPictureBox* pb = nullptr;
};
