/*
 * Imports one artwork file as a new label job. LoadArtwork opens the first page through a GDI+ or
 * PDF renderer, resets the size and colour choice, and fits the view. The fill type and chosen
 * colour pick the PDF paths that form the cut contour, and ApplyColorChoice hides that colour on
 * the renderer, so later renders leave it out unless it is to be printed. ApplySize turns a
 * requested millimetre size into FScale and FJobBounds. WriteJobFiles renders at the chosen dpi
 * and writes the document, cut curves, JPEG preview and .RipJob record under one time-stamped
 * name.
 */
#include "ArtworkImport.h"

#include "GR32_Extra.h"
#include "General_Utils.h"
#include "JpegCodec.h"
#include "LabelCutterDrawUtils.h"
#include "MatrixClass.h"
#include "Paths.h"
#include "RipJobClass.h"
#include "SaveFileStream.h"
#include "TransDialogs.h"
#include "TransManClass.h"
#include "cmf_utils.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

// Flattening tolerance given to every TGeoCurve path, for the cut curves and for the image clip
// alike.
constexpr float CurveTolerance = 0.0001f;
constexpr float MMPerInch = 25.4f;
// Print image resolutions: HighQuality picks HighDpi, otherwise NormalDpi; JobDocument uses the
// same value to turn the image's pixels back into millimetres.
constexpr int HighDpi = 600;
constexpr int NormalDpi = 300;
constexpr int JpegQuality = 80;
constexpr uint32_t ViewBackground = 0xFFF0F0F0;
constexpr QRgb GridColor = 0xFFE0E0E0;
constexpr QRgb OverlayGridColor = 0xFF808080;
// Grid lines are drawn every GridStep view pixels, starting at pixel 0 on each axis.
constexpr int GridStep = 10;
constexpr QRgb CutPathColor = 0xFF0080FF;
// Cut path pen width in view pixels, the same at every zoom.
constexpr float CutPathPixels = 2.5f;

// First entry of every colour list, the item with no node.
constexpr const char* NoContours = "No Contours";
// Keys of the user messages; ShowError translates them before display.
constexpr const char* UnableToLoadArtwork = "(__Unable to load artwork__)";
constexpr const char* OnlyPdfArtwork = "(__Only PDF documents are loaded as artwork__)";
constexpr const char* RepairedArtwork = "(__The artwork file is damaged and was repaired to be opened, so parts of "
                                        "the artwork may be missing or wrong: check it before you accept the job__)";
constexpr const char* TooLargeForMachine = "(__Requested artwork size is too large for the machine!__)";
constexpr const char* NoJobsFolder = "(__The jobs folder does not exist, so the job cannot be written:__)";
constexpr const char* ReadOnlyJobsFolder = "(__The jobs folder cannot be written to, so the job cannot be written:__)";
constexpr const char* TooLargeToWrite =
    "(__The artwork is too large to write: each side of a job may be at most 310 mm__)";
constexpr const char* WriteFailed = "(__Unable to write the job, the files written were removed:__)";

// Shows the translated message, with Detail (a file or folder name, or an exception text) on a
// line of its own when given.
void ShowError(const char* Key, const std::string& Detail = {})
{
    std::string text = TranslateMsg(Key);
    if (!Detail.empty())
        text += "\r" + Detail;
    TransMessageDlgW(text, TMsgDlgType::mtError, mbOK);
}

// Values within 3 units in the last place of zero count as zero, so page sizes and job sides that
// small are rejected before anything is divided by them.
bool NearlyZero(float Value)
{
    return FloatUlpDistance(Value, 0.0f) <= 3;
}

// Scales both corners about the origin, so bounds with MinX 10 at scale 2 start at 20: the page's
// offset grows with the scale.
TBounds2D ScaledBounds(const TBounds2D& B, float S)
{
    return { B.MinX * S, B.MinY * S, B.MaxX * S, B.MaxY * S };
}

