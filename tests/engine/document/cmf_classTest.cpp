/*
 * Exercises the document node tree: the common block of a new node, child lookup, and the rules
 * AddChild keeps against null, second parents and cycles. It then checks the clip test and bounds
 * of shapes and images, bitmap locking, and how the file object numbers and releases its tree.
 * Nodes are reference-counted; TCountedNode adds to a counter at file scope, which the release
 * test resets first, so that test can show each node freed once and only when its last holder lets
 * go.
 */
#include "cmf_class.h"

#include "CurveFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts how many of its kind were destroyed, to show each node is released once.
int GDestroyed = 0;

// The destructor is protected, so these nodes live only behind references and end on the last
// release.
class TCountedNode : public TcmfGeneric {
protected:
    ~TCountedNode() override { ++GDestroyed; }
};

} // namespace

TEST(cmfGeneric, NewNodeHasNoFillAndZeroFields)
{
    auto node = MakeRef<TcmfGeneric>();
    // A new node has no fill and no outline (both all ones) and every other field zero, the fill
    // transform included, which is the all-zero matrix and not the identity.
    TcmfCommonBlock expected;
    expected.FillValue = 0xFFFFFFFFu;
    expected.OutlineValue = 0xFFFFFFFFu;
    EXPECT_EQ(node->GetCommonBlock(), expected);
    EXPECT_EQ(node->GetCommonBlock().FillTransform, (TAffine2D { 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(node->ChildCount(), 0);
    EXPECT_EQ(node->GetKind(), cmfKindGeneric);
}

TEST(cmfGeneric, GetChildOutOfRangeIsNull)
{
    auto lonely = MakeRef<TcmfGeneric>();
    auto parent = MakeRef<TcmfGroup>();
    ASSERT_TRUE(parent->AddChild(MakeRef<TcmfGeo>()));
    // Index -1 and an index equal to the child count are both out of range; the lone node has no
    // children at all.
    for (int index : { -1, 0, 1 })
        EXPECT_EQ(lonely->GetChild(index), nullptr) << index;
    EXPECT_NE(parent->GetChild(0), nullptr);
    for (int index : { -1, 1 })
        EXPECT_EQ(parent->GetChild(index), nullptr) << index;
}

TEST(cmfGeneric, AddChildRefusesNullSecondParentAndCycles)
{
    auto root = MakeRef<TcmfGroup>();
    auto child = MakeRef<TcmfGroup>();
    auto grandchild = MakeRef<TcmfGeneric>();
    ASSERT_TRUE(root->AddChild(child));
    ASSERT_TRUE(child->AddChild(grandchild));

    // The refused cases are null, a node that already has a parent, an ancestor of the receiver,
    // and the receiver itself; each leaves the tree as it was.
    EXPECT_FALSE(root->AddChild(nullptr));
    EXPECT_FALSE(root->AddChild(grandchild)); // already in the tree
    EXPECT_FALSE(grandchild->AddChild(root)); // its own ancestor
    EXPECT_FALSE(child->AddChild(child));
    EXPECT_EQ(root->ChildCount(), 1);
    EXPECT_EQ(grandchild->ChildCount(), 0);
    // The refused hand-overs dropped only the references they were given.
    EXPECT_EQ(child->RefCount(), 1);
    EXPECT_EQ(grandchild->RefCount(), 1);
}

TEST(cmfGeo, IsClipShape)
{
    struct Case {
        const char* name;
        uint32_t fill;
        bool withCurve;
        bool clip;
    };
    // Only the exact value 0xC0000000 together with a main curve makes a clip shape: another value
    // of the clip kind, or the right value with no curve, does not, and a group is not one either.
    const Case cases[] = {
        { "clip value with curve", 0xC0000000u, true, true },
        { "clip kind, low bit set", 0xC0000001u, true, false },
        { "clip kind, other low bits", 0xC0FF0000u, true, false },
        { "clip value without curve", 0xC0000000u, false, false },
        { "direct colour", 0x10FF0000u, true, false },
    };
    for (const Case& c : cases) {
        auto geo = MakeRef<TcmfGeo>();
        geo->GetCommonBlock().FillValue = c.fill;
        if (c.withCurve)
            geo->SetMainCurve(RectangleCurve(0, 0, 1, 1));
        EXPECT_EQ(geo->IsClipShape(), c.clip) << c.name;
    }
    EXPECT_FALSE(MakeRef<TcmfGroup>()->IsClipShape());
}

TEST(cmfGeo, BoundsCachedOrComputedFromBothCurves)
{
    auto geo = MakeRef<TcmfGeo>();
    geo->SetMainCurve(RectangleCurve(1, 2, 3, 4));
    geo->SetOutlineCurve(RectangleCurve(0, 3, 2, 6));
    // A non-empty cache is returned as it stands, even a zero-width one that disagrees with the
    // curves.
    geo->GetCommonBlock().CachedBounds = MakeBounds2D(0, 0, 0, 5);
    EXPECT_EQ(geo->GetBounds(), MakeBounds2D(0, 0, 0, 5));

    // With the cache empty, the bounds are the union of both curves, RectangleCurve(1, 2, 3, 4)
    // and (0, 3, 2, 6) giving MinX 0, MinY 2, MaxX 3, MaxY 6, and the result is written back to
    // the cache.
    geo->GetCommonBlock().CachedBounds = {};
    EXPECT_EQ(geo->GetBounds(), MakeBounds2D(0, 2, 3, 6));
    EXPECT_EQ(geo->GetCommonBlock().CachedBounds, MakeBounds2D(0, 2, 3, 6));

    auto empty = MakeRef<TcmfGeo>();
    // A shape with no curves has empty bounds.
    EXPECT_EQ(empty->GetBounds(), TBounds2D {});
}

TEST(cmfImage, BoundsFromPlacementUnlessMinOrMaxXCached)
{
    auto image = MakeRef<TcmfImage>();
    // The fourth corner is second + third - first: (6, 3) + (1, 4) - (2, 1) = (5, 6), so the
    // corners span (1, 1) to (6, 6).
    image->Placement = { { 2, 1 }, { 6, 3 }, { 1, 4 } }; // fourth corner (5, 6)
    // For an image a cache with MinX and MaxX both zero counts as unset, whatever its Y values, so
    // the placement decides.
    image->GetCommonBlock().CachedBounds = MakeBounds2D(0, 3, 0, 9);
    EXPECT_EQ(image->GetBounds(), MakeBounds2D(1, 1, 6, 6));

    // A non-zero X in the cache makes it win, even with zero Y values.
    image->GetCommonBlock().CachedBounds = MakeBounds2D(7, 0, 8, 0);
    EXPECT_EQ(image->GetBounds(), MakeBounds2D(7, 0, 8, 0));
}

TEST(cmfImage, BitmapLockAndUnlock)
{
    auto image = MakeRef<TcmfImage>();
    // With no bitmap the lock gives null, and unlocking that null must be accepted.
    TBitmap32* none = image->LockBitmap();
    EXPECT_EQ(none, nullptr);
    image->UnlockBitmap(none);

    auto bitmap = std::make_unique<TBitmap32>(3, 2);
    bitmap->Clear(0xFF102030u);
    image->SetBitmap(std::move(bitmap));
    {
        // The scoped lock unlocks when the block ends.
        TcmfImageLock lock(*image);
        ASSERT_NE(lock.Bitmap(), nullptr);
        EXPECT_EQ(lock.Bitmap()->Width(), 3);
        EXPECT_EQ(lock.Bitmap()->Pixel(2, 1), 0xFF102030u);
    }
    TBitmap32* locked = image->LockBitmap();
    image->UnlockBitmap(locked);
    EXPECT_EQ(locked, nullptr);
}

TEST(cmfFile, FlattenNumbersPreOrder)
{
    auto document = MakeRef<TcmfFile>();
    auto first = MakeRef<TcmfGroup>();
    ASSERT_TRUE(first->AddChild(MakeRef<TcmfGeo>()));
    ASSERT_TRUE(document->Root()->AddChild(first));
    ASSERT_TRUE(document->Root()->AddChild(MakeRef<TcmfImage>()));

    // Pre-order numbering: each node's ID is its position and each parent ID points to an earlier
    // position, the root's being -1; the group's shape comes before the root's second child, so
    // the parents are -1, 0, 1, 0.
    const auto nodes = document->FlattenTree();
    ASSERT_EQ(nodes.size(), 4u);
    const int32_t parents[] = { -1, 0, 1, 0 };
    const int32_t kinds[] = { cmfKindGeneric, cmfKindGroup, cmfKindGeo, cmfKindImage };
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->GetID(), int32_t(i));
        EXPECT_EQ(nodes[i]->ParentID(), parents[i]) << i;
        EXPECT_EQ(nodes[i]->GetKind(), kinds[i]) << i;
    }
    // The list holds the tree's own nodes, not copies.
    EXPECT_EQ(nodes[1].get(), first.get());
}

TEST(cmfFile, DestroyingReleasesEachNodeOnce)
{
    GDestroyed = 0;
    {
        auto document = MakeRef<TcmfFile>();
        {
            auto group = MakeRef<TcmfGroup>();
            // Two counted nodes go under a plain group under the document's plain root; a counted
            // root with one counted child waits outside.
            group->AddChild(MakeRef<TCountedNode>());
            group->AddChild(MakeRef<TCountedNode>());
            document->Root()->AddChild(group);
        }
        auto root = MakeRef<TCountedNode>();
        root->AddChild(MakeRef<TCountedNode>());
        {
            const auto flattened = document->FlattenTree();
            EXPECT_EQ(flattened.size(), 4u);
        }
        // Replacing the root frees the old tree; of its four nodes only the group's two children
        // are counted.
        document->SetRoot(root);
        EXPECT_EQ(GDestroyed, 2); // the old root's tree
        // The document still holds the new root, so dropping the local reference frees nothing;
        // leaving the scope frees the new root and its child, 4 in all.
        root.Reset();
        EXPECT_EQ(GDestroyed, 2);
    }
    EXPECT_EQ(GDestroyed, 4);
}
