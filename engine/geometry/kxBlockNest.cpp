/*
 * Places rectangles on the strip and evolves their placement orders. Evaluate feeds each item in
 * list order to PlaceItem, which picks the topmost, then leftmost free rectangle large enough for
 * the item plus margins. PlaceItem hands the claimed area to ClaimSpace, which rebuilds the free
 * list; when nothing fits, a new block is opened below the previous one. CloseZoneGaps then moves
 * whole blocks up or down, and ResultHeight records the lowest bottom. PackNextGeneration keeps
 * the shortest lists and breeds the rest through CrossoverPackLists and MutatePackList, drawing
 * every random choice from one TPackRandom, so the order of draws fixes the result.
 */
#include "kxBlockNest.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Width and Height are derived from the edges, so Left 10 and Right 40 give Width 30.
TPackFreeRect MakeFreeRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t Block)
{
    return { Left, Top, Right, Bottom, Right - Left, Bottom - Top, Block };
}

// A positive-area intersection; rectangles that only touch do not overlap.
bool Overlaps(const TPackFreeRect& R, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    return R.Left < Right && Left < R.Right && R.Top < Bottom && Top < R.Bottom;
}

// Edges count as inside, so two equal rectangles contain each other; ClaimSpace relies on this to
// keep only one of two equal parts.
bool Contains(const TPackFreeRect& Outer, const TPackFreeRect& Inner)
{
    return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right
        && Inner.Bottom <= Outer.Bottom;
}

// Width and Height exchanged, the rectangle kept at its top-left corner.
void RotateItem(TPackItem& Item)
{
    std::swap(Item.Width, Item.Height);
    Item.Right = Item.Left + Item.Width;
    Item.Bottom = Item.Top + Item.Height;
}

// Rounds to the nearest integer, ties to even.
int32_t RoundHalfEven(double X)
{
    // Examples: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, because its floor -3 is odd and one
    // is added.
    const double floor = std::floor(X);
    const double fraction = X - floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        return static_cast<int32_t>(floor + 1.0);
    return static_cast<int32_t>(floor);
}

// Compares positions 0 .. P1.Count() - 1 only, so P2 must hold at least as many items as P1.
bool SameIndexOrder(const TPackList& P1, const TPackList& P2)
{
    for (int i = 0; i < P1.Count(); ++i) {
        if (P1.Item(i).Index != P2.Item(i).Index)
            return false;
    }
    return true;
}

// Moves the individual with the smallest ResultHeight (the first on equal heights)
// out of the population.
std::unique_ptr<TPackList> TakeShortest(TPackPopulation& Population)
{
    // Dereferences the first element, so the population must not be empty; the erase keeps the
    // order of the remaining individuals.
    auto shortest = Population.begin();
    for (auto it = Population.begin(); it != Population.end(); ++it) {
        if ((*it)->ResultHeight() < (*shortest)->ResultHeight())
            shortest = it;
    }
    std::unique_ptr<TPackList> taken = std::move(*shortest);
    Population.erase(shortest);
    return taken;
}

} // namespace

uint32_t TPackRandom::Next()
{
    // Unsigned arithmetic wraps modulo 2^32, so the state cycles without overflow.
    FState = FState * 134775813u + 1u;
    return FState;
}

int32_t TPackRandom::Random(int32_t N)
{
    // Example: when Next() returns 2^31 and N is 1000, the product is 1000 * 2^31 and its high
    // half is 500. N = 0 always gives 0.
    const uint64_t product = static_cast<uint64_t>(Next()) * static_cast<uint32_t>(N);
    return static_cast<int32_t>(product >> 32);
}

double TPackRandom::Random()
{
    // The largest state, 2^32 - 1, maps to just below 1, so 1 itself is never returned.
    return Next() / 4294967296.0;
}

TPackItem NewPackItem(const TRect& Rect, void* Owner)
{
    // Block and Index keep their -1 defaults; placement and NumberItems set them later.
    TPackItem item;
    item.Left = Rect.Left;
    item.Top = Rect.Top;
    item.Right = Rect.Right;
    item.Bottom = Rect.Bottom;
    item.Width = Rect.Right - Rect.Left;
    item.Height = Rect.Bottom - Rect.Top;
    item.Owner = Owner;
    return item;
}

TPackList::TPackList(int32_t Width, int32_t MinBlockHeight)
    : FWidth(Width)
    , FMinBlockHeight(MinBlockHeight)
{
}

