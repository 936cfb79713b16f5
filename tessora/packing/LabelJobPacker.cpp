/*
 * Lays out copies of label jobs across a fixed usable width, in whole-millimetre sizes scaled to
 * integer grid units for a TPackList, and reads the positions, zones and rotations back.
 * TPackedRipList places its copies in order, or improves the order by evolving a population of
 * shuffled clones through PackNextGeneration, either for a fixed number of generations or until a
 * deadline on its clock. TPackedRipListManager turns the batch's quantities into a repeat count,
 * and each job into copies per repeat. It then tries the orders and orientations of the largest
 * jobs, keeps the lowest packing and repacks that packing zone by zone. OnSearchStep is called
 * between steps, so handlers may run while a search is under way.
 */
#include "LabelJobPacker.h"

#include "General_Utils.h"
#include "NumberText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Caps the zone slots ZoneBottoms allocates; copies in higher zones are counted in the last slot.
constexpr int32_t ZoneLimit = 1000;
// Larger sizes (mm) are no labels; they are held here so that grid units fit 32 bits.
constexpr double MaxSizeMM = 100000.0;
// The largest multiple of 50 that fits 32 bits, 2147483600, so repeat counts rounded to fifties
// never overflow.
constexpr int32_t MaxRepeatCount = std::numeric_limits<int32_t>::max() / 50 * 50;

// Only differences of this value are used, for the search deadlines.
double SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double ClampSize(double MM)
{
    // NaN and infinities become 0, and anything beyond the limit is pinned, so 250000 becomes
    // 100000.
    return std::isfinite(MM) ? std::clamp(MM, -MaxSizeMM, MaxSizeMM) : 0.0;
}

int32_t GridUnits(double MM)
{
    return static_cast<int32_t>(plat::Round(ClampSize(MM) * TPackedRipList::Scale));
}

int32_t WholeMM(float MM)
{
    // Truncates towards zero: 299.9 gives 299 and -2.5 gives -2.
    return static_cast<int32_t>(std::trunc(ClampSize(MM)));
}

int32_t ClampedZone(int32_t Zone, int32_t Limit)
{
    return std::clamp(Zone, 0, Limit);
}

// Larger area first, then the longer side; the job number settles the rest so that
// equal batches sort alike everywhere.
bool PacksBefore(const TLabelJob* A, const TLabelJob* B)
{
    const float AreaA = A->Width * A->Height;
    const float AreaB = B->Width * B->Height;
    // Areas within the tolerance count as equal; 30 x 20 and 20 x 30 then also tie on the long
    // side, and the lower JobID goes first.
    if (!IsAlmostZero(AreaA - AreaB))
        return AreaA > AreaB;
    const float LongA = std::max(A->Width, A->Height);
    const float LongB = std::max(B->Width, B->Height);
    if (LongA != LongB)
        return LongA > LongB;
    return A->JobID < B->JobID;
}

int32_t CeilDiv(int64_t Quantity, int32_t Divisor)
{
    // A divisor below 1 counts as 1, and the quotient saturates at the int32 maximum; 120 over 50
    // gives 3.
    const int64_t D = std::max(Divisor, 1);
    return static_cast<int32_t>(std::min<int64_t>((Quantity + D - 1) / D, std::numeric_limits<int32_t>::max()));
}

} // namespace

TPackedFile::TPackedFile(TLabelJob* CopyJob)
    : Job(CopyJob)
    , W(static_cast<float>(plat::Round(ClampSize(CopyJob->Width))))
    , H(static_cast<float>(plat::Round(ClampSize(CopyJob->Height))))
{
}

TBounds2D TPackedFile::GetBounds() const
{
    return { X, Y, X + PackedWidth(), Y + PackedHeight() };
}

