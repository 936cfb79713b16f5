/*
 * Records the drawing commands of a MuPDF display list as a flat list of nodes, and replays a list
 * onto a pixmap while leaving chosen nodes out. A capture device appends one TArtNode per device
 * call in call order, copying path segments for path calls and keeping each colour space once in
 * ColorSpaceOrder by first appearance. A hiding device counts the same calls in the same order and
 * forwards each drawing call whose position is not marked in Hidden, so Hidden's indices match
 * node Index only while both walks see the same call sequence. Other helpers name a node's colour
 * space, convert its colour to RGB, and read separation tint functions from a PDF page's
 * resources. Library errors unwind through fz_try/fz_catch, and exceptions from our own
 * allocations are caught before they can reach library frames.
 */
#include "libmupdf.h"

#include <algorithm>
#include <cstring>

// Library errors unwind with longjmp, so the device callbacks below hold no
// object with a destructor while they call into the library, and our own
// allocations inside them are caught where they happen.

namespace {

// Discards the library's error and warning text; NewArtContext installs it for both.
void QuietMessage(void*, const char*) { }

// ---- Recording device ------------------------------------------------------------

struct TCaptureDevice {
    // Must stay the first member: the library hands back a pointer to it, and CaptureOf casts that
    // pointer to the whole struct.
    fz_device Super;
    // Receives the nodes; the device does not own it.
    TArtNodeList* List;
    // Set by the first step that throws. From then on, RecordStep runs nothing more, and
    // CaptureArtNodes reports false.
    bool Failed;
};

// Target of one fz_walk_path. It has its own failure flag, which AddPathNode copies to the device
// after the walk.
struct TPathCapture {
    TArtPath* Path;
    bool Failed;
};

// Valid only for devices made by NewCaptureDevice, which allocates sizeof(TCaptureDevice) with
// Super first.
TCaptureDevice* CaptureOf(fz_device* Device)
{
    return reinterpret_cast<TCaptureDevice*>(Device);
}

// Runs Step, our own work inside a callback, unless the recording has failed; a throw
// marks the recording failed instead of unwinding through the library's frames. True
// when Step ran to its end.
template <typename TStep> bool RecordStep(bool& Failed, TStep&& Step)
{
    // Once the recording has failed, later steps are skipped, so nothing more is added to the
    // list.
    if (Failed)
        return false;
    try {
        Step();
        return true;
    } catch (...) {
        Failed = true;
        return false;
    }
}

// Each segment appends one kind and its points: one point for a move or line, three for a curve,
// none for a close. A reader finds a segment's points by walking Kinds in order.
void AddPathItem(void* Arg, TArtPathKind Kind, std::initializer_list<TGPPointF> Points)
{
    auto* capture = static_cast<TPathCapture*>(Arg);
    RecordStep(capture->Failed, [&] {
        capture->Path->Kinds.push_back(Kind);
        capture->Path->Points.insert(capture->Path->Points.end(), Points);
    });
}

void WalkMoveTo(fz_context*, void* Arg, float X, float Y)
{
    AddPathItem(Arg, apMoveTo, { { X, Y } });
}

void WalkLineTo(fz_context*, void* Arg, float X, float Y)
{
    AddPathItem(Arg, apLineTo, { { X, Y } });
}

void WalkCurveTo(fz_context*, void* Arg, float X1, float Y1, float X2, float Y2, float X3, float Y3)
{
    AddPathItem(Arg, apCurveTo, { { X1, Y1 }, { X2, Y2 }, { X3, Y3 } });
}

void WalkClose(fz_context*, void* Arg)
{
    AddPathItem(Arg, apClose, {});
}

// Only move, line, curve and close are supplied; the remaining walker entries are left null.
const fz_path_walker PathCopier = { WalkMoveTo, WalkLineTo, WalkCurveTo, WalkClose, nullptr, nullptr, nullptr,
    nullptr };

// Appends a node; null when recording has failed or the node limit is reached.
TArtNode* AddNode(fz_context* Context, fz_device* Device, int32_t Command, fz_matrix Ctm, fz_colorspace* Space,
    const float* Color, float Alpha)
{
    TCaptureDevice* capture = CaptureOf(Device);
    std::vector<TArtNode>& nodes = capture->List->Nodes;
    // At MaxArtNodes, calls are no longer recorded, yet the library keeps calling, so the hiding
    // device's count runs past the recorded nodes.
    if (static_cast<int64_t>(nodes.size()) >= MaxArtNodes)
        return nullptr;
    TArtNode* added = nullptr;
    RecordStep(capture->Failed, [&] {
        // ColorSpaceOrder keeps one reference per distinct space, and each node takes its own
        // reference at 249. The destructor drops both.
        if (Space != nullptr && capture->List->ColorSpaceRank(Space) < 0)
            capture->List->ColorSpaceOrder.push_back(fz_keep_colorspace(Context, Space));
        TArtNode& node = nodes.emplace_back();
        // Index is the node's position in Nodes, which is the position the hiding device counts
        // for the same call.
        node.Index = static_cast<int32_t>(nodes.size() - 1);
        node.Command = Command;
        node.Transform = Ctm;
        node.Alpha = Alpha;
        if (Space != nullptr) {
            node.ColorSpace = fz_keep_colorspace(Context, Space);
            // The component count is clamped to 0..FZ_MAX_COLORS before it bounds the copy into
            // node.Color.
            node.ColorCount = std::clamp(fz_colorspace_n(Context, Space), 0, static_cast<int>(FZ_MAX_COLORS));
            if (Color != nullptr)
                std::copy_n(Color, node.ColorCount, node.Color.begin());
        }
        added = &node;
    });
    return added;
}

void AddPathNode(fz_context* Context, fz_device* Device, int32_t Command, const fz_path* Path, fz_matrix Ctm,
    fz_colorspace* Space, const float* Color, float Alpha)
{
    TArtNode* node = AddNode(Context, Device, Command, Ctm, Space, Color, Alpha);
    // The node is already in the list when its path is allocated. If that allocation throws, the
    // node stays without a path and the recording is marked failed.
    if (node == nullptr || !RecordStep(CaptureOf(Device)->Failed, [&] { node->Path = std::make_unique<TArtPath>(); }))
        return;
    TPathCapture capture { node->Path.get(), false };
    fz_walk_path(Context, Path, &PathCopier, &capture);
    // A throw while copying segments fails the whole recording, not only this path.
    if (capture.Failed)
        CaptureOf(Device)->Failed = true;
}

void CaptureFillPath(fz_context* Ctx, fz_device* Dev, const fz_path* Path, int, fz_matrix Ctm, fz_colorspace* Space,
    const float* Color, float Alpha, fz_color_params)
{
    AddPathNode(Ctx, Dev, acFillPath, Path, Ctm, Space, Color, Alpha);
}

void CaptureStrokePath(fz_context* Ctx, fz_device* Dev, const fz_path* Path, const fz_stroke_state*, fz_matrix Ctm,
    fz_colorspace* Space, const float* Color, float Alpha, fz_color_params)
{
    AddPathNode(Ctx, Dev, acStrokePath, Path, Ctm, Space, Color, Alpha);
}

void CaptureClipPath(fz_context* Ctx, fz_device* Dev, const fz_path* Path, int, fz_matrix Ctm, fz_rect)
{
    // Clip nodes carry no colour space or colour, and alpha 1.
    AddPathNode(Ctx, Dev, acClipPath, Path, Ctm, nullptr, nullptr, 1);
}

void CaptureClipStrokePath(
    fz_context* Ctx, fz_device* Dev, const fz_path* Path, const fz_stroke_state*, fz_matrix Ctm, fz_rect)
{
    AddPathNode(Ctx, Dev, acClipStrokePath, Path, Ctm, nullptr, nullptr, 1);
}

void CaptureFillText(fz_context* Ctx, fz_device* Dev, const fz_text*, fz_matrix Ctm, fz_colorspace* Space,
    const float* Color, float Alpha, fz_color_params)
{
    // Text nodes keep only the transform and colour; the glyphs are not recorded.
    AddNode(Ctx, Dev, acFillText, Ctm, Space, Color, Alpha);
}

void CaptureStrokeText(fz_context* Ctx, fz_device* Dev, const fz_text*, const fz_stroke_state*, fz_matrix Ctm,
    fz_colorspace* Space, const float* Color, float Alpha, fz_color_params)
{
    AddNode(Ctx, Dev, acStrokeText, Ctm, Space, Color, Alpha);
}

void CaptureClipText(fz_context* Ctx, fz_device* Dev, const fz_text*, fz_matrix Ctm, fz_rect)
{
    AddNode(Ctx, Dev, acClipText, Ctm, nullptr, nullptr, 1);
}

void CaptureClipStrokeText(
    fz_context* Ctx, fz_device* Dev, const fz_text*, const fz_stroke_state*, fz_matrix Ctm, fz_rect)
{
    AddNode(Ctx, Dev, acClipStrokeText, Ctm, nullptr, nullptr, 1);
}

void CaptureIgnoreText(fz_context* Ctx, fz_device* Dev, const fz_text*, fz_matrix Ctm)
{
    AddNode(Ctx, Dev, acIgnoreText, Ctm, nullptr, nullptr, 1);
}

void CaptureFillShade(fz_context* Ctx, fz_device* Dev, fz_shade*, fz_matrix Ctm, float Alpha, fz_color_params)
{
    // Shades and images record no colour space, so ColorCount stays at its default.
    AddNode(Ctx, Dev, acFillShade, Ctm, nullptr, nullptr, Alpha);
}

void CaptureFillImage(fz_context* Ctx, fz_device* Dev, fz_image*, fz_matrix Ctm, float Alpha, fz_color_params)
{
    AddNode(Ctx, Dev, acFillImage, Ctm, nullptr, nullptr, Alpha);
}

void CaptureFillImageMask(fz_context* Ctx, fz_device* Dev, fz_image*, fz_matrix Ctm, fz_colorspace* Space,
    const float* Color, float Alpha, fz_color_params)
{
    AddNode(Ctx, Dev, acFillImageMask, Ctm, Space, Color, Alpha);
}

void CaptureClipImageMask(fz_context* Ctx, fz_device* Dev, fz_image*, fz_matrix Ctm, fz_rect)
{
    AddNode(Ctx, Dev, acClipImageMask, Ctm, nullptr, nullptr, 1);
}

void CapturePopClip(fz_context* Ctx, fz_device* Dev)
{
    // Structural nodes such as pops, masks and group ends record the identity transform.
    AddNode(Ctx, Dev, acPopClip, fz_identity, nullptr, nullptr, 1);
}

void CaptureBeginMask(fz_context* Ctx, fz_device* Dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params)
{
    AddNode(Ctx, Dev, acBeginMask, fz_identity, nullptr, nullptr, 1);
}

void CaptureEndMask(fz_context* Ctx, fz_device* Dev)
{
    AddNode(Ctx, Dev, acEndMask, fz_identity, nullptr, nullptr, 1);
}

void CaptureBeginGroup(fz_context* Ctx, fz_device* Dev, fz_rect, fz_colorspace*, int, int, int, float Alpha)
{
    AddNode(Ctx, Dev, acBeginGroup, fz_identity, nullptr, nullptr, Alpha);
}

void CaptureEndGroup(fz_context* Ctx, fz_device* Dev)
{
    AddNode(Ctx, Dev, acEndGroup, fz_identity, nullptr, nullptr, 1);
}

int CaptureBeginTile(fz_context* Ctx, fz_device* Dev, fz_rect, fz_rect, float, float, fz_matrix Ctm, int)
{
    AddNode(Ctx, Dev, acBeginTile, Ctm, nullptr, nullptr, 1);
    return 0; // never cached: every tile's content is walked
}

void CaptureEndTile(fz_context* Ctx, fz_device* Dev)
{
    AddNode(Ctx, Dev, acEndTile, fz_identity, nullptr, nullptr, 1);
}

// ---- Forwarding device that leaves hidden nodes out ---------------------------------

struct THidingDevice {
    // First member, for the same cast as TCaptureDevice.
    fz_device Super;
    // Device that receives the forwarded calls; not owned.
    fz_device* Target;
    // One flag per node position. It is not owned and must outlive the device.
    const std::vector<bool>* Hidden;
    // Number of counted calls so far; the next call's position.
    size_t Position;
};

THidingDevice* HiderOf(fz_device* Device)
{
    return reinterpret_cast<THidingDevice*>(Device);
}

// Counts the node and tells whether it is hidden.
bool NextHidden(fz_device* Device)
{
    THidingDevice* hider = HiderOf(Device);
    // Every counted call advances the position. Positions past Hidden's end count as visible: with
    // Hidden = {false, true, false}, only the second call is dropped, and the fourth and later are
    // drawn.
    const size_t position = hider->Position++;
    return position < hider->Hidden->size() && (*hider->Hidden)[position];
}

// Counts a node that keeps the device's clip and group nesting: it is always
// forwarded, since a clip, mask or group draws nothing of its own.
fz_device* Structural(fz_device* Device)
{
    // The hidden flag is read only to advance the count. A dropped clip or group start would
    // unbalance the target's nesting against its pop or end.
    NextHidden(Device);
    return HiderOf(Device)->Target;
}

void HideFillPath(fz_context* Ctx, fz_device* Dev, const fz_path* Path, int EvenOdd, fz_matrix Ctm,
    fz_colorspace* Space, const float* Color, float Alpha, fz_color_params Params)
{
    // Drawing calls are forwarded only when their position is not hidden; the call is still
    // counted either way.
    if (!NextHidden(Dev))
        fz_fill_path(Ctx, HiderOf(Dev)->Target, Path, EvenOdd, Ctm, Space, Color, Alpha, Params);
}

void HideStrokePath(fz_context* Ctx, fz_device* Dev, const fz_path* Path, const fz_stroke_state* Stroke, fz_matrix Ctm,
    fz_colorspace* Space, const float* Color, float Alpha, fz_color_params Params)
{
    if (!NextHidden(Dev))
        fz_stroke_path(Ctx, HiderOf(Dev)->Target, Path, Stroke, Ctm, Space, Color, Alpha, Params);
}

void HideClipPath(fz_context* Ctx, fz_device* Dev, const fz_path* Path, int EvenOdd, fz_matrix Ctm, fz_rect Scissor)
{
    fz_clip_path(Ctx, Structural(Dev), Path, EvenOdd, Ctm, Scissor);
}

void HideClipStrokePath(
    fz_context* Ctx, fz_device* Dev, const fz_path* Path, const fz_stroke_state* Stroke, fz_matrix Ctm, fz_rect Scissor)
{
    fz_clip_stroke_path(Ctx, Structural(Dev), Path, Stroke, Ctm, Scissor);
}

void HideFillText(fz_context* Ctx, fz_device* Dev, const fz_text* Text, fz_matrix Ctm, fz_colorspace* Space,
    const float* Color, float Alpha, fz_color_params Params)
{
    if (!NextHidden(Dev))
        fz_fill_text(Ctx, HiderOf(Dev)->Target, Text, Ctm, Space, Color, Alpha, Params);
}

void HideStrokeText(fz_context* Ctx, fz_device* Dev, const fz_text* Text, const fz_stroke_state* Stroke, fz_matrix Ctm,
    fz_colorspace* Space, const float* Color, float Alpha, fz_color_params Params)
{
    if (!NextHidden(Dev))
        fz_stroke_text(Ctx, HiderOf(Dev)->Target, Text, Stroke, Ctm, Space, Color, Alpha, Params);
}

void HideClipText(fz_context* Ctx, fz_device* Dev, const fz_text* Text, fz_matrix Ctm, fz_rect Scissor)
{
    fz_clip_text(Ctx, Structural(Dev), Text, Ctm, Scissor);
}

void HideClipStrokeText(
    fz_context* Ctx, fz_device* Dev, const fz_text* Text, const fz_stroke_state* Stroke, fz_matrix Ctm, fz_rect Scissor)
{
    fz_clip_stroke_text(Ctx, Structural(Dev), Text, Stroke, Ctm, Scissor);
}

void HideIgnoreText(fz_context* Ctx, fz_device* Dev, const fz_text* Text, fz_matrix Ctm)
{
    fz_ignore_text(Ctx, Structural(Dev), Text, Ctm);
}

void HideFillShade(fz_context* Ctx, fz_device* Dev, fz_shade* Shade, fz_matrix Ctm, float Alpha, fz_color_params Params)
{
    if (!NextHidden(Dev))
        fz_fill_shade(Ctx, HiderOf(Dev)->Target, Shade, Ctm, Alpha, Params);
}

void HideFillImage(fz_context* Ctx, fz_device* Dev, fz_image* Image, fz_matrix Ctm, float Alpha, fz_color_params Params)
{
    if (!NextHidden(Dev))
        fz_fill_image(Ctx, HiderOf(Dev)->Target, Image, Ctm, Alpha, Params);
}

void HideFillImageMask(fz_context* Ctx, fz_device* Dev, fz_image* Image, fz_matrix Ctm, fz_colorspace* Space,
    const float* Color, float Alpha, fz_color_params Params)
{
    if (!NextHidden(Dev))
        fz_fill_image_mask(Ctx, HiderOf(Dev)->Target, Image, Ctm, Space, Color, Alpha, Params);
}

void HideClipImageMask(fz_context* Ctx, fz_device* Dev, fz_image* Image, fz_matrix Ctm, fz_rect Scissor)
{
    fz_clip_image_mask(Ctx, Structural(Dev), Image, Ctm, Scissor);
}

void HidePopClip(fz_context* Ctx, fz_device* Dev)
{
    fz_pop_clip(Ctx, Structural(Dev));
}

void HideBeginMask(fz_context* Ctx, fz_device* Dev, fz_rect Area, int Luminosity, fz_colorspace* Space, const float* Bc,
    fz_color_params Params)
{
    fz_begin_mask(Ctx, Structural(Dev), Area, Luminosity, Space, Bc, Params);
}

void HideEndMask(fz_context* Ctx, fz_device* Dev)
{
    fz_end_mask(Ctx, Structural(Dev));
}

void HideBeginGroup(fz_context* Ctx, fz_device* Dev, fz_rect Area, fz_colorspace* Space, int Isolated, int Knockout,
    int BlendMode, float Alpha)
{
    fz_begin_group(Ctx, Structural(Dev), Area, Space, Isolated, Knockout, BlendMode, Alpha);
}

void HideEndGroup(fz_context* Ctx, fz_device* Dev)
{
    fz_end_group(Ctx, Structural(Dev));
}

int HideBeginTile(
    fz_context* Ctx, fz_device* Dev, fz_rect Area, fz_rect View, float XStep, float YStep, fz_matrix Ctm, int)
{
    // Id 0 keeps the draw device from answering with a cached tile, which would
    // skip the tile's nodes and shift the count.
    fz_begin_tile_id(Ctx, Structural(Dev), Area, View, XStep, YStep, Ctm, 0);
    // Zero tells the caller the tile was not cached, so the library walks the tile's content
    // through this device.
    return 0;
}

void HideEndTile(fz_context* Ctx, fz_device* Dev)
{
    fz_end_tile(Ctx, Structural(Dev));
}

void HideRenderFlags(fz_context* Ctx, fz_device* Dev, int Set, int Clear)
{
    // Not counted: the capture device sets no callback for render flags, default colour spaces or
    // layers, so those calls have no node, and counting them would shift every later position.
    fz_render_flags(Ctx, HiderOf(Dev)->Target, Set, Clear);
}

void HideDefaultColorspaces(fz_context* Ctx, fz_device* Dev, fz_default_colorspaces* Spaces)
{
    fz_set_default_colorspaces(Ctx, HiderOf(Dev)->Target, Spaces);
}

void HideBeginLayer(fz_context* Ctx, fz_device* Dev, const char* Name)
{
    fz_begin_layer(Ctx, HiderOf(Dev)->Target, Name);
}

void HideEndLayer(fz_context* Ctx, fz_device* Dev)
{
    fz_end_layer(Ctx, HiderOf(Dev)->Target);
}

fz_device* NewCaptureDevice(fz_context* Context, TArtNodeList* List)
{
    // The library allocates sizeof(TCaptureDevice), so the fields after Super live in the same
    // block.
    auto* device = reinterpret_cast<TCaptureDevice*>(fz_new_device_of_size(Context, sizeof(TCaptureDevice)));
    fz_device& d = device->Super;
    d.fill_path = CaptureFillPath;
    d.stroke_path = CaptureStrokePath;
    d.clip_path = CaptureClipPath;
    d.clip_stroke_path = CaptureClipStrokePath;
    d.fill_text = CaptureFillText;
    d.stroke_text = CaptureStrokeText;
    d.clip_text = CaptureClipText;
    d.clip_stroke_text = CaptureClipStrokeText;
    d.ignore_text = CaptureIgnoreText;
    d.fill_shade = CaptureFillShade;
    d.fill_image = CaptureFillImage;
    d.fill_image_mask = CaptureFillImageMask;
    d.clip_image_mask = CaptureClipImageMask;
    d.pop_clip = CapturePopClip;
    d.begin_mask = CaptureBeginMask;
    d.end_mask = CaptureEndMask;
    d.begin_group = CaptureBeginGroup;
    d.end_group = CaptureEndGroup;
    d.begin_tile = CaptureBeginTile;
    d.end_tile = CaptureEndTile;
    // The node list must outlive the device.
    device->List = List;
    device->Failed = false;
    return &d;
}

// The set of counted callbacks must match the recording callbacks set in NewCaptureDevice one for
// one, or positions drift.
fz_device* NewHidingDevice(fz_context* Context, fz_device* Target, const std::vector<bool>* Hidden)
{
    auto* device = reinterpret_cast<THidingDevice*>(fz_new_device_of_size(Context, sizeof(THidingDevice)));
    fz_device& d = device->Super;
    d.fill_path = HideFillPath;
    d.stroke_path = HideStrokePath;
    d.clip_path = HideClipPath;
    d.clip_stroke_path = HideClipStrokePath;
    d.fill_text = HideFillText;
    d.stroke_text = HideStrokeText;
    d.clip_text = HideClipText;
    d.clip_stroke_text = HideClipStrokeText;
    d.ignore_text = HideIgnoreText;
    d.fill_shade = HideFillShade;
    d.fill_image = HideFillImage;
    d.fill_image_mask = HideFillImageMask;
    d.clip_image_mask = HideClipImageMask;
    d.pop_clip = HidePopClip;
    d.begin_mask = HideBeginMask;
    d.end_mask = HideEndMask;
    d.begin_group = HideBeginGroup;
    d.end_group = HideEndGroup;
    d.begin_tile = HideBeginTile;
    d.end_tile = HideEndTile;
    d.render_flags = HideRenderFlags;
    d.set_default_colorspaces = HideDefaultColorspaces;
    d.begin_layer = HideBeginLayer;
    d.end_layer = HideEndLayer;
    device->Target = Target;
    device->Hidden = Hidden;
    device->Position = 0;
    return &d;
}

} // namespace

