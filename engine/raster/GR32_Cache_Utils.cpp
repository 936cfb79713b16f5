/*
 * Manages one shared set of cached bitmaps. AddBitmap builds an entry, then either keeps it or
 * hands out an existing entry of the same picture, found by size, hash, alpha form and a byte
 * compare. Handles lock an entry to get its pixels: a parked entry is rebuilt from its packed
 * stream after EnsureRoom makes space. Every Unlock calls Trim, which drops entries with no shares
 * or locks left and, when Available turns negative, parks the least recently used unlocked
 * bitmaps. The entry list is guarded by FLock; memory readings and the clock come from replaceable
 * functions.
 */
#include "GR32_Cache_Utils.h"

#include "ByteStream.h"
#include "GR32_Pack.h"
#include "ProcessMemory.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace {

// Callers pass only 15 and 13; R must stay within 1 to 31, because shifting a 32-bit value by 32
// is undefined.
uint32_t RotateLeft(uint32_t X, int R)
{
    return (X << R) | (X >> (32 - R));
}

// Whole 4-byte blocks are read with memcpy, so the data need not be aligned and the block value
// follows the machine's byte order. For Length 7 there is one block and a 3-byte tail.
uint32_t Murmur3(const uint8_t* Data, int64_t Length)
{
    constexpr uint32_t c1 = 0xcc9e2d51;
    constexpr uint32_t c2 = 0x1b873593;
    uint32_t h = 0;
    const int64_t blocks = Length / 4;
    for (int64_t i = 0; i < blocks; ++i) {
        uint32_t k;
        std::memcpy(&k, Data + 4 * i, 4);
        k = RotateLeft(k * c1, 15) * c2;
        h = RotateLeft(h ^ k, 13) * 5 + 0xe6546b64;
    }
    const uint8_t* tail = Data + 4 * blocks;
    uint32_t k = 0;
    // A Length that is a multiple of 4 matches no case and mixes no tail.
    switch (Length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= RotateLeft(k * c1, 15) * c2;
    }
    // Only the low 32 bits of Length are mixed in.
    h ^= uint32_t(Length);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

double CurrentDateTime()
{
    // Days since 30 December 1899, the date-time the entries' LastUsed is kept in.
    constexpr double EpochOffsetDays = 25569.0;
    // Dividing milliseconds by 86,400,000 gives days, so twelve hours past the Unix epoch yields
    // 25569.5.
    return EpochOffsetDays + double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0;
}

TCacheMemoryStatus SystemMemory()
{
    return { plat::ProcessWorkingSetBytes(), plat::AvailablePhysicalBytes() };
}

} // namespace

uint32_t HashPixels(const TBitmap32& Bitmap)
{
    if (Bitmap.Empty())
        return 0;
    return Murmur3(reinterpret_cast<const uint8_t*>(Bitmap.Bits()), Bitmap.PixelCount() * 4);
}

TCachedBM32::TCachedBM32(std::unique_ptr<TBitmap32> Bitmap, TBM32CacheManager& Manager)
    : FManager(Manager)
    , FBitmap(std::move(Bitmap))
{
    // These copies still describe the picture after Park frees FBitmap, so SamePicture and Lock's
    // EnsureRoom keep working on parked entries.
    FWidth = FBitmap->Width();
    FHeight = FBitmap->Height();
    FByteSize = FBitmap->PixelCount() * 4;
    FHash = HashPixels(*FBitmap);
    FForm = FBitmap->Form();
    FLastUsed = FManager.Now();
}

int64_t TCachedBM32::HeldBytes() const
{
    return (FBitmap ? FBitmap->PixelCount() * 4 : 0) + (FPackedStream ? FPackedStream->Size() : 0);
}

