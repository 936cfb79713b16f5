#include "ReservedMemory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace plat {

namespace {

std::atomic<TReservedMemory::THeldWatch> HeldWatch { nullptr };

void TellHeld(uint64_t Before, uint64_t After)
{
    if (Before == After)
        return;
    if (const TReservedMemory::THeldWatch watch = HeldWatch.load(std::memory_order_relaxed))
        watch(Before, After);
}

uint64_t PageBytes()
{
    static const auto bytes = uint64_t(::sysconf(_SC_PAGESIZE));
    return bytes;
}

uint64_t PageStart(uint64_t Offset)
{
    return Offset / PageBytes() * PageBytes();
}

uint64_t PageEnd(uint64_t Offset)
{
    return (Offset + PageBytes() - 1) / PageBytes() * PageBytes();
}

uint64_t LargePageEnd(uint64_t Offset)
{
    return (Offset + TReservedMemory::LargePageBytes - 1) / TReservedMemory::LargePageBytes
        * TReservedMemory::LargePageBytes;
}

// The whole pages a reservation of Size bytes maps; 0 where no address space holds it.
uint64_t MappedBytes(uint64_t Size)
{
    const uint64_t mapped = Size >= TReservedMemory::LargePageBytes ? LargePageEnd(Size) : PageEnd(Size);
    return mapped < Size || mapped > uint64_t(SIZE_MAX) ? 0 : mapped;
}

// One large reservation that has ended, kept with the pages it held from its start as
// they are, for the next owner that writes what it uses before reading it: as the C
// library's allocator keeps a block of up to 32 MiB given back for the next like it,
// so that an image read after another is not held up by the system clearing and
// mapping each of its pages afresh. Their protection is left alone too: on a virtual
// machine, changing it page by page costs about as much as fresh pages.
struct TKeptReservation {
    uint8_t* Bytes = nullptr;
    uint64_t Mapped = 0;
    uint64_t Held = 0;
};

constexpr uint64_t MostKeptBytes = uint64_t(32) << 20;

std::mutex KeptLock;
TKeptReservation Kept;

// The kept reservation, where one of at least Mapped bytes is kept.
TKeptReservation TakeKept(uint64_t Mapped)
{
    const std::lock_guard<std::mutex> lock(KeptLock);
    if (Kept.Bytes == nullptr || Kept.Mapped < Mapped)
        return {};
    return std::exchange(Kept, {});
}

void Unmap(const TKeptReservation& Reservation)
{
    if (Reservation.Bytes == nullptr)
        return;
    ::munmap(Reservation.Bytes, size_t(Reservation.Mapped));
    TellHeld(Reservation.Held, 0);
}

void Keep(const TKeptReservation& Reservation)
{
    TKeptReservation older;
    {
        const std::lock_guard<std::mutex> lock(KeptLock);
        older = std::exchange(Kept, Reservation);
    }
    Unmap(older);
}

// The kept reservation given back to the system, before a large reservation that
// does not take it over, or where the system has not enough memory or address space
// for what is asked; false when none was kept.
bool GiveUpKept()
{
    const TKeptReservation kept = TakeKept(0);
    Unmap(kept);
    return kept.Bytes != nullptr;
}

} // namespace

TReservedMemory::~TReservedMemory()
{
    Free();
}

TReservedMemory::TReservedMemory(TReservedMemory&& Other) noexcept
    : FBytes(std::exchange(Other.FBytes, nullptr))
    , FSize(std::exchange(Other.FSize, 0))
    , FMapped(std::exchange(Other.FMapped, 0))
    , FUsableStart(std::exchange(Other.FUsableStart, 0))
    , FUsableEnd(std::exchange(Other.FUsableEnd, 0))
    , FHeldEnd(std::exchange(Other.FHeldEnd, 0))
{
}

TReservedMemory& TReservedMemory::operator=(TReservedMemory&& Other) noexcept
{
    if (this != &Other) {
        Free();
        FBytes = std::exchange(Other.FBytes, nullptr);
        FSize = std::exchange(Other.FSize, 0);
        FMapped = std::exchange(Other.FMapped, 0);
        FUsableStart = std::exchange(Other.FUsableStart, 0);
        FUsableEnd = std::exchange(Other.FUsableEnd, 0);
        FHeldEnd = std::exchange(Other.FHeldEnd, 0);
    }
    return *this;
}

bool TReservedMemory::Reserve(uint64_t Size)
{
    Free();
    const uint64_t mapped = MappedBytes(Size);
    if (mapped == 0)
        return false;
    if (mapped >= LargePageBytes)
        GiveUpKept();
    if (!(Map(mapped) || (GiveUpKept() && Map(mapped))))
        return false;
    FSize = Size;
    return true;
}

bool TReservedMemory::ReserveForOverwrite(uint64_t Size)
{
    Free();
    const uint64_t mapped = MappedBytes(Size);
    const TKeptReservation kept = mapped >= LargePageBytes ? TakeKept(mapped) : TKeptReservation {};
    if (kept.Bytes == nullptr)
        return Reserve(Size);
    if (kept.Mapped > mapped)
        ::munmap(kept.Bytes + mapped, size_t(kept.Mapped - mapped));
    FBytes = kept.Bytes;
    FSize = Size;
    FMapped = mapped;
    FHeldEnd = std::min(kept.Held, mapped);
    TellHeld(kept.Held, FHeldEnd);
    return true;
}

