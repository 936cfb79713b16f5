#pragma once

#include "ByteStream.h"
#include "ReleaseObjClass.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Typed data streams, the stream-loader registry and the lookup list.
//
// A data stream is headerless: little-endian 32-bit integers and singles, strings as
// a 32-bit byte count followed by the bytes, wide strings as their UTF-8 bytes,
// objects as a 32-bit loader ID followed by the body their class writes, lists as a
// 32-bit count followed by the objects. Every file format built on it carries its
// own magic number and version.

class TDataStream;

// A sorted list of unique 32-bit keys, each with one pointer, searched by bisection.
class TLookupList {
public:
    using TClearCallback = std::function<void(int32_t Key, void* Value)>;

    TLookupList() = default;
    TLookupList(const TLookupList&) = delete;
    TLookupList& operator=(const TLookupList&) = delete;
    ~TLookupList() { Clear(); }

    // The index of the new entry, or -1 (nothing stored) when Key is already present.
    int Add(int32_t Key, void* Value);
    // True with the entry's index, or false with the index at which Key would be
    // inserted (the count when every key is smaller).
    bool Find(int32_t Key, int& Index) const;
    // The value stored under Key, or null.
    void* Lookup(int32_t Key) const;
    // Removes the entries from the last to the first, handing each to Callback first
    // when one is given.
    void Clear(const TClearCallback& Callback = {});

    int Count() const { return static_cast<int>(FEntries.size()); }
    int32_t KeyAt(int Index) const { return FEntries[Index].Key; }
    void* ValueAt(int Index) const { return FEntries[Index].Value; }

private:
    struct TEntry {
        int32_t Key;
        void* Value;
    };
    std::vector<TEntry> FEntries;
};

// An object whose class can be written to a data stream and read back by its loader
// ID through the registry.
class IStreamObj {
public:
    virtual ~IStreamObj() = default;
    // Always sets ID to the class's loader ID; with a stream it also writes the body.
    virtual void SaveObjToStream(TDataStream* Stream, int32_t& ID) const = 0;
};

// What the registry needs of a stream-loadable class: its loader ID and the function
// that creates a new object from a stream (null on failure).
struct TStreamClassInfo {
    std::function<int32_t()> GetStreamLoaderID;
    std::function<TObject*(TDataStream&)> LoadObjFromStream;
};

// The class information of a class that has a static GetStreamLoaderID and a static
// LoadObjFromStream(TDataStream&) returning a new object or null.
template <typename T> TStreamClassInfo StreamClassOf()
{
    return { [] { return T::GetStreamLoaderID(); },
        [](TDataStream& Stream) -> TObject* { return T::LoadObjFromStream(Stream); } };
}

// One registered class: its loader ID and its load function.
struct TStreamObjLoader {
    int32_t ID = 0;
    std::function<TObject*(TDataStream&)> Load;
};

// The loaders by loader ID. The program uses the one global instance
// (StreamDataFactory); tests build their own.
class TStreamDataFactory {
public:
    TStreamDataFactory() = default;
    TStreamDataFactory(const TStreamDataFactory&) = delete;
    TStreamDataFactory& operator=(const TStreamDataFactory&) = delete;
    ~TStreamDataFactory();

    // Adds the class under its loader ID; a class whose ID is already registered is
    // not added (the first registration stays). A class without an ID function or
    // without a load function is an assertion failure.
    void RegisterClass(const TStreamClassInfo& Info);
    // The object loaded by the class registered under ID, or null when there is none.
    TObject* CreateObject(int32_t ID, TDataStream& Stream) const;
    bool IsRegistered(int32_t ID) const { return FLoaders.Lookup(ID) != nullptr; }

private:
    TLookupList FLoaders;
};

// The registry every program uses; it exists for the whole run.
TStreamDataFactory& StreamDataFactory();
void RegisterStreamClass(const TStreamClassInfo& Info);

// Registers the class with the global registry when the object is constructed; a
// unit holds one such object at namespace scope per stream-loadable class.
template <typename T> struct TStreamClassRegistration {
    TStreamClassRegistration() { RegisterStreamClass(StreamClassOf<T>()); }
};