// The lock is counted even when restoring fails and null is returned, so the caller must still
// Unlock. Refreshing LastUsed moves the entry to the back of PackOut's order.
TBitmap32* TCachedBM32::Lock()
{
    ++FLockCount;
    FLastUsed = FManager.Now();
    if (FBitmap == nullptr && FPackedStream != nullptr) {
        FManager.EnsureRoom(FByteSize);
        FBitmap = ReadPacked();
    }
    return FBitmap.get();
}

void TCachedBM32::Unlock()
{
    // The count is clamped at zero, so an extra Unlock does no harm. Trim may then park this very
    // entry.
    FLockCount = std::max(FLockCount - 1, 0);
    FManager.Trim();
}

std::unique_ptr<TBitmap32> TCachedBM32::ReadPacked() const
{
    // A write or an earlier read leaves the stream position at its end.
    FPackedStream->SetPosition(0);
    return ReadPackedBitmap32(*FPackedStream, FForm);
}

bool TCachedBM32::SamePicture(const TCachedBM32& Other) const
{
    // The cheap fields are compared first, so memcmp runs only when all of them match. A parked
    // Other has no bitmap, and the method then returns false.
    if (FWidth != Other.FWidth || FHeight != Other.FHeight || FHash != Other.FHash || FForm != Other.FForm)
        return false;
    // Equal hashes are not proof: compare the pixels, unpacking a parked entry's.
    std::unique_ptr<TBitmap32> unpacked;
    const TBitmap32* mine = FBitmap.get();
    if (mine == nullptr) {
        if (FPackedStream == nullptr || (unpacked = ReadPacked()) == nullptr)
            return false;
        mine = unpacked.get();
    }
    const TBitmap32* theirs = Other.FBitmap.get();
    return theirs != nullptr && std::memcmp(mine->Bits(), theirs->Bits(), size_t(FByteSize)) == 0;
}

bool TCachedBM32::Park()
{
    if (FPackedStream == nullptr) {
        try {
            auto stream = std::make_unique<plat::TMemoryStream>();
            // If packing throws, the new stream is dropped and the bitmap is kept.
            WritePackedBitmap32(FBitmap.get(), *stream);
            FPackedStream = std::move(stream);
        } catch (const std::exception&) {
            return false;
        }
    }
    FBitmap.reset();
    return true;
}

TBM32CacheManager::TBM32CacheManager()
    : FMemoryProbe(SystemMemory)
    , FClock(CurrentDateTime)
{
}

TBM32CacheManager::~TBM32CacheManager()
{
    std::lock_guard guard(FLock);
    ReleaseListItems(&FEntries);
}

TCachedBM32* TBM32CacheManager::AddBitmap(std::unique_ptr<TBitmap32>& Bitmap)
{
    if (Bitmap == nullptr)
        return nullptr;
    // Hashing happens here, outside the lock. Only the search and the insert run under FLock.
    auto* entry = new TCachedBM32(std::move(Bitmap), *this);
    TCachedBM32* used = entry;
    {
        std::lock_guard guard(FLock);
        auto found = std::find_if(
            FEntries.begin(), FEntries.end(), [entry](const TCachedBM32* e) { return e->SamePicture(*entry); });
        if (found != FEntries.end())
            used = *found;
        else
            FEntries.push_back(entry);
    }
    if (used != entry)
        TReleaseObj::Release(entry);
    ++used->FShareCount;
    return TReleaseObj::AddRef(used);
}

void TBM32CacheManager::ReleaseEntry(TCachedBM32*& Entry)
{
    if (Entry == nullptr)
        return;
    Entry->FShareCount = std::max(Entry->FShareCount - 1, 0);
    // A locked entry stays in the list; a later Purge removes it once it is unlocked.
    if (Entry->FShareCount <= 0 && Entry->FLockCount <= 0) {
        std::lock_guard guard(FLock);
        auto found = std::find(FEntries.begin(), FEntries.end(), Entry);
        if (found != FEntries.end()) {
            FEntries.erase(found);
            TReleaseObj::Release(Entry);
        }
    }
    TReleaseObj::Release(std::exchange(Entry, nullptr));
}