void TPackList::Clear()
{
    FItems.clear();
    FFreeRects.clear();
    FResultHeight = 0;
}

void TPackList::Add(const TPackItem& Item)
{
    FItems.push_back(Item);
}

std::unique_ptr<TPackList> TPackList::Clone(bool WithItems) const
{
    auto clone = std::make_unique<TPackList>(FWidth, FMinBlockHeight);
    clone->SetMargins(FMarginX, FMarginY);
    // Free rectangles are never copied, so the clone's free list stays empty until it is
    // evaluated.
    clone->FResultHeight = -1;
    if (WithItems) {
        clone->FItems = FItems;
        clone->FResultHeight = FResultHeight;
    }
    return clone;
}

void TPackList::AssignFrom(const TPackList& Source)
{
    FWidth = Source.FWidth;
    FMinBlockHeight = Source.FMinBlockHeight;
    FMarginX = Source.FMarginX;
    FMarginY = Source.FMarginY;
    FResultHeight = Source.FResultHeight;
    FItems = Source.FItems;
    FFreeRects = Source.FFreeRects;
}

void TPackList::NumberItems()
{
    for (int i = 0; i < Count(); ++i)
        FItems[i].Index = i;
}

void TPackList::SetMargins(int32_t MarginX, int32_t MarginY)
{
    FMarginX = MarginX;
    FMarginY = MarginY;
}

void TPackList::Shuffle(TPackRandom& Random, bool Rotate)
{
    for (int i = 0; i < Count(); ++i) {
        // The partner position is drawn from the whole list, the current position included. With
        // Rotate, a second draw decides the turn, so Rotate also changes which partner positions
        // later draws produce.
        std::swap(FItems[i], FItems[Random.Random(Count())]);
        if (Rotate && Random.Random(1000) < 500)
            RotateItem(FItems[i]);
    }
}

bool TPackList::PlaceItem(TPackItem& Item)
{
    // a and b are the item's size padded by a margin on each side. The item is turned only when
    // its padded form is landscape and too wide for the strip. Example: strip 100, margins 2, item
    // 120 x 30 give a 124 and b 34, so the item becomes 30 x 120 (a 34, b 124). The turn stays
    // even when placement fails.
    int32_t a = Item.Width + 2 * FMarginX;
    int32_t b = Item.Height + 2 * FMarginY;
    if (a > b && FWidth < a) {
        RotateItem(Item);
        a = Item.Width + 2 * FMarginX;
        b = Item.Height + 2 * FMarginY;
    }
    // An item wider than the strip either way claims the strip's width and sticks
    // out on the right.
    const int32_t c = std::min(a, FWidth);
    const TPackFreeRect* winner = nullptr;
    for (const TPackFreeRect& free : FFreeRects) {
        if (free.Width < c || free.Height < b)
            continue;
        // The topmost free rectangle wins, the leftmost one on equal tops, and the earlier one in
        // FFreeRects on full ties.
        if (!winner || free.Top < winner->Top || (free.Top == winner->Top && free.Left < winner->Left))
            winner = &free;
    }
    if (!winner)
        return false;
    // Position and block are read before ClaimSpace, which rebuilds FFreeRects and so leaves
    // winner pointing at discarded storage.
    const int32_t x = winner->Left;
    const int32_t y = winner->Top;
    Item.Block = winner->Block;
    ClaimSpace(x, y, c, b, winner->Block);
    // The item sits inside the claimed area, inset by the margins.
    Item.Left = x + FMarginX;
    Item.Top = y + FMarginY;
    Item.Right = Item.Left + Item.Width;
    Item.Bottom = Item.Top + Item.Height;
    return true;
}

