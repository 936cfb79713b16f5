// Section positions from the mark command of a Marq job file: what the detector
// keeps is ascending, within the slab and bounded in count; written back as the slab
// builder lists them, the positions read back the same, and the mark rows hold a
// pair at the start and at each position.

#include "FuzzSupport.h"

#include "NeutralFloat.h"
#include "ScanMarkUtilsV2.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<float> ReadPositions(TMarqDetector& Detector, std::string MarkCmd)
{
    Detector.Params() = { "MARKCMD=" + std::move(MarkCmd) };
    Detector.StartJob(200.0f, 1000.0f);
    return Detector.SectionPositions();
}

// The list as the slab builder writes it: a leading 0, then the positions.
std::string WriteMarkCmd(const std::vector<float>& Positions)
{
    std::string List = "0";
    for (float Position : Positions)
        List += "," + NeutralFloatToStr(static_cast<double>(Position));
    return "< VESK_LABEL_EX >[ QVM_W=7.5 QVM_MARKVALUES=" + List + " TEXT=\"x\" ]";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TMarqDetector Detector;
    const std::vector<float> Positions = ReadPositions(Detector, std::string(fuzz::AsText(Data, Size)));
    fuzz::Check(Positions.size() <= TMarqDetector::MaxSectionCount, "the count of positions is bounded");
    for (size_t I = 0; I < Positions.size(); ++I) {
        fuzz::Check(
            std::isfinite(Positions[I]) && Positions[I] > 0 && Positions[I] <= TMarqDetector::MaxSectionPosition,
            "a position lies within the slab");
        fuzz::Check(I == 0 || Positions[I - 1] < Positions[I], "positions ascend without repeats");
    }

    TMarqDetector Again;
    fuzz::Check(
        ReadPositions(Again, WriteMarkCmd(Positions)) == Positions, "positions written back read back the same");

    Detector.BuildMarkRows({ 0, 1 }, 1.0f);
    fuzz::Check(Detector.NearRow().size() == Positions.size() + 1 && Detector.FarRow().size() == Positions.size() + 1,
        "a mark pair at the start and at every position");
    for (size_t I = 0; I < Positions.size(); ++I)
        fuzz::Check(Detector.NearRow()[I + 1]->FeedPos == Positions[I], "each pair sits at its position");
    return 0;
}
