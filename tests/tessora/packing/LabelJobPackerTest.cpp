/*
 * Tests for the label packer: single copies and how they compare, how TPackedRipList places one
 * repeat, and how TPackedRipListManager picks a repeat count, searches orientations and repacks
 * zones. Small helpers turn tuples into jobs and snapshot a packing's copies as plain values, so
 * whole layouts can be compared with ==. The tests set PerRepeat before calling SetJobs. The
 * copies a packing holds follow that count: PerRepeat 3 gives three copies to stack.
 */
#include "LabelJobPacker.h"

#include <gtest/gtest.h>

namespace {

// Each tuple is passed to TLabelJob as (ID, width, height, quantity); for example {1, 150, 200,
// 120} is one job of 120 copies, each 150 x 200.
std::vector<TRef<TLabelJob>> Batch(std::initializer_list<std::tuple<int32_t, float, float, int32_t>> Jobs)
{
    std::vector<TRef<TLabelJob>> List;
    for (const auto& [ID, W, H, Quantity] : Jobs)
        List.push_back(MakeRef<TLabelJob>(ID, W, H, Quantity));
    return List;
}

// The defaulted == compares every field with exact float equality, so two snapshots match only
// where positions are identical.
struct TPlacedCopy {
    int32_t JobID;
    float X, Y, W, H;
    bool Rotated;
    int32_t Zone;
    friend bool operator==(const TPlacedCopy&, const TPlacedCopy&) = default;
};

// Copies are kept in the packing's own order, so two layouts are equal only when the same copies
// sit at the same places in the same order.
std::vector<TPlacedCopy> Layout(const TPackedRipList& Packing)
{
    std::vector<TPlacedCopy> Copies;
    for (const TRef<TPackedFile>& C : Packing.Copies())
        Copies.push_back({ C->Job->JobID, C->X, C->Y, C->W, C->H, C->Rotated, C->Zone });
    return Copies;
}

bool Overlap(const TBounds2D& A, const TBounds2D& B)
{
    // The comparisons are strict, so boxes that only touch along an edge, such as [0, 40] and [40,
    // 80] in X, do not overlap.
    return A.MinX < B.MaxX && B.MinX < A.MaxX && A.MinY < B.MaxY && B.MinY < A.MaxY;
}

} // namespace

TEST(LabelJobPacker, RoundsRepeatCounts)
{
    // Inputs of zero or below give 1, and 2^40 gives 2147483600, so an oversized count stays
    // within int32_t. Neighbouring pairs such as 7 → 5 and 8 → 10 pin where the rounding switches.
    const std::pair<int64_t, int32_t> Cases[] = { { -3, 1 }, { 0, 1 }, { 1, 1 }, { 5, 5 }, { 6, 5 }, { 7, 5 },
        { 8, 10 }, { 13, 10 }, { 14, 15 }, { 18, 20 }, { 23, 25 }, { 37, 25 }, { 38, 50 }, { 74, 50 }, { 75, 100 },
        { 124, 100 }, { 125, 150 }, { 174, 150 }, { 175, 200 }, { 225, 200 }, { 275, 300 },
        { int64_t { 1 } << 40, 2147483600 } };
    for (const auto& [N, Count] : Cases)
        EXPECT_EQ(RoundRepeatCount(N), Count) << N;
}

TEST(LabelJobPacker, CopiesTakeWholeMillimetresAndCompareByJob)
{
    TRef<TLabelJob> Job = MakeRef<TLabelJob>(4, 80.5f, 40.5f, 1);
    TRef<TPackedFile> Copy = MakeRef<TPackedFile>(Job.get());
    // A job of 80.5 x 40.5 gives a copy of 80 x 40, because the fraction of each side is dropped.
    EXPECT_EQ(Copy->W, 80.0f);
    EXPECT_EQ(Copy->H, 40.0f);
    Copy->Rotated = true;
    // Rotated swaps the sides in the bounds: a copy 80 wide and 40 tall spans 40 wide and 80 tall
    // from the origin.
    EXPECT_EQ(Copy->GetBounds(), (TBounds2D { 0, 0, 40, 80 }));

    TRef<TLabelJob> Other = MakeRef<TLabelJob>(3, 10, 10, 1);
    TRef<TPackedFile> A = MakeRef<TPackedFile>(Other.get());
    TRef<TPackedFile> B = MakeRef<TPackedFile>(Other.get());
    // Job 3 orders before job 4 whatever their sizes, so the job decides first.
    EXPECT_EQ(ComparePackedFiles(*A, *Copy), -1);
    EXPECT_EQ(ComparePackedFiles(*Copy, *A), 1);
    B->W = 10.5f;
    // Within one job, a width of 10.5 still ties with 10 while 11.5 orders above it.
    EXPECT_EQ(ComparePackedFiles(*B, *A), 0);
    B->W = 11.5f;
    EXPECT_EQ(ComparePackedFiles(*B, *A), 1);
    EXPECT_EQ(ComparePackedFiles(*A, *B), -1);
}

