/*
 * Turns segment-based cut contours into the point lists of TCutContour, optionally mapping every
 * point by a matrix. TCutfileData owns the segment contours and hands them out by index.
 */
#include "CutfileDataClass.h"

TCutSeg TCutSeg::MakeCurve(const TGPPointF& Start, const TGPPointF& End, const TGPPointF& Control)
{
    // The braces fill Kind, End, Control and Start in declaration order, so the arguments are
    // passed in a different order than they are received.
    return { Curve, End, Control, Start };
}

TCutSeg TCutSeg::MakeLine(const TGPPointF& Start, const TGPPointF& End)
{
    // A line stores its start twice, as Control and as Start.
    return { Line, End, Start, Start };
}

const TCutSeg* TCutSegContour::GetSeg(int I) const
{
    return I >= 0 && I < Count() ? &FSegs[I] : nullptr;
}

std::unique_ptr<TCutContour> TCutSegContour::MakeCutContour(const IMatrix* M) const
{
    auto contour = std::make_unique<TCutContour>();
    contour->Id = Id;
    contour->Zone = Zone;
    contour->Attribute1 = Attribute1;
    contour->Attribute2 = Attribute2;
    const auto map = [&](const TGPPointF& P) { return M != nullptr ? M->TransformPoint(P) : P; };
    for (const TCutSeg& seg : FSegs) {
        // Each segment adds its start, its control if it is a curve, then its end. AddPoint drops
        // a point within 0.05 of the last one, so a start equal to the previous end is not
        // duplicated.
        contour->AddPoint(map(seg.Start), 0);
        if (seg.Kind == TCutSeg::Curve)
            contour->AddPoint(map(seg.Control), CutPtControl);
        contour->AddPoint(map(seg.End), 0);
    }
    return contour;
}

void TCutfileData::Add(std::unique_ptr<TCutSegContour> Contour)
{
    // A null contour is ignored, so GetContour never returns a null entry for an index in range.
    if (Contour)
        FContours.push_back(std::move(Contour));
}

TCutSegContour* TCutfileData::GetContour(int I) const
{
    return I >= 0 && I < Count() ? FContours[I].get() : nullptr;
}
