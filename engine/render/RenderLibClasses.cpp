/*
 * Loads a user's artwork either as a raster picture (TIFF and JPEG through their own readers,
 * other formats through Qt) or as a PDF document through MuPDF, then selects a page to fix its
 * size in millimetres and draws it into a bitmap through a millimetre-to-pixel matrix. The calls
 * go in order: LoadFromFile, then SelectPage, then RenderTo or the colour queries. For PDF,
 * SelectPage records the page once into a display list and captures its drawing nodes. RenderTo
 * replays that list and skips every node whose Alpha SetColorVisible has made negative.
 * GetPathColors, GetColorPaths and CompareColors read the same nodes, which live until the next
 * ResetPage.
 */
#include "RenderLibClasses.h"

#include "GR32_Extra.h"
#include "General_Utils.h"
#include "JpegReader.h"
#include "MatrixClass.h"
#include "NumberText.h"
#include "TiffReader.h"
#include "libmupdf.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so one point is about 0.3528 mm; a page 612 points
// wide is 215.9 mm.
constexpr float MMPerPoint = 25.4f / 72.0f;
// Used wherever a raster file gives no usable resolution, so its pixels still get a size in
// millimetres.
constexpr float DefaultDpi = 96;
// The colour texts show at most this many full-tint values of a spot colour.
constexpr int MaxSpotValues = 8;

// QFileInfo::suffix takes what follows the last dot, so "a.b.tif" gives "TIF" and a name without a
// dot gives an empty text; upper-casing makes every extension check case-blind.
std::string UpperExtension(const std::string& FileName)
{
    return QFileInfo(QString::fromStdString(FileName)).suffix().toUpper().toStdString();
}

// The error_code overload never throws: a missing path, a directory or one that cannot be examined
// all give false.
bool IsRegularFile(const std::string& FileName)
{
    std::error_code error;
    return !FileName.empty() && std::filesystem::is_regular_file(FileName, error);
}

// On failure file_size returns -1 converted to its unsigned type and sets the error, so only a
// file whose size is read as 0 counts as empty.
bool IsEmptyFile(const std::string& FileName)
{
    std::error_code error;
    return std::filesystem::file_size(FileName, error) == 0 && !error;
}

// Qt's image readers leave their own default resolution on an axis whose file
// records none (or records 0, which they drop), so it cannot be told from a
// recorded 96 dpi: such an axis is taken as 96 dpi, what no resolution comes to.
float DpiOf(int DotsPerMeter, int ReaderDefault)
{
    // Dots per metre times 0.0254 gives dots per inch: 2835 dpm becomes about 72.0 dpi.
    return DotsPerMeter == ReaderDefault ? DefaultDpi : static_cast<float>(DotsPerMeter * 0.0254);
}

// PNG and BMP files.
std::optional<TRasterPicture> ReadWithQt(const std::string& FileName)
{
    TRasterPicture picture;
    QImageReader reader(QString::fromStdString(FileName));
    if (!reader.read(&picture.Image))
        return std::nullopt;
    // A freshly made image carries Qt's default dots per metre, the value a reader leaves on an
    // axis whose file records none.
    const QImage unrecorded(1, 1, QImage::Format_RGB32);
    picture.HorizontalDpi = DpiOf(picture.Image.dotsPerMeterX(), unrecorded.dotsPerMeterX());
    picture.VerticalDpi = DpiOf(picture.Image.dotsPerMeterY(), unrecorded.dotsPerMeterY());
    return picture;
}

// JPEG and TIFF files through their libraries, which give the resolution as the
// file records it; other raster files through Qt.
std::optional<TRasterPicture> ReadRasterFile(const std::string& FileName, std::string& Error)
{
    // The reader is chosen by the name's extension, not by the file's content, so a PNG named
    // ".tif" goes to the TIFF reader and fails there.
    const std::string extension = UpperExtension(FileName);
    if (extension == "TIF" || extension == "TIFF")
        return ReadTiffFile(FileName, Error);
    if (extension == "JPG" || extension == "JPEG")
        return ReadJpegFile(FileName, Error);
    // ReadTiffFile and ReadJpegFile fill Error themselves; only the Qt path needs its own text.
    std::optional<TRasterPicture> picture = ReadWithQt(FileName);
    if (!picture)
        Error = "The file " + FileName + " cannot be read as an image";
    return picture;
}

