/*
 * Gives the debug page its data and drawings. It packs fresh copies of the batch for a trial pack
 * and reports zone bottoms and mark positions. It lists and draws the packed copies in
 * ComparePackedFiles order and renders the packing at a scale that fits a pixel budget. It builds
 * the slab's cut check and draws its contours, and saves the current slab as a TIFF through a
 * TSlabPrinter, recording the file in the slab.
 */
#include "DebugPageController.h"

#include "LabelCutterDrawUtils.h"
#include "NumberText.h"
#include "SlabPrinter.h"
#include "kxRipMarkClass.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Starting render scale; FitRenderSize halves it until the picture fits.
constexpr double RenderPixelsPerMM = 4.0;
// "do pack" packs onto this usable width with this spacing.
constexpr float DoPackWidth = 200.0f;
constexpr float DoPackSpacing = 2.0f;
// Side of the square box, in the marks' own units, that the sample marks are laid out in.
constexpr float SampleMarkBoxSize = 1000.0f;
constexpr QRgb CopyFrameColor = 0xFFFF0000;

// A copy of a batch entry: packing turns entries and sets their copies per repeat.
TRef<TLabelJob> CopyOfEntry(const TLabelJob& Entry)
{
    TRef<TLabelJob> Copy = MakeRef<TLabelJob>(Entry.JobID, Entry.Width, Entry.Height, Entry.Quantity);
    Copy->Landscape = Entry.Landscape;
    Copy->BatchIndex = Entry.BatchIndex;
    Copy->SetNode(Entry.GetNode());
    return Copy;
}

QPointF ViewPoint(const IMatrix& View, const TGPPointF& P)
{
    const TGPPointF Q = View.TransformPoint(P);
    return { Q.X, Q.Y };
}

QPainterPath ContourPath(const TCutSegContour& Contour, const IMatrix& View)
{
    QPainterPath Path;
    for (int I = 0; I < Contour.Count(); ++I) {
        const TCutSeg& Seg = *Contour.GetSeg(I);
        const QPointF Start = ViewPoint(View, Seg.Start);
        const QPointF End = ViewPoint(View, Seg.End);
        // A new subpath starts only when a segment does not begin where the last one ended, so
        // joined segments form one continuous outline.
        if (I == 0 || Path.currentPosition() != Start)
            Path.moveTo(Start);
        if (Seg.Kind == TCutSeg::Line) {
            Path.lineTo(End);
            continue;
        }
        // The quadratic as a cubic: inner control points two thirds of the way to its
        // control point.
        const QPointF Control = ViewPoint(View, Seg.Control);
        // E.g. start (0,0), control (3,3) and end (6,0) give cubic controls (2,2) and (4,2).
        Path.cubicTo(Start + (Control - Start) * 2.0 / 3.0, End + (Control - End) * 2.0 / 3.0, End);
    }
    return Path;
}

} // namespace

TRenderSize FitRenderSize(double Width, double Height)
{
    // Example: 1000 x 500 mm at 4 px/mm is 4000 x 2000 pixels; if that exceeds MaxRenderPixels, 2
    // px/mm gives 2000 x 1000, and so on. Negative sizes count as 0.
    TRenderSize Size { RenderPixelsPerMM, 0, 0 };
    if (!std::isfinite(Width) || !std::isfinite(Height))
        return Size; // no picture rather than an endless halving
    for (;;) {
        const double W = std::ceil(std::max(Width, 0.0) * Size.PixelsPerMM);
        const double H = std::ceil(std::max(Height, 0.0) * Size.PixelsPerMM);
        if (W * H <= static_cast<double>(MaxRenderPixels)) {
            Size.Width = static_cast<int>(W);
            Size.Height = static_cast<int>(H);
            return Size;
        }
        Size.PixelsPerMM /= 2;
    }
}

void DrawCutCheckContours(TBitmap32& Bitmap, const TCutfileData& Contours, const IMatrix& View)
{
    if (Bitmap.Empty())
        return;
    QPainter Painter(&Bitmap.Image());
    Painter.setBrush(Qt::NoBrush);
    for (int I = 0; I < Contours.Count(); ++I) {
        const TCutSegContour& Contour = *Contours.GetContour(I);
        // Contours alternate colour by zone parity; a negative odd zone also takes the odd colour,
        // since -1 % 2 is -1.
        const QRgb Color = Contour.Zone % 2 != 0 ? OddZoneColor : EvenZoneColor;
        Painter.setPen(QPen(QColor::fromRgba(Color), 1));
        Painter.drawPath(ContourPath(Contour, View));
    }
}