TArtNodeList::~TArtNodeList()
{
    // Each node holds its own reference to its colour space, separate from the one kept in
    // ColorSpaceOrder.
    for (TArtNode& node : Nodes)
        fz_drop_colorspace(FContext, node.ColorSpace);
    for (fz_colorspace* space : ColorSpaceOrder)
        fz_drop_colorspace(FContext, space);
}

// Linear search by pointer. The rank is the order of first appearance, and -1 means absent: after
// recording an RGB fill and then a CMYK fill, CMYK has rank 1.
int TArtNodeList::ColorSpaceRank(const fz_colorspace* Space) const
{
    const auto it = std::find(ColorSpaceOrder.begin(), ColorSpaceOrder.end(), Space);
    return it == ColorSpaceOrder.end() ? -1 : static_cast<int>(it - ColorSpaceOrder.begin());
}

fz_context* NewArtContext()
{
    // Null allocator and locks with the default store size; null is returned when the context
    // cannot be made.
    fz_context* context = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (context == nullptr)
        return nullptr;
    // Messages are silenced before handler registration, so registration failures print nothing
    // either.
    fz_set_error_callback(context, QuietMessage, nullptr);
    fz_set_warning_callback(context, QuietMessage, nullptr);
    fz_try(context)
    {
        fz_register_document_handlers(context);
        fz_disable_icc(context);
    }
    fz_catch(context)
    {
        fz_drop_context(context);
        return nullptr;
    }
    return context;
}