// A stroked clip counts both as a stroke and as a clip; afEveryNode takes every command and an
// unknown filter takes none.
bool FilterTakes(int32_t Filter, int32_t Command)
{
    switch (Filter) {
    case afEveryNode:
        return true;
    case afFills:
        return Command == acFillPath;
    case afStrokes:
        return Command == acStrokePath || Command == acClipStrokePath;
    case afFillsAndStrokes:
        return Command == acFillPath || Command == acStrokePath || Command == acClipStrokePath;
    case afClips:
        return Command == acClipPath || Command == acClipStrokePath;
    default:
        return false;
    }
}

// Each tint value, a fraction, is shown as a whole percentage: {0.5, 1.0} gives "50 , 100"; no
// values give an empty text.
std::string Percentages(const std::vector<float>& Values)
{
    std::string text;
    const size_t count = std::min<size_t>(Values.size(), MaxSpotValues);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += " , ";
        text += plat::Format("%.0f", { Values[i] * 100.0 });
    }
    return text;
}

} // namespace

// ---- TRenderGraphicObj -------------------------------------------------------------

bool TRenderGraphicObj::LoadFromFile(const std::string&)
{
    // The base renderer reads no format; each subclass supplies its own loader.
    return false;
}

bool TRenderGraphicObj::SelectPage(int32_t)
{
    return false;
}

void TRenderGraphicObj::ResetPage()
{
    // Only the index is cleared; PageBounds keep their last values.
    PageIndex = -1;
}

// The base renderer draws nothing.
void TRenderGraphicObj::RenderTo(TBitmap32&, const IMatrix&, bool) { }

// ---- TRenderGraphicGDIPObj ---------------------------------------------------------

bool TRenderGraphicGDIPObj::CanLoadFile(const std::string& FileName)
{
    // Only the extension is checked; whether the content is a readable image is known only after
    // LoadFromFile.
    if (FileName.empty())
        return false;
    const std::string extension = UpperExtension(FileName);
    for (const char* known : { "PNG", "TIF", "TIFF", "BMP", "JPG", "JPEG" })
        if (extension == known)
            return true;
    return false;
}

bool TRenderGraphicGDIPObj::LoadFromFile(const std::string& Name)
{
    // The earlier picture is dropped first, so a failed load leaves none and SelectPage then
    // fails; FileName and PageCount are set only on success.
    FPicture.reset();
    LastError.clear();
    if (!IsRegularFile(Name)) {
        LastError = "The file " + Name + " does not exist";
        return false;
    }
    FPicture = ReadRasterFile(Name, LastError);
    if (!FPicture)
        return false;
    FileName = Name;
    PageCount = 1;
    return true;
}

bool TRenderGraphicGDIPObj::SelectPage(int32_t Index)
{
    // A raster file has exactly one page, index 0.
    if (!FPicture || Index != 0)
        return false;
    // Index and bounds are cleared before any check, so a failure leaves no page selected.
    PageIndex = -1;
    PageBounds = {};
    PixelWidth = FPicture->Image.width();
    PixelHeight = FPicture->Image.height();
    if (PixelWidth <= 0 || PixelHeight <= 0)
        return false;
    HorizontalDpi = FPicture->HorizontalDpi;
    VerticalDpi = FPicture->VerticalDpi;
    // If either axis lacks a resolution both are replaced, so one recorded value is never paired
    // with the default.
    if (IsAlmostZero(HorizontalDpi) || IsAlmostZero(VerticalDpi)) {
        HorizontalDpi = DefaultDpi;
        VerticalDpi = DefaultDpi;
    }
    // Millimetres are pixels times 25.4 over dpi: 960 pixels at 96 dpi give 254 mm.
    PageBounds = { 0, 0, SafeDivide(PixelWidth * 25.4f, HorizontalDpi), SafeDivide(PixelHeight * 25.4f, VerticalDpi) };
    PageIndex = 0;
    return true;
}