TEST(LabelJobPacker, PlacesTwoCopiesSideBySide)
{
    // On the 0.1 mm grid with a 1 mm clearance: the first copy claims 0..420, the
    // second starts one unit later, at 421, and both close up to the top.
    TRef<TLabelJob> Job = MakeRef<TLabelJob>(1, 40, 30, 2);
    Job->PerRepeat = 2;
    TRef<TPackedRipList> Packing = MakeRef<TPackedRipList>();
    Packing->SetJobs({ Job.get() }, 2, 210, 100.9f);
    Packing->PlaceInOrder();
    EXPECT_EQ(Layout(*Packing),
        (std::vector<TPlacedCopy> { { 1, 0, 0, 40, 30, false, 0 }, { 1, 42.1f, 0, 40, 30, false, 0 } }));
    // Both copies share one row, so the height is a single copy's 30 mm and there is one zone,
    // ending at 30.
    EXPECT_EQ(Packing->Height(), 30.0f);
    EXPECT_EQ(Packing->ZoneBottoms(), (std::vector<float> { 30 }));
}

TEST(LabelJobPacker, NothingToPackGivesNoResult)
{
    TRef<TPackedRipListManager> Manager = MakeRef<TPackedRipListManager>();
    Manager->SetBatch(Batch({ { 1, 10, 10, 0 }, { 2, 10, 10, 0 } }));
    Manager->Pack();
    // Every quantity is zero, so Pack leaves no result, a repeat count of 0 and a height of 0.
    EXPECT_EQ(Manager->Result(), nullptr);
    EXPECT_EQ(Manager->RepeatCount, 0);
    EXPECT_EQ(Manager->ResultHeight(), 0.0f);
}

TEST(LabelJobPacker, RepeatCountFollowsTheFirstPackingsLength)
{
    // 120 copies give 3 repeats of 40 copies at first. Copies 150 x 200 mm fill a
    // block each, so the first packing is 40 x 200 + 39 x 2 = 8078 mm long; on
    // sheets of 16156 mm that is 1.5 sheets for 3 repeats, which rounds to 2.
    TRef<TPackedRipListManager> Manager = MakeRef<TPackedRipListManager>();
    Manager->SheetHeight = 16156;
    Manager->SetBatch(Batch({ { 1, 150, 200, 120 } }));
    Manager->Pack();
    EXPECT_EQ(Manager->RepeatCount, 2);
    // 120 copies over 2 repeats gives 60 per repeat, and the result holds one repeat's copies.
    EXPECT_EQ(Manager->Batch()[0]->PerRepeat, 60);
    ASSERT_NE(Manager->Result(), nullptr);
    EXPECT_EQ(Manager->Result()->Copies().size(), 60u);
}

TEST(LabelJobPacker, SearchesOnlyTheFourLargestJobsAndRepeatsItsLayout)
{
    auto MakeBatch = [] {
        return Batch({ { 1, 30, 20, 5 }, { 2, 60, 50, 3 }, { 3, 45, 70, 4 }, { 4, 80, 25, 2 }, { 5, 18, 12, 9 } });
    };
    TRef<TPackedRipListManager> Manager = MakeRef<TPackedRipListManager>();
    Manager->SetBatch(MakeBatch());
    Manager->Pack();
    ASSERT_NE(Manager->Result(), nullptr);
    // The last variant turned the four largest landscape; the fifth kept its shape.
    for (const TRef<TLabelJob>& Job : Manager->Batch())
        EXPECT_EQ(Job->Height > Job->Width, Job->JobID != 5) << Job->JobID;
    // 5 + 3 + 4 + 2 + 9 = 23 copies, all placed in the one result.
    EXPECT_EQ(Manager->TotalQuantity(), 23);

    std::vector<TBounds2D> Bounds;
    for (const TRef<TPackedFile>& Copy : Manager->Result()->Copies())
        Bounds.push_back(Copy->GetBounds());
    ASSERT_EQ(Bounds.size(), 23u);
    for (size_t I = 0; I < Bounds.size(); ++I) {
        // Every copy ends within 200 mm in X, and no two copies overlap.
        EXPECT_LE(Bounds[I].MaxX, 200.0f);
        for (size_t J = I + 1; J < Bounds.size(); ++J)
            EXPECT_FALSE(Overlap(Bounds[I], Bounds[J])) << I << " " << J;
    }

    // RestoreOrientations turns the jobs and the placed copies back, so that being taller than
    // wide again matches each job's Landscape flag.
    Manager->RestoreOrientations();
    for (const TRef<TLabelJob>& Job : Manager->Batch())
        EXPECT_EQ(Job->Height > Job->Width, Job->Landscape);
    for (const TRef<TPackedFile>& Copy : Manager->Result()->Copies())
        EXPECT_EQ(Copy->H > Copy->W, Copy->Job->Landscape);

    TRef<TPackedRipListManager> Again = MakeRef<TPackedRipListManager>();
    Again->SetBatch(MakeBatch());
    Again->Pack();
    Again->RestoreOrientations();
    // A second run on an identical batch gives the identical layout, so the search is repeatable.
    EXPECT_EQ(Layout(*Again->Result()), Layout(*Manager->Result()));
}