bool CaptureArtNodes(fz_context* Context, fz_display_list* List, TArtNodeList& Nodes)
{
    // volatile so that values set inside fz_try are still valid after the library's longjmp into
    // fz_always or fz_catch.
    fz_device* volatile device = nullptr;
    volatile bool ok = true;
    fz_try(Context)
    {
        device = NewCaptureDevice(Context, &Nodes);
        // Identity transform and an infinite area, so every command is recorded whatever the page
        // bounds.
        fz_run_display_list(Context, List, device, fz_identity, fz_infinite_rect, nullptr);
        fz_close_device(Context, device);
        // A list that ran to its end still reports false when one of our own steps threw.
        ok = !CaptureOf(device)->Failed;
    }
    fz_always(Context)
    {
        fz_drop_device(Context, device);
    }
    fz_catch(Context)
    {
        ok = false;
    }
    return ok;
}

bool RunArtList(fz_context* Context, fz_display_list* List, fz_pixmap* Pixmap, const fz_matrix& Ctm,
    const std::vector<bool>* Hidden)
{
    // The pixmap's pixel rectangle; it limits the run only when nothing is hidden.
    const fz_rect area = fz_make_rect(0, 0, static_cast<float>(fz_pixmap_width(Context, Pixmap)),
        static_cast<float>(fz_pixmap_height(Context, Pixmap)));
    fz_device* volatile draw = nullptr;
    fz_device* volatile hider = nullptr;
    volatile bool ok = true;
    fz_try(Context)
    {
        draw = fz_new_draw_device(Context, fz_identity, Pixmap);
        // The hiding device is put in only when at least one entry is true; an all-false or null
        // Hidden draws directly.
        if (Hidden != nullptr && std::find(Hidden->begin(), Hidden->end(), true) != Hidden->end()) {
            // The whole list is walked, so that node positions match the recording.
            hider = NewHidingDevice(Context, draw, Hidden);
            fz_run_display_list(Context, List, hider, Ctm, fz_infinite_rect, nullptr);
            fz_close_device(Context, hider);
        } else {
            fz_run_display_list(Context, List, draw, Ctm, area, nullptr);
        }
        // The draw device is closed after the hiding device has finished forwarding into it.
        fz_close_device(Context, draw);
    }
    fz_always(Context)
    {
        // The hiding device is dropped before the draw device it forwards to.
        fz_drop_device(Context, hider);
        fz_drop_device(Context, draw);
    }
    fz_catch(Context)
    {
        ok = false;
    }
    return ok;
}