int ComparePackedFiles(const TPackedFile& A, const TPackedFile& B)
{
    if (A.Job->JobID != B.Job->JobID)
        return A.Job->JobID < B.Job->JobID ? -1 : 1;
    const float D = A.PackedWidth() - B.PackedWidth();
    // Width differences of up to 1 round to 0 or 1: 0.4 compares equal and 0.6 compares as
    // greater.
    if (D < 0)
        return -1;
    if (D > 1)
        return 1;
    return static_cast<int>(plat::Round(D));
}

TPackedRipList::TPackedRipList(TMillisecondClock Clock)
    : FPackList(std::make_unique<TPackList>(0, 0))
    , FClock(Clock ? std::move(Clock) : SteadyMilliseconds)
{
}

void TPackedRipList::SetSettings(float Spacing, float BlockHeight, float Width)
{
    FUsableWidth = WholeMM(Width);
    FBlockHeight = WholeMM(BlockHeight);
    FSpacing = Spacing;
    // Half the spacing becomes the pack list's margin in PlaceInOrder, so neighbouring copies end
    // up a full spacing apart.
    FClearance = Spacing / 2;
}

void TPackedRipList::SetJobs(const std::vector<TLabelJob*>& Jobs, float Spacing, float BlockHeight, float Width)
{
    SetSettings(Spacing, BlockHeight, Width);
    FCopies.clear();
    for (TLabelJob* Job : Jobs) {
        // A job whose PerRepeat is 0 or less still gets one copy; all of a job's copies point to
        // the same job.
        for (int32_t I = 0; I < std::max(Job->PerRepeat, 1); ++I)
            FCopies.push_back(MakeRef<TPackedFile>(Job));
    }
}

void TPackedRipList::SetCopies(const TPackedFiles& Source, float Spacing, float BlockHeight, float Width)
{
    SetSettings(Spacing, BlockHeight, Width);
    FCopies.clear();
    for (const TRef<TPackedFile>& Copy : Source)
        FCopies.push_back(MakeRef<TPackedFile>(Copy->Job.get()));
}

void TPackedRipList::PlaceInOrder()
{
    // The list is rebuilt from scratch at grid scale each time, and each copy's current X and Y
    // give its starting rectangle.
    FPackList = std::make_unique<TPackList>(Scale * FUsableWidth, Scale * FBlockHeight);
    const int32_t Margin = GridUnits(FClearance);
    FPackList->SetMargins(Margin, Margin);
    for (const TRef<TPackedFile>& Copy : FCopies) {
        const int32_t Left = GridUnits(Copy->X);
        const int32_t Top = GridUnits(Copy->Y);
        const TRect Rect { Left, Top, Left + GridUnits(Copy->PackedWidth()), Top + GridUnits(Copy->PackedHeight()) };
        FPackList->Add(NewPackItem(Rect, Copy.get()));
    }
    FPackList->Evaluate();
    FPackList->CloseZoneGaps();
    // Moved to the origin before reading back, so the layout starts at 0,0.
    FPackList->MoveTo(0, 0);
    ReadBack(*FPackList);
}

void TPackedRipList::ReadBack(const TPackList& List)
{
    for (int I = 0; I < List.Count(); ++I) {
        const TPackItem& Item = List.Item(I);
        // Owner is the copy given to NewPackItem in PlaceInOrder.
        auto* Copy = static_cast<TPackedFile*>(Item.Owner);
        const float PW = static_cast<float>(Item.Right - Item.Left) / Scale;
        const float PH = static_cast<float>(Item.Bottom - Item.Top) / Scale;
        Copy->Zone = Item.Block;
        // The orientation closer to the item's size wins: for W 30, H 20 and an item of 20 x 30,
        // the swapped distance is 0 against 200, so the copy is rotated.
        Copy->Rotated = (Copy->W - PH) * (Copy->W - PH) + (Copy->H - PW) * (Copy->H - PW)
            < (Copy->W - PW) * (Copy->W - PW) + (Copy->H - PH) * (Copy->H - PH);
        Copy->X = static_cast<float>(Item.Left) / Scale;
        Copy->Y = static_cast<float>(Item.Top) / Scale;
    }
    UpdateBounds();
}

