#pragma once

#include "ReleaseObjClass.h"

#include <QPointF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// How lengths are shown to the user: the display unit, the document scale
// (millimetres per document unit), length and size texts, ruler labels and the
// round ruler steps of each unit family.

// One range of a unit's step table.
struct TStepRange {
    double MinStep = -1;
    double UpTo = -1;
};

// The display unit: its names, how its numbers are written and its ruler steps.
class TUserUnit : public TObject {
public:
    static constexpr int RangeCount = 3;

    double UnitsPerMM = 0;
    int32_t InchesPerFoot = 0;
    std::string LongName;
    std::string Suffix;
    std::string MajorSuffix;
    std::array<TStepRange, RangeCount> StepRanges {};
    std::array<uint8_t, RangeCount> StepKinds {};
    std::array<int32_t, RangeCount> Subdivisions {};
    int32_t StepDecimals = 0;
    bool RulerFractions = false;
    uint8_t StepTableKind = 0;
    int32_t Decimals = 3;
    int32_t Precision = 8;
    bool LengthFractions = false;
    double FractionTolerance = 0.0001;
    int32_t MaxDenominator = 32;
    bool FeetInches = false;
    bool AddSuffixOnRuler = false;

    // Loads table 1 (metric), 2 (inch) or 3 (feet and yards); any other kind
    // leaves every range reset.
    void SetStepTable(uint8_t Kind);
    // A round step near |X| from the step table, with its subdivisions; also sets
    // StepDecimals, the decimals the step needs.
    void NiceStep(double X, double& Step, int32_t& Subdivisions);

    std::string FormatValue(int32_t Decimals, bool Fractions, double Value, bool AddSuffix) const;
    // Fixed-point text with Precision significant digits and Decimals decimals.
    std::string FormatFixed(double Value, int32_t Decimals) const;
    // A whole number and a fraction of at most MaxDenominator: "2 1/2", "-1/4".
    std::string FormatFraction(double Value) const;
};

// The 1-2-5 step of X > 0: 2 or 5 times the power of ten at or below X, the first
// that X does not exceed (that X is below, when Strict), else the next power of ten.
// X is compared with those steps themselves, so a value on one (or off it by no more
// than a double's representation error) is decided exactly.
double OneTwoFiveStep(double X, bool Strict);

// Maps X onto the sequence of a step kind (1 to 5); 0 for X <= 0 or an unknown
// kind.
double StepOfKind(uint8_t Kind, double X);

// Value rounded to Digits significant digits, half away from zero as the number
// text rounds.
double RoundToSignificant(double Value, int32_t Digits);

// A continued-fraction approximation of X within Tol whose denominator stays at
// most MaxDen; false when there is none (Num = X, Den = 1 for an integral X).
bool ApproximateFraction(int32_t MaxDen, double Tol, double X, double& Num, double& Den);

class TWorkSpace;

// The workspace's observers, called from the last added to the first.
class TObserverList {
public:
    using TObserver = std::function<void(TWorkSpace& Sender)>;

    // Returns a handle for Remove.
    int Add(TObserver Observer);
    void Remove(int Handle);
    int Count() const { return static_cast<int>(FEntries.size()); }
    void NotifyAll(TWorkSpace& Sender) const;

private:
    std::vector<std::pair<int, TObserver>> FEntries;
    int FNextHandle = 1;
};

// Bits of the Flags of the length formatting.
constexpr uint32_t flAddSuffix = 1;
constexpr uint32_t flPlainDecimals = 2;

class TWorkSpace : public TObject {
public:
    TWorkSpace();

    // Display unit codes 0 to 8 (millimetres, centimetres, metres, inches, feet,
    // feet and inches, yards, pixels, document pixels); other codes are ignored.
    void SetUnitSystem(uint8_t Code);
    // A scale of 0 is an assertion failure.
    void SetScale(double S);
    void SetScaleNumerator(double N);
    void SetScaleDenominator(double D);

    double DocToDisplay(double X) const { return X * FDocToDisplayFactor; }
    double DisplayToDoc(double X) const { return X * FDisplayToDocFactor; }

    const std::string& GetUnitSuffix() const { return FUnit->Suffix; }
    std::string FormatLength(uint32_t Flags, double Value) const;
    std::string FormatX(uint32_t Flags, double Value) const { return FormatLength(Flags, Value); }
    std::string FormatY(uint32_t Flags, double Value) const { return FormatLength(Flags, Value); }
    std::string FormatSize(QPointF Size, uint32_t Flags) const;

    // The ruler callbacks: a round step near Value (document units) and the label
    // of a ruler value.
    void GetRulerStep(double Value, double& Step, int32_t& Subdivisions);
    std::string FormatRulerValue(double Value) const;

    double Scale() const { return FScale; }
    double InvScale() const { return FInvScale; }
    double DocToDisplayFactor() const { return FDocToDisplayFactor; }
    double DisplayToDocFactor() const { return FDisplayToDocFactor; }
    double ScaleNumerator() const { return FScaleNumerator; }
    double ScaleDenominator() const { return FScaleDenominator; }
    uint8_t UnitCode() const { return FUnitCode; }
    TUserUnit& Unit() { return *FUnit; }
    const TUserUnit& Unit() const { return *FUnit; }
    TObserverList& Observers() { return FObservers; }

    std::function<void(TWorkSpace& Sender)> OnUnitChange;

private:
    void ConfigureUnit(uint8_t Code);
    void UpdateFactors();

    double FScale = 1;
    double FInvScale = 1;
    double FDocToDisplayFactor = 1;
    double FDisplayToDocFactor = 1;
    double FScaleNumerator = 1000000;
    double FScaleDenominator = 1000000;
    std::unique_ptr<TUserUnit> FUnit;
    uint8_t FUnitCode = 0;
    TObserverList FObservers;
};

// The one workspace of the program. Made on first use as the system starts it:
// feet and inches at scale 0.01, until the main window selects its own unit.
TWorkSpace& WorkSpace();
// What each program's main window sets: whole millimetres at scale 1.
void UseWholeMillimetres(TWorkSpace& Space);
