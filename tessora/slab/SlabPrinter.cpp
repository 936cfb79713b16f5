/*
 * Turns a packed slab into a print file and hands it to the desktop. BuildPrint asks for options
 * and a file name, then checks the jobs' artwork. It writes a PDF page when the name ends in .pdf
 * and a band-rendered TIFF otherwise. It then records the file in the slab, saves the slab, writes
 * the Marq job file and shows, opens or prints the result. SaveSlabAsTiff and SaveSlabAsPdf run
 * the same writers without dialogs or recording. Each entry point refuses to start while FBusy is
 * set, a TRun holds the progress dialog during writing, and Fail stores the reason in FErrorText.
 */
#include "SlabPrinter.h"

#include "Bitmap32.h"
#include "CmfToPDF.h"
#include "DesktopReports.h"
#include "DesktopShell.h"
#include "MarqDataMaker.h"
#include "MatrixClass.h"
#include "Paths.h"
#include "SlabArtwork.h"
#include "SlabBuilder.h"
#include "TiffWriter_Class.h"
#include "cmf_class.h"
#include "kxRipMarkClass.h"

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace {

// Converts slab millimetres to inches in every dpi-to-pixel step.
constexpr double MMPerInch = 25.4;
// Both sides of a TIFF stay below this many pixels.
constexpr double MaxTiffSide = 65535.0;
// The pause after a print before the file is shown.
constexpr int SettleMs = 100;
// Dash pattern for the test borderline frames stroked around each placement in the PDF.
constexpr uint8_t BorderlineDash[] = { 5, 5 };

// Takes the text by value and lowers each byte through unsigned char, so bytes above 127 stay a
// valid argument for std::tolower.
std::string LowerCase(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
    return Text;
}

// Compares the extension without regard to case, so "Slab.PDF" counts as a PDF, while "slab.tif"
// or a name with no extension does not.
bool IsPdfName(const std::string& FileName)
{
    return LowerCase(plat::ExtractFileExt(FileName)) == ".pdf";
}

// A slab needs valid full bounds at least 1 mm wide and 1 mm high; both writers refuse anything
// smaller before sizing a page or image.
bool SlabCanPrint(const TRipPackedSlab& Slab)
{
    return Bounds2DIsValid(Slab.FullBoundsMM) && Bounds2DWidth(Slab.FullBoundsMM) >= 1
        && Bounds2DHeight(Slab.FullBoundsMM) >= 1;
}

// The document of the record's job; null for an index out of range or a job without one.
TcmfFile* DocumentOf(const TRipPackedSlab& Slab, int32_t JobIndex)
{
    const TRipfileData* Job = Slab.GetJob(JobIndex);
    return Job ? Job->SrcDoc.get() : nullptr;
}

// "The TIFF file x.tif could not be written: File too large.": the print file, what
// failed and, where known, why.
std::string NotWritten(const char* Kind, const std::string& FileName, const char* Failure, const std::string& Reason)
{
    return std::string(Kind) + " " + FileName + " " + Failure + (Reason.empty() ? "" : ": " + Reason) + ".";
}

// Default WriteMarqJobFile, where an empty string means success. An existing Marq file counts as
// success too, so a reprint never fails on it. Jobs without cut geometry give the maker's own
// message, and any other result names the file: the slab's name with its extension changed to
// .MarqData.
std::string WriteMarqDataBesideSlab(TRipPackedSlab& Slab, bool TestBorderlines)
{
    TMarqDataMaker Maker;
    Maker.IncludeTestBorderlines = TestBorderlines;
    switch (Maker.WriteMarqDataFile(&Slab)) {
    case TMarqDataMaker::TWriteResult::Written:
    case TMarqDataMaker::TWriteResult::Exists:
        return {};
    case TMarqDataMaker::TWriteResult::JobsWithoutCutGeo:
        return Maker.MissingCutGeoMessage();
    default:
        return "The Marq job file " + plat::ChangeFileExt(Slab.FileName, ".MarqData") + " could not be written.";
    }
}

} // namespace

// ---------------------------------------------------------------- shell