TPackPopulation TPackedRipList::MakePopulation(TPackRandom& Random, int PopulationSize)
{
    PlaceInOrder();
    FPackList->NumberItems();
    // The seed is reset, so repeated runs over the same copies give the same population.
    Random = TPackRandom(0);
    TPackPopulation Population;
    for (int I = 0; I < PopulationSize; ++I) {
        std::unique_ptr<TPackList> Individual = FPackList->Clone(true);
        Individual->Shuffle(Random, true);
        Individual->Evaluate();
        Individual->CloseZoneGaps();
        Population.push_back(std::move(Individual));
    }
    return Population;
}

void TPackedRipList::SearchStep() const
{
    if (OnSearchStep)
        OnSearchStep();
}

void TPackedRipList::Optimize(int PopulationSize, double Seconds)
{
    TPackRandom Random;
    TPackPopulation Population = MakePopulation(Random, PopulationSize);
    SearchStep();
    // Without a time, 15 generations are run; with one, the deadline is capped at 30 seconds and
    // checked after each generation, so at least one generation always runs.
    if (Seconds <= 0) {
        for (int Generation = 0; Generation < 15; ++Generation) {
            PackNextGeneration(Random, Population, *FPackList, 0.01, 0.3);
            SearchStep();
        }
    } else {
        const double Deadline = FClock() + std::min(Seconds, 30.0) * 1000.0;
        bool TimeLeft = true;
        while (TimeLeft) {
            for (int Generation = 0; Generation < 30 && TimeLeft; ++Generation) {
                PackNextGeneration(Random, Population, *FPackList, 0.01, 0.3);
                SearchStep();
                TimeLeft = FClock() <= Deadline;
            }
        }
    }
    // FPackList, the list handed to every generation, is what the copies are read back from.
    FPackList->MoveTo(0, 0);
    ReadBack(*FPackList);
}

void TPackedRipList::OptimizeQuick()
{
    Optimize(20, 0);
}

void TPackedRipList::OptimizeTimed(double Seconds)
{
    // Any time of 0 or less still takes the timed branch, with a near-zero deadline.
    Optimize(40, std::max(Seconds, 1e-9));
}

void TPackedRipList::UpdateBounds()
{
    // Grows from the empty box; with no copies it stays empty, which is why Height tests for that
    // case.
    FBounds = EmptyBounds2D;
    for (const TRef<TPackedFile>& Copy : FCopies) {
        const TBounds2D B = Copy->GetBounds();
        FBounds = { std::min(FBounds.MinX, B.MinX), std::min(FBounds.MinY, B.MinY), std::max(FBounds.MaxX, B.MaxX),
            std::max(FBounds.MaxY, B.MaxY) };
    }
}

float TPackedRipList::Height() const
{
    return FCopies.empty() ? 0.0f : FBounds.MaxY - FBounds.MinY;
}

int32_t TPackedRipList::GreatestZone() const
{
    // -1 when there are no copies, so GreatestZone() + 1 is the count of zones in use.
    int32_t Greatest = -1;
    for (const TRef<TPackedFile>& Copy : FCopies)
        Greatest = std::max(Greatest, Copy->Zone);
    return Greatest;
}

std::vector<float> TPackedRipList::ZoneBottoms() const
{
    if (FCopies.empty())
        return {};
    const int32_t Limit = std::clamp(GreatestZone(), 0, ZoneLimit);
    std::vector<float> Bottoms(Limit + 1, 0.0f);
    for (const TRef<TPackedFile>& Copy : FCopies) {
        float& Bottom = Bottoms[ClampedZone(Copy->Zone, Limit)];
        Bottom = std::max(Bottom, Copy->GetBounds().MaxY);
    }
    return Bottoms;
}

