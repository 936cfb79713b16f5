#pragma once

#include "CalibrationFrmClass.h"
#include "CutterPictureBox.h"
#include "ScanMarkUtilsV2.h"

class QLabel;

// Nudging the sensor-to-blade offset by typed amounts after a contour was cut, while
// the job run waits for the choice of how to go on.
class TAdjustOffsetController {
public:
    enum TOutcome { CutNext = 0, CutAll = 1, AbortJob = 2 };
    // Which way the cut is to move.
    enum class TDirection { Left, Right, Front, Back };

    // Amounts beyond this (mm) are taken for typing errors.
    static constexpr float MaxAmount = 100;

    TAdjustOffsetController(TMarqDetector& Detector, ICalibrationUI& UI);

    int Outcome = CutNext;

    // lbCurrOS: the offsets with three decimals.
    std::string CurrentText() const;
    // Asks for an amount and moves the offset by it; texts that are no number, zero
    // and amounts over 100 mm change nothing.
    void Adjust(TDirection Direction);
    // "Abort Job": true when the user confirms, with Outcome set.
    bool AbortClick();

    // A decimal number with '.' or ',' as the separator.
    static bool ParseAmount(const std::string& Text, float& Value);

private:
    TMarqDetector& FDetector;
    ICalibrationUI& FUI;
};

// "Adjust Laser Offset".
class TAdjustOffsetFrm : public TCalibrationFrm {
    Q_OBJECT
public:
    TAdjustOffsetFrm(TMarqDetector& Detector, TCutterPictures Pictures = {}, QWidget* Parent = nullptr);

    TAdjustOffsetController Controller;

    // Shows the dialog modally and returns its outcome.
    static int Execute(TMarqDetector& Detector, TCutterPictures Pictures = {}, QWidget* Parent = nullptr);

protected:
    void reject() override;

private:
    void Changed() override;

    QLabel* lbCurrOS = nullptr;
};
