#pragma once

#include "Bitmap32.h"
#include "ReleaseObjClass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {
class TMemoryStream;
}

// The bitmap cache: one manager owns the bitmaps of cmf images, keeps one entry
// for identical pictures, and when memory runs short parks the bitmaps nobody has
// locked as packed bitmap streams, restoring them on their next lock.

// MurmurHash3 (x86, 32-bit, seed 0) of the bitmap's pixel memory; 0 when empty.
uint32_t HashPixels(const TBitmap32& Bitmap);

class TBM32CacheManager;

// The shared handle of a cached bitmap. Lock gives the bitmap (restoring it when
// parked; null when there is none or it cannot be restored); every Lock is paired
// with an Unlock, which clears the caller's variable.
class ISharedCachedBM32 : public virtual IInterface {
public:
    virtual TBitmap32* Lock() = 0;
    virtual void Unlock(TBitmap32*& Bitmap) = 0;

protected:
    ~ISharedCachedBM32() = default;
};

// One cache entry: loaded (bitmap only), loaded with a packed copy (after a
// restore), or parked (packed copy only). The packed copy, once made, is kept, so a
// bitmap is packed at most once.
class TCachedBM32 : public TRefObj {
public:
    TCachedBM32(std::unique_ptr<TBitmap32> Bitmap, TBM32CacheManager& Manager);

    // Takes a lock and gives the bitmap, restored from the packed copy first when
    // parked (making room for it); null when restoring fails.
    TBitmap32* Lock();
    // Ends one lock and lets the manager trim memory.
    void Unlock();

    bool Parked() const { return FBitmap == nullptr; }
    bool HasPackedCopy() const { return FPackedStream != nullptr; }
    int32_t ShareCount() const { return FShareCount; }
    int32_t LockCount() const { return FLockCount; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int64_t ByteSize() const { return FByteSize; }
    uint32_t Hash() const { return FHash; }
    double LastUsed() const { return FLastUsed; }
    // Bytes the entry holds now: the bitmap's pixels and the packed copy.
    int64_t HeldBytes() const;

protected:
    ~TCachedBM32() override = default;

private:
    friend class TBM32CacheManager;

    // The pixels, from the bitmap or, when parked, from the packed copy; null when
    // the packed copy cannot be read.
    std::unique_ptr<TBitmap32> ReadPacked() const;
    bool SamePicture(const TCachedBM32& Other) const;
    // Packs the bitmap (once) and frees it; false when it cannot be packed.
    bool Park();

    TBM32CacheManager& FManager;
    std::unique_ptr<TBitmap32> FBitmap;
    std::unique_ptr<plat::TMemoryStream> FPackedStream;
    int32_t FShareCount = 0;
    int32_t FLockCount = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int64_t FByteSize = 0;
    uint32_t FHash = 0;
    TAlphaForm FForm = TAlphaForm::Premultiplied;
    double FLastUsed = 0;
};

// What the manager asks of the system before it trims.
struct TCacheMemoryStatus {
    int64_t WorkingSet = 0;
    int64_t AvailablePhysical = 0;
};

class TBM32CacheManager : public TRefObj {
public:
    static constexpr int64_t DefaultBudget = 644245094; // 0.6 GiB
    static constexpr int64_t DefaultReserve = 104857600; // 100 MiB

    TBM32CacheManager();

    // Takes the bitmap (the variable becomes null) and gives an entry with one share
    // and one reference for the caller: an existing entry of the same picture (the
    // given bitmap is then freed at once), else a new one. Null gives null.
    TCachedBM32* AddBitmap(std::unique_ptr<TBitmap32>& Bitmap);
    // Drops the caller's share and reference; the variable becomes null. An entry
    // with neither shares nor locks left leaves the cache.
    void ReleaseEntry(TCachedBM32*& Entry);

    // The smaller of Budget less the working set and the available physical memory
    // less Reserve; negative when over.
    int64_t Available() const;
    // Frees what Needed bytes lack of Available, purging at least.
    void EnsureRoom(int64_t Needed);
    // Purges, then parks least recently used unlocked bitmaps until more than Amount
    // bytes are freed (none for Amount 0).
    void FreeMemory(int64_t Amount);
    // Purges, and frees the deficit when over.
    void Trim();

    int64_t Budget() const { return FBudget; }
    void SetBudget(int64_t Bytes) { FBudget = Bytes; }
    int64_t Reserve() const { return FReserve; }
    void SetReserve(int64_t Bytes) { FReserve = Bytes; }
    // Replaces how memory is measured (tests measure the cache's own bytes).
    void SetMemoryProbe(std::function<TCacheMemoryStatus()> Probe) { FMemoryProbe = std::move(Probe); }
    // Replaces the clock of LastUsed (a date-time in days).
    void SetClock(std::function<double()> Clock) { FClock = std::move(Clock); }
    double Now() const { return FClock(); }

    int EntryCount() const;
    // Bytes every entry holds now.
    int64_t HeldBytes() const;

protected:
    ~TBM32CacheManager() override;

private:
    void Purge();
    void PackOut(int64_t Amount);

    mutable std::mutex FLock;
    std::vector<TCachedBM32*> FEntries;
    int64_t FBudget = DefaultBudget;
    int64_t FReserve = DefaultReserve;
    std::function<TCacheMemoryStatus()> FMemoryProbe;
    std::function<double()> FClock;
};

// The one manager of the program.
TBM32CacheManager& BM32CacheManager();

// The handle: gives the bitmap to a manager and keeps the entry it returns; the
// caller must not use its bitmap afterwards (it may have been freed as a duplicate).
class TSharedCachedBM32 : public TReleaseObj, public ISharedCachedBM32 {
public:
    explicit TSharedCachedBM32(std::unique_ptr<TBitmap32> Bitmap, TBM32CacheManager& Manager = BM32CacheManager());

    TBitmap32* Lock() override;
    void Unlock(TBitmap32*& Bitmap) override;

    // The entry behind the handle (null without a bitmap).
    const TCachedBM32* Entry() const { return FEntry; }

protected:
    ~TSharedCachedBM32() override;

private:
    TRef<TBM32CacheManager> FManager;
    TCachedBM32* FEntry = nullptr;
};
