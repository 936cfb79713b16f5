/*
 * Builds cut segment contours from curves. A curve whose point weights are not all 0 or 16384 is
 * first replaced by a quadratic copy. Each contour is turned into splines, the splines are mapped
 * by the placement, and they are then written as line or quadratic segments once per pass.
 * MakeCutfileData moves the finished contours into one shared TCutfileData.
 */
#include "kxCutfileMakerUtils.h"

#include "QRSplineClass.h"

namespace {

// True when some conic of the curve is not a plain parabola.
bool HoldsTrueConic(const TGeoCurve& Curve)
{
    for (const TCurvePt& p : Curve.Points())
        if (p.Weight != 0 && p.Weight != 16384)
            return true;
    return false;
}

TCutSeg SegOf(const TQRSpline& Spline, bool Backward)
{
    // Going backward swaps start and end and keeps the control point, which traces the same curve
    // in reverse.
    const TGPPointF& start = Backward ? Spline.E() : Spline.S();
    const TGPPointF& end = Backward ? Spline.S() : Spline.E();
    return Spline.IsLine() ? TCutSeg::MakeLine(start, end) : TCutSeg::MakeCurve(start, end, Spline.C());
}

} // namespace

std::unique_ptr<TCutSegContourList> TCutFileMaker::MakeSegContours(
    std::span<TGeoCurve* const> Curves, const TAffine2D& Placement, int Passes) const
{
    if (Curves.empty())
        return nullptr;
    const TRef<IMatrix> placement = Affine2DToIMatrix(Placement);
    auto result = std::make_unique<TCutSegContourList>();
    int32_t id = -1;
    for (TGeoCurve* source : Curves) {
        // copy owns the converted curve until the end of this iteration, so curve stays valid
        // while its splines are made.
        std::unique_ptr<TGeoCurve> copy;
        TGeoCurve* curve = source;
        if (curve != nullptr && HoldsTrueConic(*curve)) {
            copy = CopyCurveAsQuadratics(curve);
            curve = copy.get();
        }
        if (curve == nullptr)
            continue;
        for (int c = 0; c < curve->ContourCount(); ++c) {
            TGeoContour* contour = curve->GetContour(c);
            auto segs = std::make_unique<TCutSegContour>();
            // Ids are taken before the empty check below, so a dropped contour still uses up a
            // number.
            segs->Id = ++id;
            segs->Attribute1 = curve->Attribute1;
            segs->Attribute2 = curve->Attribute2;
            segs->CurveClosed = curve->Closed;
            // Closed comes from the first point's flag, whereas the pass direction below follows
            // IsClosed().
            segs->Closed = (curve->GetCurvePt(contour->FirstIndex()).Flags & CurvePtContourClosed) != 0;
            std::vector<TQRSpline> splines = contour->MakeSplines();
            for (TQRSpline& s : splines)
                s.Transform(*placement);
            const bool closed = contour->IsClosed();
            // Example: an open contour with three passes runs forward, backward, forward, so each
            // pass starts where the last one ended; a closed contour runs forward every time.
            // Passes below 1 write nothing, and the empty contour is then dropped.
            for (int pass = 1; pass <= Passes; ++pass) {
                if (closed || pass % 2 == 1) {
                    for (const TQRSpline& s : splines)
                        segs->Add(SegOf(s, false));
                } else {
                    for (auto it = splines.rbegin(); it != splines.rend(); ++it)
                        segs->Add(SegOf(*it, true));
                }
            }
            if (segs->Count() > 0)
                result->push_back(std::move(segs));
        }
    }
    return result;
}

TRef<TCutfileData> TCutFileMaker::MakeCutfileData(std::unique_ptr<TCutSegContourList>& List) const
{
    if (!List)
        return nullptr;
    TRef<TCutfileData> data = MakeRef<TCutfileData>();
    for (auto& contour : *List)
        data->Add(std::move(contour));
    List.reset();
    return data;
}
