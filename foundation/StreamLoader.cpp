/*
 * Implements the sorted lookup list, the loader registry built on it, and the typed data stream.
 * The factory keeps each registered class as a heap-allocated TStreamObjLoader in a TLookupList
 * and owns it. ReadObject reads a loader ID and lets that loader read the body, while WriteObject
 * asks the object for its ID first and its body second. Every typed transfer goes through
 * ReadBuffer or WriteBuffer: the asserting forms wrap them in ReadExact and WriteExact, and the
 * TryRead forms return their result. Counts read from the stream are checked against
 * RemainingBytes before anything is allocated.
 */
#include "StreamLoader.h"

#include "Assertion.h"
#include "FileText.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::string_view Unit = "StreamLoader";

// Lines of the assertion failures, one per kind of transfer.
constexpr int LineNoLoaderID = 351;
constexpr int LineNoLoadMethod = 355;
constexpr int LineReadByte = 417;
constexpr int LineReadInt = 424;
constexpr int LineReadSingle = 489;
constexpr int LineReadStringBytes = 504;
constexpr int LineReadLoaderID = 511;
constexpr int LineWriteByte = 553;
constexpr int LineWriteInt = 559;
constexpr int LineWriteSingle = 616;
constexpr int LineWriteStringBytes = 627;
constexpr int LineWriteLoaderID = 633;
constexpr int LineReadDWord = 826;
constexpr int LineWriteDWord = 832;

// Values are copied to and from the stream as raw machine bytes, so the little-endian format holds
// only on a little-endian machine, which this check demands.
static_assert(std::endian::native == std::endian::little, "the stored byte order is the machine's");

} // namespace

// ---- TLookupList ---------------------------------------------------------------

int TLookupList::Add(int32_t Key, void* Value)
{
    int Index = 0;
    // Find also gives the insert position, which keeps the entries sorted; a duplicate leaves the
    // list untouched and the pointer with the caller.
    if (Find(Key, Index))
        return -1;
    FEntries.insert(FEntries.begin() + Index, TEntry { Key, Value });
    return Index;
}

bool TLookupList::Find(int32_t Key, int& Index) const
{
    // Keys mostly arrive in ascending order, so the last entry is probed first.
    const int Count = this->Count();
    if (Count == 0 || Key > FEntries.back().Key) {
        Index = Count;
        return false;
    }
    // A lower-bound bisection: Low ends on the first key not below Key. With keys 3, 7, 9 and Key
    // 8, Middle 1 holds 7, so Low becomes 2, giving Index 2 and false. Key 10 takes the fast path
    // with Index 3.
    int Low = 0;
    int High = Count - 1;
    while (Low < High) {
        const int Middle = Low + (High - Low) / 2;
        if (FEntries[Middle].Key < Key)
            Low = Middle + 1;
        else
            High = Middle;
    }
    Index = Low;
    return FEntries[Low].Key == Key;
}

void* TLookupList::Lookup(int32_t Key) const
{
    int Index = 0;
    return Find(Key, Index) ? FEntries[Index].Value : nullptr;
}

void TLookupList::Clear(const TClearCallback& Callback)
{
    while (!FEntries.empty()) {
        // Each entry leaves the list before its callback runs, so the callback never finds it
        // still stored.
        const TEntry Entry = FEntries.back();
        FEntries.pop_back();
        if (Callback)
            Callback(Entry.Key, Entry.Value);
    }
}

// ---- TStreamDataFactory --------------------------------------------------------

TStreamDataFactory::~TStreamDataFactory()
{
    // The factory owns each loader that Add accepted, and frees it here.
    FLoaders.Clear([](int32_t, void* Value) { delete static_cast<TStreamObjLoader*>(Value); });
}

void TStreamDataFactory::RegisterClass(const TStreamClassInfo& Info)
{
    // Both functions are required; GetStreamLoaderID is called once, here.
    plat::Assert(static_cast<bool>(Info.GetStreamLoaderID), Unit, LineNoLoaderID);
    plat::Assert(static_cast<bool>(Info.LoadObjFromStream), Unit, LineNoLoadMethod);
    auto Loader =
        std::make_unique<TStreamObjLoader>(TStreamObjLoader { Info.GetStreamLoaderID(), Info.LoadObjFromStream });
    // The unique pointer gives up the loader only once the list holds it. A duplicate ID leaves it
    // to be freed on return, so the first registration stays.
    if (FLoaders.Add(Loader->ID, Loader.get()) >= 0)
        Loader.release();
}