void TRenderGraphicGDIPObj::RenderTo(TBitmap32& Bitmap, const IMatrix& Matrix, bool HighQuality)
{
    // Written as !(x > 0) so a NaN page size also stops the drawing.
    if (!FPicture || !(PageWidth() > 0) || !(PageHeight() > 0) || Bitmap.Empty())
        return;
    if (Bitmap.Form() != TAlphaForm::Premultiplied)
        Bitmap = Bitmap.ConvertedTo(TAlphaForm::Premultiplied);
    // The page's top-left, top-right and bottom-left corners in pixels fix the parallelogram the
    // picture fills, whatever its resolution or the matrix's rotation or shear.
    const TGPPointF topLeft = Matrix.TransformXY(0, 0);
    const TGPPointF topRight = Matrix.TransformXY(PageWidth(), 0);
    const TGPPointF bottomLeft = Matrix.TransformXY(0, PageHeight());
    QPainter painter(&Bitmap.Image());
    if (!painter.isActive())
        return;
    // Image edges are not antialiased; HighQuality only chooses smooth pixel filtering over
    // nearest-pixel sampling.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, HighQuality);
    painter.setTransform(ImageToParallelogram(FPicture->Image.size(), topLeft, topRight, bottomLeft));
    painter.drawImage(QPointF(0, 0), FPicture->Image);
}

// ---- TRenderGraphicPDFObj ----------------------------------------------------------

TRenderGraphicPDFObj::TRenderGraphicPDFObj() = default;

// Page and display list go first, then the document, then the context they all were made with.
TRenderGraphicPDFObj::~TRenderGraphicPDFObj()
{
    ResetPage();
    CloseDocument();
    fz_drop_context(FContext);
}

bool TRenderGraphicPDFObj::CanLoadFile(const std::string& FileName)
{
    return !FileName.empty() && UpperExtension(FileName) == "PDF";
}

// The pointer is cleared so a later call drops nothing again.
void TRenderGraphicPDFObj::CloseDocument()
{
    if (FDocument != nullptr)
        fz_drop_document(FContext, FDocument);
    FDocument = nullptr;
}

bool TRenderGraphicPDFObj::LoadFromFile(const std::string& Name)
{
    LastError.clear();
    if (!IsRegularFile(Name)) {
        LastError = "The file " + Name + " does not exist";
        return false;
    }
    // The library's own words for an empty file ("cannot tell in file") would not say
    // what is wrong with it.
    if (IsEmptyFile(Name)) {
        LastError = "The file " + Name + " is empty";
        return false;
    }
    // One context is made on the first load and kept for every later document this renderer opens.
    if (FContext == nullptr)
        FContext = NewArtContext();
    if (FContext == nullptr) {
        LastError = "The PDF library cannot start";
        return false;
    }
    // The earlier page and document are dropped before opening, so even a failed load leaves no
    // document; FileName is set first so later messages name the new file.
    ResetPage();
    CloseDocument();
    FileName = Name;
    PageCount = 0;
    // Locals changed inside fz_try must be volatile to keep their values when MuPDF's setjmp-based
    // error handling jumps to fz_catch.
    fz_document* volatile document = nullptr;
    volatile int pages = 0;
    volatile bool locked = false;
    fz_try(FContext)
    {
        document = fz_open_document(FContext, Name.c_str());
        // A document locked by a password opens, but its pages draw blank.
        locked = fz_needs_password(FContext, document) != 0;
        if (!locked)
            pages = fz_count_pages(FContext, document);
    }
    fz_catch(FContext)
    {
        // Reached when opening, the password check or the page count fails; document is still null
        // if opening itself failed.
        fz_drop_document(FContext, document);
        LastError = "The file " + Name + " cannot be read as a PDF document: " + fz_caught_message(FContext);
        return false;
    }
    // A locked document is kept open, but PageCount stays 0, so SelectPage refuses every index.
    FDocument = document;
    if (locked) {
        LastError = "The PDF document " + Name + " is protected by a password";
        return false;
    }
    // A document with no pages stays open yet the load reports failure.
    PageCount = pages;
    if (PageCount <= 0)
        LastError = "The PDF document " + Name + " has no pages";
    return PageCount > 0;
}