bool TReservedMemory::Map(uint64_t Mapped)
{
    // Address space only: pages that cannot be written are neither held nor counted
    // against the memory the system may hand out until they are made writable. Large
    // pages are placed on their bound here: the system may place them a small page
    // off it, and then takes none of them as a large page.
    const uint64_t slack = Mapped >= LargePageBytes ? LargePageBytes - PageBytes() : 0;
    void* bytes = ::mmap(nullptr, size_t(Mapped + slack), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        return false;
    const auto start = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t bound = slack == 0 ? start : uintptr_t(LargePageEnd(start));
    if (bound > start)
        ::munmap(bytes, bound - start);
    if (start + slack > bound)
        ::munmap(reinterpret_cast<void*>(bound + Mapped), start + slack - bound);
    FBytes = reinterpret_cast<uint8_t*>(bound);
#ifdef MADV_HUGEPAGE
    if (Mapped >= LargePageBytes)
        ::madvise(FBytes, size_t(Mapped), MADV_HUGEPAGE);
#endif
    FMapped = Mapped;
    return true;
}

bool TReservedMemory::MakeUsable(uint64_t Start, uint64_t End)
{
    const uint64_t before = HeldMemory();
    const bool made = Widen(Start, End);
    TellHeld(before, HeldMemory());
    return made;
}

bool TReservedMemory::Widen(uint64_t Start, uint64_t End)
{
    if (Start > End || End > FSize)
        return false;
    uint64_t start = PageStart(Start), end = PageEnd(End);
    if (FUsableEnd > FUsableStart) {
        start = std::min(start, FUsableStart);
        end = std::max(end, FUsableEnd);
    }
    if (start == end || (start == FUsableStart && end == FUsableEnd))
        return true;
    // Only the pages not yet usable: those below the span, then those above it.
    const bool none = FUsableEnd == FUsableStart;
    const uint64_t keptStart = none ? end : FUsableStart, keptEnd = none ? end : FUsableEnd;
    if (!Writable(start, keptStart))
        return false;
    if (!Writable(keptEnd, end)) {
        Unusable(start, keptStart);
        return false;
    }
    FUsableStart = start;
    FUsableEnd = end;
    return true;
}

uint64_t TReservedMemory::HeldBytes() const
{
    const bool usableFromHeld = FUsableEnd > FUsableStart && FUsableStart <= FHeldEnd;
    return usableFromHeld ? std::max(FHeldEnd, FUsableEnd) : FHeldEnd;
}

uint64_t TReservedMemory::HeldMemory() const
{
    const uint64_t usableWithinHeld = FUsableStart < FHeldEnd ? std::min(FHeldEnd, FUsableEnd) - FUsableStart : 0;
    return FHeldEnd + UsableBytes() - usableWithinHeld;
}

void TReservedMemory::GiveBackFrom(uint64_t From)
{
    const uint64_t before = HeldMemory();
    if (FHeldEnd > PageEnd(From))
        Unusable(PageEnd(From), FHeldEnd);
    const uint64_t end = std::max(PageEnd(std::min(From, FUsableEnd)), FUsableStart);
    if (end != FUsableEnd) {
        Unusable(end, FUsableEnd);
        FUsableEnd = end;
    }
    TellHeld(before, HeldMemory());
}

bool TReservedMemory::Writable(uint64_t From, uint64_t To)
{
    return TakeWritable(From, To) || (GiveUpKept() && TakeWritable(From, To));
}

bool TReservedMemory::TakeWritable(uint64_t From, uint64_t To)
{
    if (From >= To)
        return true;
    if (::mprotect(FBytes + From, size_t(To - From), PROT_READ | PROT_WRITE) != 0)
        return false;
#ifdef MADV_POPULATE_WRITE
    // The pages not held yet taken at once rather than each at its first write, which
    // on a virtual machine costs far more. Pages the system cannot give are refused
    // here rather than as they are written; a system that cannot take them at once
    // (EINVAL) takes them as they are written.
    const uint64_t fresh = std::clamp(FHeldEnd, From, To);
    if (fresh < To && ::madvise(FBytes + fresh, size_t(To - fresh), MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
        Unusable(From, To);
        return false;
    }
#endif
    return true;
}

void TReservedMemory::Unusable(uint64_t From, uint64_t To)
{
    // Mapped afresh, so that any page written is given back along with its charge.
    if (From >= To)
        return;
    ::mmap(FBytes + From, size_t(To - From), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    FHeldEnd = std::min(FHeldEnd, From);
}

void TReservedMemory::Watch(THeldWatch Watch)
{
    HeldWatch.store(Watch);
}

void TReservedMemory::Free()
{
    if (FBytes == nullptr)
        return;
    const uint64_t before = HeldMemory();
    const uint64_t held = HeldBytes();
    if (held != 0 && FMapped >= LargePageBytes && FMapped <= MostKeptBytes) {
        Unusable(held, FMapped);
        TellHeld(before, held);
        Keep({ FBytes, FMapped, held });
    } else {
        ::munmap(FBytes, size_t(FMapped));
        TellHeld(before, 0);
    }
    FBytes = nullptr;
    FSize = FMapped = FUsableStart = FUsableEnd = FHeldEnd = 0;
}

} // namespace plat