// The page drawn on opaque white, the whole page bounds onto Width x Height pixels.
std::unique_ptr<TBitmap32> RenderPage(TRenderGraphicObj& Renderer, int Width, int Height)
{
    auto bitmap = std::make_unique<TBitmap32>();
    // Null for a non-positive size or when the bitmap cannot be allocated, which WriteJobFiles
    // treats as a failed write.
    if (Width <= 0 || Height <= 0 || !bitmap->SetSize(Width, Height))
        return nullptr;
    // White first, so areas the page leaves transparent come out white in the JPEG preview and the
    // print image.
    bitmap->Clear(0xFFFFFFFFu);
    // The axes scale separately, so the rounded-up pixel sizes the callers pass stretch the page
    // very slightly to fill the bitmap exactly.
    const float sx = Width / Renderer.PageWidth();
    const float sy = Height / Renderer.PageHeight();
    // Moves the page's minimum corner to pixel 0, 0 before scaling.
    const TRef<IMatrix> matrix =
        TMatrixObj::CreateScaleOffset(sx, sy, -Renderer.PageBounds.MinX * sx, -Renderer.PageBounds.MinY * sy);
    Renderer.RenderTo(*bitmap, *matrix, true);
    return bitmap;
}

// The job's cut curves: the chosen colour's paths moved so that the page's
// minimum corner is the origin (where the artwork image lies), then scaled.
std::vector<std::unique_ptr<TGeoCurve>> CutCurves(
    const TRenderGraphicPDFObj& Pdf, int32_t Filter, const TArtNode* Node, float Scale)
{
    std::vector<std::unique_ptr<TGeoCurve>> curves;
    // Maps a page point p to (p - page minimum) * Scale: with MinX 10 and Scale 2, x = 15 lands at
    // 10 mm, matching the print image, which RenderPage also starts at the page's minimum corner.
    const TAffine2D toJob =
        MakeAffine2D(-Pdf.PageBounds.MinX * Scale, -Pdf.PageBounds.MinY * Scale, Scale, 0, 0, Scale);
    // One curve per path of the chosen colour under the filter; no paths gives an empty list,
    // which WriteJobFiles refuses.
    for (const auto& path : Pdf.GetColorPaths(Filter, Node)) {
        auto curve = std::make_unique<TGeoCurve>();
        curve->BeginPath(CurveTolerance);
        curve->AddGPPath(*path);
        curve->EndPath();
        curve->TransformPoints(toJob);
        curves.push_back(std::move(curve));
    }
    return curves;
}

// The artwork document: one raster image at the origin, clipped by its frame.
TRef<TcmfFile> JobDocument(std::unique_ptr<TBitmap32> Bitmap, int Dpi, const std::string& Name)
{
    // Millimetres back from pixels: 1182 pixels at 300 dpi give 1182 * 25.4 / 300 = 100.08 mm, a
    // little more than a 100 mm job because the pixel count was rounded up.
    const float width = Bitmap->Width() * MMPerInch / Dpi;
    const float height = Bitmap->Height() * MMPerInch / Dpi;
    auto image = MakeRef<TcmfImage>();
    // The frame is given as its origin, its width corner and its height corner.
    image->Placement = { { 0, 0 }, { width, 0 }, { 0, height } };
    const TBounds2D frameBounds = Frame2DBounds(image->Placement);
    // The clip rectangle equals the image frame, so the document shows exactly the image.
    auto clip = std::make_unique<TGeoCurve>();
    clip->BeginPath(CurveTolerance);
    clip->AddRectangle(frameBounds);
    clip->EndPath();
    image->SetClipCurve(std::move(clip));
    image->SetBitmap(std::move(Bitmap));
    auto document = MakeRef<TcmfFile>();
    document->Name = Name;
    // The document's bounds are the frame, which WriteJobRecord records as both the full and the
    // clip bounds.
    document->Bounds = frameBounds;
    document->Root()->AddChild(TRef<TcmfGeneric>(image.get()));
    return document;
}

// Writes through a TSaveFileStream; if Write throws, CommitOrFail is never reached and the
// exception goes on to the caller.
void WriteFile(const std::string& FileName, const std::function<void(plat::TStream&)>& Write)
{
    plat::TSaveFileStream stream(FileName);
    Write(stream);
    stream.CommitOrFail();
}

// Removes the regular files among Names.
void RemoveFiles(const std::vector<std::string>& Names)
{
    for (const std::string& name : Names) {
        std::error_code error;
        if (std::filesystem::is_regular_file(name, error))
            std::filesystem::remove(name, error);
    }
}

} // namespace