bool TRenderGraphicPDFObj::WasRepaired() const
{
    // pdf_document_from_fz_document gives null when MuPDF opened the file as a format other than
    // PDF.
    if (FDocument == nullptr)
        return false;
    pdf_document* pdf = pdf_document_from_fz_document(FContext, FDocument);
    return pdf != nullptr && pdf_was_repaired(FContext, pdf) != 0;
}

// Nodes are freed first, then the display list and page they were captured from; without a context
// no list or page can exist.
void TRenderGraphicPDFObj::ResetPage()
{
    PageIndex = -1;
    FNodes.reset();
    if (FContext == nullptr)
        return;
    fz_drop_display_list(FContext, FDisplayList);
    fz_drop_page(FContext, FPage);
    FDisplayList = nullptr;
    FPage = nullptr;
}

// The page is drawn once into a display list in page points (identity matrix); every later
// RenderTo replays it instead of interpreting the page again.
bool TRenderGraphicPDFObj::RecordPage(int32_t Index)
{
    fz_page* volatile page = nullptr;
    fz_display_list* volatile list = nullptr;
    fz_device* volatile device = nullptr;
    fz_try(FContext)
    {
        page = fz_load_page(FContext, FDocument, Index);
        list = fz_new_display_list(FContext, fz_bound_page(FContext, page));
        device = fz_new_list_device(FContext, list);
        fz_run_page(FContext, page, device, fz_identity, nullptr);
        // Closing the device completes the list before it is used; fz_always drops the device on
        // both the success and failure paths.
        fz_close_device(FContext, device);
    }
    fz_always(FContext)
    {
        fz_drop_device(FContext, device);
    }
    fz_catch(FContext)
    {
        // On failure the members keep the null values ResetPage left, and only the partly made
        // objects are dropped here.
        fz_drop_display_list(FContext, list);
        fz_drop_page(FContext, page);
        LastError =
            plat::Format("Page %d of %s cannot be loaded: %s", { Index + 1, FileName, fz_caught_message(FContext) });
        return false;
    }
    // The members take ownership only once recording succeeded.
    FPage = page;
    FDisplayList = list;
    // The list holds the bounds of the page it was made from.
    const fz_rect bounds = fz_bound_display_list(FContext, list);
    // Points become millimetres: an A4 page of 595 x 842 points gives about 209.9 x 297.0 mm.
    PageBounds = { bounds.x0 * MMPerPoint, bounds.y0 * MMPerPoint, bounds.x1 * MMPerPoint, bounds.y1 * MMPerPoint };
    return true;
}

bool TRenderGraphicPDFObj::SelectPage(int32_t Index)
{
    LastError.clear();
    if (FDocument == nullptr) {
        LastError = "No PDF document is open";
        return false;
    }
    // The old page goes before the range check, so a refused index also leaves no page selected.
    ResetPage();
    if (Index < 0 || Index >= PageCount) {
        LastError = plat::Format("The PDF document has no page %d", { Index + 1 });
        return false;
    }
    if (!RecordPage(Index))
        return false;
    auto nodes = std::make_unique<TArtNodeList>(FContext);
    // A page whose nodes cannot be captured is dropped entirely, recording included.
    if (!CaptureArtNodes(FContext, FDisplayList, *nodes)) {
        ResetPage();
        LastError = plat::Format("Page %d of %s cannot be read", { Index + 1, FileName });
        return false;
    }
    // The tint function types of the page's spot colours are later read by NodeColorText through
    // ArtSpotTint.
    CollectTintFunctionTypes(FContext, FPage, nodes->TintFunctionTypes);
    FNodes = std::move(nodes);
    PageIndex = Index;
    return true;
}