// Bottoms of 40, 0 and 90 map the zones to 0, 0 and 1.
void TPackedRipList::RenumberZones()
{
    const std::vector<float> Bottoms = ZoneBottoms();
    std::vector<int32_t> NewNumber(Bottoms.size(), 0);
    int32_t Next = 0;
    for (size_t Z = 0; Z < Bottoms.size(); ++Z) {
        // A zone without a copy below 0 is dropped; its copies join the zone before.
        NewNumber[Z] = Bottoms[Z] > 0 ? Next++ : std::max(Next - 1, 0);
    }
    const int32_t Limit = static_cast<int32_t>(Bottoms.size()) - 1;
    for (const TRef<TPackedFile>& Copy : FCopies)
        Copy->Zone = NewNumber[ClampedZone(Copy->Zone, Limit)];
}

void TPackedRipList::Append(const TPackedFiles& ZoneCopies)
{
    float LeastY = 0.0f;
    if (!ZoneCopies.empty()) {
        LeastY = ZoneCopies.front()->Y;
        for (const TRef<TPackedFile>& Copy : ZoneCopies)
            LeastY = std::min(LeastY, Copy->Y);
    }
    const int32_t Z = GreatestZone() + 1;
    float Top = 0.0f;
    if (!FCopies.empty()) {
        float Bottom = FCopies.front()->GetBounds().MaxY;
        for (const TRef<TPackedFile>& Copy : FCopies)
            Bottom = std::max(Bottom, Copy->GetBounds().MaxY);
        // The new zone starts one spacing below the lowest bottom, never above 1; with a bottom of
        // 100 and a spacing of 4 it starts at 104.
        Top = std::max(FSpacing + Bottom, 1.0f);
    }
    for (const TRef<TPackedFile>& Copy : ZoneCopies) {
        // Copies keep their layout within the zone: if the highest stands at Y 2, all move down by
        // 102.
        Copy->Y += Top - LeastY;
        // Zones of the appended copies are numbered after the ones already held.
        Copy->Zone += Z;
        FCopies.push_back(Copy);
    }
    UpdateBounds();
}

TRef<TPackedJobList> TPackedRipList::TakeZone(int32_t Z)
{
    TRef<TPackedJobList> Entry = MakeRef<TPackedJobList>();
    float Top = std::numeric_limits<float>::max();
    float Bottom = std::numeric_limits<float>::lowest();
    TPackedFiles Rest;
    for (const TRef<TPackedFile>& Copy : FCopies) {
        if (Copy->Zone != Z) {
            Rest.push_back(Copy);
            continue;
        }
        Top = std::min(Top, Copy->Y);
        Bottom = std::max(Bottom, Copy->GetBounds().MaxY);
        Entry->Copies.push_back(Copy);
    }
    Entry->Height = Entry->Copies.empty() ? 0.0f : Bottom - Top;
    FCopies = std::move(Rest);
    // The remaining zones are renumbered, so a list peeled from the top keeps consecutive numbers.
    RenumberZones();
    UpdateBounds();
    return Entry;
}

TRef<TPackedRipList> TPackedRipList::PlacedCopy() const
{
    TRef<TPackedRipList> Copy = MakeRef<TPackedRipList>(FClock);
    Copy->FUsableWidth = FUsableWidth;
    Copy->FBlockHeight = FBlockHeight;
    Copy->FSpacing = FSpacing;
    Copy->FClearance = FClearance;
    for (const TRef<TPackedFile>& Placed : FCopies)
        Copy->FCopies.push_back(MakeRef<TPackedFile>(*Placed));
    Copy->UpdateBounds();
    return Copy;
}

void TPackedRipList::TakeCopiesOf(TPackedRipList& Other)
{
    FCopies = std::move(Other.FCopies);
    // Cleared explicitly, so Other is certainly empty after the move.
    Other.FCopies.clear();
    Other.UpdateBounds();
    UpdateBounds();
}

