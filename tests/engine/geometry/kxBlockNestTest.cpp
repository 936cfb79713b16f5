/*
 * Checks a strip packer: items of given sizes are added to a TPackList with a strip width and a
 * minimum block height, numbered, then placed by Evaluate into blocks that are split into free
 * rectangles. CloseZoneGaps then shifts items vertically, and MoveTo translates the whole layout.
 * Other cases cover the seeded TPackRandom generator, cloning and clearing, and the genetic steps
 * that cross two lists and build a next generation from a population. The helpers capture a layout
 * for comparison and check that every item is placed once, keeps its size, stays inside the strip
 * and keeps two margins from every other item.
 */
#include "kxBlockNest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace {

// A list of items with the given sizes, numbered in this order.
TPackList MakeList(int32_t Width, int32_t MinBlockHeight, const std::vector<std::pair<int32_t, int32_t>>& Sizes)
{
    // Items start at (0, 0) with only their size set; NumberItems then gives each its Index in the
    // order added, which later tests use to recognise items after shuffling.
    TPackList list(Width, MinBlockHeight);
    for (const auto& [w, h] : Sizes)
        list.Add(NewPackItem({ 0, 0, w, h }, nullptr));
    list.NumberItems();
    return list;
}

TPackList EvaluatedList(int32_t Width, int32_t MinBlockHeight, const std::vector<std::pair<int32_t, int32_t>>& Sizes)
{
    TPackList list = MakeList(Width, MinBlockHeight, Sizes);
    list.Evaluate();
    return list;
}

TRect ItemRect(const TPackItem& Item)
{
    return { Item.Left, Item.Top, Item.Right, Item.Bottom };
}

// What a layout holds: its items in order, each with its identity, place and block,
// and its height.
struct TLayout {
    // Each entry holds Index, placed rectangle and Block; the defaulted == lets whole layouts be
    // compared at once, as the survivor check below needs.
    std::vector<std::tuple<int32_t, TRect, int32_t>> Items;
    int32_t Height = 0;
    bool operator==(const TLayout&) const = default;
};

TLayout LayoutOf(const TPackList& List)
{
    TLayout layout { {}, List.ResultHeight() };
    for (int i = 0; i < List.Count(); ++i)
        layout.Items.emplace_back(List.Item(i).Index, ItemRect(List.Item(i)), List.Item(i).Block);
    return layout;
}