TObject* TStreamDataFactory::CreateObject(int32_t ID, TDataStream& Stream) const
{
    const auto* Loader = static_cast<const TStreamObjLoader*>(FLoaders.Lookup(ID));
    return Loader != nullptr ? Loader->Load(Stream) : nullptr;
}

TStreamDataFactory& StreamDataFactory()
{
    // A function-local static is built on first use, so registration objects at namespace scope in
    // any unit reach a constructed factory whatever their initialisation order.
    static TStreamDataFactory Factory;
    return Factory;
}

void RegisterStreamClass(const TStreamClassInfo& Info)
{
    StreamDataFactory().RegisterClass(Info);
}

// ---- TDataStream ---------------------------------------------------------------

TDataStream::TDataStream(std::unique_ptr<plat::TStream> Stream)
    : FOwnedStream(std::move(Stream))
    , FStream(FOwnedStream.get())
{
}

TDataStream::TDataStream(plat::TStream& Stream)
    : FStream(&Stream)
{
}

std::unique_ptr<plat::TStream> TDataStream::DetachStream()
{
    // After this every transfer fails; a stream that was the caller's yields null, because
    // FOwnedStream was never set.
    FStream = nullptr;
    return std::move(FOwnedStream);
}

int64_t TDataStream::GetPosition() const
{
    return FStream != nullptr ? FStream->Position() : 0;
}

void TDataStream::SetPosition(int64_t Position)
{
    if (FStream != nullptr)
        FStream->SetPosition(Position);
}

int64_t TDataStream::Seek(int64_t Offset, plat::TSeekOrigin Origin)
{
    return FStream != nullptr ? FStream->Seek(Offset, Origin) : 0;
}

int64_t TDataStream::RemainingBytes() const
{
    if (FStream == nullptr)
        return 0;
    const int64_t Position = FStream->Position();
    const int64_t Size = FStream->Size();
    // A position past the end counts as nothing remaining, never as a negative amount.
    return Size > Position ? Size - Position : 0;
}

bool TDataStream::CountFits(int64_t Count, int64_t ItemSize) const
{
    if (Count < 0 || ItemSize < 0)
        return false;
    // Dividing rather than multiplying keeps Count * ItemSize from overflowing. Three 4-byte items
    // with 10 bytes remaining give 10 / 4 = 2, too few.
    return ItemSize == 0 || Count <= RemainingBytes() / ItemSize;
}

bool TDataStream::ReadBuffer(void* Buffer, size_t Count)
{
    // A zero-length transfer succeeds even without a stream.
    if (Count == 0)
        return true;
    if (FStream == nullptr)
        return false;
    // A stream error becomes a short transfer, so callers see a single kind of failure.
    try {
        return FStream->Read(Buffer, Count) == Count;
    } catch (const plat::EStreamError&) {
        return false;
    }
}

bool TDataStream::WriteBuffer(const void* Buffer, size_t Count)
{
    if (Count == 0)
        return true;
    if (FStream == nullptr)
        return false;
    try {
        return FStream->Write(Buffer, Count) == Count;
    } catch (const plat::EStreamError&) {
        return false;
    }
}

void TDataStream::ReadExact(void* Buffer, size_t Count, int Line)
{
    plat::Assert(ReadBuffer(Buffer, Count), Unit, Line);
}

void TDataStream::WriteExact(const void* Buffer, size_t Count, int Line)
{
    plat::Assert(WriteBuffer(Buffer, Count), Unit, Line);
}

bool TDataStream::ReadByte(uint8_t& Value)
{
    // The result is always true, because a short read has already failed the assertion.
    ReadExact(&Value, 1, LineReadByte);
    return true;
}

bool TDataStream::ReadInt(int32_t& Value)
{
    ReadExact(&Value, 4, LineReadInt);
    return true;
}

bool TDataStream::ReadDWord(uint32_t& Value)
{
    ReadExact(&Value, 4, LineReadDWord);
    return true;
}

bool TDataStream::ReadSingle(float& Value)
{
    ReadExact(&Value, 4, LineReadSingle);
    return true;
}

