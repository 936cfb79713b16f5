#pragma once

#include "ReleaseObjClass.h"
#include "StreamLoader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Parameter sets, the change records that update them and the stored library item.

using TParamStream = std::vector<int32_t>;

class TParamChanges;

// A numbered array of 32-bit values that can be updated selectively through bit masks.
// SetID says which kind of set it is.
class TParamObj : public TObject {
public:
    TParamObj(int32_t SetID, int32_t Count);

    int32_t SetID() const { return FSetID; }
    uint32_t ChangeMask() const { return FChangeMask; }
    const TParamStream& Values() const { return FValues; }
    TParamStream& Values() { return FValues; }

    // The base only sizes Values to the set's length; a kind of set with defaults
    // fills them.
    virtual void GetDefaults(TParamStream& Values) const;
    // A new set of the same SetID and length holding this set's values.
    virtual std::unique_ptr<TParamObj> Clone() const;
    // No record changes nothing; otherwise the first or second half of the record is
    // applied with SetMaskedValues and its mask becomes ChangeMask.
    virtual void ApplyChanges(const TParamChanges* Changes, bool UseSecond);

    // With bit 31 of Mask set, Values becomes a copy of the first (Mask without bit 31)
    // entries of Source. Otherwise each value whose bit is set in Mask (indices 0 to 31)
    // takes the next entry of Source, in order. Source comes from files: it is never
    // read past its end, so a short source sets only the values it holds.
    void SetMaskedValues(uint32_t Mask, std::span<const int32_t> Source);
    // Copies ChangeMask and the values; a set of another SetID is an assertion failure.
    void Assign(const TParamObj& Source);

private:
    int32_t FSetID;
    uint32_t FChangeMask = 0;
    TParamStream FValues;
};

// An update of a parameter set in both directions (first and second), storable in a
// data stream.
class TParamChanges : public TObject, public IStreamObj {
public:
    static constexpr int32_t LoaderID = 100;

    int32_t SetID = 0;
    uint32_t FirstMask = 0;
    uint32_t SecondMask = 0;
    TParamStream FirstValues;
    TParamStream SecondValues;

    static int32_t GetStreamLoaderID() { return LoaderID; }
    // SetID, the two masks, the two counts, then the two value arrays; null when the
    // stream runs short or a count promises more values than remain.
    static TParamChanges* LoadObjFromStream(TDataStream& Stream);
    void SaveObjToStream(TDataStream* Stream, int32_t& ID) const override;
};

// An owning list of change records, storable as an object list.
class TParamListChanges : public TObject, public IStreamObj {
public:
    static constexpr int32_t LoaderID = 101;

    TParamListChanges() = default;
    TParamListChanges(const TParamListChanges&) = delete;
    TParamListChanges& operator=(const TParamListChanges&) = delete;
    ~TParamListChanges() override { FItems.ReleaseAll(); }

    // Takes ownership of the record.
    void Add(std::unique_ptr<TParamChanges> Changes) { FItems.push_back(Changes.release()); }
    int Count() const { return static_cast<int>(FItems.size()); }
    // The record at Index; the list holds only change records.
    const TParamChanges* Item(int Index) const { return static_cast<const TParamChanges*>(FItems[Index]); }

    static int32_t GetStreamLoaderID() { return LoaderID; }
    // Null when the list cannot be read, or when it holds anything but change records.
    static TParamListChanges* LoadObjFromStream(TDataStream& Stream);
    void SaveObjToStream(TDataStream* Stream, int32_t& ID) const override;

private:
    TReleaseList FItems;
};

// A stored library item (the base of stored colours, gradients and textures).
class TStorageItem : public TRefObj {
public:
    int32_t OwnerValue() const { return FOwnerValue; }
    int32_t SecondValue() const { return FSecondValue; }
    void SetSecondValue(int32_t Value) { FSecondValue = Value; }

    virtual void SetOwnerID(int32_t Value) { FOwnerValue = Value; }
    virtual bool IsSame(const TStorageItem* Item) const = 0;
    // A new item with the same contents; the creator holds its reference.
    virtual TStorageItem* Clone() const = 0;
    // "Item: " followed by the ID.
    virtual std::string GetName() const;

    // Copies the owner value, the second value and the ID into Target.
    void AssignTo(TStorageItem& Target) const;

protected:
    ~TStorageItem() override = default;

private:
    int32_t FOwnerValue = 0;
    int32_t FSecondValue = 0;
};
