/*
 * Checks the binary record stream and its object registry. Plain reads that run short throw an
 * assertion failure from the StreamLoader unit, while the Try reads and ReadBuffer return false.
 * One helper runs a write into a fresh memory stream and returns the bytes. Another places bytes
 * at the start of a memory stream for reading. A counting loadable class drives the factory, which
 * maps a loader ID to a creation function, through the object-list round trip and through the
 * freeing of partly read lists. A last test covers the sorted key list used for lookups.
 */
#include "StreamLoader.h"

#include "Assertion.h"
#include "ParamClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using plat::TMemoryStream;

namespace {

using TBytes = std::vector<uint8_t>;

// Runs Write against a data stream wrapped around a new memory stream and returns every byte it
// produced, so each expectation compares the exact encoding.
TBytes Written(const std::function<void(TDataStream&)>& Write)
{
    TMemoryStream Memory;
    TDataStream Stream(Memory);
    Write(Stream);
    return Memory.Data();
}

// A memory stream positioned at the start of the given bytes.
struct TByteSource {
    explicit TByteSource(const TBytes& Bytes)
    {
        Memory.WriteBuffer(Bytes.data(), Bytes.size());
        // The write leaves the position at the end; without the rewind the first read would find
        // nothing and fail as a short read.
        Memory.SetPosition(0);
    }
    TMemoryStream Memory;
    // Declared after Memory, so it is built on an already constructed memory stream and destroyed
    // before it.
    TDataStream Stream { Memory };
};

// Runs Action and returns the Line() value of a caught StreamLoader assertion failure, or 0 when
// nothing is thrown. A failure from another unit still returns its value but also fails the unit
// check; other exceptions pass through.
int AssertionLine(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const plat::EAssertionFailed& Failure) {
        EXPECT_EQ(Failure.Unit(), "StreamLoader");
        return Failure.Line();
    }
    return 0;
}

// A stream-loadable class that records its destruction.
class TCounted : public TObject, public IStreamObj {
public:
    static constexpr int32_t LoaderID = 7;
    // Shared across tests: the list tests read it to prove that every loaded object was freed, so
    // each test must delete what it creates.
    static inline int Alive = 0;

    explicit TCounted(int32_t Value)
        : FValue(Value)
    {
        ++Alive;
    }
    ~TCounted() override { --Alive; }

    static int32_t GetStreamLoaderID() { return LoaderID; }
    // Returns null when four bytes are not available, which is how a short body turns into a
    // failed object read.
    static TCounted* LoadObjFromStream(TDataStream& Stream)
    {
        int32_t Value = 0;
        return Stream.TryReadInt(Value) ? new TCounted(Value) : nullptr;
    }
    // Sets the loader ID even when Stream is null, so a caller can learn the ID without writing;
    // the value is written only when there is a stream.
    void SaveObjToStream(TDataStream* Stream, int32_t& ID) const override
    {
        ID = LoaderID;
        if (Stream != nullptr)
            Stream->WriteInt(FValue);
    }

    int32_t FValue;
};

} // namespace