TDebugPageController::TDebugPageController(TLabelCutJobController& Main)
    : FMain(Main)
{
}

// The trial pack uses a local packer with a fixed width of 200 and spacing of 2, but the job's
// block and sheet heights; the current packing is left untouched.
std::vector<std::string> TDebugPageController::DoPack() const
{
    std::vector<TRef<TLabelJob>> Batch;
    for (const TRef<TLabelJob>& Entry : FMain.BatchList)
        Batch.push_back(CopyOfEntry(*Entry));
    TRef<TPackedRipListManager> Packer = MakeRef<TPackedRipListManager>();
    Packer->SetBatch(std::move(Batch));
    Packer->Width = DoPackWidth;
    Packer->Spacing = DoPackSpacing;
    Packer->BlockHeight = FMain.Params.BH;
    Packer->SheetHeight = FMain.Params.SH;
    Packer->Pack();
    const float Height = Packer->ResultHeight();
    // Total Len is the height times the repeat count, e.g. a height of 150.00 with RepeatCount 4
    // gives 600.00.
    return { plat::Format("Sheet Height : %.2f", { Height }), plat::Format("RepeatCount %d", { Packer->RepeatCount }),
        plat::Format("Total Len %.2f", { static_cast<double>(Height) * Packer->RepeatCount }) };
}

TRef<IMatrix> TDebugPageController::SlabMatrix(const IMatrix& View) const
{
    const TRipPackedSlab* Slab = FMain.CurrentSlab.get();
    if (!Slab)
        return nullptr;
    // Composes the slab placement onto the view's matrix; returns null without a current slab, so
    // callers draw nothing.
    return Affine2DToIMatrix(SlabPlacementView(*Slab, IMatrixToAffine2D(&View)));
}

std::vector<std::string> TDebugPageController::ZoneEndLines() const
{
    const TPackedRipList* Packing = FMain.Packer().Result();
    if (!Packing)
        return {};
    std::vector<std::string> Lines;
    // One line per zone bottom, numbered from 0, then one line with the mark positions for the TB
    // parameter.
    const std::vector<float> Ends = Packing->ZoneBottoms();
    for (size_t I = 0; I < Ends.size(); ++I)
        Lines.push_back(plat::Format("Zone %d : %.2f", { static_cast<int>(I), Ends[I] }));
    std::string Positions = "Marks :";
    for (float Position : FMain.SlabBuilder().GetMarkPositions(FMain.Params.TB))
        Positions += plat::Format(" %.2f", { Position });
    Lines.push_back(Positions);
    return Lines;
}

void TDebugPageController::DrawSampleMarks(TBitmap32& Bitmap, const IMatrix& View) const
{
    if (Bitmap.Empty())
        return;
    TRef<TPrintMarks> Marks = MakeRef<TPrintMarks>();
    // Sample marks come from the builder's test command string, laid out in a 1000 x 1000 box at
    // the origin and drawn through the view.
    Marks->BuildFromCmdStr({ 0, 0, SampleMarkBoxSize, SampleMarkBoxSize }, FMain.SlabBuilder().MakeTestMarkCmdStr());
    QPainter Painter(&Bitmap.Image());
    Painter.setRenderHint(QPainter::Antialiasing);
    Marks->Draw(Painter, &View);
}

std::vector<TPackedFile*> TDebugPageController::SortedCopies() const
{
    const TPackedRipList* Packing = FMain.Packer().Result();
    if (!Packing)
        return {};
    std::vector<TPackedFile*> Copies;
    for (const TRef<TPackedFile>& Copy : Packing->Copies())
        Copies.push_back(Copy.get());
    // Stable sort: copies that ComparePackedFiles ranks equal keep their packing order. The
    // pointers are valid only while the packer's result lives.
    std::stable_sort(Copies.begin(), Copies.end(),
        [](const TPackedFile* A, const TPackedFile* B) { return ComparePackedFiles(*A, *B) < 0; });
    return Copies;
}