void TRenderGraphicPDFObj::RenderTo(TBitmap32& Bitmap, const IMatrix& Matrix, bool)
{
    if (Bitmap.Empty() || FContext == nullptr || FDocument == nullptr || FPage == nullptr || FDisplayList == nullptr)
        return;
    if (Bitmap.Form() != TAlphaForm::Premultiplied)
        Bitmap = Bitmap.ConvertedTo(TAlphaForm::Premultiplied);
    // The matrix maps millimetres to pixels; scaling its linear part by MMPerPoint makes it map
    // the list's points instead, e.g. 10 px/mm becomes about 3.53 px/pt. The translation is
    // already in pixels and stays.
    const TGPMatrix m = Matrix.CopyElements();
    const fz_matrix ctm = { m.M11 * MMPerPoint, m.M12 * MMPerPoint, m.M21 * MMPerPoint, m.M22 * MMPerPoint, m.DX,
        m.DY };
    // One flag per captured node, true where SetColorVisible gave the node a negative Alpha;
    // without nodes the vector stays empty.
    std::vector<bool> hidden;
    if (FNodes) {
        hidden.resize(FNodes->Nodes.size());
        for (size_t i = 0; i < hidden.size(); ++i)
            hidden[i] = FNodes->Nodes[i].Alpha < 0;
    }
    fz_pixmap* volatile pixmap = nullptr;
    fz_try(FContext)
    {
        // The pixmap uses the bitmap's own pixels as BGR with alpha and rows of Width × 4 bytes,
        // so the replay writes straight into the bitmap; its rows must have no padding.
        pixmap = fz_new_pixmap_with_data(FContext, fz_device_bgr(FContext), Bitmap.Width(), Bitmap.Height(), nullptr, 1,
            Bitmap.Width() * 4, reinterpret_cast<unsigned char*>(Bitmap.Bits()));
    }
    fz_catch(FContext)
    {
        // A pixmap that cannot be made leaves the bitmap untouched.
        return;
    }
    RunArtList(FContext, FDisplayList, pixmap, ctm, &hidden);
    // A pixmap made over supplied data does not own them, so dropping it leaves the bitmap's
    // pixels in place.
    fz_drop_pixmap(FContext, pixmap);
}

// The pointers point into the current node array, in drawing order, and are valid only as long as
// it.
std::vector<TArtNode*> TRenderGraphicPDFObj::FilterNodes(int32_t Filter) const
{
    std::vector<TArtNode*> taken;
    if (!FNodes)
        return taken;
    for (TArtNode& node : FNodes->Nodes)
        if (FilterTakes(Filter, node.Command))
            taken.push_back(&node);
    return taken;
}

int TRenderGraphicPDFObj::CompareColors(const TArtNode* A, const TArtNode* B) const
{
    // Null pointers are ordered by address only, so a null and a node never compare equal.
    if (A == nullptr || B == nullptr)
        return A < B ? -1 : A > B ? 1 : 0;
    // Nodes in different colour spaces, or without one, are ordered by the list's rank of their
    // space; two nodes without a space both get the same rank and compare equal.
    if (A->ColorSpace != B->ColorSpace || A->ColorSpace == nullptr) {
        const int rankA = FNodes ? FNodes->ColorSpaceRank(A->ColorSpace) : -1;
        const int rankB = FNodes ? FNodes->ColorSpaceRank(B->ColorSpace) : -1;
        return rankA < rankB ? -1 : rankA > rankB ? 1 : 0;
    }
    // In one space the components decide in order: RGB {0, 0, 1} sorts before {0, 1, 0} at the
    // second component.
    for (int i = 0; i < A->ColorCount; ++i) {
        if (A->Color[i] < B->Color[i])
            return -1;
        if (A->Color[i] > B->Color[i])
            return 1;
    }
    return 0;
}

