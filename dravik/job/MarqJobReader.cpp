/*
 * Reads a Marq job file in steps: first its bytes, then its values with the required keys, then
 * its plot lines as contours read with '.' as the decimal point. A file with more contours than
 * the cap is refused, and the rest are moved by the file's plot shift.
 */
#include "MarqJobReader.h"

#include "NeutralFloat.h"

bool ReadMarqJob(
    const std::string& Path, std::span<const std::string_view> RequiredKeys, TMarqJob& Job, std::string& Error)
{
    std::string Bytes;
    TMarqJobFile File;
    if (!ReadMarqJobFileBytes(Path, Bytes, Error) || !File.LoadFromText(Bytes, Error, RequiredKeys))
        return false;
    auto Contours = std::make_unique<TSimpleContourList>();
    {
        // The plot lines are written with '.' whatever the user's separators.
        TNeutralFloatScope Neutral;
        if (!Contours->LoadFromPlotLines(File.PlotLines)) {
            Error = "the plot lines hold no contour";
            return false;
        }
    }
    if (Contours->Count() > MarqMaxJobContours) {
        Error = "the plot lines hold more contours than any job: " + std::to_string(Contours->Count());
        return false;
    }
    Contours->Shift(File.PlotShiftX, File.PlotShiftY);
    // Job is filled only after every step has passed, so a failure at any step leaves it as it
    // was.
    Job.File = std::move(File);
    Job.Contours = std::move(Contours);
    Job.Bytes = std::move(Bytes);
    return true;
}