int32_t RoundRepeatCount(int64_t N)
{
    // Counts are rounded to friendly steps: 6 gives 5, 12 gives 10, 30 gives 25, and from 175 up
    // the count goes to the nearest fifty, so 230 gives 250.
    if (N <= 0)
        return 1;
    if (N <= 5)
        return static_cast<int32_t>(N);
    if (N <= 7)
        return 5;
    if (N <= 13)
        return 10;
    if (N <= 17)
        return 15;
    if (N <= 22)
        return 20;
    if (N <= 37)
        return 25;
    if (N <= 74)
        return 50;
    if (N <= 124)
        return 100;
    if (N <= 174)
        return 150;
    const int64_t Fifties = plat::Round(static_cast<double>(N) / 50.0);
    return static_cast<int32_t>(std::min<int64_t>(Fifties * 50, MaxRepeatCount));
}

TPackedRipListManager::TPackedRipListManager(TMillisecondClock Clock)
{
    SetClock(std::move(Clock));
}

void TPackedRipListManager::SetClock(TMillisecondClock Clock)
{
    FClock = Clock ? std::move(Clock) : SteadyMilliseconds;
}

void TPackedRipListManager::SetBatch(std::vector<TRef<TLabelJob>> List)
{
    // The list is replaced only when it differs element by element.
    if (List != FBatch)
        FBatch = std::move(List);
}

void TPackedRipListManager::SetResult(TPackedRipList* Packing)
{
    FResult = TRef<TPackedRipList>(Packing);
}

int64_t TPackedRipListManager::TotalQuantity() const
{
    int64_t Total = 0;
    for (const TRef<TLabelJob>& Job : FBatch)
        Total += Job->Quantity;
    return Total;
}

float TPackedRipListManager::ResultHeight() const
{
    return FResult ? FResult->Height() : 0.0f;
}

std::vector<TLabelJob*> TPackedRipListManager::SortedJobsToPack()
{
    std::vector<TLabelJob*> Jobs;
    for (const TRef<TLabelJob>& Job : FBatch) {
        if (Job->Quantity <= 0)
            continue;
        // Copies per repeat, rounded up: a quantity of 120 over 25 repeats gives 5.
        Job->PerRepeat = CeilDiv(Job->Quantity, RepeatCount);
        Jobs.push_back(Job.get());
    }
    // The sort is stable, and PacksBefore already breaks ties by JobID.
    std::stable_sort(Jobs.begin(), Jobs.end(), PacksBefore);
    return Jobs;
}

TRef<TPackedRipList> TPackedRipListManager::NewPacking(const std::vector<TLabelJob*>& Jobs) const
{
    TRef<TPackedRipList> Packing = MakeRef<TPackedRipList>(FClock);
    Packing->SetJobs(Jobs, Spacing, BlockHeight, Width);
    Packing->PlaceInOrder();
    return Packing;
}

void TPackedRipListManager::Pack()
{
    RepeatCount = 0;
    const int64_t Quantity = TotalQuantity();
    std::vector<TLabelJob*> Jobs;
    if (Quantity > 0) {
        // A first guess of about 50 labels per job line: a total of 1000 gives 20 repeats.
        RepeatCount = CeilDiv(Quantity, 50);
        Jobs = SortedJobsToPack();
    }
    if (Jobs.empty()) {
        FResult.Reset();
        return;
    }
    const int32_t R0 = RepeatCount;
    // The search's steps may let a window paint: it draws the packing from before
    // until the new one is complete.
    const TRef<TPackedRipList> First = NewPacking(Jobs);
    if (IsAlmostZero(SheetHeight))
        SheetHeight = 1000.0f;
    const float Length = First->Height() * static_cast<float>(R0);
    const double Sheets = static_cast<double>(Length / SheetHeight);
    const double Bounded = std::isfinite(Sheets) ? std::clamp(Sheets, -1.0, 1e12) : 1e12;
    // A first packing 80 high repeated 20 times is 1600 long; over 1000 that is 1.6 sheets,
    // rounded to 2, so 2 repeats are used.
    RepeatCount = RoundRepeatCount(plat::Round(Bounded));
    // SearchOrders sorts again, so each job's PerRepeat follows the new repeat count.
    const TRef<TPackedRipList> Best = SearchOrders();
    RepackZones(Best.get(), 0);
    FResult = Best;
}