TPrintShell TPrintShell::Desktop()
{
    // Wires each shell action to the desktop helper for the same purpose; CanPrint asks the
    // platform whether files can be printed at all.
    TPrintShell Shell;
    Shell.ShowFile = [](const std::string& Name) { ShowFileOrReport(Name); };
    Shell.OpenFile = [](const std::string& Name) { OpenFileOrReport(Name); };
    Shell.CanPrint = [] { return plat::CanPrintFiles(); };
    Shell.PrintFile = [](const std::string& Name) { PrintFileOrReport(Name); };
    Shell.ReportNotPrinted = [](const std::string& Name) { ReportNoPrintCommand(Name); };
    return Shell;
}

// ---------------------------------------------------------------- one print run

// Holds the printer busy, the main window disabled and the progress dialog open for
// the length of one run, on every way out.
class TSlabPrinter::TRun {
public:
    // Starts the progress at Maximum, then disables the main window; the destructor undoes both,
    // so an early return or an exception from a writer still re-enables the window.
    TRun(TSlabPrinter& Printer, int Maximum)
        : FPrinter(Printer)
    {
        FPrinter.FUi.StartProgress(Maximum);
        FPrinter.FUi.SetMainWindowEnabled(false);
    }
    ~TRun()
    {
        FPrinter.FUi.SetMainWindowEnabled(true);
        FPrinter.FUi.StopProgress();
    }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    // Turns the event pump; true when the user cancelled.
    bool CancelRequested()
    {
        // Events are pumped before the flag is read, since the dialog's cancel only arrives
        // through the event loop.
        FPrinter.FUi.ProcessEvents();
        return FPrinter.FUi.Cancelled();
    }

private:
    TSlabPrinter& FPrinter;
};

