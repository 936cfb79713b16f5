// Plot lines from outside, as the cutter controller reads them: the contours read
// are written back as plot lines, which read back to the same points; every contour
// then gets its overcut and blade-offset copies, which keep to their shapes.

#include "FuzzSupport.h"

#include "FileText.h"
#include "MarqJobFile.h"
#include "RawCutGeo.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The settings the job window allows: overcut 0 to 4 mm, blade offset -2 to 2 mm.
struct TCutSettings {
    float Overcut = 0;
    float BladeOffset = 0;
    float StepAngle = 0;
    TGPPointF ExitDirection { 1, 0 };
};

TCutSettings TakeSettings(const uint8_t*& Data, size_t& Size)
{
    TCutSettings Settings;
    if (Size < 4)
        return Settings;
    Settings.Overcut = Data[0] / 64.0f;
    Settings.BladeOffset = (Data[1] - 128) / 64.0f;
    Settings.StepAngle = static_cast<float>(Data[2]);
    const double Turn = Data[3] * (2 * M_PI / 256);
    Settings.ExitDirection = { static_cast<float>(std::cos(Turn)), static_cast<float>(std::sin(Turn)) };
    Data += 4;
    Size -= 4;
    return Settings;
}

bool WithinSlab(const TSimpleContour& Contour)
{
    for (int I = 0; I < Contour.Count(); ++I) {
        const TSimplePt* P = Contour.PointAt(I);
        if (std::fabs(P->X) > MarqMaxSizeMM || std::fabs(P->Y) > MarqMaxSizeMM)
            return false;
    }
    return true;
}

std::vector<std::string> WritePlotLines(const TSimpleContourList& List)
{
    std::vector<std::string> Lines;
    for (int C = 0; C < List.Count(); ++C) {
        const TSimpleContour& Contour = *List.Items(C);
        for (int I = 0; I < Contour.Count(); ++I) {
            const TGPPointF P = Contour.PointAt(I)->AsPointF();
            Lines.push_back(I == 0 ? MarqPenUpLine(P) : MarqPenDownLine(P));
        }
    }
    return Lines;
}

bool SamePoints(const TSimpleContour& A, const TSimpleContour& B, int Count)
{
    if (A.Count() < Count || B.Count() < Count)
        return false;
    for (int I = 0; I < Count; ++I)
        if (A.PointAt(I)->X != B.PointAt(I)->X || A.PointAt(I)->Y != B.PointAt(I)->Y)
            return false;
    return true;
}

double Distance(const TSimplePt& A, const TSimplePt& B)
{
    return std::hypot(static_cast<double>(A.X) - B.X, static_cast<double>(A.Y) - B.Y);
}

double Magnitude(const TSimplePt& P)
{
    return std::fmax(std::fabs(P.X), std::fabs(P.Y));
}

// The overcut copy is the contour itself followed, for a closed contour, by a run
// along its own start no longer than the overcut. The run is measured from the first
// point, where the walk along the segments starts; the last point, from which the knife
// goes on, may lie up to 0.0316 mm beside it.
void CheckOvercut(const TSimpleContour& Contour, float Length)
{
    const auto Copy = Contour.OvercutCopy(Length);
    fuzz::Check(Copy != nullptr, "a contour of points has an overcut copy");
    fuzz::Check(SamePoints(*Copy, Contour, Contour.Count()), "the overcut copy starts with the contour");
    if (!Contour.IsClosed()) {
        fuzz::Check(Copy->Count() == Contour.Count(), "an open contour gets no overcut");
        return;
    }
    fuzz::Check(Copy->Count() <= 2 * Contour.Count(), "the overcut runs at most once round");
    double Run = 0;
    double Scale = 0;
    const TSimplePt* From = Contour.PointAt(0);
    for (int I = Contour.Count(); I < Copy->Count(); ++I) {
        const TSimplePt* To = Copy->PointAt(I);
        Run += Distance(*From, *To);
        Scale = std::fmax(Scale, Magnitude(*To));
        From = To;
    }
    // Lengths are singles, so the run may exceed the overcut by their rounding, and by
    // the snap to a vertex within 0.1 mm.
    fuzz::Check(!(Run > Length + 0.1 + 1e-5 * (Scale + Run) * Copy->Count()), "the overcut is no longer than asked");
}

// Every point of the blade-offset copy lies the offset away from one of the
// contour's points, in the contour's order.
void CheckBladeOffset(const TSimpleContour& Contour, const TCutSettings& Settings)
{
    const auto Copy = Contour.BladeOffsetCopy(Settings.ExitDirection, Settings.BladeOffset, Settings.StepAngle);
    fuzz::Check(Copy != nullptr, "a contour of points has a blade-offset copy");
    fuzz::Check(Copy->Count() >= Contour.Count(), "every point keeps at least one offset point");
    const double Offset = std::fabs(Settings.BladeOffset);
    int Vertex = 0;
    for (int I = 0; I < Copy->Count(); ++I) {
        const TSimplePt& P = *Copy->PointAt(I);
        const auto Fits = [&](int V) {
            const TSimplePt& Q = *Contour.PointAt(V);
            // A point that repeats its predecessor has no direction and stays put.
            const double Slack = 1e-3 + 1e-5 * (Magnitude(Q) + Offset);
            const double D = Distance(P, Q);
            return std::fabs(D - Offset) <= Slack || D <= Slack;
        };
        while (Vertex < Contour.Count() && !Fits(Vertex))
            ++Vertex;
        fuzz::Check(Vertex < Contour.Count(), "a blade-offset point lies the offset away from its vertex");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const TCutSettings Settings = TakeSettings(Data, Size);
    TSimpleContourList Read;
    Read.LoadFromPlotLines(plat::SplitLines(fuzz::AsText(Data, Size)));
    for (int C = 0; C < Read.Count(); ++C)
        fuzz::Check(Read.Items(C)->Count() >= 2, "every contour read has a segment");

    TSimpleContourList Slab;
    for (int C = 0; C < Read.Count(); ++C)
        if (WithinSlab(*Read.Items(C)))
            Slab.Add(Read.Items(C)->Copy());
    TSimpleContourList Again;
    Again.LoadFromPlotLines(WritePlotLines(Slab));
    fuzz::Check(Again.Count() == Slab.Count(), "every contour written back reads back");
    for (int C = 0; C < Slab.Count(); ++C) {
        const TSimpleContour& Original = *Slab.Items(C);
        fuzz::Check(
            Again.Items(C)->Count() == Original.Count() && SamePoints(*Again.Items(C), Original, Original.Count()),
            "a contour written back reads back to the same points");
    }

    for (int C = 0; C < Read.Count(); ++C) {
        CheckOvercut(*Read.Items(C), Settings.Overcut);
        CheckBladeOffset(*Read.Items(C), Settings);
    }
    return 0;
}