TRef<TPackedRipList> TPackedRipListManager::SearchOrders()
{
    std::vector<TLabelJob*> Sorted = SortedJobsToPack();
    // Up to four largest jobs take part: with four, 24 orders times 16 orientation masks make 384
    // packings, and the other jobs follow in sorted order.
    const int N = std::min<int>(static_cast<int>(Sorted.size()), 4);
    std::vector<int> Order(N);
    for (int I = 0; I < N; ++I)
        Order[I] = I;
    TRef<TPackedRipList> Best;
    float BestHeight = 2147483648.0f;
    do {
        for (int Mask = 0; Mask < (1 << N); ++Mask) {
            std::vector<TLabelJob*> Variant;
            for (int K : Order)
                Variant.push_back(Sorted[K]);
            for (int K = 0; K < N; ++K)
                Sorted[K]->SetLandscape((Mask & (1 << K)) != 0);
            Variant.insert(Variant.end(), Sorted.begin() + N, Sorted.end());
            TRef<TPackedRipList> Packing = NewPacking(Variant);
            // Only a strictly lower packing replaces the best, so ties keep the earlier variant.
            if (Packing->Height() < BestHeight) {
                BestHeight = Packing->Height();
                Best = Packing;
            }
            if (OnSearchStep)
                OnSearchStep();
        }
    } while (std::next_permutation(Order.begin(), Order.end()));
    return Best;
}

void TPackedRipListManager::RestoreOrientations()
{
    if (!FResult)
        return;
    for (const TRef<TLabelJob>& Job : FBatch)
        Job->SetLandscape(Job->Landscape);
    for (const TRef<TPackedFile>& Copy : FResult->Copies()) {
        // A copy is flipped when its shape disagrees with its job: afterwards H exceeds W exactly
        // when Landscape is set.
        if ((Copy->H > Copy->W) == Copy->Job->Landscape)
            continue;
        Copy->Rotated = !Copy->Rotated;
        std::swap(Copy->W, Copy->H);
    }
}

void TPackedRipListManager::RepackZones(TPackedRipList* Packing, double Seconds)
{
    if (Packing == nullptr || RepeatCount <= 0)
        return;
    // Held for the search, whatever the steps' event handling does.
    const TRef<TPackedRipList> Held(Packing);
    // The zones come out of a copy, so that a window painting between the search's
    // steps draws the whole packing until the new layout is complete.
    const TRef<TPackedRipList> Work = Packing->PlacedCopy();
    std::vector<TRef<TPackedJobList>> Zones;
    // Bounds the peeling loop by the zone count at the start.
    const int32_t Peels = Work->GreatestZone() + 1;
    for (int32_t I = 0; I < Peels; ++I) {
        const int32_t Highest = Work->GreatestZone();
        if (Highest < 0)
            break;
        Zones.push_back(Work->TakeZone(Highest));
    }
    // Zones were taken from the highest down, so walking them in reverse rebuilds the list from
    // zone 0.
    for (auto It = Zones.rbegin(); It != Zones.rend(); ++It) {
        const TPackedJobList& Zone = **It;
        TRef<TPackedRipList> Fresh = MakeRef<TPackedRipList>(FClock);
        Fresh->OnSearchStep = OnSearchStep;
        Fresh->SetCopies(Zone.Copies, Spacing, BlockHeight, Width);
        if (Seconds <= 0)
            Fresh->OptimizeQuick();
        else
            Fresh->OptimizeTimed(Seconds);
        // The fresh layout is used only when it is more than 1 mm lower: for a zone 50 high, 48.5
        // is taken and 49.2 is not.
        Work->Append(Fresh->Height() + 1 >= Zone.Height ? Zone.Copies : Fresh->Copies());
    }
    Work->RenumberZones();
    // The finished layout replaces the packing's copies in one step.
    Packing->TakeCopiesOf(*Work);
}
