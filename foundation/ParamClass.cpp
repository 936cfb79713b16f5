/*
 * Implements parameter sets that change through bit-masked change records, the stream loading and
 * saving of those records and of lists of them, and the base stored item. A record read from a
 * stream fills its two halves, and ApplyChanges passes one half with its mask to SetMaskedValues.
 * Each loader returns null on a short or oversized read, and a partly read record is freed. The
 * list loader reads its entries through a registry that knows only change records.
 */
#include "ParamClass.h"

#include "Assertion.h"
#include "General_Utils.h"

#include <algorithm>

namespace {

constexpr std::string_view Unit = "ParamClass";
constexpr int LineAssignOtherSet = 353;
constexpr int LineAssignLength = 360;

// Bit 31 of a mask: when it is set, the low 31 bits give a count of leading values instead of a
// selection by index.
constexpr uint32_t WholeArrayFlag = 0x80000000u;

const TStreamClassRegistration<TParamChanges> ParamChangesRegistration;
const TStreamClassRegistration<TParamListChanges> ParamListChangesRegistration;

// A list of change records holds change records only, so it is read with a registry
// that knows nothing else: a stored list cannot nest lists inside itself.
struct TChangeRecordFactory : TStreamDataFactory {
    TChangeRecordFactory() { RegisterClass(StreamClassOf<TParamChanges>()); }
};

const TStreamDataFactory& ChangeRecordFactory()
{
    static const TChangeRecordFactory Factory;
    return Factory;
}

bool ReadValues(TDataStream& Stream, TParamStream& Values)
{
    // An empty array succeeds without touching the stream.
    return Values.empty() || Stream.ReadBuffer(Values.data(), Values.size() * sizeof(int32_t));
}

bool WriteValues(TDataStream& Stream, const TParamStream& Values)
{
    return Values.empty() || Stream.WriteBuffer(Values.data(), Values.size() * sizeof(int32_t));
}

} // namespace

// ---- TParamObj -----------------------------------------------------------------

TParamObj::TParamObj(int32_t SetID, int32_t Count)
    : FSetID(SetID)
    , FValues(static_cast<size_t>(std::max(Count, 0)), 0)
{
}

void TParamObj::GetDefaults(TParamStream& Values) const
{
    // Existing values are kept, and any new entries are zero.
    Values.resize(FValues.size());
}

std::unique_ptr<TParamObj> TParamObj::Clone() const
{
    auto Copy = std::make_unique<TParamObj>(FSetID, static_cast<int32_t>(FValues.size()));
    Copy->Assign(*this);
    return Copy;
}

void TParamObj::ApplyChanges(const TParamChanges* Changes, bool UseSecond)
{
    if (Changes == nullptr)
        return;
    const uint32_t Mask = UseSecond ? Changes->SecondMask : Changes->FirstMask;
    SetMaskedValues(Mask, UseSecond ? Changes->SecondValues : Changes->FirstValues);
    FChangeMask = Mask;
}

void TParamObj::SetMaskedValues(uint32_t Mask, std::span<const int32_t> Source)
{
    if ((Mask & WholeArrayFlag) != 0) {
        // For example, Mask 0x80000003 with a five-entry Source gives Values the first three
        // entries. With a two-entry Source it gets only those two, so the set shrinks.
        const size_t Count = std::min<size_t>(Mask & ~WholeArrayFlag, Source.size());
        FValues.assign(Source.begin(), Source.begin() + static_cast<std::ptrdiff_t>(Count));
        return;
    }
    if (CountBits(Mask) == 0)
        return;
    size_t Next = 0;
    // Only the first 32 values can be reached by mask bits. For example, Mask 0b1010 with Source
    // {7, 9} sets index 1 to 7 and index 3 to 9.
    const size_t Last = std::min<size_t>(FValues.size(), 32);
    for (size_t I = 0; I < Last && Next < Source.size(); ++I)
        if ((Mask & (1u << I)) != 0)
            FValues[I] = Source[Next++];
}

