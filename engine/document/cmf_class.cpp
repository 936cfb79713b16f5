/*
 * Implements the node tree's ownership links, the lazy bounds of shapes and images, the image's
 * bitmap handling and the flattening of a document's tree into a numbered list. A parent holds one
 * reference to each child in its list, while each child keeps only a plain back pointer to its
 * parent; AddChild sets that pointer and the parent's destructor clears it. Shapes and images
 * compute their bounds on first request and store them in the common block's cached bounds, where
 * all zero means not computed yet. FlattenTree numbers the nodes so that the writer can store each
 * node's ID and parent ID.
 */
#include "cmf_class.h"

#include "ByteStream.h"

// TcmfGeneric

TcmfGeneric::~TcmfGeneric()
{
    // Clearing the back pointer before the reference goes means that a child still referenced
    // elsewhere does not point at this node while it is destroyed.
    while (!FChildren.empty()) {
        FChildren.back()->FParent = nullptr;
        FChildren.pop_back();
    }
}

bool TcmfGeneric::AddChild(TRef<TcmfGeneric> Node)
{
    if (!Node || Node->FParent != nullptr)
        return false;
    // The node has no parent, so it is the top of its own subtree; if the walk up from this node
    // reaches it, this node lies inside it and attaching it would close a cycle.
    for (const TcmfGeneric* up = this; up != nullptr; up = up->FParent) {
        if (up == Node.get())
            return false;
    }
    Node->FParent = this;
    FChildren.push_back(std::move(Node));
    return true;
}

TcmfGeneric* TcmfGeneric::GetChild(int Index) const
{
    if (Index < 0 || Index >= ChildCount())
        return nullptr;
    return FChildren[static_cast<size_t>(Index)].get();
}

// TcmfGeo

bool TcmfGeo::IsClipShape() const
{
    return FMainCurve != nullptr && GetCommonBlock().FillValue == 0xC0000000u;
}

namespace {

bool AllZero(const TBounds2D& R)
{
    return R.MinX == 0.0f && R.MinY == 0.0f && R.MaxX == 0.0f && R.MaxY == 0.0f;
}

// Unites the curve's bounds into R; false (R unchanged) for a missing or empty curve.
bool UniteCurveBounds(TGeoCurve* Curve, TBounds2D& R)
{
    if (Curve == nullptr || Curve->PointCount() == 0)
        return false;
    Curve->Rebuild();
    R = Bounds2DUnion(R, Curve->GetBounds());
    return true;
}

} // namespace

TBounds2D TcmfGeo::GetBounds()
{
    TBounds2D& cached = GetCommonBlock().CachedBounds;
    // A shape counts as cached when any of the four values is non-zero.
    if (!AllZero(cached))
        return cached;
    // Starting from the empty bounds lets the union take only the curves' extents.
    TBounds2D bounds = EmptyBounds2D;
    const bool hasMain = UniteCurveBounds(FMainCurve.get(), bounds);
    const bool hasOutline = UniteCurveBounds(FOutlineCurve.get(), bounds);
    // With no curve that has points, nothing is cached and the zero bounds are returned, so a
    // later call tries again.
    if (hasMain || hasOutline)
        cached = bounds;
    return cached;
}

// TcmfImage

TcmfImage::~TcmfImage() = default;

TBounds2D TcmfImage::GetBounds()
{
    TBounds2D& cached = GetCommonBlock().CachedBounds;
    // Only MinX and MaxX are tested, so an image whose cached MinX and MaxX are both zero is
    // recomputed on each call.
    if (cached.MinX != 0.0f || cached.MaxX != 0.0f)
        return cached;
    cached = Frame2DBounds(Placement);
    return cached;
}

void TcmfImage::SetBitmap(std::unique_ptr<TBitmap32> Bitmap, TBM32CacheManager& Manager)
{
    // The old bitmap is dropped even when Bitmap is null, which leaves the image without one.
    FBitmap.Reset();
    if (Bitmap)
        FBitmap = TRef<ISharedCachedBM32>::Adopt(new TSharedCachedBM32(std::move(Bitmap), Manager));
}

TBitmap32* TcmfImage::LockBitmap()
{
    return FBitmap ? FBitmap->Lock() : nullptr;
}

void TcmfImage::UnlockBitmap(TBitmap32*& Bitmap)
{
    if (FBitmap && Bitmap != nullptr)
        FBitmap->Unlock(Bitmap);
    Bitmap = nullptr;
}

void TcmfImage::SetSourceStream(std::unique_ptr<plat::TMemoryStream> Stream)
{
    FSourceStream = std::move(Stream);
}

// TcmfFile

TcmfFile::TcmfFile()
    : FRoot(MakeRef<TcmfGeneric>())
{
}

TcmfFile::~TcmfFile()
{
    FRoot.Reset();
    ReleaseListItems(&FGradients);
    ReleaseListItems(&FTextures);
    ReleaseListItems(&FColors);
}

void TcmfFile::SetRoot(TRef<TcmfGeneric> Node)
{
    FRoot = std::move(Node);
}

namespace {

void AppendPreOrder(TcmfGeneric* Node, int32_t ParentID, std::vector<TRef<TcmfGeneric>>& List)
{
    // The ID is taken before the children are appended, so every child gets a larger ID than its
    // parent.
    const auto id = static_cast<int32_t>(List.size());
    List.emplace_back(Node);
    Node->SetID(id);
    Node->SetParentID(ParentID);
    for (int i = 0; i < Node->ChildCount(); ++i)
        AppendPreOrder(Node->GetChild(i), id, List);
}

} // namespace

std::vector<TRef<TcmfGeneric>> TcmfFile::FlattenTree() const
{
    std::vector<TRef<TcmfGeneric>> list;
    if (FRoot)
        AppendPreOrder(FRoot.get(), -1, list);
    return list;
}