std::vector<const TArtNode*> TRenderGraphicPDFObj::GetPathColors(int32_t Filter) const
{
    std::vector<const TArtNode*> colors;
    // afEveryNode is refused here, as it is in GetColorPaths.
    if (Filter == afEveryNode)
        return colors;
    for (const TArtNode* node : FilterNodes(Filter))
        colors.push_back(node);
    // stable_sort keeps nodes of equal colour in drawing order, so the first drawn node of each
    // colour stays first in its run.
    if (colors.size() > 2)
        std::stable_sort(colors.begin(), colors.end(),
            [this](const TArtNode* A, const TArtNode* B) { return CompareColors(A, B) < 0; });
    // Walking back from the end removes every later duplicate of a run and never shifts an index
    // still to be visited; colours X, Y, X sort to X, X, Y and leave X (the first drawn) and Y.
    // With two nodes there is no sort, so only an adjacent equal pair collapses.
    for (size_t i = colors.size(); i-- > 1;)
        if (CompareColors(colors[i], colors[i - 1]) == 0)
            colors.erase(colors.begin() + static_cast<std::ptrdiff_t>(i));
    return colors;
}

std::vector<std::unique_ptr<TGPPath>> TRenderGraphicPDFObj::GetColorPaths(
    int32_t Filter, const TArtNode* ColourNode) const
{
    std::vector<std::unique_ptr<TGPPath>> paths;
    if (ColourNode == nullptr || Filter == afEveryNode)
        return paths;
    // Nodes without a path, or whose command ArtNodeToPath does not take, give no path and are
    // left out.
    for (const TArtNode* node : FilterNodes(Filter))
        if (CompareColors(node, ColourNode) == 0)
            if (std::unique_ptr<TGPPath> path = ArtNodeToPath(*node))
                paths.push_back(std::move(path));
    return paths;
}

const TArtNode* TRenderGraphicPDFObj::GetNode(int64_t Index) const
{
    if (!FNodes || Index < 0 || Index >= static_cast<int64_t>(FNodes->Nodes.size()))
        return nullptr;
    return &FNodes->Nodes[static_cast<size_t>(Index)];
}

int64_t TRenderGraphicPDFObj::IndexOfNode(const TArtNode* Node) const
{
    if (Node == nullptr || !FNodes || FNodes->Nodes.empty())
        return -1;
    const TArtNode* first = FNodes->Nodes.data();
    // Only a pointer into the current node array gives an index; any other gives -1.
    if (Node < first || Node >= first + FNodes->Nodes.size())
        return -1;
    return Node - first;
}

uint32_t TRenderGraphicPDFObj::NodeColor32(const TArtNode* Node) const
{
    if (Node == nullptr || FContext == nullptr || Node->ColorSpace == nullptr)
        return 0xFFFFFFFFu;
    // ArtNodeRGB gives components from 0 to 1; each is scaled to 0–255, rounded and clamped, red
    // into bits 16–23, green 8–15, blue 0–7.
    const std::array<float, 3> rgb = ArtNodeRGB(FContext, *Node);
    uint32_t color = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        // Example: RGB {1, 0.5, 0} gives 255, 128 and 0, so the result is 0xFFFF8000.
        const double channel = std::clamp(std::nearbyint(rgb[i] * 255.0), 0.0, 255.0);
        color |= static_cast<uint32_t>(channel) << (16 - 8 * i);
    }
    return color;
}