// ---- TRipMaker ---------------------------------------------------------------------

bool TRipMaker::WriteCmf(const TcmfFile* Document, const std::string& FileName)
{
    // An empty name writes nothing and returns false; a writer failure raises instead, so
    // WriteFile does not commit.
    if (FileName.empty())
        return false;
    WriteFile(FileName, [&](plat::TStream& Stream) {
        TcmfWriter writer;
        if (!writer.WriteDocument(Document, Stream))
            throw plat::EStreamError("cmf document not written: " + FileName);
    });
    return true;
}

std::string JobNameStamp(double DateTime)
{
    // 16 hexadecimal digits plus the terminator.
    char text[17];
    // The raw bits of the double, zero padded; for positive date-times a later time has a larger
    // bit pattern, so the stamps sort in time order as text.
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(std::bit_cast<uint64_t>(DateTime)));
    return text;
}

// ---- TArtworkImport ----------------------------------------------------------------

TArtworkImport::TArtworkImport()
    : Clock(JobDateNow)
    , WaitOneMillisecond([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); })
{
}

TArtworkImport::~TArtworkImport() = default;

// Null when no artwork is open or when the GDI+ renderer holds it; every colour and cut feature
// depends on this renderer.
TRenderGraphicPDFObj* TArtworkImport::PdfRenderer() const
{
    return dynamic_cast<TRenderGraphicPDFObj*>(FRenderer.get());
}

void TArtworkImport::Changed() const
{
    if (OnChanged)
        OnChanged();
}

bool TArtworkImport::OpenArtwork(const std::string& Name)
{
    // Cleared first, so a failed open leaves no colours and, unless a renderer was created, no
    // renderer.
    FColorItems.clear();
    FRenderer = nullptr;
    if (!plat::FileExists(Name))
        return false;
    // The GDI+ renderer is tried before the PDF one for a file that both could load.
    if (TRenderGraphicGDIPObj::CanLoadFile(Name))
        FRenderer = TRef<TRenderGraphicObj>::Adopt(new TRenderGraphicGDIPObj());
    else if (TRenderGraphicPDFObj::CanLoadFile(Name))
        FRenderer = TRef<TRenderGraphicObj>::Adopt(new TRenderGraphicPDFObj());
    else
        return false;
    // Succeeds only when the file loads and its first page can be selected; on failure FRenderer
    // stays set, so LoadArtwork can show its LastError.
    return FRenderer->LoadFromFile(Name) && FRenderer->SelectPage(0);
}

bool TArtworkImport::LoadArtwork()
{
    // Job bounds are cleared up front, so a failed load leaves a zero-sized job.
    FJobBounds = {};
    std::string name = FileName;
    // Looks for ".PDF" anywhere in the upper-cased name, not only at its end.
    if (QString::fromStdString(name).toUpper().indexOf(".PDF") < 0)
        name.clear();
    // The job name is the file's stem and is set even when loading fails.
    JobName = std::filesystem::path(FileName).stem().string();
    if (!OpenArtwork(name)) {
        // The reason goes on a line of its own: a name without ".PDF" is not opened at
        // all, otherwise the renderer's reason when it got as far as one.
        const std::string reason = name.empty() ? TranslateMsg(OnlyPdfArtwork)
            : FRenderer                         ? FRenderer->LastError
                                                : std::string();
        FRenderer = nullptr;
        ShowError(UnableToLoadArtwork, reason.empty() ? FileName : FileName + "\r" + reason);
        return false;
    }
    ZoomToBounds(FRenderer->PageBounds);
    // InitFromArtwork resets the scale to 1 and the job bounds to the page bounds, so ApplySize
    // with that width changes the scale only when the machine limit forces it.
    InitFromArtwork();
    ZoomToBounds(FJobBounds);
    ApplySize(TSizeField::Width, JobWidth());
    Changed();
    // The warning comes after the view is set up and OnChanged has fired.
    WarnIfRepaired();
    return true;
}

