#pragma once

#include "CutfileDataClass.h"
#include "GeoCurveClass.h"

#include <memory>
#include <span>

// Turns placed curves into segment contours of lines and plain quadratics.
class TCutFileMaker : public TRefObj {
public:
    // One segment contour per contour of the curves, mapped by Placement and
    // written Passes times (an open contour backwards on every second pass). Null
    // for no curves.
    std::unique_ptr<TCutSegContourList> MakeSegContours(
        std::span<TGeoCurve* const> Curves, const TAffine2D& Placement, int Passes) const;
    // Takes over the contours of List and drops the list (List becomes null).
    // Null for a null list.
    TRef<TCutfileData> MakeCutfileData(std::unique_ptr<TCutSegContourList>& List) const;

protected:
    ~TCutFileMaker() override = default;
};