// A typed reader and writer over a byte stream.
//
// Two kinds of read sit side by side. ReadByte, ReadInt, ReadDWord, ReadSingle,
// ReadString and ReadWideString treat a short read as a broken invariant and raise
// an assertion failure; the TryRead forms report it as false, for readers of files
// from outside that end a list on a short read. Every count of a string, block or
// list is checked against the bytes that remain before anything is allocated.
class TDataStream {
public:
    // Wraps a stream that the data stream then owns.
    explicit TDataStream(std::unique_ptr<plat::TStream> Stream);
    // Wraps a stream that stays the caller's.
    explicit TDataStream(plat::TStream& Stream);
    TDataStream(const TDataStream&) = delete;
    TDataStream& operator=(const TDataStream&) = delete;

    // Hands the stream back so that it outlives the data stream (null when it was
    // the caller's); the data stream then has no stream and every transfer fails.
    std::unique_ptr<plat::TStream> DetachStream();
    plat::TStream* Stream() const { return FStream; }

    int64_t GetPosition() const;
    void SetPosition(int64_t Position);
    int64_t Seek(int64_t Offset, plat::TSeekOrigin Origin);
    // The bytes from the position to the end (0 without a stream).
    int64_t RemainingBytes() const;
    // True when Count items of ItemSize bytes each can still be read: Count is not
    // negative and the bytes remain.
    bool CountFits(int64_t Count, int64_t ItemSize) const;

    bool ReadByte(uint8_t& Value);
    bool ReadInt(int32_t& Value);
    bool ReadDWord(uint32_t& Value);
    bool ReadSingle(float& Value);
    bool ReadString(std::string& Value);
    // A string whose bytes are not valid UTF-8 reads as empty, and the read succeeds.
    bool ReadWideString(std::string& Value);
    // False on a short read, without an assertion.
    bool ReadBuffer(void* Buffer, size_t Count);
    // A new object from its loader ID; false when no class is registered under the
    // ID or its loader fails. The caller owns the object.
    bool ReadObject(TObject*& Object, const TStreamDataFactory& Factory = StreamDataFactory());
    // Appends the objects of a stored list; on the first failure every object in the
    // list is released or freed, the list is emptied and the result is false.
    bool ReadObjectList(TObjectPtrList& List, const TStreamDataFactory& Factory = StreamDataFactory());

    bool TryReadByte(uint8_t& Value) { return ReadBuffer(&Value, 1); }
    bool TryReadInt(int32_t& Value);
    bool TryReadDWord(uint32_t& Value);
    bool TryReadSingle(float& Value);
    bool TryReadString(std::string& Value);
    bool TryReadWideString(std::string& Value);
    // A count followed by that many items of ItemSize bytes: false when the count
    // cannot be read or is negative, or when the items would run past the end.
    bool TryReadCount(int32_t& Count, int64_t ItemSize);

    bool WriteByte(uint8_t Value);
    bool WriteInt(int32_t Value);
    bool WriteDWord(uint32_t Value);
    bool WriteSingle(float Value);
    bool WriteString(std::string_view Value);
    // The text is UTF-8 already; it is stored as it stands.
    bool WriteWideString(std::string_view Value) { return WriteString(Value); }
    // False on a short write, without an assertion.
    bool WriteBuffer(const void* Buffer, size_t Count);
    // Writes the loader ID and the body; a null object, or one whose class cannot be
    // stored, writes nothing.
    void WriteObject(const TObject* Object);
    // The count of the entries that can be stored, then each of them, so that the
    // count never promises more objects than follow.
    void WriteObjectList(const TObjectPtrList* List);

private:
    // Reads exactly Count bytes or raises the assertion failure of the given line.
    void ReadExact(void* Buffer, size_t Count, int Line);
    void WriteExact(const void* Buffer, size_t Count, int Line);

    std::unique_ptr<plat::TStream> FOwnedStream;
    plat::TStream* FStream = nullptr;
};
