#pragma once

#include "Affine2D_Utils.h"
#include "ByteStream.h"
#include "GR32_Cache_Utils.h"
#include "GeoCurveClass.h"
#include "ReleaseObjClass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The cmf document: the vector picture of one label's artwork as a tree of nodes
// (groups, shapes, images) in document millimetres, with the document's own
// libraries of colours, gradients and textures that fill values index into.

// Flag bits of a node's common block.
constexpr uint32_t cmfFlagWrapGiven = 0x01; // bits 1-2 hold the texture wrap mode
constexpr uint32_t cmfFlagWrapMask = 0x06;
constexpr uint32_t cmfFlagStrokeOnly = 0x10; // the main curve is stroked, not filled
constexpr uint32_t cmfFlagWhiteFill = 0x20; // drawn filled opaque white on screen
constexpr uint32_t cmfFlagNotPrinted = 0x200; // left out of PDF output

// Kinds of node, as the object head stores them.
enum TcmfKind : int32_t {
    cmfKindGeneric = 0,
    cmfKindGroup = 1,
    cmfKindGeo = 2,
    cmfKindImage = 3,
};

// The fixed part every node carries; its stored form is 148 bytes (see cmf_utils).
struct TcmfCommonBlock {
    static constexpr size_t StoredSize = 148;
    static constexpr size_t ReservedSize = 36;

    uint32_t FillValue = 0xFFFFFFFFu;
    uint32_t OutlineValue = 0xFFFFFFFFu;
    uint32_t Flags = 0;
    // 0 opaque .. 255; the drawing alpha is 255 minus this.
    int32_t Transparency = 0;
    // Where the fill pattern lies, in unit coordinates of the fill rectangle.
    TFrame2D FillFrame;
    TBounds2D GradientRect;
    TBounds2D TextureRect;
    // Applied to the fill frame before the device mapping; all zero when created.
    TAffine2D FillTransform { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    // All four zero: not computed yet.
    TBounds2D CachedBounds;
    // Carried unchanged through reading and writing.
    std::array<uint8_t, ReservedSize> Reserved {};

    friend bool operator==(const TcmfCommonBlock&, const TcmfCommonBlock&) = default;
};

// A plain node (kind 0): draws nothing of its own. It owns one reference to each
// child; a node belongs to at most one parent.
class TcmfGeneric : public TRefObj {
public:
    TcmfGeneric() = default;
    TcmfGeneric(const TcmfGeneric&) = delete;
    TcmfGeneric& operator=(const TcmfGeneric&) = delete;

    virtual int32_t GetKind() const { return cmfKindGeneric; }
    virtual bool IsClipShape() const { return false; }
    // The cached bounds; shapes and images compute them when not cached.
    virtual TBounds2D GetBounds() { return FCommon.CachedBounds; }

    // Appends the node, whose reference the list takes over. A null node, a node
    // that already has a parent, and this node or one of its ancestors (which would
    // make a cycle) are refused: false, and the handed reference is dropped.
    bool AddChild(TRef<TcmfGeneric> Node);
    // Null when Index is out of range.
    TcmfGeneric* GetChild(int Index) const;
    int ChildCount() const { return static_cast<int>(FChildren.size()); }
    TcmfGeneric* Parent() const { return FParent; }

    TcmfCommonBlock& GetCommonBlock() { return FCommon; }
    const TcmfCommonBlock& GetCommonBlock() const { return FCommon; }

    int32_t ParentID() const { return FParentID; }
    void SetParentID(int32_t ID) { FParentID = ID; }

protected:
    // Releases the children, last first.
    ~TcmfGeneric() override;

private:
    TcmfCommonBlock FCommon;
    std::vector<TRef<TcmfGeneric>> FChildren;
    // The node that holds this one's reference; cleared before that reference goes.
    TcmfGeneric* FParent = nullptr;
    int32_t FParentID = -1;
};

class TcmfGroup : public TcmfGeneric {
public:
    // 0 or less: no clipping; 1: the children show only inside the union of the
    // clip-shape children; 2: that union is combined by exclusive-or, so they show
    // outside it.
    int32_t ClipMode = 0;

    int32_t GetKind() const override { return cmfKindGroup; }

protected:
    ~TcmfGroup() override = default;
};

// A shape: a main curve and an outline curve stored as an area of its own that is
// filled with the outline value.
class TcmfGeo : public TcmfGeneric {
public:
    int32_t GetKind() const override { return cmfKindGeo; }
    // A main curve and the fill value exactly 0xC0000000.
    bool IsClipShape() const override;
    // The cached bounds when any of them is non-zero, else those of the curves
    // (cached when there is a curve with points).
    TBounds2D GetBounds() override;