int64_t TBM32CacheManager::Available() const
{
    const TCacheMemoryStatus status = FMemoryProbe();
    // With a budget of 600 MB and a working set of 650 MB, the first term is -50 MB. It wins over
    // 900 MB of physical headroom, so the result is -50 MB.
    return std::min(FBudget - status.WorkingSet, status.AvailablePhysical - FReserve);
}

void TBM32CacheManager::EnsureRoom(int64_t Needed)
{
    // If Needed is 10 MB and Available is 4 MB, 6 MB is freed. A result of exactly zero still
    // purges.
    const int64_t lacking = Needed - Available();
    if (lacking >= 0)
        FreeMemory(lacking);
}

void TBM32CacheManager::FreeMemory(int64_t Amount)
{
    Purge();
    if (Amount != 0)
        PackOut(Amount);
}

void TBM32CacheManager::Trim()
{
    Purge();
    const int64_t available = Available();
    if (available < 0)
        FreeMemory(-available);
}

void TBM32CacheManager::Purge()
{
    std::lock_guard guard(FLock);
    // Walking backwards keeps each erase from shifting entries that have not been visited yet.
    for (size_t i = FEntries.size(); i-- > 0;) {
        TCachedBM32* entry = FEntries[i];
        // A locked entry is in use even when its last handle has gone.
        if (entry->FShareCount <= 0 && entry->FLockCount <= 0) {
            FEntries.erase(FEntries.begin() + long(i));
            TReleaseObj::Release(entry);
        }
    }
}

void TBM32CacheManager::PackOut(int64_t Amount)
{
    std::lock_guard guard(FLock);
    // Sorting a copy leaves FEntries' order untouched, and the oldest LastUsed comes first.
    std::vector<TCachedBM32*> order = FEntries;
    std::sort(order.begin(), order.end(),
        [](const TCachedBM32* a, const TCachedBM32* b) { return a->FLastUsed < b->FLastUsed; });
    int64_t freed = 0;
    for (TCachedBM32* entry : order) {
        if (entry->FLockCount > 0 || entry->FBitmap == nullptr)
            continue;
        const int64_t before = entry->HeldBytes();
        if (!entry->Park())
            continue;
        // A 4 MB bitmap that packs to 1 MB frees 3 MB. One that already has a packed copy frees
        // the full 4 MB.
        freed += before - entry->HeldBytes();
        // A non-positive Amount never stops the loop, so every eligible entry is parked.
        if (Amount > 0 && freed > Amount)
            break;
    }
}

int TBM32CacheManager::EntryCount() const
{
    std::lock_guard guard(FLock);
    return int(FEntries.size());
}

int64_t TBM32CacheManager::HeldBytes() const
{
    std::lock_guard guard(FLock);
    int64_t total = 0;
    for (const TCachedBM32* entry : FEntries)
        total += entry->HeldBytes();
    return total;
}

TBM32CacheManager& BM32CacheManager()
{
    // A function-local static is created once on first call, and that initialisation is
    // thread-safe.
    static TRef<TBM32CacheManager> manager = MakeRef<TBM32CacheManager>();
    return *manager;
}

TSharedCachedBM32::TSharedCachedBM32(std::unique_ptr<TBitmap32> Bitmap, TBM32CacheManager& Manager)
    : FManager(&Manager)
    , FEntry(Manager.AddBitmap(Bitmap))
{
}

TSharedCachedBM32::~TSharedCachedBM32()
{
    FManager->ReleaseEntry(FEntry);
}

TBitmap32* TSharedCachedBM32::Lock()
{
    return FEntry != nullptr ? FEntry->Lock() : nullptr;
}

void TSharedCachedBM32::Unlock(TBitmap32*& Bitmap)
{
    // The caller's pointer is cleared first, because Unlock's Trim may park the bitmap and free
    // it.
    Bitmap = nullptr;
    if (FEntry != nullptr)
        FEntry->Unlock();
}