std::string ArtColorSpaceName(fz_context* Context, fz_colorspace* Space)
{
    if (Space == nullptr)
        return {};
    // A separation-type space with more than one colourant that the library marks as DeviceN is
    // named "DeviceN". Every other separation-type space, including a one-colourant DeviceN, is
    // named "Separation".
    if (fz_colorspace_type(Context, Space) == FZ_COLORSPACE_SEPARATION)
        return fz_colorspace_is_device_n(Context, Space) && fz_colorspace_n(Context, Space) > 1 ? "DeviceN"
                                                                                                : "Separation";
    // The device spaces are recognised by identity with the context's own instances; any other
    // space falls back to the library's name, or empty.
    if (Space == fz_device_gray(Context))
        return "DeviceGray";
    if (Space == fz_device_rgb(Context))
        return "DeviceRGB";
    if (Space == fz_device_cmyk(Context))
        return "DeviceCMYK";
    const char* name = fz_colorspace_name(Context, Space);
    return name != nullptr ? name : "";
}

std::array<float, 3> ArtNodeRGB(fz_context* Context, const TArtNode& Node)
{
    std::array<float, 3> rgb {};
    // Black (0, 0, 0) when there is no context or no colour space.
    if (Context == nullptr || Node.ColorSpace == nullptr)
        return rgb;
    float converted[3] = { 0, 0, 0 };
    fz_try(Context)
    {
        fz_convert_color(Context, Node.ColorSpace, Node.Color.data(), fz_device_rgb(Context), converted, nullptr,
            fz_default_color_params);
    }
    fz_catch(Context)
    {
        // Reset, because a conversion that failed part way may have written some components.
        converted[0] = converted[1] = converted[2] = 0;
    }
    std::copy_n(converted, 3, rgb.begin());
    return rgb;
}