// Splits every free rectangle that overlaps the claimed one into the parts
// around it; the parts come first, the last made first, then the untouched ones.
void TPackList::ClaimSpace(int32_t X, int32_t Y, int32_t C, int32_t B, int32_t Block)
{
    std::vector<TPackFreeRect> parts;
    std::vector<TPackFreeRect> untouched;
    for (const TPackFreeRect& free : FFreeRects) {
        if (!Overlaps(free, X, Y, X + C, Y + B)) {
            untouched.push_back(free);
            continue;
        }
        // Each part spans the whole free rectangle in the other direction, so parts may overlap
        // each other. Parts keep a one-unit gap to the claim and are made only when at least two
        // units remain on that side. Example: a free rectangle from 0 to 100 and a claim at X 40
        // with C 20 leave a left part 0 .. 39 and a right part 61 .. 100.
        if (X - free.Left >= 2)
            parts.push_back(MakeFreeRect(free.Left, free.Top, X - 1, free.Bottom, Block));
        if (Y - free.Top >= 2)
            parts.push_back(MakeFreeRect(free.Left, free.Top, free.Right, Y - 1, Block));
        if (free.Right - (X + C) >= 2)
            parts.push_back(MakeFreeRect(X + C + 1, free.Top, free.Right, free.Bottom, Block));
        if (free.Bottom - (Y + B) >= 2)
            parts.push_back(MakeFreeRect(free.Left, Y + B + 1, free.Right, free.Bottom, Block));
    }
    // A part inside another is dropped; of two equal parts one stays.
    std::vector<bool> dropped(parts.size(), false);
    // Part i is dropped when a part that has not been dropped contains it; of two equal parts, the
    // earlier one is dropped and the later one stays. Untouched rectangles take no part in this
    // test.
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t j = 0; j < parts.size() && !dropped[i]; ++j)
            dropped[i] = j != i && !dropped[j] && Contains(parts[j], parts[i]);
    }
    FFreeRects.clear();
    for (size_t i = parts.size(); i-- > 0;) {
        if (!dropped[i])
            FFreeRects.push_back(parts[i]);
    }
    FFreeRects.insert(FFreeRects.end(), untouched.begin(), untouched.end());
}

void TPackList::Evaluate()
{
    FFreeRects.clear();
    int32_t blockTop = 0;
    int32_t nextBlock = 0;
    for (TPackItem& item : FItems) {
        item.Block = -1;
        if (PlaceItem(item))
            continue;
        // item.Height is read after the failed PlaceItem, which may have turned the item, so the
        // block fits the item as it now stands. Example: MinBlockHeight 50, margin 2 and an item
        // 30 high give height 54; a block from 0 to 54 makes the next block start at 55.
        const int32_t height = std::max(item.Height, FMinBlockHeight) + 2 * FMarginY;
        // Earlier blocks keep their free rectangles, and the top-first rule fills them before this
        // lower one.
        FFreeRects.push_back(MakeFreeRect(0, blockTop, FWidth, blockTop + height, nextBlock++));
        blockTop += height + 1;
        // A fresh block always takes the item; the item stays unplaced otherwise.
        PlaceItem(item);
    }
    FResultHeight = GreatestBottom();
}

void TPackList::CloseZoneGaps()
{
    // Blocks are visited from 0 upward. The loop ends at the first number with no item, which
    // reaches every block because each opened block takes the item that opened it.
    for (int32_t k = 0;; ++k) {
        int32_t above = 0;
        int32_t top = 0;
        bool found = false;
        for (const TPackItem& item : FItems) {
            if (item.Block == k - 1)
                above = std::max(above, item.Bottom);
            if (item.Block == k) {
                top = found ? std::min(top, item.Top) : item.Top;
                found = true;
            }
        }
        if (!found)
            break;
        // For block 0, above stays 0 when every item is placed. The shift can be negative or
        // positive and also moves every later block, so block k + 1 is measured after this move.
        // Example: margin 2, lowest bottom of block 0 at 52 and top of block 1 at 57 give 52 + 4 -
        // 57 = -1.
        const int32_t shift = above + 2 * FMarginY - top;
        for (TPackItem& item : FItems) {
            if (item.Block >= k) {
                item.Top += shift;
                item.Bottom += shift;
            }
        }
    }
    FResultHeight = GreatestBottom();
}

void TPackList::MoveTo(int32_t X, int32_t Y)
{
    if (FItems.empty())
        return;
    int32_t minLeft = FItems.front().Left;
    int32_t minTop = FItems.front().Top;
    for (const TPackItem& item : FItems) {
        minLeft = std::min(minLeft, item.Left);
        minTop = std::min(minTop, item.Top);
    }
    for (TPackItem& item : FItems) {
        item.Left += X - minLeft;
        item.Right += X - minLeft;
        item.Top += Y - minTop;
        item.Bottom += Y - minTop;
    }
}

