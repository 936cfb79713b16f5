/*
 * Tests parameter sets and their change records. TParamObj holds a set ID and a value array that
 * masks overwrite. TParamChanges carries two masked halves of values that ApplyChanges applies to
 * a set, and TParamListChanges stores a list of records through a TDataStream and loads it back by
 * loader ID. Damaged or nested stream data must load as nothing, and TStorageItem is checked for
 * naming, cloning and release.
 */
#include "ParamClass.h"

#include "Assertion.h"

#include <gtest/gtest.h>

using plat::TMemoryStream;
using TBytes = std::vector<uint8_t>;

namespace {

TParamObj SetOf(TParamStream Values)
{
    // The set gets ID 1 and is sized to the values, which then replace its zero-filled array.
    TParamObj Set(1, static_cast<int32_t>(Values.size()));
    Set.Values() = std::move(Values);
    return Set;
}

class TNamedItem : public TStorageItem {
public:
    // Compares identity only, so two items are the same only when they are one object.
    bool IsSame(const TStorageItem* Item) const override { return Item == this; }
    TStorageItem* Clone() const override
    {
        auto* Copy = new TNamedItem;
        // AssignTo copies the base fields the clone test checks: ID, owner value and second value.
        AssignTo(*Copy);
        return Copy;
    }
};

std::unique_ptr<TParamChanges> Changes(
    int32_t SetID, uint32_t FirstMask, uint32_t SecondMask, TParamStream First, TParamStream Second)
{
    auto Result = std::make_unique<TParamChanges>();
    Result->SetID = SetID;
    Result->FirstMask = FirstMask;
    Result->SecondMask = SecondMask;
    Result->FirstValues = std::move(First);
    Result->SecondValues = std::move(Second);
    return Result;
}

TBytes Stored(const TObject& Object)
{
    // Starts from an empty memory stream, so the bytes returned are exactly what WriteObject
    // produced.
    TMemoryStream Memory;
    TDataStream Stream(Memory);
    Stream.WriteObject(&Object);
    return Memory.Data();
}

} // namespace

TEST(ParamObj, SetMaskedValues)
{
    struct TCase {
        const char* Name;
        TParamStream Before;
        uint32_t Mask;
        TParamStream Source;
        TParamStream After;
    };
    // Bit 31 marks a whole-array copy whose length is the low bits, so 0x80000003 copies the first
    // 3 source values and cuts the set to 3. Without that bit, each set bit takes the next source
    // value in turn, so 0b1010 fills indices 1 and 3 with 5 and 6.
    const std::vector<TCase> Cases = {
        { "whole array", TParamStream(13, 1), 0x80000003u, { 7, 8, 9, 10 }, { 7, 8, 9 } },
        { "bits", { 1, 2, 3, 4 }, 0b1010, { 5, 6 }, { 1, 5, 3, 6 } },
        { "zero mask", { 1, 2 }, 0, { 5, 6 }, { 1, 2 } },
        { "bits beyond the values", { 1, 2 }, 0b1101, { 5, 6, 7 }, { 5, 2 } },
        // Change records from files may hold fewer values than their masks ask for.
        { "short source for bits", { 1, 2, 3, 4 }, 0b1111, { 5, 6 }, { 5, 6, 3, 4 } },
        { "short source for the whole array", { 1, 2 }, 0x80000005u, { 5, 6, 7 }, { 5, 6, 7 } },
        { "huge whole array count", { 1 }, 0xFFFFFFFFu, {}, {} },
    };
    for (const TCase& Case : Cases) {
        TParamObj Set = SetOf(Case.Before);
        // Bits past the end of the set are skipped and a short source stops filling early. A huge
        // whole-array count is bounded by the source, so an empty source empties the set.
        Set.SetMaskedValues(Case.Mask, Case.Source);
        EXPECT_EQ(Set.Values(), Case.After) << Case.Name;
    }
}

TEST(ParamObj, ApplyChangesTakesTheChosenHalf)
{
    TParamObj Set = SetOf({ 1, 2, 3 });
    const auto Record = Changes(1, 0b001, 0b110, { 10 }, { 20, 30 });
    // false applies the first half: FirstMask with FirstValues sets index 0 to 10, and the set
    // remembers that mask.
    Set.ApplyChanges(Record.get(), false);
    EXPECT_EQ(Set.Values(), (TParamStream { 10, 2, 3 }));
    EXPECT_EQ(Set.ChangeMask(), 0b001u);
    // true applies the second half over the first, so bits 1 and 2 take 20 and 30.
    Set.ApplyChanges(Record.get(), true);
    EXPECT_EQ(Set.Values(), (TParamStream { 10, 20, 30 }));
    EXPECT_EQ(Set.ChangeMask(), 0b110u);
    // A null record changes nothing, not even the remembered mask.
    Set.ApplyChanges(nullptr, true);
    EXPECT_EQ(Set.ChangeMask(), 0b110u);

    const std::unique_ptr<TParamObj> Copy = Set.Clone();
    EXPECT_EQ(Copy->SetID(), 1);
    EXPECT_EQ(Copy->Values(), Set.Values());
    EXPECT_EQ(Copy->ChangeMask(), 0b110u);
}

