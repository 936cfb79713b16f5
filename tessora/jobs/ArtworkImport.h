#pragma once

#include "Bitmap32.h"
#include "RenderLibClasses.h"
#include "Vector2D_Utils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TcmfFile;

// Writes a job's artwork document.
class TRipMaker {
public:
    // False for an empty name; otherwise writes the document through a temporary
    // file that replaces FileName when complete and returns true. Write errors
    // raise (plat::EStreamError).
    static bool WriteCmf(const TcmfFile* Document, const std::string& FileName);
};

// The fill types the import offers, in the order of their list.
enum TImportFillType : int32_t { ftStrokes = 0, ftFills = 1, ftBoth = 2, ftClips = 3 };

// The views of the import window's tab strip.
enum TImportTab : int32_t { ivBoth = 0, ivOverlay = 1, ivPrint = 2, ivCut = 3 };

// Which size edit the user changed.
enum class TSizeField { Width, Height };

// One entry of the colour lists: "No Contours" (no node) or a colour of the
// selected fill type's paths.
struct TImportColorItem {
    std::string Text;
    const TArtNode* Node = nullptr;
    uint32_t Color = 0; // opaque 0xAARRGGBB of the swatch
};

// The import of one artwork file as a new label job, without any window: it opens
// the first page of the file, lists the colours of its paths per fill type, takes
// the cut colour and the printed size, draws the view, and writes the job's four
// files (".cmf", ".kxgeo", ".jpg", ".RipJob") into the jobs folder. Messages go to
// the user dialogs (TransDialogs).
class TArtworkImport {
public:
    static constexpr const char* DefaultCutColor = "Spot Color:  0 , 100 , 0 , 0";
    static constexpr float MaxRequestedSize = 300; // mm; larger entries count as this
    static constexpr float MachineWidth = 250; // mm the shorter side may reach
    static constexpr float MaxJobSide = 310; // mm of a job's side that can be written
    static constexpr int PreviewPixels = 262144;
    static constexpr int ViewMargin = 40;
    static constexpr int ZoomStep = 70;

    TArtworkImport();
    ~TArtworkImport();
    TArtworkImport(const TArtworkImport&) = delete;
    TArtworkImport& operator=(const TArtworkImport&) = delete;

    // Inputs set before LoadArtwork.
    std::string FileName;
    std::string JobsFolder;
    int32_t NextJobID = 0;
    // The ".RipJob" written by the last WriteJobFiles; empty when none.
    std::string WrittenJobFile;

    // Opens the first page of FileName and applies the width rule; false (after the
    // error message) when the artwork cannot be loaded. A damaged file that the PDF
    // library repaired opens with a warning.
    bool LoadArtwork();

    // The colour choice.
    void SelectFillType(int32_t FillType);
    void SelectColor(int32_t Index);
    void SetPrintContourColor(bool Print);
    int32_t FillType() const { return FFillType; }
    int32_t SelectedColor() const { return FSelectedColor; }
    bool PrintContourColor() const { return FPrintContourColor; }
    const std::vector<TImportColorItem>& ColorItems() const { return FColorItems; }
    // The selected colour's node; none for "No Contours" and for clipping paths.
    const TArtNode* ChosenNode() const;
    bool AcceptEnabled() const { return ChosenNode() != nullptr; }
    // The renderer's filter of a fill type.
    static int32_t FilterOf(int32_t FillType);

    // The size rules: a valid entry (mm) in "Width" or "Height", and "Reset".
    void ApplySize(TSizeField Field, double Requested);
    void ResetSize();
    float Scale() const { return FScale; }
    const TBounds2D& JobBounds() const { return FJobBounds; }
    float JobWidth() const { return FJobBounds.MaxX - FJobBounds.MinX; }
    float JobHeight() const { return FJobBounds.MaxY - FJobBounds.MinY; }

    std::string JobName;
    bool HighQuality = true;

    // Writes the job's four files; true with WrittenJobFile set, false (the jobs
    // folder unchanged) otherwise.
    bool WriteJobFiles();

    // The view: its size in pixels, zoom (pixels per mm) and pan.
    void SetViewSize(int Width, int Height);
    void ZoomToBounds(const TBounds2D& Bounds);
    void ZoomIn();
    void ZoomOut();
    void Pan(int DX, int DY);
    float Zoom() const { return FZoom; }
    float PanX() const { return FPanX; }
    float PanY() const { return FPanY; }
    // Millimetres of the page to view pixels: the scale, then zoom and pan.
    TRef<IMatrix> ViewTransform() const;
    void DrawView(TBitmap32& View, TImportTab Shown) const;
    void DrawRulers(TBitmap32& TopRuler, TBitmap32& LeftRuler) const;

    TRenderGraphicObj* Renderer() const { return FRenderer.get(); }
    TRenderGraphicPDFObj* PdfRenderer() const;

    // Called after every change the view shows.
    std::function<void()> OnChanged;
    // The clock of the job names (a date-time in days) and the 1 ms wait between
    // two readings; tests replace them.
    std::function<double()> Clock;
    std::function<void()> WaitOneMillisecond;

private:
    bool OpenArtwork(const std::string& Name);
    void InitFromArtwork();
    // Tells the user when the artwork file had to be repaired to be read.
    void WarnIfRepaired() const;
    void FillColorLists();
    void ApplyColorChoice();
    void SetScale(float Scale);
    void ZoomAboutCentre(bool Closer);
    void Changed() const;
    std::string NewJobBaseName() const;
    // The ".RipJob" of the files Base + ".cmf", ".jpg" and ".kxgeo"; raises when it
    // cannot be written.
    void WriteJobRecord(const std::string& Base, const TBounds2D& Bounds) const;

    TRef<TRenderGraphicObj> FRenderer;
    float FScale = 1;
    TBounds2D FJobBounds {};
    int32_t FFillType = ftStrokes;
    int32_t FSelectedColor = 0;
    bool FPrintContourColor = false;
    std::vector<TImportColorItem> FColorItems;
    int FViewWidth = 0;
    int FViewHeight = 0;
    float FZoom = 1;
    float FPanX = 0;
    float FPanY = 0;
};

// The job file name's stem: 16 upper-case hexadecimal digits of the bit pattern of
// a date-time.
std::string JobNameStamp(double DateTime);