namespace {

// Marks the printer busy for one scope, and holds the desktop's reports meanwhile.
class TBusyScope {
public:
    // Sets the flag on entry; because FReportHold is a member, the reports stay held until after
    // the destructor body has cleared the flag.
    explicit TBusyScope(bool& Busy)
        : FBusy(Busy)
    {
        FBusy = true;
    }
    ~TBusyScope() { FBusy = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& FBusy;
    const TDesktopReportHold FReportHold;
};

} // namespace

// WriteMarqJobFile starts as the beside-the-slab writer, so a caller need not set it; clearing it
// skips the Marq file.
TSlabPrinter::TSlabPrinter(ISlabPrintUi& Ui)
    : WriteMarqJobFile(WriteMarqDataBesideSlab)
    , FUi(Ui)
{
}

TSlabPrinter::~TSlabPrinter() = default;

bool TSlabPrinter::Fail(const std::string& Text)
{
    // Always returns false, so callers can write return Fail(...) or chain it after ||.
    FErrorText = Text;
    return false;
}

std::string TSlabPrinter::SuggestedName(const TRipPackedSlab& Slab)
{
    // For JobID 42 repeated 3 times this gives "Job 42 (x3)".
    return "Job " + std::to_string(Slab.JobID) + " (x" + std::to_string(Slab.RepeatCount) + ")";
}

bool TSlabPrinter::BuildPrint(TRipPackedSlab* Slab)
{
    if (!Slab)
        return false;
    // A second call during a run returns false before FErrorText is cleared, so the running
    // print's error text survives.
    if (FBusy)
        return false;
    FErrorText.clear();
    // The scope stays open through recording, the Marq file and ShowPrintFile, so Busy() stays
    // true and reports stay held until the function returns.
    TBusyScope Busy(FBusy);
    // A missing AskChoice or AskFileName counts as the user stopping: the call returns false with
    // an empty ErrorText.
    const std::optional<TPrintChoice> Choice = AskChoice ? AskChoice() : std::nullopt;
    if (!Choice)
        return false;
    const std::string Name = AskFileName ? AskFileName(Choice->SaveTif, SuggestedName(*Slab)) : std::string();
    if (Name.empty())
        return false;

    // The format follows the chosen name's extension, not Choice->SaveTif, which only selects the
    // kind of save dialog.
    const bool Pdf = IsPdfName(Name);
    try {
        // The artwork object lives only for the write; any std::exception thrown while loading or
        // writing becomes the failure text.
        const TSlabArtwork Artwork(*Slab);
        if (!ArtworkLoaded(Artwork))
            return false;
        const bool Written =
            Pdf ? WritePdf(*Slab, Name, Choice->BottomFirst) : WriteTiff(*Slab, Name, TiffDpi, Choice->BottomFirst);
        if (!Written)
            return false;
    } catch (const std::exception& E) {
        return Fail(std::string("The print file could not be written: ") + E.what());
    }

    // The slab keeps the new print file name only if its save succeeds. On a throw the previous
    // name is put back, and the written file stays on disk unrecorded.
    const std::string Previous = Slab->PrnFilename;
    Slab->PrnFilename = Name;
    try {
        Slab->SaveToFile({});
    } catch (const std::exception& E) {
        Slab->PrnFilename = Previous;
        return Fail(
            std::string(E.what()) + "; the print file " + Name + " was written, but the slab does not record it.");
    }
    // A Marq failure does not undo the print: the file stays recorded and is still shown, but the
    // message ends up in ErrorText and BuildPrint returns false.
    if (WriteMarqJobFile)
        FErrorText = WriteMarqJobFile(*Slab, TestBorderlines);
    if (RefreshSlabPanel)
        RefreshSlabPanel();
    FUi.ProcessEvents();
    FUi.Sleep(SettleMs);
    // Printing is requested only for a PDF the user asked to print; a TIFF is only shown and
    // opened.
    ShowPrintFile(Name, Pdf && Choice->PrintPDF);
    return FErrorText.empty();
}

void TSlabPrinter::ShowPrintFile(const std::string& FileName, bool Print)
{
    // The desktop's answers do not matter to the print.
    try {
        // Shows the file first. It then prints when asked and the platform can print; otherwise it
        // opens the file and, if a print was asked for, tells the user it was not printed. Any
        // std::exception from these actions is swallowed.
        if (Shell.ShowFile)
            Shell.ShowFile(FileName);
        if (Print && Shell.CanPrint && Shell.CanPrint() && Shell.PrintFile) {
            Shell.PrintFile(FileName);
            return;
        }
        if (Shell.OpenFile)
            Shell.OpenFile(FileName);
        if (Print && Shell.ReportNotPrinted)
            Shell.ReportNotPrinted(FileName);
    } catch (const std::exception&) {
    }
}

bool TSlabPrinter::ArtworkLoaded(const TSlabArtwork& Artwork)
{
    // Fail returns false, so the result is true only when the artwork loaded; otherwise the reason
    // is stored with "; nothing was printed." added.
    return Artwork.Loaded() || Fail(Artwork.Failure() + "; nothing was printed.");
}

// ---------------------------------------------------------------- TIFF

bool FitTiffResolution(double Width, double Height, double& Dpi, int32_t& PixelsX, int32_t& PixelsY)
{
    // Worked case: 6000 mm at 300 dpi gives 70867 pixels, so the loop tries 290 (68504) and 280
    // (66142), then settles at 270 dpi with 63780. Below 50 dpi each step halves, e.g. 40, 20, 10,
    // 5, 2.5, 1.25; the next, 0.625, is under 1 and ends the loop.
    double X = std::ceil(Width * Dpi / MMPerInch);
    double Y = std::ceil(Height * Dpi / MMPerInch);
    while (X >= MaxTiffSide || Y >= MaxTiffSide) {
        const double Lower = Dpi >= 50 ? Dpi - 10 : Dpi / 2;
        if (Lower < 1)
            break;
        Dpi = Lower;
        X = std::ceil(Width * Dpi / MMPerInch);
        Y = std::ceil(Height * Dpi / MMPerInch);
    }
    // Also rejects a zero or negative size and a NaN width or height, which skip the loop. Dpi
    // keeps its last lowered value even when false is returned.
    if (!(X > 0 && X < MaxTiffSide && Y > 0 && Y < MaxTiffSide))
        return false;
    PixelsX = static_cast<int32_t>(X);
    PixelsY = static_cast<int32_t>(Y);
    return true;
}

// Writes only the TIFF: no options, no file dialog, and the slab does not record the file. It uses
// the same busy guard and artwork check as BuildPrint.
bool TSlabPrinter::SaveSlabAsTiff(TRipPackedSlab& Slab, const std::string& FileName, double Dpi, bool Turn)
{
    if (FBusy)
        return false;
    FErrorText.clear();
    TBusyScope Busy(FBusy);
    const TSlabArtwork Artwork(Slab);
    return ArtworkLoaded(Artwork) && WriteTiff(Slab, FileName, Dpi, Turn);
}

bool TSlabPrinter::WriteTiff(TRipPackedSlab& Slab, const std::string& FileName, double Dpi, bool Turn)
{
    if (FileName.empty() || !SlabCanPrint(Slab))
        return Fail("The slab has no size to print.");
    int32_t W = 0;
    int32_t H = 0;
    if (!FitTiffResolution(Bounds2DWidth(Slab.FullBoundsMM), Bounds2DHeight(Slab.FullBoundsMM), Dpi, W, H))
        return Fail("The slab is too large for a TIFF image.");
    // Records the possibly lowered resolution, e.g. 270 for the 6000 mm slab, before any row is
    // written.
    FLastTiffDpi = Dpi;
    // Rows per band keep a band near BandPixels. With 1,000,000 pixels and an image 10000 wide, a
    // band holds 100 rows; an image shorter than that is a single band of H rows.
    const int32_t BandHeight = static_cast<int32_t>(std::min<int64_t>(H, BandPixels / W));

    // Slab millimetres to image pixels.
    const auto K = static_cast<float>(Dpi / MMPerInch);
    TAffine2D View = MakeAffine2D(0, 0, K, 0, 0, K);
    if (Turn)
        View = Affine2DMultiply(View, MakeAffine2D(static_cast<float>(W), static_cast<float>(H), -1, 0, 0, -1));

    TTiffWriter32 Writer;
    TRun Run(*this, H);
    auto Marks = MakeRef<TPrintMarks>();
    Marks->BuildFromCmdStr(Slab.MarkBoundsMM, Slab.MarkCmdStr);
    // The resolution goes out as a fraction over 1000, so a fractional dpi such as 270.5 is kept
    // as 270500/1000.
    const int32_t ResNumerator = static_cast<int32_t>(std::lround(Dpi * 1000));
    if (!Writer.Begin(FileName, W, H, ResNumerator, 1000, 2, false))
        return Fail(NotWritten("The TIFF file", FileName, "could not be created", Writer.ErrorText()));
    TBitmap32 Band;
    if (!Band.SetSize(W, BandHeight))
        return Fail("There is not enough memory for a band of the TIFF image.");

    // The first band covers rows 0 to BandHeight - 1; the loop renders each later band when its
    // first row comes up.
    RenderSlabBand(Slab, Band, *Marks, View);
    std::vector<uint8_t> Row(static_cast<size_t>(W) * 4);
    int32_t BandStart = 0;
    for (int32_t I = 0; I < H; ++I) {
        // Every RowsPerEventCheck rows (0, 256, 512 ...) events run and the progress moves; a
        // cancel returns false with no error text.
        if (I % RowsPerEventCheck == 0) {
            if (Run.CancelRequested())
                return false;
            FUi.SetProgress(I);
        }
        if (I == BandStart + BandHeight) {
            // Moving the view up by one band's height puts that band's first image row at the
            // bitmap's row 0. For example, with 100-row bands, image row 200 lands on band row 0
            // after the second shift.
            View.DY -= static_cast<float>(BandHeight);
            RenderSlabBand(Slab, Band, *Marks, View);
            BandStart += BandHeight;
        }
        // Each 32-bit pixel gives four bytes, matching Row's W * 4 length; the row is copied out
        // because WriteRow takes a byte vector.
        const auto* Pixels = reinterpret_cast<const uint8_t*>(Band.ScanLine(I - BandStart));
        std::copy(Pixels, Pixels + Row.size(), Row.begin());
        if (!Writer.WriteRow(Row))
            return Fail(NotWritten("The TIFF file", FileName, "could not be written", Writer.ErrorText()));
    }
    if (!Writer.Finish())
        return Fail(NotWritten("The TIFF file", FileName, "could not be completed", Writer.ErrorText()));
    return true;
}

void TSlabPrinter::RenderSlabBand(
    TRipPackedSlab& Slab, TBitmap32& Band, const TPrintMarks& Marks, const TAffine2D& View) const
{
    // Clears to opaque white so each band starts blank; with the wire-frame flag set, the artwork
    // is left out.
    Band.Clear(0xFFFFFFFF);
    DrawSlabPositions(Slab, Marks, View, Band, DebugCutLines, !DebugWireFrame);
}

// ---------------------------------------------------------------- PDF

bool TSlabPrinter::SaveSlabAsPdf(TRipPackedSlab& Slab, const std::string& FileName, bool Turn)
{
    if (FBusy)
        return false;
    FErrorText.clear();
    TBusyScope Busy(FBusy);
    const TSlabArtwork Artwork(Slab);
    return ArtworkLoaded(Artwork) && WritePdf(Slab, FileName, Turn);
}

bool TSlabPrinter::WritePdf(TRipPackedSlab& Slab, const std::string& FileName, bool Turn)
{
    if (FileName.empty() || !SlabCanPrint(Slab))
        return Fail("The slab has no size to print.");
    // Placements onto the page's millimetres.
    const TAffine2D T = SlabPlacementView(Slab, IdentityAffine2D);

    // Images are embedded without JPEG compression or interpolation, the cut contour is left out,
    // and CMYK mode is off.
    TCmfToPdfMaker Maker;
    Maker.Document().Info().SetCreator(PdfCreator);
    Maker.Document().JpegQuality = 0;
    Maker.JpegImages = false;
    Maker.Interpolation = false;
    Maker.SuppressCutContour = true;
    Maker.SetCMYKMode(false);

    {
        // Progress counts placements. The block ends the run, re-enabling the window and closing
        // the dialog, before the document is saved.
        TRun Run(*this, static_cast<int>(Slab.Positions.size()));
        Maker.BeginPage(Slab.FullBoundsMM, Slab.MarkBoundsMM, Turn, Slab.MarkCmdStr);
        // Every job's document has its image names reset before any placement is drawn.
        for (int I = 0; I < Slab.JobCount(); ++I)
            TCmfToPdfMaker::ResetImageNames(*Slab.GetJob(I)->SrcDoc);
        for (size_t I = 0; I < Slab.Positions.size(); ++I) {
            if (Run.CancelRequested())
                return false;
            const TRipJobPackedPos& Record = Slab.Positions[I];
            // A placement whose job index is out of range, or whose job has no document, is
            // skipped but still advances the progress.
            if (TcmfFile* Document = DocumentOf(Slab, Record.JobIndex))
                PlaceSlabJobPdf(Maker, Document, Record.Frame, T);
            FUi.SetProgress(static_cast<int>(I));
        }
    }
    // A cancel returns earlier, so no file is saved; a failed save reports the document's own
    // error text.
    if (!Maker.Document().SaveToFile(FileName))
        return Fail(NotWritten("The PDF file", FileName, "could not be written", Maker.Document().ErrorText()));
    return true;
}

void TSlabPrinter::PlaceSlabJobPdf(
    TCmfToPdfMaker& Maker, TcmfFile* Document, const TFrame2D& Frame, const TAffine2D& T) const
{
    // The frame goes through T onto the page. For the borderline it also goes through the page
    // transform, and its bounds give the axis-aligned rectangle that is stroked.
    const TFrame2D OnPage = Frame2DTransform(T, Frame);
    Maker.DrawDocument(*Document, OnPage);
    // Borderlines are drawn only when asked for and when the maker has a page to draw on.
    if (!TestBorderlines || !Maker.HasPage())
        return;
    const TBounds2D R = Frame2DBounds(Frame2DTransform(Maker.PageTransform(), OnPage));
    TPdfCanvas& Canvas = Maker.Document().Canvas();
    // In a state of its own, so that the dash does not carry over to the artwork.
    Canvas.GSave();
    Canvas.SetRGBStrokeColor(0xFFFF00);
    // In PDF, a line width of 0 draws the thinnest line the output device can show.
    Canvas.SetLineWidth(0);
    Canvas.SetDash(BorderlineDash, 0);
    Canvas.MoveTo(R.MinX, R.MinY);
    Canvas.LineTo(R.MaxX, R.MinY);
    Canvas.LineTo(R.MaxX, R.MaxY);
    Canvas.LineTo(R.MinX, R.MaxY);
    Canvas.LineTo(R.MinX, R.MinY);
    Canvas.Stroke();
    Canvas.GRestore();
}