void TArtworkImport::WarnIfRepaired() const
{
    const TRenderGraphicPDFObj* pdf = PdfRenderer();
    if (pdf != nullptr && pdf->WasRepaired())
        TransMessageDlgW(TranslateMsg(RepairedArtwork) + "\r" + FileName, TMsgDlgType::mtWarning, mbOK);
}

void TArtworkImport::InitFromArtwork()
{
    FScale = 1;
    FJobBounds = FRenderer->PageBounds;
    FPrintContourColor = false;
    FFillType = ftStrokes;
    FillColorLists();
    FSelectedColor = 0;
    // Picks DefaultCutColor when the page has a colour with that text; otherwise the choice stays
    // on index 0, "No Contours".
    for (size_t i = 0; i < FColorItems.size(); ++i)
        if (FColorItems[i].Text == DefaultCutColor) {
            FSelectedColor = static_cast<int32_t>(i);
            break;
        }
    // Applies the visibility for the new choice, so a found default colour is hidden from the
    // print from the start.
    ApplyColorChoice();
}

int32_t TArtworkImport::FilterOf(int32_t FillType)
{
    // Unknown values are treated like ftStrokes and map to afStrokes.
    switch (FillType) {
    case ftFills:
        return afFills;
    case ftBoth:
        return afFillsAndStrokes;
    case ftClips:
        return afClips;
    default:
        return afStrokes;
    }
}

void TArtworkImport::FillColorLists()
{
    // Index 0 is always "No Contours", so a non-PDF renderer or a page without paths offers only
    // that item.
    FColorItems.assign(1, TImportColorItem { NoContours, nullptr, 0xFFFFFFFFu });
    const TRenderGraphicPDFObj* pdf = PdfRenderer();
    if (pdf == nullptr)
        return;
    for (const TArtNode* node : pdf->GetPathColors(FilterOf(FFillType))) {
        std::string text = pdf->NodeColorText(node);
        FColorItems.push_back({ text.empty() ? "??" : std::move(text), node, pdf->NodeColor32(node) });
    }
}

const TArtNode* TArtworkImport::ChosenNode() const
{
    // Clipping paths never give a cut node, and neither does an out-of-range index or index 0,
    // whose node is null; AcceptEnabled follows from this.
    if (FFillType == ftClips || FSelectedColor < 0 || FSelectedColor >= static_cast<int32_t>(FColorItems.size()))
        return nullptr;
    return FColorItems[FSelectedColor].Node;
}

void TArtworkImport::ApplyColorChoice()
{
    TRenderGraphicPDFObj* pdf = PdfRenderer();
    if (pdf == nullptr)
        return;
    // Everything is made visible first, so a colour chosen earlier reappears before the new one is
    // hidden.
    pdf->SetColorVisible(afEveryNode, nullptr, true);
    const TArtNode* chosen = ChosenNode();
    // The chosen colour's paths under the current filter are hidden unless they are to be printed
    // too; renders of the view, the preview and the print image all follow this.
    if (!FPrintContourColor && chosen != nullptr)
        pdf->SetColorVisible(FilterOf(FFillType), chosen, false);
}

void TArtworkImport::SelectFillType(int32_t FillType)
{
    // Out-of-range values are clamped into ftStrokes..ftClips, so 7 becomes ftClips.
    FFillType = std::clamp(FillType, int32_t(ftStrokes), int32_t(ftClips));
    // The list is rebuilt for the new filter and the choice falls back to "No Contours", since the
    // old indexes no longer match.
    FillColorLists();
    FSelectedColor = 0;
    ApplyColorChoice();
    Changed();
}

void TArtworkImport::SelectColor(int32_t Index)
{
    // Not range-checked: an index outside the list makes ChosenNode null.
    FSelectedColor = Index;
    ApplyColorChoice();
    Changed();
}

void TArtworkImport::SetPrintContourColor(bool Print)
{
    FPrintContourColor = Print;
    ApplyColorChoice();
    Changed();
}

// ---- Size ----------------------------------------------------------------------------

void TArtworkImport::SetScale(float Scale)
{
    // Needs a renderer; ApplySize checks for one before calling this.
    FScale = Scale;
    // The job bounds are the page bounds scaled about the origin, so JobWidth is the page width
    // times Scale.
    FJobBounds = ScaledBounds(FRenderer->PageBounds, Scale);
    ZoomToBounds(FJobBounds);
    Changed();
}