// Placed once each, inside the strip, and at least the clearance apart.
void ExpectSoundLayout(const TPackList& List, int ItemCount)
{
    // ASSERT leaves the helper at once when the count is wrong, before any per-item check runs.
    ASSERT_EQ(List.Count(), ItemCount);
    std::set<int32_t> indices;
    for (int i = 0; i < List.Count(); ++i) {
        const TPackItem& a = List.Item(i);
        indices.insert(a.Index);
        EXPECT_GE(a.Block, 0);
        EXPECT_EQ(a.Right - a.Left, a.Width);
        EXPECT_EQ(a.Bottom - a.Top, a.Height);
        EXPECT_GE(a.Left, List.MarginX());
        // Only the top edge is bounded vertically, since the strip grows downward without limit.
        EXPECT_LE(a.Right + List.MarginX(), List.Width());
        EXPECT_GE(a.Top, List.MarginY());
        for (int j = 0; j < i; ++j) {
            const TPackItem& b = List.Item(j);
            // Two items are apart when they are separated along x or along y by at least both of
            // their margins together.
            const bool apart = a.Right + 2 * List.MarginX() <= b.Left || b.Right + 2 * List.MarginX() <= a.Left
                || a.Bottom + 2 * List.MarginY() <= b.Top || b.Bottom + 2 * List.MarginY() <= a.Top;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
    // A set smaller than the count would mean some Index appears twice.
    EXPECT_EQ(static_cast<int>(indices.size()), ItemCount);
}

} // namespace

TEST(kxBlockNest, RandomNumbers)
{
    // State 0 draws 1, 134775814, 3698175007: Random(1000) is the high word of
    // state * 1000.
    TPackRandom random;
    EXPECT_EQ(random.Random(1000), 0);
    EXPECT_EQ(random.Random(1000), 31);
    // Each draw advances the state first and then uses the new one: Random(1000) is 134775814 *
    // 1000 / 2^32, about 31.4, so 31, and State reports the last state used.
    EXPECT_EQ(random.State(), 134775814u);
    // Without a bound the draw is the state as a fraction of 2^32.
    EXPECT_DOUBLE_EQ(random.Random(), 3698175007.0 / 4294967296.0);
    EXPECT_EQ(random.Random(1000), 202);
}

TEST(kxBlockNest, TwoItemsSideBySide)
{
    TPackList list = EvaluatedList(1000, 500, { { 400, 300 }, { 400, 300 } });
    // With the default margin of 2, the item sits at (2, 2) and claims 404 x 304; the free part to
    // its right starts at 405, so the next item begins at 405 + 2.
    EXPECT_EQ(ItemRect(list.Item(0)), (TRect { 2, 2, 402, 302 }));
    // One unit of free-rectangle gap plus both clearances between the two.
    EXPECT_EQ(ItemRect(list.Item(1)), (TRect { 407, 2, 807, 302 }));
    EXPECT_EQ(list.Item(1).Block, 0);
    list.CloseZoneGaps();
    // Here CloseZoneGaps moves the items down by 2, and ResultHeight then equals the lowest
    // Bottom, 304.
    EXPECT_EQ(list.Item(0).Top, 4);
    EXPECT_EQ(list.ResultHeight(), 304);
}

TEST(kxBlockNest, FreeRectanglesAfterOnePlacement)
{
    // The block (0, 0, 1000, 504) loses the claimed 404 x 304 and leaves its right
    // and bottom parts, the last made first.
    const TPackList list = EvaluatedList(1000, 500, { { 400, 300 } });
    // The two free rectangles overlap in the block's lower right: each spans the full block in one
    // direction, and their Width and Height match Right - Left and Bottom - Top.
    ASSERT_EQ(list.FreeRects().size(), 2u);
    const TPackFreeRect& bottom = list.FreeRects()[0];
    const TPackFreeRect& right = list.FreeRects()[1];
    EXPECT_EQ((TRect { bottom.Left, bottom.Top, bottom.Right, bottom.Bottom }), (TRect { 0, 305, 1000, 504 }));
    EXPECT_EQ((TRect { right.Left, right.Top, right.Right, right.Bottom }), (TRect { 405, 0, 1000, 504 }));
    EXPECT_EQ(right.Width, 595);
    EXPECT_EQ(bottom.Height, 199);
}

TEST(kxBlockNest, WideItems)
{
    // Too wide lying down: turned upright.
    const TPackList turned = EvaluatedList(1000, 500, { { 1200, 100 } });
    // At 1200 the item is wider than the 1000 strip, so it is placed as 100 x 1200.
    EXPECT_EQ(turned.Item(0).Width, 100);
    EXPECT_EQ(ItemRect(turned.Item(0)), (TRect { 2, 2, 102, 1202 }));
    // Too wide both ways: kept and sticking out on the right of the strip.
    const TPackList kept = EvaluatedList(1000, 500, { { 1200, 1300 } });
    // Neither way fits, so the item keeps its size and its Right passes the strip width.
    EXPECT_EQ(ItemRect(kept.Item(0)), (TRect { 2, 2, 1202, 1302 }));
    ASSERT_EQ(kept.FreeRects().size(), 0u); // the claim took the block's full width and height
}

TEST(kxBlockNest, BlocksOpenBelowAndCloseUp)
{
    // 60 x 20 opens block 0 (0..24); 60 x 30 fits neither beside (35 wide left) nor
    // below, so block 1 opens at y 25 (height 34); 30 x 10 goes back to block 0's
    // right part.
    TPackList list = EvaluatedList(100, 10, { { 60, 20 }, { 60, 30 }, { 30, 10 } });
    EXPECT_EQ(ItemRect(list.Item(0)), (TRect { 2, 2, 62, 22 }));
    EXPECT_EQ(ItemRect(list.Item(1)), (TRect { 2, 27, 62, 57 }));
    EXPECT_EQ(list.Item(1).Block, 1);
    // Block 0's right part starts at 62 + 2 + 1, so the item's left is 65 + 2 = 67.
    EXPECT_EQ(ItemRect(list.Item(2)), (TRect { 67, 2, 97, 12 }));
    EXPECT_EQ(list.Item(2).Block, 0);
    list.CloseZoneGaps();
    EXPECT_EQ(list.Item(0).Top, 4);
    EXPECT_EQ(list.Item(2).Top, 4);
    // Block 1 starts 2 * MarginY below block 0's lowest item (Bottom 24).
    EXPECT_EQ(list.Item(1).Top, 28);
    // Block 1's item ends at 28 + 30 = 58, the new height.
    EXPECT_EQ(list.ResultHeight(), 58);
    // MoveTo shifts all items by one offset so that the layout's top-left corner lands on (10, 0):
    // here by (8, -4).
    list.MoveTo(10, 0);
    EXPECT_EQ(ItemRect(list.Item(0)), (TRect { 10, 0, 70, 20 }));
    EXPECT_EQ(ItemRect(list.Item(1)), (TRect { 10, 24, 70, 54 }));
}

TEST(kxBlockNest, EmptyListsAndClones)
{
    TPackList empty(100, 10);
    // An empty list reports 0 until Evaluate or CloseZoneGaps runs, and -1 after; Clear brings it
    // back to 0.
    EXPECT_EQ(empty.ResultHeight(), 0);
    empty.Evaluate();
    empty.CloseZoneGaps();
    empty.MoveTo(5, 5);
    EXPECT_EQ(empty.ResultHeight(), -1);

    TPackList list = EvaluatedList(100, 10, { { 60, 20 }, { 30, 10 } });
    // The new margins of 3 and 1 take effect only when Evaluate lays the items out again.
    list.SetMargins(3, 1);
    list.Evaluate();
    list.CloseZoneGaps();
    // Clone(true) copies items and result height; Clone(false) keeps only the settings, such as
    // margins, and reports -1 like an empty list after evaluation.
    const auto withItems = list.Clone(true);
    EXPECT_EQ(withItems->Count(), 2);
    EXPECT_EQ(withItems->ResultHeight(), list.ResultHeight());
    EXPECT_EQ(withItems->MarginX(), 3);
    const auto bare = list.Clone(false);
    EXPECT_EQ(bare->Count(), 0);
    EXPECT_EQ(bare->ResultHeight(), -1);
    EXPECT_EQ(bare->MarginY(), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ResultHeight(), 0);
}

TEST(kxBlockNest, ShuffledBatchesPackSoundly)
{
    // One seeded generator sets every batch's item count, sizes, minimum block height (which can
    // be 0), margins and shuffle order, so a failing batch can be rerun exactly.
    TPackRandom sizes(12345);
    for (int batch = 0; batch < 30; ++batch) {
        std::vector<std::pair<int32_t, int32_t>> items;
        const int count = 1 + sizes.Random(25);
        for (int i = 0; i < count; ++i)
            items.push_back({ 10 + sizes.Random(300), 10 + sizes.Random(300) });
        TPackList list = MakeList(500, sizes.Random(200), items);
        list.SetMargins(1 + sizes.Random(3), 1 + sizes.Random(3));
        list.Shuffle(sizes, true);
        list.Evaluate();
        list.CloseZoneGaps();
        ExpectSoundLayout(list, count);
        int32_t bottom = 0;
        for (int i = 0; i < list.Count(); ++i)
            bottom = std::max(bottom, list.Item(i).Bottom);
        // After CloseZoneGaps, ResultHeight equals the lowest Bottom of any item.
        EXPECT_EQ(list.ResultHeight(), bottom);
    }
}

TEST(kxBlockNest, Crossover)
{
    // The widths are 20 * Index + 10, so an item whose width differs has been turned.
    TPackList p1 = MakeList(500, 50, { { 10, 20 }, { 30, 40 }, { 50, 60 }, { 70, 80 }, { 90, 100 } });
    TPackRandom random;
    // Alike parents: a copy changed by one to four mutations (state 0 draws 1 + 0).
    auto alike = p1.Clone(false);
    // Crossing a list with itself takes the mutation path; with the default-state generator the
    // count comes out as one, and that one change turns a single item.
    CrossoverPackLists(random, p1, p1, *alike);
    ASSERT_EQ(alike->Count(), 5);
    int rotated = 0;
    for (int i = 0; i < 5; ++i) {
        const TPackItem& item = alike->Item(i);
        if (item.Width != 20 * item.Index + 10)
            ++rotated;
    }
    EXPECT_EQ(rotated, 1);

    // Different parents: every Index once.
    TPackList p2 = p1;
    p2.Shuffle(random, true);
    for (int round = 0; round < 20; ++round) {
        auto child = p1.Clone(false);
        CrossoverPackLists(random, p1, p2, *child);
        // Whatever the parents' orders, the child must hold each of the five Index values once.
        std::set<int32_t> indices;
        for (int i = 0; i < child->Count(); ++i)
            indices.insert(child->Item(i).Index);
        EXPECT_EQ(child->Count(), 5);
        EXPECT_EQ(indices.size(), 5u);
    }
}

TEST(kxBlockNest, NextGenerationKeepsTheBestAndIsRepeatable)
{
    // Each run starts its own default-state generator, so two runs must give identical height
    // sequences and layouts.
    const auto run = [](TPackList& Best) {
        TPackRandom random;
        TPackList base = MakeList(
            300, 40, { { 100, 50 }, { 80, 120 }, { 150, 30 }, { 60, 60 }, { 200, 90 }, { 40, 140 }, { 90, 90 } });
        TPackPopulation population;
        for (int i = 0; i < 20; ++i) {
            auto individual = base.Clone(true);
            individual->Shuffle(random, true);
            individual->Evaluate();
            individual->CloseZoneGaps();
            population.push_back(std::move(individual));
        }
        Best.AssignFrom(*population.front());
        // The 6 survivors (20 * 0.3) are the shortest, the first of equal heights first.
        std::vector<TLayout> shortest;
        for (const auto& individual : population)
            shortest.push_back(LayoutOf(*individual));
        // stable_sort keeps population order among equal heights, matching how survivors are
        // chosen.
        std::stable_sort(shortest.begin(), shortest.end(),
            [](const TLayout& A, const TLayout& B) { return A.Height < B.Height; });
        shortest.resize(6);
        std::vector<int32_t> heights;
        // Each call returns a height, collected here; the population size stays 20 and the six
        // survivors sit at positions 14 to 19 in reverse order.
        heights.push_back(PackNextGeneration(random, population, Best, 0.3, 0.3));
        // They rejoin unchanged after 14 children, the shortest last.
        EXPECT_EQ(population.size(), 20u);
        for (int i = 14; i < 20; ++i)
            EXPECT_EQ(LayoutOf(*population[i]), shortest[19 - i]) << i;
        for (int generation = 0; generation < 10; ++generation)
            heights.push_back(PackNextGeneration(random, population, Best, 0.3, 0.3));
        for (const auto& individual : population) {
            ExpectSoundLayout(*individual, 7);
            // No individual may be shorter than Best, so Best holds the lowest height seen.
            EXPECT_GE(individual->ResultHeight(), Best.ResultHeight());
        }
        // Reading the sequence backwards as ascending means the heights never rise from one
        // generation to the next.
        EXPECT_TRUE(std::is_sorted(heights.rbegin(), heights.rend()));
        EXPECT_EQ(heights.back(), Best.ResultHeight());
        ExpectSoundLayout(Best, 7);
        return heights;
    };
    TPackList first(300, 40), second(300, 40);
    EXPECT_EQ(run(first), run(second));
    for (int i = 0; i < first.Count(); ++i)
        EXPECT_EQ(ItemRect(first.Item(i)), ItemRect(second.Item(i)));

    TPackRandom random;
    TPackPopulation none;
    // With an empty population, the call leaves Best as it was and returns its height.
    EXPECT_EQ(PackNextGeneration(random, none, first, 0.3, 0.3), first.ResultHeight());
}
