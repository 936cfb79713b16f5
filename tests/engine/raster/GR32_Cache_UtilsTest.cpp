/*
 * Tests the shared bitmap cache. Handles made through TBM32CacheManager merge pictures with
 * identical pixels into one entry. When over budget, the cache parks the least recently used
 * unlocked entries as packed copies, restores them on Lock, and drops an entry once its last
 * handle goes. The fixture's memory probe reports only the cache's own held bytes, and its clock
 * ticks once per reading, so parking depends only on the budget and the order of uses. Tests build
 * handles with Handle, look at entries through EntryOf, and trigger trimming through Use or
 * FreeMemory.
 */
#include "GR32_Cache_Utils.h"
#include "SampleBitmaps.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using THandle = TRef<ISharedCachedBM32>;

std::unique_ptr<TBitmap32> Copy(const TBitmap32& bitmap)
{
    return std::make_unique<TBitmap32>(bitmap);
}

// Two pixels are enough to give two pictures chosen values, as the hash-collision test needs.
std::unique_ptr<TBitmap32> TwoPixels(uint32_t first, uint32_t second)
{
    auto bitmap = std::make_unique<TBitmap32>(2, 1);
    bitmap->SetPixel(0, 0, first);
    bitmap->SetPixel(1, 0, second);
    return bitmap;
}

bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    // Sizes are compared first so std::equal never reads past the end of a smaller bitmap.
    return a.Width() == b.Width() && a.Height() == b.Height()
        && std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
}

// A manager whose process holds exactly the cache's bytes and whose clock ticks once
// per reading, so that least recently used is always well defined.
class BitmapCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reported use equals HeldBytes, so trimming reacts to the cache's contents alone and not
        // to the rest of the process.
        FManager->SetMemoryProbe([this] {
            return TCacheMemoryStatus { FManager->HeldBytes(), std::numeric_limits<int64_t>::max() / 2 };
        });
        // Pre-increment makes each reading larger than the last, so no two uses tie for least
        // recently used.
        FManager->SetClock([this] { return ++FTicks; });
    }

    THandle Handle(std::unique_ptr<TBitmap32> bitmap)
    {
        // The manager receives the bitmap here and decides whether it joins an existing entry or
        // starts a new one.
        return THandle::Adopt(new TSharedCachedBM32(std::move(bitmap), *FManager));
    }

    static const TCachedBM32& EntryOf(const THandle& handle)
    {
        // The downcast holds only for handles made by Handle, which always wraps a
        // TSharedCachedBM32.
        return *static_cast<const TSharedCachedBM32*>(handle.get())->Entry();
    }

    // Locks and unlocks, which marks the picture used and trims the cache.
    static void Use(const THandle& handle)
    {
        TBitmap32* bitmap = handle->Lock();
        handle->Unlock(bitmap);
        // Unlock takes the pointer by reference and clears it, which this checks on every use.
        EXPECT_EQ(bitmap, nullptr);
    }

    TRef<TBM32CacheManager> FManager = MakeRef<TBM32CacheManager>();
    double FTicks = 0;
};

} // namespace

TEST_F(BitmapCache, DefaultsAreTheStatedLimits)
{
    EXPECT_EQ(FManager->Budget(), 644245094);
    EXPECT_EQ(FManager->Reserve(), 104857600);
    const uint8_t bytes[] = { 0x21, 0x43, 0x65, 0x87 };
    TBitmap32 one(1, 1);
    // memcpy sets the pixel's bytes directly, so the expected hash depends on these four bytes in
    // memory order.
    std::memcpy(one.Bits(), bytes, 4);
    EXPECT_EQ(HashPixels(one), 0xF55B516Bu);
    EXPECT_EQ(HashPixels(TBitmap32()), 0u);
}

TEST_F(BitmapCache, IdenticalPicturesShareOneEntry)
{
    const TBitmap32 art = sample::FlatArtwork(20, 10);
    THandle first = Handle(Copy(art));
    THandle second = Handle(Copy(art));
    EXPECT_EQ(&EntryOf(first), &EntryOf(second));
    // ShareCount counts the handles sharing the entry, here two over one entry.
    EXPECT_EQ(EntryOf(first).ShareCount(), 2);
    EXPECT_EQ(FManager->EntryCount(), 1);
    THandle other = Handle(Copy(sample::Gradient(20, 10)));
    EXPECT_EQ(FManager->EntryCount(), 2);
}

TEST_F(BitmapCache, EqualHashesOfDifferentPicturesStayApart)
{
    // These pixel pairs hash alike, as the assert below requires, so the manager must compare
    // pixels and not hashes alone.
    THandle first = Handle(TwoPixels(0xFFC8B26B, 0xFF8B3B76));
    THandle second = Handle(TwoPixels(0xFFCA59CB, 0xFF3BAB80));
    ASSERT_EQ(EntryOf(first).Hash(), EntryOf(second).Hash());
    EXPECT_NE(&EntryOf(first), &EntryOf(second));
    TBitmap32* bitmap = second->Lock();
    EXPECT_EQ(bitmap->Pixel(0, 0), 0xFFCA59CBu);
    second->Unlock(bitmap);
    // The same holds against a parked entry, whose pixels come from its packed copy.
    FManager->FreeMemory(1);
    ASSERT_TRUE(EntryOf(first).Parked());
    THandle third = Handle(TwoPixels(0xFFC8B26B, 0xFF8B3B76));
    EXPECT_EQ(&EntryOf(third), &EntryOf(first));
}