namespace {

// Resource dictionaries visited at most, and how deep forms may nest.
constexpr int MaxResourceVisits = 4096;
// Page resources are depth 0, so forms and patterns may nest eight levels below the page.
constexpr int MaxResourceDepth = 8;

// Joins the colourant names with newlines, the same key AddTintType builds from the PDF names. For
// example, Cyan and Spot1 give "Cyan\nSpot1", so ArtSpotTint can find the type recorded for that
// space.
std::string ColorantKey(fz_context* Context, fz_colorspace* Space)
{
    std::string key;
    for (int i = 0; i < fz_colorspace_n(Context, Space) && i < FZ_MAX_COLORS; ++i) {
        const char* name = fz_colorspace_colorant(Context, Space, i);
        if (i > 0)
            key += '\n';
        key += name != nullptr ? name : "";
    }
    return key;
}

// [/Separation name base tint] or [/DeviceN [names] base tint ...].
void AddTintType(fz_context* Context, pdf_obj* Space, std::map<std::string, int32_t>& Types)
{
    // Needs the family, names, base and tint function entries; shorter arrays and non-arrays are
    // ignored.
    if (!pdf_is_array(Context, Space) || pdf_array_len(Context, Space) < 4)
        return;
    const std::string family = pdf_to_name(Context, pdf_array_get(Context, Space, 0));
    pdf_obj* names = pdf_array_get(Context, Space, 1);
    std::string key;
    if (family == "Separation") {
        key = pdf_to_name(Context, names);
    } else if (family == "DeviceN") {
        for (int i = 0; i < pdf_array_len(Context, names) && i < FZ_MAX_COLORS; ++i) {
            if (i > 0)
                key += '\n';
            key += pdf_to_name(Context, pdf_array_get(Context, names, i));
        }
    } else {
        return;
    }
    pdf_obj* function = pdf_array_get(Context, Space, 3);
    // emplace keeps the first type seen when the same colourants appear in several resource
    // dictionaries.
    Types.emplace(key, pdf_to_int(Context, pdf_dict_gets(Context, function, "FunctionType")));
}

void CollectFromResources(
    fz_context* Context, pdf_obj* Resources, std::map<std::string, int32_t>& Types, int Depth, int& Budget)
{
    // Each dictionary visited and each colour space entry read costs one unit of the shared
    // budget, so a 4096 budget bounds the whole walk, including shared or repeated resources.
    if (!pdf_is_dict(Context, Resources) || Depth > MaxResourceDepth || --Budget < 0)
        return;
    pdf_obj* spaces = pdf_dict_gets(Context, Resources, "ColorSpace");
    for (int i = 0; i < pdf_dict_len(Context, spaces) && --Budget >= 0; ++i)
        AddTintType(Context, pdf_dict_get_val(Context, spaces, i), Types);
    for (const char* kind : { "XObject", "Pattern" }) {
        pdf_obj* entries = pdf_dict_gets(Context, Resources, kind);
        // Checked but not decremented here; the recursive call pays for itself on entry.
        for (int i = 0; i < pdf_dict_len(Context, entries) && Budget >= 0; ++i)
            CollectFromResources(Context, pdf_dict_gets(Context, pdf_dict_get_val(Context, entries, i), "Resources"),
                Types, Depth + 1, Budget);
    }
}

// A separation's tint transform at full tint, in a function of its own so that only
// its arguments live across the library's jump; false when the library fails.
bool EvaluateFullTint(fz_context* Context, fz_colorspace* Space, int Inputs, float* Values, int Outputs)
{
    // Reads the library's separation data directly: its evaluator, tint object and base.
    const auto& separation = Space->u.separation;
    float full[FZ_MAX_COLORS];
    // Full tint: every input component is 1.0.
    std::fill_n(full, Inputs, 1.0f);
    fz_try(Context)
    {
        separation.eval(Context, separation.tint, full, Inputs, Values, Outputs);
    }
    fz_catch(Context)
    {
        return false;
    }
    return true;
}

} // namespace

