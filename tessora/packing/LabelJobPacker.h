#pragma once

#include "LabelRipJobManagerClass.h"
#include "TSPSolverClass.h"
#include "kxBlockNest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The layout of the batch's label copies on the media: a repeat count chosen from
// the quantities ordered, a deterministic search over the order and orientation of
// the largest jobs, then each block improved by the genetic nesting search. Lengths
// are millimetres; the nesting runs on a grid of 0.1 mm. Equal batches and settings
// always give equal layouts.

// One copy of a job to place.
class TPackedFile : public TRefObj {
public:
    // The job's size now, each side rounded to whole millimetres (ties to even).
    explicit TPackedFile(TLabelJob* Job);

    float PackedWidth() const { return Rotated ? H : W; }
    float PackedHeight() const { return Rotated ? W : H; }
    TBounds2D GetBounds() const;

    TRef<TLabelJob> Job;
    float X = 0.0f;
    float Y = 0.0f;
    float W = 0.0f;
    float H = 0.0f;
    bool Rotated = false;
    // The block of the strip the copy was placed in.
    int32_t Zone = 0;

protected:
    ~TPackedFile() override = default;
};

using TPackedFiles = std::vector<TRef<TPackedFile>>;

// Copies by job number, then by packed width (differences up to half a millimetre
// count as equal).
int ComparePackedFiles(const TPackedFile& A, const TPackedFile& B);

// The copies of one block taken out of a packing, and the block's height.
class TPackedJobList : public TRefObj {
public:
    TPackedFiles Copies;
    float Height = 0.0f;

protected:
    ~TPackedJobList() override = default;
};

// One packing of copies on the strip.
class TPackedRipList : public TRefObj {
public:
    static constexpr int32_t Scale = 10;

    explicit TPackedRipList(TMillisecondClock Clock = {});

    // The settings, then PerRepeat copies (at least one) of every job in order.
    void SetJobs(const std::vector<TLabelJob*>& Jobs, float Spacing, float BlockHeight, float Width);
    // The settings, then a new copy of the same job for every given copy.
    void SetCopies(const TPackedFiles& Source, float Spacing, float BlockHeight, float Width);
    // Places the copies in list order and closes the blocks up.
    void PlaceInOrder();
    // 15 generations of a population of 20.
    void OptimizeQuick();
    // Generations of a population of 40 until min(Seconds, 30) have passed.
    void OptimizeTimed(double Seconds);

    float Height() const;
    const TBounds2D& Bounds() const { return FBounds; }
    const TPackedFiles& Copies() const { return FCopies; }
    // Per zone number 0 .. min(greatest, 1000) the greatest bottom of its copies;
    // empty without copies.
    std::vector<float> ZoneBottoms() const;
    // Adds a block's copies Spacing below the lowest copy, after the last zone.
    void Append(const TPackedFiles& ZoneCopies);
    // Numbers the zones with copies below 0 as 0, 1, 2, ... in order.
    void RenumberZones();
    // Takes the copies of zone Z out (see TPackedRipListManager::RepackZones).
    TRef<TPackedJobList> TakeZone(int32_t Z);
    // A packing of its own with the same settings and a copy of every placed copy, to
    // work on while this one stays as it is.
    TRef<TPackedRipList> PlacedCopy() const;
    // Takes Other's copies in place of its own, in one step; Other is left without any.
    void TakeCopiesOf(TPackedRipList& Other);
    int32_t GreatestZone() const;
    void UpdateBounds();

    float Spacing() const { return FSpacing; }

    // Called after every step of the genetic search, so that a window can handle its
    // events while a long search runs; it must leave the packing alone.
    std::function<void()> OnSearchStep;

protected:
    ~TPackedRipList() override = default;

private:
    void SetSettings(float Spacing, float BlockHeight, float Width);
    void ReadBack(const TPackList& List);
    void SearchStep() const;
    void Optimize(int PopulationSize, double Seconds);
    TPackPopulation MakePopulation(TPackRandom& Random, int PopulationSize);

    TPackedFiles FCopies;
    std::unique_ptr<TPackList> FPackList;
    int32_t FUsableWidth = 0;
    int32_t FBlockHeight = 0;
    float FSpacing = 0.0f;
    float FClearance = 0.0f;
    TBounds2D FBounds = EmptyBounds2D;
    TMillisecondClock FClock;
};

// 1..5 as given, then steps of 5, 10, 15, 20, 25, 50, 100, 150 and multiples of 50.
int32_t RoundRepeatCount(int64_t N);

class TPackedRipListManager : public TRefObj {
public:
    explicit TPackedRipListManager(TMillisecondClock Clock = {});
    // The clock the timed searches of later packings run on.
    void SetClock(TMillisecondClock Clock);

    // Replaces the batch (the same list again changes nothing).
    void SetBatch(std::vector<TRef<TLabelJob>> List);
    const std::vector<TRef<TLabelJob>>& Batch() const { return FBatch; }
    void SetResult(TPackedRipList* Packing);
    TPackedRipList* Result() const { return FResult.get(); }

    // Chooses RepeatCount and packs the batch into Result, which keeps the packing from
    // before until the new one is complete.
    void Pack();
    // Turns the batch jobs back as imported and the copies' sizes with them.
    void RestoreOrientations();
    // Improves every zone of Packing; keeps a zone's layout unless the new one is more
    // than 1 mm shorter. The search works on a copy: Packing stays whole until it takes
    // the new layout at the end.
    void RepackZones(TPackedRipList* Packing, double Seconds);
    float ResultHeight() const;
    int64_t TotalQuantity() const;

    // Called after every step of the order search and of the zones' searches (see
    // TPackedRipList::OnSearchStep); it must leave the batch and the packing alone.
    std::function<void()> OnSearchStep;

    int32_t RepeatCount = 1;
    float Spacing = 2.0f;
    float BlockHeight = 210.0f;
    float Width = 200.0f;
    float SheetHeight = 1000.0f;

protected:
    ~TPackedRipListManager() override = default;

private:
    std::vector<TLabelJob*> SortedJobsToPack();
    TRef<TPackedRipList> NewPacking(const std::vector<TLabelJob*>& Jobs) const;
    TRef<TPackedRipList> SearchOrders();

    std::vector<TRef<TLabelJob>> FBatch;
    TRef<TPackedRipList> FResult;
    TMillisecondClock FClock;
};