void TParamObj::Assign(const TParamObj& Source)
{
    plat::Assert(Source.FSetID == FSetID, Unit, LineAssignOtherSet);
    if (FValues.size() != Source.FValues.size())
        FValues.resize(Source.FValues.size());
    plat::Assert(FValues.size() == Source.FValues.size(), Unit, LineAssignLength);
    FChangeMask = Source.FChangeMask;
    FValues = Source.FValues;
}

// ---- TParamChanges -------------------------------------------------------------

TParamChanges* TParamChanges::LoadObjFromStream(TDataStream& Stream)
{
    auto Changes = std::make_unique<TParamChanges>();
    int32_t FirstCount = 0;
    int32_t SecondCount = 0;
    if (!Stream.TryReadInt(Changes->SetID) || !Stream.TryReadDWord(Changes->FirstMask)
        || !Stream.TryReadDWord(Changes->SecondMask) || !Stream.TryReadInt(FirstCount)
        || !Stream.TryReadInt(SecondCount))
        return nullptr;
    // A count of 0 or less stores no values. Both arrays must fit in what remains
    // before either is sized.
    const int64_t Total = int64_t { std::max(FirstCount, 0) } + std::max(SecondCount, 0);
    // This check comes before any resizing, so a corrupt count cannot make a huge allocation. The
    // sum is taken in 64 bits so that two large counts cannot overflow.
    if (!Stream.CountFits(Total, sizeof(int32_t)))
        return nullptr;
    Changes->FirstValues.resize(static_cast<size_t>(std::max(FirstCount, 0)));
    Changes->SecondValues.resize(static_cast<size_t>(std::max(SecondCount, 0)));
    if (!ReadValues(Stream, Changes->FirstValues) || !ReadValues(Stream, Changes->SecondValues))
        return nullptr;
    // Ownership passes to the caller as a raw pointer. Every earlier return frees the partial
    // record.
    return Changes.release();
}

void TParamChanges::SaveObjToStream(TDataStream* Stream, int32_t& ID) const
{
    // ID is set even when Stream is null, so a caller can learn the loader ID without writing
    // anything.
    ID = LoaderID;
    if (Stream == nullptr)
        return;
    Stream->WriteInt(SetID);
    Stream->WriteDWord(FirstMask);
    Stream->WriteDWord(SecondMask);
    // Both counts are written before either array, in the order LoadObjFromStream reads them.
    Stream->WriteInt(static_cast<int32_t>(FirstValues.size()));
    Stream->WriteInt(static_cast<int32_t>(SecondValues.size()));
    WriteValues(*Stream, FirstValues);
    WriteValues(*Stream, SecondValues);
}

// ---- TParamListChanges ---------------------------------------------------------

TParamListChanges* TParamListChanges::LoadObjFromStream(TDataStream& Stream)
{
    auto List = std::make_unique<TParamListChanges>();
    // A stored list may end before its count: that is a failed load, not a broken
    // invariant.
    if (!Stream.CountFits(1, sizeof(int32_t)) || !Stream.ReadObjectList(List->FItems, ChangeRecordFactory()))
        return nullptr;
    return List.release();
}

void TParamListChanges::SaveObjToStream(TDataStream* Stream, int32_t& ID) const
{
    ID = LoaderID;
    if (Stream != nullptr)
        Stream->WriteObjectList(&FItems);
}

// ---- TStorageItem --------------------------------------------------------------

std::string TStorageItem::GetName() const
{
    // For example, ID 42 gives "Item: 42".
    return "Item: " + std::to_string(GetID());
}

void TStorageItem::AssignTo(TStorageItem& Target) const
{
    Target.FOwnerValue = FOwnerValue;
    Target.FSecondValue = FSecondValue;
    // The ID goes through the virtual SetID, so a derived item's override runs.
    Target.SetID(GetID());
}
