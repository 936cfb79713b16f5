#pragma once

#include "Affine2D_Utils.h"
#include "LabelSlabClass.h"
#include "PrintChoice.h"
#include "ReleaseObjClass.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TBitmap32;
class TCmfToPdfMaker;
class TPrintMarks;
class TSlabArtwork;

// What a print run needs of the window around it: the progress dialog with its cancel
// flag, the event pump, a pause, and the main window's enabled state. Tests give their
// own, so a run needs no display and no real time.
class ISlabPrintUi {
public:
    virtual ~ISlabPrintUi() = default;
    virtual void StartProgress(int Maximum) = 0;
    virtual void SetProgress(int Position) = 0;
    virtual void StopProgress() = 0;
    // The user closed the progress dialog since StartProgress.
    virtual bool Cancelled() const = 0;
    virtual void ProcessEvents() = 0;
    virtual void Sleep(int Milliseconds) = 0;
    virtual void SetMainWindowEnabled(bool Enabled) = 0;
};

// What the desktop does with a written print file.
struct TPrintShell {
    std::function<void(const std::string&)> ShowFile;
    std::function<void(const std::string&)> OpenFile;
    std::function<bool()> CanPrint;
    std::function<void(const std::string&)> PrintFile;
    // Tells the user that the file was not printed, there being no print command; the
    // file is opened instead, and an opener that fails reports that itself.
    std::function<void(const std::string&)> ReportNotPrinted;

    // Through the file manager, the desktop and the system's print command; a program
    // that cannot be started or ends in failure, or a print without a print command, is
    // reported in a message box.
    static TPrintShell Desktop();
};

// "Build Print": turns a slab into its print file, a PDF page or a TIFF image rendered
// in bands, both with the slab's print marks; records the file in the slab, writes
// the slab's Marq job file, then shows, opens or prints the file. The window only
// supplies the questions and the UI; everything here runs without a window.
class TSlabPrinter {
public:
    // The resolution "Build Print" writes TIFF files at.
    static constexpr double TiffDpi = 300.0;
    // The TIFF loop turns the event pump once every so many rows.
    static constexpr int RowsPerEventCheck = 256;
    // The PDF's creator entry.
    static constexpr const char* PdfCreator = "Norwend Corporation PDF Engine 2.0";

    explicit TSlabPrinter(ISlabPrintUi& Ui);
    ~TSlabPrinter();
    TSlabPrinter(const TSlabPrinter&) = delete;
    TSlabPrinter& operator=(const TSlabPrinter&) = delete;

    // The print options dialog; nothing when it was not closed with OK.
    std::function<std::optional<TPrintChoice>()> AskChoice;
    // The save dialog for a TIFF or a PDF file with the suggested name; empty stops.
    std::function<std::string(bool Tiff, const std::string& Suggested)> AskFileName;
    // Writes the slab's Marq job file, unless it exists, after a successful print, with
    // each copy's frame cut as well when TestBorderlines is set; the reason when it could
    // not, else empty. The default writes it beside the slab file.
    std::function<std::string(TRipPackedSlab& Slab, bool TestBorderlines)> WriteMarqJobFile;
    // The slab panel shows the slab's new print file.
    std::function<void()> RefreshSlabPanel;
    TPrintShell Shell = TPrintShell::Desktop();
    // "Include Test Borderlines": each copy's frame is stroked, dashed, in cyan, and cut
    // in the Marq job file the print writes.
    bool TestBorderlines = false;
    // The debug page's "Debug Output": TIFF bands get each copy's cut lines drawn over it.
    bool DebugCutLines = false;
    // The debug page's "Debug WF": TIFF bands show the copies without their artwork.
    bool DebugWireFrame = false;
    // A TIFF band holds at most this many pixels; tests lower it.
    int64_t BandPixels = 1000000;

    // Runs "Build Print" on the slab (nothing without one). True when the print file
    // was written and recorded; false when the user stopped, when another print is
    // running, or on failure (ErrorText then says why).
    bool BuildPrint(TRipPackedSlab* Slab);
    // The file name "Build Print" suggests.
    static std::string SuggestedName(const TRipPackedSlab& Slab);

    // Writes the slab as a TIFF at Dpi, lowered by steps until both sides stay below
    // 65535 pixels. False on failure or cancel, with no file written; an existing file
    // of that name stays as it was.
    bool SaveSlabAsTiff(TRipPackedSlab& Slab, const std::string& FileName, double Dpi, bool Turn);
    // Writes the slab's PDF page. False on failure or cancel, the file then unchanged.
    bool SaveSlabAsPdf(TRipPackedSlab& Slab, const std::string& FileName, bool Turn);

    // A print is running: the event pump turns inside its loop, no other command may
    // start, and the desktop's reports wait for its end.
    bool Busy() const { return FBusy; }
    // Why the last run failed; empty after success or a stop by the user.
    const std::string& ErrorText() const { return FErrorText; }
    // The resolution the last TIFF was written at.
    double LastTiffDpi() const { return FLastTiffDpi; }

private:
    class TRun;

    bool Fail(const std::string& Text);
    // Whether every job's artwork document is held; a failure saying which is not.
    bool ArtworkLoaded(const TSlabArtwork& Artwork);
    bool WriteTiff(TRipPackedSlab& Slab, const std::string& FileName, double Dpi, bool Turn);
    bool WritePdf(TRipPackedSlab& Slab, const std::string& FileName, bool Turn);
    // View maps slab millimetres to the band's pixels.
    void RenderSlabBand(TRipPackedSlab& Slab, TBitmap32& Band, const TPrintMarks& Marks, const TAffine2D& View) const;
    void PlaceSlabJobPdf(TCmfToPdfMaker& Maker, TcmfFile* Document, const TFrame2D& Frame, const TAffine2D& T) const;
    void ShowPrintFile(const std::string& FileName, bool Print);

    ISlabPrintUi& FUi;
    bool FBusy = false;
    std::string FErrorText;
    double FLastTiffDpi = 0.0;
};

// The resolution a slab of Width x Height mm is written at as TIFF: Dpi, lowered by 10
// (by half below 50) while a side would reach 65535 pixels, and the pixel sizes. False
// when no resolution of 1 dpi or more fits.
bool FitTiffResolution(double Width, double Height, double& Dpi, int32_t& PixelsX, int32_t& PixelsY);
