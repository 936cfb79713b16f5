#pragma once

#include "FloatGeometry.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

// The binding to the PDF library. A page is recorded once into a display list;
// replaying the list into a device of our own gives every drawing operation of
// the page in drawing order (a "node"), with the path, colour and transform of
// each path operation. Hidden nodes are left out by a second device of our own
// that forwards everything else to the draw device.

// Node commands: the four path operations, then every other drawing operation.
enum TArtCommand : int32_t {
    acFillPath = 0,
    acStrokePath = 1,
    acClipPath = 2,
    acClipStrokePath = 3,
    acFillText,
    acStrokeText,
    acClipText,
    acClipStrokeText,
    acIgnoreText,
    acFillShade,
    acFillImage,
    acFillImageMask,
    acClipImageMask,
    acPopClip,
    acBeginMask,
    acEndMask,
    acBeginGroup,
    acEndGroup,
    acBeginTile,
    acEndTile,
};

// Kinds of the stored path items.
enum TArtPathKind : uint8_t { apMoveTo = 0, apLineTo = 1, apCurveTo = 2, apClose = 3 };

// A path as the page drew it, in the node's own space: one kind per item, its
// points (one for a move or line, three for a curve, none for a close) in order.
struct TArtPath {
    std::vector<uint8_t> Kinds;
    std::vector<TGPPointF> Points;
};

// What the colour texts need of a spot colour's tint transform.
struct TArtTint {
    bool HasData = false; // false for a space without a base space and tint transform
    int32_t FunctionType = -1; // 2 for an exponential function; -1 when unknown
    std::vector<float> FullTint; // the outputs at full tint
};

// One drawing operation of the page.
struct TArtNode {
    int32_t Index = 0;
    int32_t Command = acFillPath;
    fz_colorspace* ColorSpace = nullptr; // one reference held by the node list
    int32_t ColorCount = 0;
    std::array<float, FZ_MAX_COLORS> Color {};
    float Alpha = 1;
    fz_matrix Transform = fz_identity; // node space to page points
    std::unique_ptr<TArtPath> Path; // fill, stroke, clip and clip-stroke nodes
};

// Walks stop after this many nodes.
constexpr int64_t MaxArtNodes = 100000001;

// The nodes of one page; drops its colour-space references when destroyed.
class TArtNodeList {
public:
    TArtNodeList(fz_context* Context)
        : FContext(Context)
    {
    }
    ~TArtNodeList();
    TArtNodeList(const TArtNodeList&) = delete;
    TArtNodeList& operator=(const TArtNodeList&) = delete;

    std::vector<TArtNode> Nodes;
    // Colour spaces in order of first use: the fixed order of colour comparison.
    std::vector<fz_colorspace*> ColorSpaceOrder;
    // Tint function types of the page's spot colour spaces by their colorant
    // names (joined by line breaks).
    std::map<std::string, int32_t> TintFunctionTypes;

    int ColorSpaceRank(const fz_colorspace* Space) const;

private:
    fz_context* FContext;
};

// The context every library call of one renderer uses: errors and warnings are
// kept quiet (they become false results), colour management is off so that
// colours convert by the plain device formulas.
fz_context* NewArtContext();

// Replays List into a recording device; false (Nodes left empty) when the library
// fails.
bool CaptureArtNodes(fz_context* Context, fz_display_list* List, TArtNodeList& Nodes);

// Replays List into the draw device of Pixmap through Ctm; nodes marked in Hidden
// (by position) draw nothing. False when the library fails.
bool RunArtList(fz_context* Context, fz_display_list* List, fz_pixmap* Pixmap, const fz_matrix& Ctm,
    const std::vector<bool>* Hidden);

// The colour-space name as the colour texts use it: "DeviceGray", "DeviceRGB",
// "DeviceCMYK", "Separation", "DeviceN", or the library's own name.
std::string ArtColorSpaceName(fz_context* Context, fz_colorspace* Space);
// R, G and B in 0..1 of a node's colour; all 0 without a colour space.
std::array<float, 3> ArtNodeRGB(fz_context* Context, const TArtNode& Node);
// The tint transform of a Separation or DeviceN space: its outputs at full tint
// and the function type the page declared for the same colorants.
TArtTint ArtSpotTint(fz_context* Context, fz_colorspace* Space, const std::map<std::string, int32_t>& FunctionTypes);
// Reads the tint function types of the spot colour spaces a PDF page (and the
// forms and patterns it uses) declares; nothing for other documents.
void CollectTintFunctionTypes(fz_context* Context, fz_page* Page, std::map<std::string, int32_t>& FunctionTypes);