// Each multi-byte value is written lowest byte first. A string carries a four-byte count before
// its bytes, so an empty string is only a zero count. The two-byte wide string is written as a
// count of 2 followed by the same two bytes.
TEST(DataStream, WritesLittleEndianRecords)
{
    EXPECT_EQ(Written([](TDataStream& S) { S.WriteInt(-2); }), (TBytes { 0xFE, 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ(Written([](TDataStream& S) { S.WriteSingle(1.0f); }), (TBytes { 0x00, 0x00, 0x80, 0x3F }));
    EXPECT_EQ(Written([](TDataStream& S) { S.WriteDWord(0x11223344u); }), (TBytes { 0x44, 0x33, 0x22, 0x11 }));
    EXPECT_EQ(Written([](TDataStream& S) { S.WriteByte(0xAB); }), (TBytes { 0xAB }));
    EXPECT_EQ(Written([](TDataStream& S) { S.WriteString(""); }), (TBytes { 0, 0, 0, 0 }));
    EXPECT_EQ(Written([](TDataStream& S) { S.WriteWideString("\xC3\xA9"); }), (TBytes { 2, 0, 0, 0, 0xC3, 0xA9 }));
}

TEST(DataStream, ReadsBackWhatWasWritten)
{
    // In read order: an int, a single, a string with count 0, a three-character string, and a
    // byte.
    TByteSource Source({ 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0x7F });
    int32_t Int = 0;
    float Single = 0;
    // Empty starts as "x" to prove that a zero-length read clears the target and does not leave it
    // as it was.
    std::string Empty = "x", Text;
    uint8_t Byte = 0;
    EXPECT_TRUE(Source.Stream.ReadInt(Int));
    EXPECT_TRUE(Source.Stream.ReadSingle(Single));
    EXPECT_TRUE(Source.Stream.ReadString(Empty));
    EXPECT_TRUE(Source.Stream.ReadString(Text));
    EXPECT_TRUE(Source.Stream.ReadByte(Byte));
    EXPECT_EQ(Int, -2);
    EXPECT_EQ(Single, 1.0f);
    EXPECT_EQ(Empty, "");
    EXPECT_EQ(Text, "abc");
    EXPECT_EQ(Byte, 0x7F);
}

TEST(DataStream, WideStringThatIsNotUtf8ReadsAsEmpty)
{
    // The count says 2 but the bytes are not valid UTF-8. The read still succeeds and yields an
    // empty string, yet consumes all six bytes, so the next record stays aligned.
    TByteSource Source({ 2, 0, 0, 0, 0xC3, 0x28 });
    std::string Text = "old";
    EXPECT_TRUE(Source.Stream.ReadWideString(Text));
    EXPECT_EQ(Text, "");
    EXPECT_EQ(Source.Stream.GetPosition(), 6);
}

// Each plain read given too few bytes throws. The expected value is what the failure's Line()
// reports, which pins every short read to its own check. A string whose four-byte count is itself
// cut short reports the same value as ReadInt.
TEST(DataStream, ShortReadsRaiseTheirAssertionLines)
{
    struct TCase {
        TBytes Bytes;
        std::function<void(TDataStream&)> Read;
        int Line;
    };
    const std::vector<TCase> Cases = {
        { {},
            [](TDataStream& S) {
                uint8_t V;
                S.ReadByte(V);
            },
            417 },
        { { 1, 2, 3 },
            [](TDataStream& S) {
                int32_t V;
                S.ReadInt(V);
            },
            424 },
        { { 1, 2, 3 },
            [](TDataStream& S) {
                float V;
                S.ReadSingle(V);
            },
            489 },
        { { 1, 2, 3 },
            [](TDataStream& S) {
                uint32_t V;
                S.ReadDWord(V);
            },
            826 },
        { { 1, 2 },
            [](TDataStream& S) {
                std::string V;
                S.ReadString(V);
            },
            424 },
        { { 5, 0, 0, 0, 'a' },
            [](TDataStream& S) {
                std::string V;
                S.ReadString(V);
            },
            504 },
        // A count far beyond the stream is refused before anything is sized to it.
        { { 0xFF, 0xFF, 0xFF, 0x7F },
            [](TDataStream& S) {
                std::string V;
                S.ReadWideString(V);
            },
            504 },
        { { 0xFF, 0xFF, 0xFF, 0xFF },
            [](TDataStream& S) {
                std::string V;
                S.ReadString(V);
            },
            504 },
        { { 1 },
            [](TDataStream& S) {
                // One byte cannot hold the four-byte ID that comes before an object, so ReadObject
                // fails before any loader is chosen.
                TObject* V;
                S.ReadObject(V);
            },
            511 },
    };
    for (const TCase& Case : Cases) {
        TByteSource Source(Case.Bytes);
        EXPECT_EQ(AssertionLine([&] { Case.Read(Source.Stream); }), Case.Line);
    }
}

// On inputs like those that make the plain reads throw, the Try forms and ReadBuffer return false.
TEST(DataStream, TryReadsReportShortReadsAsFalse)
{
    TByteSource Source({ 1, 2, 3 });
    int32_t Int = 0;
    std::string Text;
    uint8_t Block[4] {};
    EXPECT_FALSE(Source.Stream.TryReadInt(Int));
    EXPECT_FALSE(Source.Stream.ReadBuffer(Block, 4));

    TByteSource Huge({ 0xFF, 0xFF, 0xFF, 0x7F, 'a' });
    EXPECT_FALSE(Huge.Stream.TryReadString(Text));
    TByteSource Negative({ 0xFF, 0xFF, 0xFF, 0xFF });
    EXPECT_FALSE(Negative.Stream.TryReadString(Text));

    // Three items of four bytes need twelve bytes after the count.
    int32_t Count = 0;
    TByteSource Counted({ 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    // Eleven bytes after the count fall one short; the Exact source adds the twelfth.
    EXPECT_FALSE(Counted.Stream.TryReadCount(Count, 4));
    TByteSource Exact({ 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    EXPECT_TRUE(Exact.Stream.TryReadCount(Count, 4));
    EXPECT_EQ(Count, 3);
}

TEST(DataStream, ShortWriteRaisesItsAssertionLine)
{
    // DetachStream hands back the owned memory stream and leaves the data stream with none. Every
    // later write is therefore short: the fixed-size writes throw, and WriteBuffer returns false.
    TDataStream Detached(std::make_unique<TMemoryStream>());
    EXPECT_NE(Detached.DetachStream(), nullptr);
    EXPECT_EQ(AssertionLine([&] { Detached.WriteByte(1); }), 553);
    EXPECT_EQ(AssertionLine([&] { Detached.WriteInt(1); }), 559);
    EXPECT_EQ(AssertionLine([&] { Detached.WriteSingle(1); }), 616);
    EXPECT_EQ(AssertionLine([&] { Detached.WriteDWord(1); }), 832);
    EXPECT_FALSE(Detached.WriteBuffer("x", 1));
}

TEST(DataStream, UnregisteredLoaderIdReadsNoObject)
{
    TStreamDataFactory Empty;
    // The four-byte ID is consumed (position 4), but with nothing registered no object is made,
    // Object stays null, and the two body bytes stay unread.
    TByteSource Source({ 0xE7, 0x03, 0, 0, 9, 9 });
    TObject* Object = nullptr;
    EXPECT_FALSE(Source.Stream.ReadObject(Object, Empty));
    EXPECT_EQ(Object, nullptr);
    EXPECT_EQ(Source.Stream.GetPosition(), 4);
}

TEST(DataStream, ObjectListRoundTripsThroughTheRegistry)
{
    TStreamDataFactory Factory;
    Factory.RegisterClass(StreamClassOf<TCounted>());
    TCounted A(11), B(-3);
    TObject Plain;
    const TObjectPtrList Stored { &A, nullptr, &Plain, &B };
    // Entries that cannot be stored are left out of the count as well.
    const TBytes Bytes = Written([&](TDataStream& S) { S.WriteObjectList(&Stored); });
    // Count 2, then for each stored TCounted its loader ID 7 followed by its value, 11 and then
    // -3.
    EXPECT_EQ(Bytes, (TBytes { 2, 0, 0, 0, 7, 0, 0, 0, 11, 0, 0, 0, 7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF }));
    // A null list writes only a zero count.
    EXPECT_EQ(Written([](TDataStream& S) { S.WriteObjectList(nullptr); }), (TBytes { 0, 0, 0, 0 }));

    TByteSource Source(Bytes);
    TObjectPtrList Loaded;
    ASSERT_TRUE(Source.Stream.ReadObjectList(Loaded, Factory));
    ASSERT_EQ(Loaded.size(), 2u);
    EXPECT_EQ(static_cast<TCounted*>(Loaded[0])->FValue, 11);
    EXPECT_EQ(static_cast<TCounted*>(Loaded[1])->FValue, -3);
    // Deletes the two loaded objects. Alive falls back to 2 because A and B still live on the
    // stack.
    FreeListItems(&Loaded);
    EXPECT_EQ(TCounted::Alive, 2);
}

TEST(DataStream, FailedObjectListFreesWhatItRead)
{
    TStreamDataFactory Factory;
    Factory.RegisterClass(StreamClassOf<TCounted>());
    const std::vector<TBytes> Broken = {
        { 2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0xE7, 0x03, 0, 0 }, // second ID unregistered
        { 2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1 }, // second body short
        { 0xFF, 0xFF, 0xFF, 0x7F, 7, 0, 0, 0, 1, 0, 0, 0 }, // count beyond the stream
    };
    // Each failing read must leave Loaded empty and delete any object it already created, so Alive
    // returns to 0 now that A and B of the earlier test are gone.
    for (const TBytes& Bytes : Broken) {
        TByteSource Source(Bytes);
        TObjectPtrList Loaded;
        EXPECT_FALSE(Source.Stream.ReadObjectList(Loaded, Factory));
        EXPECT_TRUE(Loaded.empty());
        EXPECT_EQ(TCounted::Alive, 0);
    }
    // This count is accepted as a list with no objects, although no bytes follow it, unlike the
    // cases above.
    TByteSource NoObjects({ 0xFB, 0xFF, 0xFF, 0xFF });
    TObjectPtrList Loaded;
    EXPECT_TRUE(NoObjects.Stream.ReadObjectList(Loaded, Factory));
    EXPECT_TRUE(Loaded.empty());
}

// A second registration under an existing ID is ignored, so CreateObject still runs the first
// loader. An unknown ID gives null. A registration missing its ID function or its loader throws.
TEST(StreamDataFactory, FirstRegistrationOfAnIdStays)
{
    TStreamDataFactory Factory;
    Factory.RegisterClass(StreamClassOf<TCounted>());
    bool SecondCalled = false;
    Factory.RegisterClass({ [] { return TCounted::LoaderID; },
        [&](TDataStream&) -> TObject* {
            SecondCalled = true;
            return nullptr;
        } });
    TByteSource Source({ 5, 0, 0, 0 });
    // Owning the result deletes it at scope end and keeps Alive balanced for later tests.
    std::unique_ptr<TObject> Object(Factory.CreateObject(TCounted::LoaderID, Source.Stream));
    EXPECT_NE(Object, nullptr);
    EXPECT_FALSE(SecondCalled);
    EXPECT_EQ(Factory.CreateObject(8, Source.Stream), nullptr);

    EXPECT_EQ(AssertionLine([&] { Factory.RegisterClass({ {}, StreamClassOf<TCounted>().LoadObjFromStream }); }), 351);
    EXPECT_EQ(AssertionLine([&] { Factory.RegisterClass({ [] { return 9; }, {} }); }), 355);
}

TEST(StreamDataFactory, GlobalRegistryKnowsTheChangeRecords)
{
    // Uses the global factory, not a local one, so this passes only if the change-record classes
    // register themselves there.
    EXPECT_TRUE(StreamDataFactory().IsRegistered(TParamChanges::LoaderID));
    EXPECT_TRUE(StreamDataFactory().IsRegistered(TParamListChanges::LoaderID));
}

TEST(LookupList, KeepsUniqueKeysInOrder)
{
    TLookupList List;
    int A = 0, B = 0, C = 0;
    // Add returns the sorted index where the key lands, or -1 for a key already present, in which
    // case the first pointer stays. 101 goes to 0, 100 then goes in front of it at 0, and 105
    // lands at 2 behind both.
    EXPECT_EQ(List.Add(101, &A), 0);
    EXPECT_EQ(List.Add(100, &B), 0);
    EXPECT_EQ(List.Add(105, &C), 2);
    EXPECT_EQ(List.Add(101, &C), -1);
    ASSERT_EQ(List.Count(), 3);
    EXPECT_EQ(List.KeyAt(0), 100);
    EXPECT_EQ(List.KeyAt(1), 101);
    EXPECT_EQ(List.KeyAt(2), 105);
    EXPECT_EQ(List.Lookup(101), &A);
    EXPECT_EQ(List.Lookup(102), nullptr);

    struct TCase {
        int32_t Key;
        bool Found;
        int Index;
    };
    // Find reports whether the key exists and sets Index to its position or to where it would be
    // inserted. 102 gives 2, a key past the last gives Count, and INT32_MIN gives 0.
    for (const TCase& Case : { TCase { 99, false, 0 }, TCase { 100, true, 0 }, TCase { 102, false, 2 },
             TCase { 105, true, 2 }, TCase { 200, false, 3 }, TCase { INT32_MIN, false, 0 } }) {
        int Index = -5;
        EXPECT_EQ(List.Find(Case.Key, Index), Case.Found) << Case.Key;
        EXPECT_EQ(Index, Case.Index) << Case.Key;
    }

    std::vector<int32_t> Cleared;
    // Clear calls the callback for each entry from the last index to the first, then empties the
    // list.
    List.Clear([&](int32_t Key, void*) { Cleared.push_back(Key); });
    EXPECT_EQ(Cleared, (std::vector<int32_t> { 105, 101, 100 }));
    EXPECT_EQ(List.Count(), 0);
}