TEST(ParamObj, AssignRequiresTheSameKindOfSet)
{
    TParamObj Target(4, 2);
    TParamObj Longer(4, 5);
    Longer.Values()[4] = 9;
    // With the same set ID the values are taken whole, growing the target from 2 to 5 entries.
    Target.Assign(Longer);
    EXPECT_EQ(Target.Values(), (TParamStream { 0, 0, 0, 0, 9 }));

    TParamObj Other(5, 2);
    try {
        // A different set ID is refused through an assertion.
        Target.Assign(Other);
        FAIL() << "no assertion";
    } catch (const plat::EAssertionFailed& Failure) {
        EXPECT_EQ(Failure.Unit(), "ParamClass");
        EXPECT_EQ(Failure.Line(), 353);
    }
}

TEST(ParamChanges, StoredRecordBytes)
{
    const auto Record = Changes(4, 1, 2, { 10 }, {});
    // Loader ID 100, then SetID, the masks, the counts and the values.
    EXPECT_EQ(Stored(*Record),
        (TBytes { 100, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0 }));
}

TEST(ParamChanges, ListRoundTripsThroughTheGlobalRegistry)
{
    TParamListChanges List;
    List.Add(Changes(4, 1, 2, { 10 }, {}));
    List.Add(Changes(-7, 0x80000002u, 0, { 1, -2 }, { 3 }));
    // The list is written as one object, so loading must find both the list's loader and each
    // record's loader.
    const TBytes Bytes = Stored(List);

    TMemoryStream Memory;
    Memory.WriteBuffer(Bytes.data(), Bytes.size());
    Memory.SetPosition(0);
    TDataStream Stream(Memory);
    TObject* Loaded = nullptr;
    // ReadObject creates the object itself, and the test takes ownership right after.
    ASSERT_TRUE(Stream.ReadObject(Loaded));
    std::unique_ptr<TObject> Owner(Loaded);
    auto* Copy = dynamic_cast<TParamListChanges*>(Loaded);
    ASSERT_NE(Copy, nullptr);
    ASSERT_EQ(Copy->Count(), 2);
    for (int I = 0; I < 2; ++I) {
        EXPECT_EQ(Copy->Item(I)->SetID, List.Item(I)->SetID);
        EXPECT_EQ(Copy->Item(I)->FirstMask, List.Item(I)->FirstMask);
        EXPECT_EQ(Copy->Item(I)->SecondMask, List.Item(I)->SecondMask);
        EXPECT_EQ(Copy->Item(I)->FirstValues, List.Item(I)->FirstValues);
        EXPECT_EQ(Copy->Item(I)->SecondValues, List.Item(I)->SecondValues);
    }
    // Every stored byte must be consumed, so the loaders read exactly what was written.
    EXPECT_EQ(Stream.RemainingBytes(), 0);
}

TEST(ParamChanges, DamagedRecordsLoadAsNothing)
{
    const std::vector<TBytes> Damaged = {
        { 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0 }, // header cut short
        { 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0 }, // one value of two
        { 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F }, // huge counts
    };
    for (const TBytes& Bytes : Damaged) {
        TMemoryStream Memory;
        Memory.WriteBuffer(Bytes.data(), Bytes.size());
        Memory.SetPosition(0);
        TDataStream Stream(Memory);
        // Each damaged record must give null rather than a partly filled record.
        EXPECT_EQ(TParamChanges::LoadObjFromStream(Stream), nullptr);
    }
    // A list cannot hold lists: a nested list is refused, however deep.
    TBytes Nested;
    // Three repeats of the same eight-byte group form lists nested inside each other.
    for (int I = 0; I < 3; ++I)
        Nested.insert(Nested.end(), { 1, 0, 0, 0, 101, 0, 0, 0 });
    TMemoryStream Memory;
    Memory.WriteBuffer(Nested.data(), Nested.size());
    Memory.SetPosition(0);
    TDataStream Stream(Memory);
    EXPECT_EQ(TParamListChanges::LoadObjFromStream(Stream), nullptr);
}

TEST(StorageItem, NameAndAssign)
{
    auto* Item = new TNamedItem;
    // The owner and second values are set apart from the ID so the clone shows that each of them
    // is copied.
    Item->SetID(42);
    Item->SetOwnerID(3);
    Item->SetSecondValue(-8);
    EXPECT_EQ(Item->GetName(), "Item: 42");
    TStorageItem* Copy = Item->Clone();
    EXPECT_EQ(Copy->GetID(), 42);
    EXPECT_EQ(Copy->OwnerValue(), 3);
    EXPECT_EQ(Copy->SecondValue(), -8);
    // Both objects sit at count 0, so one Release each destroys them.
    TRefObj::Release(Copy);
    TRefObj::Release(Item);
}