std::vector<std::string> TDebugPageController::SortedCopyLines() const
{
    std::vector<std::string> Lines;
    for (const TPackedFile* Copy : SortedCopies()) {
        // A copy without a job is listed as Job 0.
        const int32_t JobID = Copy->Job ? Copy->Job->JobID : 0;
        Lines.push_back(plat::Format("Job %d  %.1f x %.1f at %.1f, %.1f zone %d",
            { JobID, Copy->PackedWidth(), Copy->PackedHeight(), Copy->X, Copy->Y, Copy->Zone }));
    }
    return Lines;
}

void TDebugPageController::DrawSortedCopies(TBitmap32& Bitmap, const IMatrix& View) const
{
    if (Bitmap.Empty())
        return;
    for (const TPackedFile* Copy : SortedCopies()) {
        DrawPlacedJobPreview(Copy, &Bitmap, &View);
        const TBounds2D Frame = View.TransformBounds(Copy->GetBounds());
        // A painter is opened for each copy after that copy's preview and closed at the end of the
        // iteration, so none is open while the next preview draws into the image.
        QPainter Painter(&Bitmap.Image());
        Painter.setPen(QPen(QColor::fromRgba(CopyFrameColor), 1));
        Painter.drawRect(QRectF(Frame.MinX, Frame.MinY, Frame.MaxX - Frame.MinX, Frame.MaxY - Frame.MinY));
    }
}

TBitmap32 TDebugPageController::RenderPacking() const
{
    const TPackedRipList* Packing = FMain.Packer().Result();
    if (!Packing || !Bounds2DIsValid(Packing->Bounds()))
        return TBitmap32();
    const TBounds2D& Bounds = Packing->Bounds();
    const TRenderSize Size = FitRenderSize(Bounds2DWidth(Bounds), Bounds2DHeight(Bounds));
    TBitmap32 Picture(Size.Width, Size.Height);
    Picture.Clear(0xFFFFFFFF);
    const auto Scale = static_cast<float>(Size.PixelsPerMM);
    // Maps the packing's minimum corner to pixel 0; e.g. a MinX of 10 mm at 4 px/mm gives an
    // offset of -40.
    const TRef<IMatrix> View = TMatrixObj::CreateScaleOffset(Scale, Scale, -Bounds.MinX * Scale, -Bounds.MinY * Scale);
    for (const TRef<TPackedFile>& Copy : Packing->Copies())
        DrawPlacedJobPreview(Copy.get(), &Picture, View.get());
    return Picture;
}

std::optional<TMarqDataMaker::TCutCheck> TDebugPageController::BuildCutFile() const
{
    // The maker receives the current slab pointer, which may be null; an empty result means there
    // is nothing to show.
    return FMain.MarqDataMaker().MakeCutCheck(FMain.CurrentSlab.get());
}

bool TDebugPageController::SaveTiff(TSlabPrinter& Printer, const std::string& FileName) const
{
    TRipPackedSlab* Slab = FMain.CurrentSlab.get();
    // The TIFF is written at the printer's standard resolution and not turned; a failed or
    // cancelled write leaves the slab untouched.
    if (!Slab || FileName.empty() || !Printer.SaveSlabAsTiff(*Slab, FileName, TSlabPrinter::TiffDpi, false))
        return false;
    const std::string Previous = Slab->PrnFilename;
    Slab->PrnFilename = FileName;
    try {
        // A slab with no file name keeps the new print name in memory only. A named slab is saved,
        // and if the save fails the old name is put back and the error goes to OnFileFailures.
        if (!Slab->FileName.empty())
            Slab->SaveToFile(Slab->FileName);
    } catch (const std::exception& Error) {
        // A print the slab file does not hold is not recorded.
        Slab->PrnFilename = Previous;
        if (FMain.OnFileFailures)
            FMain.OnFileFailures(Error.what());
        return false;
    }
    return true;
}

std::string TDebugPageController::TiffCaption(bool Result)
{
    // Text for the window title after the Tiff button.
    return std::string("res = ") + (Result ? "True" : "False");
}