std::string TRenderGraphicPDFObj::NodeColorText(const TArtNode* Node) const
{
    if (Node == nullptr)
        return {};
    if (Node->ColorSpace == nullptr)
        return Node->Command == acClipPath || Node->Command == acClipStrokePath ? "Clipping Path" : "No Color";
    const std::string name = ArtColorSpaceName(FContext, Node->ColorSpace);
    const float* c = Node->Color.data();
    // The fallback text is the space's name and every component with two decimals, e.g. "N  0.20
    // 0.40 " for space N with two components.
    std::string text = name + "  ";
    for (int i = 0; i < Node->ColorCount; ++i)
        text += plat::Format("%.2f ", { c[i] });
    if (name == "DeviceCMYK")
        return plat::Format(
            "CMYK:  %.0f , %.0f , %.0f , %.0f", { c[0] * 100.0, c[1] * 100.0, c[2] * 100.0, c[3] * 100.0 });
    if (name == "DeviceRGB")
        return plat::Format("RGB:  %.0f , %.0f , %.0f", { c[0] * 255.0, c[1] * 255.0, c[2] * 255.0 });
    if (name == "DeviceGray")
        return plat::Format("GrayScale:  %.0f %%", { c[0] * 100.0 });
    if (name != "Separation" && name != "DeviceN")
        return text;
    // Used when no nodes are captured, so ArtSpotTint always gets a map to look in.
    static const std::map<std::string, int32_t> noTypes;
    const TArtTint tint = ArtSpotTint(FContext, Node->ColorSpace, FNodes ? FNodes->TintFunctionTypes : noTypes);
    if (!tint.HasData)
        return text;
    // Only a tint with function type 2 is shown by its full-tint values; any other tint is shown
    // by its converted RGB.
    if (tint.FunctionType == 2)
        return "Spot Color:  " + Percentages(tint.FullTint);
    const std::array<float, 3> rgb = ArtNodeRGB(FContext, *Node);
    return plat::Format("Custom:  %.0f %.0f %.0f", { rgb[0] * 255.0, rgb[1] * 255.0, rgb[2] * 255.0 });
}

void TRenderGraphicPDFObj::SetColorVisible(int32_t Filter, const TArtNode* ColourNode, bool Visible)
{
    // Clips have no paint to show or hide, so afClips changes nothing.
    if (Filter == afClips)
        return;
    for (TArtNode* node : FilterNodes(Filter))
        if (ColourNode == nullptr || CompareColors(node, ColourNode) == 0)
            node->Alpha = Visible ? std::fabs(node->Alpha) : -std::fabs(node->Alpha);
}

std::unique_ptr<TGPPath> ArtNodeToPath(const TArtNode& Node)
{
    // A node whose command is numbered above acClipPath gives null.
    if (Node.Path == nullptr || Node.Command > acClipPath)
        return nullptr;
    auto path = std::make_unique<TGPPath>();
    const std::vector<TGPPointF>& points = Node.Path->Points;
    size_t next = 0;
    TGPPointF current {};
    // Each kind consumes points in order, one for a move or line, three for a curve and none for a
    // close; Points must hold that many.
    for (const uint8_t kind : Node.Path->Kinds) {
        switch (kind) {
        case apMoveTo:
            path->StartFigure();
            current = points[next++];
            break;
        case apLineTo:
            path->AddLine(current, points[next]);
            current = points[next++];
            break;
        case apCurveTo:
            path->AddBezier(current, points[next], points[next + 1], points[next + 2]);
            current = points[next + 2];
            next += 3;
            break;
        case apClose:
            path->CloseFigure();
            break;
        // An unknown kind ends the walk at once.
        default:
            return path;
        }
    }
    // Both the linear part and the translation are scaled, since the node's transform ends in
    // points and the path is wanted in millimetres: a translation of 72 points becomes 25.4 mm.
    const fz_matrix& t = Node.Transform;
    path->Transform(
        { t.a * MMPerPoint, t.b * MMPerPoint, t.c * MMPerPoint, t.d * MMPerPoint, t.e * MMPerPoint, t.f * MMPerPoint });
    return path;
}