void TArtworkImport::ApplySize(TSizeField Field, double Requested)
{
    if (!FRenderer)
        return;
    const float w0 = FRenderer->PageWidth();
    const float h0 = FRenderer->PageHeight();
    const float own = Field == TSizeField::Width ? w0 : h0;
    // Zero-sized pages are ignored, because the divisions below would not be finite.
    if (NearlyZero(own) || NearlyZero(w0) || NearlyZero(h0))
        return;
    // An entry below 1 mm means the artwork's own size; larger entries are capped at
    // MaxRequestedSize.
    double size = Requested < 1 ? own : std::min<double>(Requested, MaxRequestedSize);
    float scale = static_cast<float>(size / own);
    // This is the scale at which the shorter side reaches MachineWidth. A 100 x 200 mm page gives
    // max(2.5, 1.25) = 2.5, so a 300 mm width request (scale 3) is cut to 2.5, a 250 x 500 mm job,
    // with the message.
    const float limit = std::max(MachineWidth / w0, MachineWidth / h0);
    const bool tooLarge = scale > limit;
    if (tooLarge)
        scale = limit;
    // The message comes after the scale is applied, so the view already shows the limited size.
    SetScale(scale);
    if (tooLarge)
        TransMessageDlg(TooLargeForMachine, TMsgDlgType::mtInformation, mbOK);
}

void TArtworkImport::ResetSize()
{
    // Requests the page's own width: scale 1, unless the machine limit lowers it.
    if (FRenderer)
        ApplySize(TSizeField::Width, FRenderer->PageWidth());
}

// ---- Writing the job -----------------------------------------------------------------

std::string TArtworkImport::NewJobBaseName() const
{
    std::error_code error;
    const std::string folder =
        plat::IncludeTrailingPathDelimiter(std::filesystem::absolute(JobsFolder, error).string());
    std::string base = folder + JobNameStamp(Clock());
    // Only the .RipJob name is checked. While it exists, the code waits 1 ms and reads the clock
    // again, so the stamp moves on.
    while (plat::FileExists(base + ".RipJob")) {
        WaitOneMillisecond();
        base = folder + JobNameStamp(Clock());
    }
    return base;
}