int32_t TPackList::GreatestBottom() const
{
    if (FItems.empty())
        return -1;
    int32_t bottom = FItems.front().Bottom;
    for (const TPackItem& item : FItems)
        bottom = std::max(bottom, item.Bottom);
    return bottom;
}

void MutatePackList(TPackRandom& Random, TPackList& List)
{
    if (List.Count() == 0)
        return;
    // A single-item list is turned but never exchanged.
    RotateItem(List.Item(Random.Random(List.Count())));
    if (List.Count() < 2)
        return;
    // second is drawn before first, and this order is part of the reproducible sequence. The two
    // positions may coincide, which leaves the order unchanged.
    const int second = Random.Random(List.Count());
    const int first = Random.Random(List.Count());
    std::swap(List.Item(first), List.Item(second));
}

void CrossoverPackLists(TPackRandom& Random, const TPackList& P1, const TPackList& P2, TPackList& Child)
{
    // Parents with the same order, such as a survivor paired with itself, would only give a copy,
    // so mutations supply the variation.
    if (SameIndexOrder(P1, P2)) {
        for (int i = 0; i < P1.Count(); ++i)
            Child.Add(P1.Item(i));
        const int mutations = 1 + Random.Random(4);
        for (int m = 0; m < mutations; ++m)
            MutatePackList(Random, Child);
        return;
    }
    // Items are identified only by Index, so items sharing an Index collapse to the first one
    // taken; unnumbered items all share -1. Example: P1 0 1 2 3, P2 2 3 0 1 and cut 1: P1 gives 0,
    // P2 from position 1 gives 3 and 1, and P1 from position 1 adds 2, so the child is 0 3 1 2.
    const int cut = Random.Random(P1.Count());
    std::vector<int32_t> held;
    const auto take = [&](const TPackItem& Item) {
        if (std::find(held.begin(), held.end(), Item.Index) != held.end())
            return;
        held.push_back(Item.Index);
        Child.Add(Item);
    };
    for (int i = 0; i < cut; ++i)
        take(P1.Item(i));
    for (int i = cut; i < P2.Count(); ++i)
        take(P2.Item(i));
    for (int i = cut; i < P1.Count(); ++i)
        take(P1.Item(i));
}

int32_t PackNextGeneration(TPackRandom& Random, TPackPopulation& Population, TPackList& Best,
    double MutationProbability, double SurvivorFraction)
{
    const int32_t previousBest = Best.ResultHeight();
    if (Population.empty())
        return previousBest;
    const int count = static_cast<int>(Population.size());
    // Example: 10 individuals with SurvivorFraction 0.25 give 2.5, rounded to 2; with 0.35 they
    // give 3.5, rounded to 4. The clamp keeps at least one survivor.
    const int survivorCount = std::clamp(RoundHalfEven(count * SurvivorFraction), 1, count);
    TPackPopulation survivors;
    for (int i = 0; i < survivorCount; ++i)
        survivors.push_back(TakeShortest(Population));
    // Population now holds only the non-survivors, which are destroyed here; the survivors are
    // ordered shortest first.
    Population.clear();

    for (int i = survivorCount; i < count; ++i) {
        // Both parents may be the same survivor.
        const TPackList& p1 = *survivors[Random.Random(survivorCount)];
        const TPackList& p2 = *survivors[Random.Random(survivorCount)];
        std::unique_ptr<TPackList> child = p1.Clone(false);
        CrossoverPackLists(Random, p1, p2, *child);
        if (Random.Random() <= MutationProbability)
            MutatePackList(Random, *child);
        // Only the children are evaluated; survivors keep their earlier heights.
        child->Evaluate();
        child->CloseZoneGaps();
        Population.push_back(std::move(child));
    }
    // Survivors return after the children in reverse order, so the shortest ends up last.
    for (auto it = survivors.rbegin(); it != survivors.rend(); ++it)
        Population.push_back(std::move(*it));

    const TPackList* shortest = nullptr;
    for (const auto& individual : Population) {
        // Only a height strictly below Best's counts, and the first such on equal heights wins. A
        // Best of height 0, as from a new list, is never replaced by a layout of positive height.
        if (individual->ResultHeight() < previousBest
            && (!shortest || individual->ResultHeight() < shortest->ResultHeight()))
            shortest = individual.get();
    }
    if (!shortest)
        return previousBest;
    Best.AssignFrom(*shortest);
    return std::min(previousBest, shortest->ResultHeight());
}