TEST_F(BitmapCache, OverBudgetParksLeastRecentlyUsedUnlockedBitmaps)
{
    const TBitmap32 pictures[] = { sample::FlatArtwork(64, 64), sample::SoftAlpha(64, 64), sample::Gradient(64, 64) };
    THandle handles[3];
    for (int i = 0; i < 3; ++i)
        handles[i] = Handle(Copy(pictures[i]));
    // After these uses handles[2] is least recently used, then handles[1], then handles[0].
    Use(handles[1]);
    Use(handles[0]);
    EXPECT_FALSE(EntryOf(handles[2]).Parked()) << "within budget nothing is parked";

    // Room for two and a packed copy: parking the least recently used one is enough.
    FManager->SetBudget(2 * 64 * 64 * 4 + 8000);
    Use(handles[0]);
    // The packed copy must fit in the spare 8000 bytes, otherwise parking one entry would not
    // bring the cache within budget.
    ASSERT_LT(EntryOf(handles[2]).HeldBytes(), 8000);
    EXPECT_TRUE(EntryOf(handles[2]).Parked());
    EXPECT_FALSE(EntryOf(handles[1]).Parked());
    EXPECT_FALSE(EntryOf(handles[0]).Parked());

    // No room at all: everything unlocked goes, the locked bitmap stays.
    TBitmap32* held = handles[1]->Lock();
    FManager->SetBudget(0);
    Use(handles[0]);
    EXPECT_TRUE(EntryOf(handles[0]).Parked());
    EXPECT_FALSE(EntryOf(handles[1]).Parked());
    // While locked, the bitmap keeps its pixels even though a zero budget parks everything else.
    EXPECT_TRUE(SamePixels(*held, pictures[1]));
    handles[1]->Unlock(held);
    // Unlock trims at once, so the entry just released is parked straight away.
    EXPECT_TRUE(EntryOf(handles[1]).Parked());
}

TEST_F(BitmapCache, LockRestoresAParkedBitmapAndKeepsItsPackedCopy)
{
    const TBitmap32 art = sample::SoftAlpha(50, 30);
    THandle handle = Handle(Copy(art));
    FManager->FreeMemory(1);
    const TCachedBM32& entry = EntryOf(handle);
    ASSERT_TRUE(entry.Parked());
    // Kept so the second parking can be shown to hold the same bytes, since the packed copy
    // survives the restore.
    const int64_t packedBytes = entry.HeldBytes();
    EXPECT_LT(packedBytes, art.PixelCount() * 4);

    TBitmap32* bitmap = handle->Lock();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(SamePixels(*bitmap, art));
    EXPECT_TRUE(entry.HasPackedCopy());
    EXPECT_EQ(entry.LockCount(), 1);
    handle->Unlock(bitmap);

    FManager->FreeMemory(1);
    EXPECT_TRUE(entry.Parked());
    EXPECT_EQ(entry.HeldBytes(), packedBytes);
}

TEST_F(BitmapCache, LastHandleTakesItsEntryAlong)
{
    THandle handle = Handle(Copy(sample::Gradient(30, 30)));
    THandle shared = handle;
    FManager->FreeMemory(1);
    handle->Lock();
    TBitmap32* none = nullptr;
    handle->Unlock(none);
    EXPECT_EQ(FManager->EntryCount(), 1);
    // handle and shared are copies of one interface and count as a single share, so the entry goes
    // only when both are reset.
    handle.Reset();
    EXPECT_EQ(FManager->EntryCount(), 1) << "a copy of the interface is no new share";
    shared.Reset();
    EXPECT_EQ(FManager->EntryCount(), 0);
    EXPECT_EQ(FManager->HeldBytes(), 0);
}

// A handle dropped while its bitmap is locked leaves the entry alive until the lock
// ends: trimming in between must not free a bitmap in use.
TEST_F(BitmapCache, PurgeSparesLockedEntries)
{
    const TBitmap32 art = sample::FlatArtwork(16, 16);
    THandle handle = Handle(Copy(art));
    TBitmap32* bitmap = handle->Lock();
    handle.Reset();
    THandle other = Handle(Copy(sample::Gradient(8, 8)));
    FManager->SetBudget(0);
    Use(other);
    // A zero budget would drop the released entry, but its open lock keeps it, so both entries
    // remain.
    EXPECT_EQ(FManager->EntryCount(), 2);
    EXPECT_TRUE(SamePixels(*bitmap, art));
}

TEST_F(BitmapCache, NoBitmapGivesNoEntry)
{
    std::unique_ptr<TBitmap32> none;
    EXPECT_EQ(FManager->AddBitmap(none), nullptr);
    THandle handle = Handle(nullptr);
    // A handle over no bitmap locks to null, and unlocking it leaves the manager without entries.
    EXPECT_EQ(handle->Lock(), nullptr);
    TBitmap32* bitmap = nullptr;
    handle->Unlock(bitmap);
    EXPECT_EQ(FManager->EntryCount(), 0);
}
