#pragma once

#include "Bitmap32.h"
#include "ReleaseObjClass.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One ruler strip drawn into a new 32-bit bitmap: a bottom border, minor and major
// ticks, a number at every major tick, the unit text at one end and a bold origin
// tick. Windows bind the two callbacks to the workspace (GetRulerStep and
// FormatRulerValue) so that the ruler follows the display unit.
class TRulerObjEx : public TObject {
public:
    // Turns a requested step into a round one with its subdivisions.
    using TGetStep = std::function<void(double Requested, double& Step, int32_t& Subdivisions)>;
    using TFormatLabel = std::function<std::string(double Value)>;

    TRulerObjEx();

    // The strip from StartValue to EndValue with Origin as the value 0 of the
    // numbers, Length x Thickness pixels (turned to Thickness x Length when
    // Vertical); null when Length is below 2 or the step callback gives no step.
    std::unique_ptr<TBitmap32> Render(double StartValue, double EndValue, double Origin);

    // The workspace's unit text, steps and labels, as the windows' rulers show them.
    void FollowWorkSpace();

    // Height of "A" in the font, measured on first use.
    int TextHeight();
    int Thickness() { return TextHeight() + 9; }

    std::string FontName = "Tahoma";
    bool Vertical = false;
    int Length = 0;
    int BackAlpha = 220;
    int FontSize = 7;
    QRgb BackColor = qRgb(220, 220, 220);
    std::string UnitText;
    std::string TooLargeText;
    std::string TooSmallText;
    TGetStep OnGetStep;
    TFormatLabel OnFormatLabel;
    double MaxRange = 100000000;
    double MinRange = 1e-8;
    bool HideNegative = false;

private:
    // Turns a vertical strip to stand upright.
    std::unique_ptr<TBitmap32> Finished(std::unique_ptr<QImage> Image) const;

    int FTextHeight = 0;
};

// The step used without a callback: 1, 2 or 5 times a power of ten, 10
// subdivisions; 0 for a request of 0 or less.
void DefaultRulerStep(double Requested, double& Step, int32_t& Subdivisions);
// The label used without a callback: thousands separators and 3 decimals.
std::string DefaultRulerLabel(double Value);