bool TArtworkImport::WriteJobFiles()
{
    WrittenJobFile.clear();
    TRenderGraphicPDFObj* pdf = PdfRenderer();
    const float width = JobWidth();
    const float height = JobHeight();
    // !(x >= 1) also rejects NaN; a job under 1 mm on a side returns false without a message.
    if (pdf == nullptr || !(width >= 1) || !(height >= 1) || NearlyZero(width) || NearlyZero(height))
        return false;
    if (JobsFolder.empty() || !plat::DirectoryExists(JobsFolder)) {
        ShowError(NoJobsFolder, JobsFolder);
        return false;
    }
    if (!plat::FolderIsWritable(JobsFolder)) {
        ShowError(ReadOnlyJobsFolder, JobsFolder);
        return false;
    }
    // MaxJobSide applies to the scaled job, not to the page.
    if (width > MaxJobSide || height > MaxJobSide) {
        ShowError(TooLargeToWrite);
        return false;
    }
    // The cut curves use the same filter and node the view draws; no curves, as for "No Contours"
    // or clips, returns false before anything is written.
    std::vector<std::unique_ptr<TGeoCurve>> curves = CutCurves(*pdf, FilterOf(FFillType), ChosenNode(), FScale);
    if (curves.empty())
        return false;

    // All four files share one stamp-based base name.
    const std::string base = NewJobBaseName();
    const std::string jobFile = base + ".RipJob";
    const std::string geoFile = base + ".kxgeo";
    const std::string previewFile = base + ".jpg";
    const std::string cmfFile = base + ".cmf";

    // f makes the preview's area about PreviewPixels. A 200 x 100 mm page gives f = sqrt(262144 /
    // 20000) = 3.62, so 725 x 363 pixels after rounding up. It uses the unscaled page, so the
    // preview size does not depend on the job size.
    const double f = std::sqrt(double(PreviewPixels) / (double(pdf->PageWidth()) * pdf->PageHeight()));
    std::unique_ptr<TBitmap32> preview = RenderPage(
        *pdf, static_cast<int>(std::ceil(pdf->PageWidth() * f)), static_cast<int>(std::ceil(pdf->PageHeight() * f)));
    if (!preview)
        return false;
    // Print pixels come from the scaled job size: 100 mm at 300 dpi gives ceil(1181.1) = 1182
    // pixels.
    const int dpi = HighQuality ? HighDpi : NormalDpi;
    std::unique_ptr<TBitmap32> print = RenderPage(*pdf, static_cast<int>(std::ceil(width * dpi / MMPerInch)),
        static_cast<int>(std::ceil(height * dpi / MMPerInch)));
    if (!print)
        return false;
    // The print bitmap moves into the document, whose bounds follow from its pixel size.
    const TRef<TcmfFile> document = JobDocument(std::move(print), dpi, JobName);

    // What this job wrote so far, removed again when a later write fails.
    std::vector<std::string> written;
    try {
        // The cmf is written first; the false case only arises for an empty name.
        if (!TRipMaker::WriteCmf(document.get(), cmfFile))
            return false;
        written.push_back(cmfFile);
        std::vector<const TGeoCurve*> list;
        for (const auto& curve : curves)
            list.push_back(curve.get());
        WriteFile(geoFile, [&](plat::TStream& Stream) { WriteCurveList(Stream, list); });
        written.push_back(geoFile);
        std::vector<uint8_t> jpeg;
        // A failed encode raises, so the catch removes the cmf and kxgeo written so far.
        if (!EncodeJpeg(*preview, JpegQuality, jpeg))
            throw plat::EStreamError("preview not encoded");
        WriteFile(previewFile, [&](plat::TStream& Stream) { Stream.WriteBuffer(jpeg.data(), jpeg.size()); });
        written.push_back(previewFile);
        // The job file is listed before it is written, so a failing WriteJobRecord also removes
        // anything it left behind.
        written.push_back(jobFile);
        WriteJobRecord(base, document->Bounds);
    } catch (const std::exception& E) {
        // Files are removed before the message, so the jobs folder is back as it was while the
        // user reads it.
        RemoveFiles(written);
        ShowError(WriteFailed, E.what());
        return false;
    }
    // Set only on success; it was cleared on entry.
    WrittenJobFile = jobFile;
    return true;
}

void TArtworkImport::WriteJobRecord(const std::string& Base, const TBounds2D& Bounds) const
{
    const TRef<TRipfileData> job = MakeRef<TRipfileData>();
    job->JobName = JobName;
    job->RipQueID = rqCurrent;
    // The job ID is one past NextJobID; the caller keeps that counter.
    job->FJobID = NextJobID + 1;
    // Clock is read again, so the date may differ from the stamp in the file name.
    job->Date = Clock();
    job->SrcFile = Base + ".cmf";
    job->Preview = Base + ".jpg";
    job->CutGeo = Base + ".kxgeo";
    job->FullPrev.clear();
    job->Copies = 1;
    job->QtyDone = 0;
    job->UseCropMarks = false;
    job->UseJobText = false;
    // Both bounds are the image document's frame, which starts at the origin.
    job->FullBounds = Bounds;
    job->ClipBounds = Bounds;
    job->ScaleX = 1;
    job->ScaleY = 1;
    job->IsTiled = false;
    job->SaveToFile(Base + ".RipJob");
}

// ---- View ----------------------------------------------------------------------------

void TArtworkImport::SetViewSize(int Width, int Height)
{
    // Only stored; the zoom changes at the next ZoomToBounds.
    FViewWidth = Width;
    FViewHeight = Height;
}

void TArtworkImport::ZoomToBounds(const TBounds2D& Bounds)
{
    const float w = Bounds.MaxX - Bounds.MinX;
    const float h = Bounds.MaxY - Bounds.MinY;
    // Empty or inverted bounds, or a view no larger than ViewMargin, reset to zoom 1 with no pan.
    if (!(w > 0) || !(h > 0) || FViewWidth <= ViewMargin || FViewHeight <= ViewMargin) {
        FZoom = 1;
        FPanX = 0;
        FPanY = 0;
        return;
    }
    // Fits the bounds into the view less ViewMargin and centres them: an 840 x 640 view and bounds
    // 0..200 x 0..100 give zoom min(4, 6) = 4, pan X 420 - 100 * 4 = 20 and pan Y 320 - 50 * 4 =
    // 120.
    FZoom = std::min((FViewWidth - ViewMargin) / w, (FViewHeight - ViewMargin) / h);
    FPanX = FViewWidth / 2.0f - (Bounds.MinX + w / 2) * FZoom;
    FPanY = FViewHeight / 2.0f - (Bounds.MinY + h / 2) * FZoom;
}