bool TDataStream::ReadString(std::string& Value)
{
    int32_t Count = 0;
    ReadInt(Count);
    // A count beyond the remaining bytes is a short read: refused before the string
    // is sized to it.
    plat::Assert(CountFits(Count, 1), Unit, LineReadStringBytes);
    // The bytes go into a local string, so Value changes only after the whole read; a negative
    // count fails the assertion above.
    std::string Bytes(static_cast<size_t>(Count), '\0');
    ReadExact(Bytes.data(), Bytes.size(), LineReadStringBytes);
    Value = std::move(Bytes);
    return true;
}

bool TDataStream::ReadWideString(std::string& Value)
{
    ReadString(Value);
    if (!plat::IsValidUtf8(Value))
        Value.clear();
    return true;
}

bool TDataStream::TryReadInt(int32_t& Value)
{
    return ReadBuffer(&Value, 4);
}

bool TDataStream::TryReadDWord(uint32_t& Value)
{
    return ReadBuffer(&Value, 4);
}

bool TDataStream::TryReadSingle(float& Value)
{
    return ReadBuffer(&Value, 4);
}

bool TDataStream::TryReadCount(int32_t& Count, int64_t ItemSize)
{
    return TryReadInt(Count) && CountFits(Count, ItemSize);
}

bool TDataStream::TryReadString(std::string& Value)
{
    int32_t Count = 0;
    if (!TryReadCount(Count, 1))
        return false;
    // On any failure, Value keeps its previous contents.
    std::string Bytes(static_cast<size_t>(Count), '\0');
    if (!ReadBuffer(Bytes.data(), Bytes.size()))
        return false;
    Value = std::move(Bytes);
    return true;
}

bool TDataStream::TryReadWideString(std::string& Value)
{
    if (!TryReadString(Value))
        return false;
    if (!plat::IsValidUtf8(Value))
        Value.clear();
    return true;
}

bool TDataStream::ReadObject(TObject*& Object, const TStreamDataFactory& Factory)
{
    // Object is null before the ID is read, so a failed load leaves no stale pointer.
    Object = nullptr;
    int32_t ID = 0;
    ReadExact(&ID, 4, LineReadLoaderID);
    Object = Factory.CreateObject(ID, *this);
    return Object != nullptr;
}

bool TDataStream::ReadObjectList(TObjectPtrList& List, const TStreamDataFactory& Factory)
{
    int32_t Count = 0;
    ReadInt(Count);
    for (int32_t I = 0; I < Count; ++I) {
        TObject* Object = nullptr;
        // Every object takes at least its four-byte loader ID, so a count beyond the
        // remaining bytes ends the list as a short read would.
        if (!CountFits(1, 4) || !ReadObject(Object, Factory)) {
            // The whole list is released, including entries it held before this call.
            ReleaseListItems(&List);
            return false;
        }
        List.push_back(Object);
    }
    return true;
}

bool TDataStream::WriteByte(uint8_t Value)
{
    WriteExact(&Value, 1, LineWriteByte);
    return true;
}

bool TDataStream::WriteInt(int32_t Value)
{
    WriteExact(&Value, 4, LineWriteInt);
    return true;
}

bool TDataStream::WriteDWord(uint32_t Value)
{
    WriteExact(&Value, 4, LineWriteDWord);
    return true;
}

bool TDataStream::WriteSingle(float Value)
{
    WriteExact(&Value, 4, LineWriteSingle);
    return true;
}

bool TDataStream::WriteString(std::string_view Value)
{
    // The size is stored as a signed 32-bit count, the form ReadString reads back.
    WriteInt(static_cast<int32_t>(Value.size()));
    WriteExact(Value.data(), Value.size(), LineWriteStringBytes);
    return true;
}

void TDataStream::WriteObject(const TObject* Object)
{
    const auto* Storable = dynamic_cast<const IStreamObj*>(Object);
    if (Storable == nullptr)
        return;
    int32_t ID = 0;
    // The first call, without a stream, only fetches the loader ID, which must precede the body.
    Storable->SaveObjToStream(nullptr, ID);
    WriteExact(&ID, 4, LineWriteLoaderID);
    Storable->SaveObjToStream(this, ID);
}

void TDataStream::WriteObjectList(const TObjectPtrList* List)
{
    int32_t Count = 0;
    if (List != nullptr)
        for (const TObject* Object : *List)
            Count += dynamic_cast<const IStreamObj*>(Object) != nullptr ? 1 : 0;
    WriteInt(Count);
    if (List != nullptr)
        for (const TObject* Object : *List)
            WriteObject(Object);
}
