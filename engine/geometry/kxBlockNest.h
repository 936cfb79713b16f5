#pragma once

#include "IntGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

// Nesting of axis-aligned rectangles (label copies) on a strip of fixed width and
// unbounded length. A TPackList is one candidate layout: its items in placement
// order, each placed by a bottom-left rule over maximal free rectangles into
// blocks opened one below the other; a genetic search over placement orders and
// rotations keeps the shortest layouts. Sizes are integers in the caller's grid
// units; y grows downward.

// The search's random numbers: a 32-bit linear congruential generator
// (state * 134775813 + 1), so equal inputs always pack alike.
class TPackRandom {
public:
    explicit TPackRandom(uint32_t Seed = 0)
        : FState(Seed)
    {
    }

    // Uniform in 0 .. N - 1: the high 32 bits of the new state times N.
    int32_t Random(int32_t N);
    // Uniform in [0, 1).
    double Random();
    uint32_t State() const { return FState; }

private:
    uint32_t Next();

    uint32_t FState;
};

struct TPackItem {
    // The item's own rectangle; after placement its position on the strip.
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    // Its size in the current orientation.
    int32_t Width = 0;
    int32_t Height = 0;
    // The block it was placed in; -1 until placed.
    int32_t Block = -1;
    // Its identity for crossover: its position when the population was made.
    int32_t Index = -1;
    // The caller's object, not owned.
    void* Owner = nullptr;
};

// An item of the rectangle's position and size, not yet placed or numbered.
TPackItem NewPackItem(const TRect& Rect, void* Owner);

struct TPackFreeRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Block = 0;
};

class TPackList {
public:
    TPackList(int32_t Width, int32_t MinBlockHeight);

    // Frees the items and free rectangles; ResultHeight 0.
    void Clear();
    void Add(const TPackItem& Item);
    // A list with the same settings; with items, copies of them and the same
    // ResultHeight, else no items and ResultHeight -1.
    std::unique_ptr<TPackList> Clone(bool WithItems) const;
    // Takes over Source's settings, items and ResultHeight.
    void AssignFrom(const TPackList& Source);
    // Index := list position, for every item.
    void NumberItems();
    // Exchanges every position with a random one, and with Rotate turns the item
    // then at that position with probability one half.
    void Shuffle(TPackRandom& Random, bool Rotate);
    // Places the items in list order, opening blocks one below the other.
    void Evaluate();
    // Closes each block up to 2 * MarginY below the lowest item of the block above
    // (the first block 2 * MarginY below 0) and sets ResultHeight.
    void CloseZoneGaps();
    // Moves the layout so that its least Left and Top become X and Y.
    void MoveTo(int32_t X, int32_t Y);

    int32_t Width() const { return FWidth; }
    int32_t MinBlockHeight() const { return FMinBlockHeight; }
    int32_t MarginX() const { return FMarginX; }
    int32_t MarginY() const { return FMarginY; }
    void SetMargins(int32_t MarginX, int32_t MarginY);
    // The used length after evaluation: 0 for a new list, -1 for an evaluated
    // list without items.
    int32_t ResultHeight() const { return FResultHeight; }
    int Count() const { return static_cast<int>(FItems.size()); }
    const TPackItem& Item(int I) const { return FItems[I]; }
    TPackItem& Item(int I) { return FItems[I]; }
    const std::vector<TPackFreeRect>& FreeRects() const { return FFreeRects; }

private:
    bool PlaceItem(TPackItem& Item);
    void ClaimSpace(int32_t X, int32_t Y, int32_t C, int32_t B, int32_t Block);
    int32_t GreatestBottom() const;

    int32_t FWidth;
    int32_t FMinBlockHeight;
    int32_t FMarginX = 2;
    int32_t FMarginY = 2;
    int32_t FResultHeight = 0;
    std::vector<TPackItem> FItems;
    std::vector<TPackFreeRect> FFreeRects;
};

using TPackPopulation = std::vector<std::unique_ptr<TPackList>>;

// Turns one random item and exchanges the items at two random positions.
void MutatePackList(TPackRandom& Random, TPackList& List);
// Fills the empty Child from two parents that hold the same items: a copy with
// one to four mutations when the parents are alike, else P1's items up to a random
// cut followed by the missing ones in P2's order, then in P1's.
void CrossoverPackLists(TPackRandom& Random, const TPackList& P1, const TPackList& P2, TPackList& Child);
// One generation: the best SurvivorFraction of the population survive, the rest
// are replaced by evaluated children of random survivors. A layout shorter than
// Best's is copied into Best; returns the shorter of the two heights.
int32_t PackNextGeneration(TPackRandom& Random, TPackPopulation& Population, TPackList& Best,
    double MutationProbability, double SurvivorFraction);