// Maps the view rectangle onto itself grown by ZoomStep pixels on each side
// (proportionally vertically), or the grown rectangle back onto it.
void TArtworkImport::ZoomAboutCentre(bool Closer)
{
    if (FViewWidth <= 0)
        return;
    // A 700 pixel view with ZoomStep 70 gives 840 / 700 = 1.2 per step.
    const float grown = float(FViewWidth + 2 * ZoomStep) / FViewWidth;
    const float k = Closer ? grown : 1 / grown;
    const float cx = FViewWidth / 2.0f;
    const float cy = FViewHeight / 2.0f;
    FZoom *= k;
    // The pan moves toward or away from the view centre by the same factor, so the point under the
    // centre stays where it is.
    FPanX = cx + (FPanX - cx) * k;
    FPanY = cy + (FPanY - cy) * k;
    Changed();
}

void TArtworkImport::ZoomIn()
{
    ZoomAboutCentre(true);
}

void TArtworkImport::ZoomOut()
{
    ZoomAboutCentre(false);
}

void TArtworkImport::Pan(int DX, int DY)
{
    // Pan is in view pixels and is added directly.
    FPanX += DX;
    FPanY += DY;
    Changed();
}

TRef<IMatrix> TArtworkImport::ViewTransform() const
{
    // Zoom works on scaled millimetres, while the page's coordinates are unscaled, so FScale is
    // applied first.
    return TMatrixObj::CreateScaleOffset(FZoom * FScale, FZoom * FScale, FPanX, FPanY);
}

void TArtworkImport::DrawView(TBitmap32& View, TImportTab Shown) const
{
    if (View.Empty())
        return;
    View.Clear(ViewBackground);
    {
        // This painter lives in its own scope, so it has ended before the renderer and the second
        // painter draw into the same image.
        QPainter painter(&View.Image());
        painter.setPen(QColor::fromRgba(Shown == ivOverlay ? OverlayGridColor : GridColor));
        for (int x = 0; x < View.Width(); x += GridStep)
            painter.drawLine(x, 0, x, View.Height() - 1);
        for (int y = 0; y < View.Height(); y += GridStep)
            painter.drawLine(0, y, View.Width() - 1, y);
    }
    const TRef<IMatrix> transform = ViewTransform();
    // The cut tab shows no artwork; the overlay tab lightens it so the cut path stands out.
    if (FRenderer && Shown != ivCut) {
        FRenderer->RenderTo(View, *transform, true);
        if (Shown == ivOverlay)
            LightenBitmap32(View, 2);
    }
    const TRenderGraphicPDFObj* pdf = PdfRenderer();
    const TArtNode* chosen = ChosenNode();
    // Cut paths are drawn over the artwork on every tab except print, and only when a cut colour
    // is chosen on a PDF.
    if (pdf != nullptr && chosen != nullptr && Shown != ivPrint) {
        QPainter painter(&View.Image());
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor::fromRgba(CutPathColor));
        pen.setWidthF(CutPathPixels);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const auto& path : pdf->GetColorPaths(FilterOf(FFillType), chosen)) {
            // Each path goes into view pixels through the same transform as the artwork.
            path->Transform(transform->CopyElements());
            painter.drawPath(path->ToPainterPath());
        }
    }
    // The frame effects are drawn last, over everything else.
    DrawInsetShadow(View);
    DrawSunkenFrame(View);
}

void TArtworkImport::DrawRulers(TBitmap32& TopRuler, TBitmap32& LeftRuler) const
{
    // The rulers use the view's transform, so their marks line up with the artwork.
    DrawViewRulers(TopRuler, LeftRuler, *ViewTransform(), 0);
}