    TGeoCurve* MainCurve() const { return FMainCurve.get(); }
    TGeoCurve* OutlineCurve() const { return FOutlineCurve.get(); }
    void SetMainCurve(std::unique_ptr<TGeoCurve> Curve) { FMainCurve = std::move(Curve); }
    void SetOutlineCurve(std::unique_ptr<TGeoCurve> Curve) { FOutlineCurve = std::move(Curve); }

protected:
    ~TcmfGeo() override = default;

private:
    std::unique_ptr<TGeoCurve> FMainCurve;
    std::unique_ptr<TGeoCurve> FOutlineCurve;
};

// A bitmap placed by a frame and drawn only through its clip curve; it may keep the
// encoded file it came from.
class TcmfImage : public TcmfGeneric {
public:
    TcmfImage() = default;

    // Where the bitmap's top-left, top-right and bottom-left corners lie.
    TFrame2D Placement;
    // The name of the image's resource in PDF output; empty when none.
    std::string PdfResourceName;

    int32_t GetKind() const override { return cmfKindImage; }
    // The cached bounds when the cached MinX or MaxX is non-zero, else the bounds of
    // the placement's parallelogram (then cached).
    TBounds2D GetBounds() override;

    // Drops the current bitmap; a non-null one is handed to the cache manager.
    void SetBitmap(std::unique_ptr<TBitmap32> Bitmap, TBM32CacheManager& Manager = BM32CacheManager());
    bool HasBitmap() const { return static_cast<bool>(FBitmap); }
    // The bitmap for use (null without one, or when it cannot be restored); every
    // LockBitmap is paired with one UnlockBitmap, which clears the variable.
    TBitmap32* LockBitmap();
    void UnlockBitmap(TBitmap32*& Bitmap);

    TGeoCurve* ClipCurve() const { return FClipCurve.get(); }
    void SetClipCurve(std::unique_ptr<TGeoCurve> Curve) { FClipCurve = std::move(Curve); }
    std::unique_ptr<TGeoCurve> TakeClipCurve() { return std::move(FClipCurve); }

    plat::TMemoryStream* SourceStream() const { return FSourceStream.get(); }
    void SetSourceStream(std::unique_ptr<plat::TMemoryStream> Stream);

protected:
    ~TcmfImage() override;

private:
    TRef<ISharedCachedBM32> FBitmap;
    std::unique_ptr<TGeoCurve> FClipCurve;
    std::unique_ptr<plat::TMemoryStream> FSourceStream;
};

// Holds a locked image bitmap for one scope, so that every way out unlocks it.
class TcmfImageLock {
public:
    explicit TcmfImageLock(TcmfImage& Image)
        : FImage(Image)
        , FBitmap(Image.LockBitmap())
    {
    }
    ~TcmfImageLock() { FImage.UnlockBitmap(FBitmap); }
    TcmfImageLock(const TcmfImageLock&) = delete;
    TcmfImageLock& operator=(const TcmfImageLock&) = delete;

    TBitmap32* Bitmap() const { return FBitmap; }

private:
    TcmfImage& FImage;
    TBitmap32* FBitmap;
};

// The document. It owns one reference to its root and the items of its three
// libraries; fill values index the libraries by position.
class TcmfFile : public TRefObj {
public:
    TcmfFile();
    TcmfFile(const TcmfFile&) = delete;
    TcmfFile& operator=(const TcmfFile&) = delete;

    TBounds2D Bounds;
    // 8-bit text; stored as at most 255 characters.
    std::string Name;
    // Stored in the document information and read back; no other use.
    int32_t Value = 0;
    // Set by the job loader after reading; not stored.
    int64_t SourceFileSize = 0;

    TcmfGeneric* Root() const { return FRoot.get(); }
    // Releases the current root and takes the given one (null allowed).
    void SetRoot(TRef<TcmfGeneric> Node);

    // Stored gradients, stored textures and library colours, one reference each.
    TReleaseList& GradientList() { return FGradients; }
    TReleaseList& TextureList() { return FTextures; }
    TReleaseList& ColorList() { return FColors; }
    const TReleaseList& GradientList() const { return FGradients; }
    const TReleaseList& TextureList() const { return FTextures; }
    const TReleaseList& ColorList() const { return FColors; }

    // Every node in pre-order (root first), each entry holding a reference; each
    // node's ID becomes its position and its parent ID that of its parent (-1 for
    // the root), so a parent always comes before its children.
    std::vector<TRef<TcmfGeneric>> FlattenTree() const;

protected:
    ~TcmfFile() override;

private:
    TRef<TcmfGeneric> FRoot;
    TReleaseList FGradients;
    TReleaseList FTextures;
    TReleaseList FColors;
};
