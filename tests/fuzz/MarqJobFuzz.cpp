#include "FuzzSupport.h"

#include "MarqJobFile.h"
#include "NeutralFloat.h"
#include "RawCutGeo.h"
#include "ScanMarkUtilsV2.h"

#include <algorithm>
#include <memory>

// A Marq job file of any text, read with both key sets: a file either reader takes is
// written back to text that reads back to the same file; then Dravik works on it as a
// job run does (contours from the plot lines, sections, mark rows, every point mapped,
// overcut and blade-offset copies of every contour).
namespace {

void CheckRoundTrip(const TMarqJobFile& File, std::span<const std::string_view> Keys)
{
    const std::string Text = File.SaveToText();
    TMarqJobFile Again;
    std::string Error;
    fuzz::Check(Again.LoadFromText(Text, Error, Keys), "a written file reads back");
    fuzz::Check(Again.SaveToText() == Text, "a file read back writes the same text");
}

void WorkOnJob(const TMarqJobFile& File)
{
    auto Contours = std::make_unique<TSimpleContourList>();
    {
        TNeutralFloatScope Neutral;
        if (!Contours->LoadFromPlotLines(File.PlotLines))
            return;
    }
    Contours->Shift(File.PlotShiftX, File.PlotShiftY);
    TMarqDetector Detector;
    Detector.Params() = File.ParamLines;
    Detector.SetJob(std::move(Contours));
    Detector.StartJob(File.PW, File.PH);
    const int Highest = Detector.AssignSections();
    fuzz::Check(Highest >= 0 && Highest <= static_cast<int>(Detector.SectionPositions().size()),
        "sections are numbered by the positions");
    Detector.CrossVector = { File.PW, 0 };
    Detector.BuildMarkRows({ 0, 1 }, 1);
    for (int I = 0; I < Detector.Job().Count(); ++I) {
        const TSimpleContour& C = *Detector.Job().Items(I);
        for (int P = 0; P < C.Count(); ++P)
            Detector.MapToMedia(C.PointAt(P)->AsPointF());
        const std::unique_ptr<TSimpleContour> Over = C.OvercutCopy(std::clamp(File.OC, 0.0f, 4.0f));
        fuzz::Check(Over && Over->Count() >= C.Count(), "an overcut copy keeps every point");
        C.BladeOffsetCopy({ 0, 0 }, File.BC, 45);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const std::string_view Text = fuzz::AsText(data, size);
    std::string Error;
    TMarqJobFile JobWindowFile;
    if (JobWindowFile.LoadFromText(Text, Error, MarqJobReaderKeys))
        CheckRoundTrip(JobWindowFile, MarqJobReaderKeys);
    TMarqJobFile File;
    if (!File.LoadFromText(Text, Error, MarqDetectionReaderKeys))
        return 0;
    CheckRoundTrip(File, MarqDetectionReaderKeys);
    WorkOnJob(File);
    return 0;
}