// All failures are swallowed. FunctionTypes keeps whatever was collected before a library error or
// a throw.
void CollectTintFunctionTypes(fz_context* Context, fz_page* Page, std::map<std::string, int32_t>& FunctionTypes)
{
    // Our own allocations may throw through no library frame: the walk runs
    // inside the library's error scope only for its reads.
    try {
        fz_try(Context)
        {
            pdf_page* page = pdf_page_from_fz_page(Context, Page);
            if (page != nullptr) {
                int budget = MaxResourceVisits;
                CollectFromResources(Context, pdf_page_resources(Context, page), FunctionTypes, 0, budget);
            }
        }
        fz_catch(Context) { }
    } catch (...) {
    }
}

TArtTint ArtSpotTint(fz_context* Context, fz_colorspace* Space, const std::map<std::string, int32_t>& FunctionTypes)
{
    TArtTint tint;
    // Only separation-type spaces with both a base space and an evaluator yield data; all others
    // return the default TArtTint.
    if (Context == nullptr || Space == nullptr || fz_colorspace_type(Context, Space) != FZ_COLORSPACE_SEPARATION)
        return tint;
    const auto& separation = Space->u.separation;
    if (separation.base == nullptr || separation.eval == nullptr)
        return tint;
    tint.HasData = true;
    // FunctionType keeps its default when no resource named the same colourants.
    if (const auto it = FunctionTypes.find(ColorantKey(Context, Space)); it != FunctionTypes.end())
        tint.FunctionType = it->second;
    const int inputs = std::clamp(fz_colorspace_n(Context, Space), 0, static_cast<int>(FZ_MAX_COLORS));
    const int outputs = std::clamp(fz_colorspace_n(Context, separation.base), 0, static_cast<int>(FZ_MAX_COLORS));
    float values[FZ_MAX_COLORS] = {};
    // If evaluation fails, HasData stays true while FullTint stays empty.
    if (EvaluateFullTint(Context, Space, inputs, values, outputs))
        tint.FullTint.assign(values, values + outputs);
    return tint;
}