TEST(LabelJobPacker, AZoneKeepsItsLayoutUnlessRepackingSavesMoreThanAMillimetre)
{
    TRef<TPackedRipListManager> Manager = MakeRef<TPackedRipListManager>();
    TRef<TLabelJob> Job = MakeRef<TLabelJob>(1, 50, 40, 1);
    Job->PerRepeat = 1;
    TRef<TPackedRipList> Packing = MakeRef<TPackedRipList>();
    Packing->SetJobs({ Job.get() }, 2, 210, 200);
    Packing->PlaceInOrder();
    const std::vector<TPlacedCopy> Before = Layout(*Packing);
    // A single copy already at its lowest height is left exactly as it was.
    Manager->RepackZones(Packing.get(), 0);
    EXPECT_EQ(Layout(*Packing), Before);

    // A zone laid out badly by hand (copies stacked) is replaced by a shorter layout.
    TRef<TPackedRipList> Stacked = MakeRef<TPackedRipList>();
    Job->PerRepeat = 3;
    Stacked->SetJobs({ Job.get() }, 2, 210, 200);
    for (size_t I = 0; I < Stacked->Copies().size(); ++I)
        Stacked->Copies()[I]->Y = 42.0f * static_cast<float>(I);
    Stacked->UpdateBounds();
    EXPECT_EQ(Stacked->Height(), 124.0f);
    Manager->RepackZones(Stacked.get(), 0);
    EXPECT_EQ(Stacked->Height(), 40.0f);
}

// The search's steps, where a window may paint, see the whole packing from before:
// the zones are repacked on a copy, and a new packing replaces the result only once it
// is complete.
TEST(LabelJobPacker, SearchStepsSeeThePackingFromBefore)
{
    TRef<TPackedRipListManager> Manager = MakeRef<TPackedRipListManager>();
    Manager->SetBatch(Batch({ { 1, 30, 20, 40 }, { 2, 60, 50, 12 } }));
    Manager->Pack();
    ASSERT_NE(Manager->Result(), nullptr);
    const TPackedRipList* Packed = Manager->Result();
    int Steps = 0;
    int Whole = 0;
    std::vector<TPlacedCopy> Before;
    Manager->OnSearchStep = [&] {
        ++Steps;
        // A step counts as whole only if the result is still the same packing object and has the
        // same layout as before the call.
        Whole += Manager->Result() == Packed && Layout(*Packed) == Before ? 1 : 0;
    };

    Before = Layout(*Packed);
    Manager->RepackZones(Manager->Result(), 0);
    EXPECT_GT(Steps, 0);
    // Every step saw the old packing, both here while zones are repacked and below while Pack
    // builds a packing for 90 copies.
    EXPECT_EQ(Whole, Steps);

    Steps = Whole = 0;
    Before = Layout(*Packed);
    Manager->Batch()[0]->Quantity = 90;
    Manager->Pack();
    EXPECT_GT(Steps, 0);
    EXPECT_EQ(Whole, Steps);
}

TEST(LabelJobPacker, TimedSearchStopsAtItsDeadlineOnTheGivenClock)
{
    double Now = 0;
    int Reads = 0;
    // Each read advances the fake clock by 100, so read n returns 100 x n.
    auto Clock = [&] {
        ++Reads;
        Now += 100;
        return Now;
    };
    TRef<TLabelJob> Job = MakeRef<TLabelJob>(1, 30, 20, 1);
    Job->PerRepeat = 6;
    TRef<TPackedRipList> Packing = MakeRef<TPackedRipList>(Clock);
    Packing->SetJobs({ Job.get() }, 2, 210, 100);
    Packing->OptimizeTimed(2);
    // One read for the start, then one after each generation: the deadline at 2.1 s
    // passes with the read that returns 2.2 s.
    EXPECT_EQ(Reads, 22);

    Reads = 0;
    Now = 0;
    // After a reset and a limit of 100, the 302 reads leave the clock at 30200.
    Packing->OptimizeTimed(100);
    EXPECT_EQ(Reads, 302);
}
