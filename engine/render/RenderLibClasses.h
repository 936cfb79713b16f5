#pragma once

#include "Bitmap32.h"
#include "GPPath.h"
#include "RasterPicture.h"
#include "ReleaseObjClass.h"
#include "Vector2D_Utils.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IMatrix;
class TArtNodeList;
struct TArtNode;
struct fz_context;
struct fz_document;
struct fz_page;
struct fz_display_list;

// Renderers of a user's artwork file: a page of a PDF document or a raster image.
// The import dialog opens the file, selects a page, learns its size in
// millimetres and draws it into a bitmap through a matrix (millimetres to
// pixels). For PDF artwork it also lists the colours of the page's vector paths,
// hands out the paths of one colour in millimetres and hides a colour's paths in
// later renderings. Lengths are millimetres of the page (origin top left, y down).
class TRenderGraphicObj : public TRefObj {
public:
    TRenderGraphicObj() = default;

    virtual bool LoadFromFile(const std::string& FileName);
    virtual bool SelectPage(int32_t Index);
    virtual void ResetPage();
    // Draws the selected page over the bitmap's pixels; Matrix maps millimetres to
    // pixels. The bitmap keeps its size; a straight-alpha bitmap is turned
    // premultiplied first.
    virtual void RenderTo(TBitmap32& Bitmap, const IMatrix& Matrix, bool HighQuality);

    float PageWidth() const { return PageBounds.MaxX - PageBounds.MinX; }
    float PageHeight() const { return PageBounds.MaxY - PageBounds.MinY; }

    int32_t PageCount = 0;
    std::string FileName;
    TBounds2D PageBounds {};
    int32_t PageIndex = -1;
    // Why the last LoadFromFile or SelectPage failed; empty after success.
    std::string LastError;

protected:
    ~TRenderGraphicObj() override = default;
};

// Raster artwork (".PNG", ".TIF", ".TIFF", ".BMP", ".JPG", ".JPEG").
class TRenderGraphicGDIPObj : public TRenderGraphicObj {
public:
    static bool CanLoadFile(const std::string& FileName);

    bool LoadFromFile(const std::string& FileName) override;
    bool SelectPage(int32_t Index) override;
    void RenderTo(TBitmap32& Bitmap, const IMatrix& Matrix, bool HighQuality) override;

    int32_t PixelWidth = 0;
    int32_t PixelHeight = 0;
    float VerticalDpi = 0;
    float HorizontalDpi = 0;

protected:
    ~TRenderGraphicGDIPObj() override = default;

private:
    // The file's pixels and the resolution it records.
    std::optional<TRasterPicture> FPicture;
};

// Node filters of the colour and path operations.
enum TArtFilter : int32_t {
    afEveryNode = 0, // every node; only SetColorVisible takes it
    afFills = 1,
    afStrokes = 2, // strokes and stroked clips
    afFillsAndStrokes = 3,
    afClips = 4, // clips and stroked clips; SetColorVisible takes none
};

// PDF artwork. The selected page is recorded once; every rendering replays the
// recording, and the colour operations work on its drawing operations ("nodes"),
// which stay valid until the next SelectPage, ResetPage, LoadFromFile or the
// renderer's end. Library failures give false results or an empty rendering.
class TRenderGraphicPDFObj : public TRenderGraphicObj {
public:
    TRenderGraphicPDFObj();

    static bool CanLoadFile(const std::string& FileName);

    bool LoadFromFile(const std::string& FileName) override;
    bool SelectPage(int32_t Index) override;
    void ResetPage() override;
    void RenderTo(TBitmap32& Bitmap, const IMatrix& Matrix, bool HighQuality) override;
    // True when the document is damaged and the library had to rebuild its structure
    // to read it (on opening or since, while reading its pages): what it shows may lack
    // or change parts of the artwork.
    bool WasRepaired() const;

    // One node per distinct colour of the filter's nodes: in drawing order when
    // there are two, sorted by colour when there are more; empty when none.
    std::vector<const TArtNode*> GetPathColors(int32_t Filter) const;
    // The paths (mm) of the filter's nodes whose colour equals ColourNode's.
    std::vector<std::unique_ptr<TGPPath>> GetColorPaths(int32_t Filter, const TArtNode* ColourNode) const;
    const TArtNode* GetNode(int64_t Index) const;
    int64_t IndexOfNode(const TArtNode* Node) const;
    // Opaque A, R, G, B packed as A·2^24 + R·2^16 + G·2^8 + B; white without colour.
    uint32_t NodeColor32(const TArtNode* Node) const;
    std::string NodeColorText(const TArtNode* Node) const;
    // Shows or hides the filter's nodes (with ColourNode, only those of its colour).
    void SetColorVisible(int32_t Filter, const TArtNode* ColourNode, bool Visible);

    // Colour order: -1, 0 or +1.
    int CompareColors(const TArtNode* A, const TArtNode* B) const;

protected:
    ~TRenderGraphicPDFObj() override;

private:
    void CloseDocument();
    bool RecordPage(int32_t Index);
    std::vector<TArtNode*> FilterNodes(int32_t Filter) const;

    fz_context* FContext = nullptr;
    fz_document* FDocument = nullptr;
    fz_page* FPage = nullptr;
    fz_display_list* FDisplayList = nullptr;
    std::unique_ptr<TArtNodeList> FNodes;
};

// A node converted to a path in mm (fill, stroke and clip nodes); null for any
// other node.
std::unique_ptr<TGPPath> ArtNodeToPath(const TArtNode& Node);
