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

std::atomic<TReservedMemory::TUsableWatch> UsableWatch { nullptr };

void TellUsable(uint64_t Before, uint64_t After)
{
    if (const TReservedMemory::TUsableWatch watch = UsableWatch.load(std::memory_order_relaxed))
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
    if (Reservation.Bytes != nullptr)
        ::munmap(Reservation.Bytes, size_t(Reservation.Mapped));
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

// The kept reservation given back to the system, where the system has not enough
// memory or address space for what is asked; false when none was kept.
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
    if (mapped == 0 || !(Map(mapped) || (GiveUpKept() && Map(mapped))))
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
    return true;
}

bool TReservedMemory::Map(uint64_t Mapped)
{
    // Address space only: pages that cannot be written are neither held nor counted
    // against the memory the system may hand out until they are made writable.
    void* bytes = ::mmap(nullptr, size_t(Mapped), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        return false;
#ifdef MADV_HUGEPAGE
    if (Mapped >= LargePageBytes)
        ::madvise(bytes, size_t(Mapped), MADV_HUGEPAGE);
#endif
    FBytes = static_cast<uint8_t*>(bytes);
    FMapped = Mapped;
    return true;
}

bool TReservedMemory::MakeUsable(uint64_t Start, uint64_t End)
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
    const uint64_t before = UsableBytes();
    FUsableStart = start;
    FUsableEnd = end;
    TellUsable(before, UsableBytes());
    return true;
}

uint64_t TReservedMemory::HeldBytes() const
{
    const bool usableFromHeld = FUsableEnd > FUsableStart && FUsableStart <= FHeldEnd;
    return usableFromHeld ? std::max(FHeldEnd, FUsableEnd) : FHeldEnd;
}

void TReservedMemory::GiveBackFrom(uint64_t From)
{
    if (FHeldEnd > PageEnd(From))
        Unusable(PageEnd(From), FHeldEnd);
    const uint64_t end = std::max(PageEnd(std::min(From, FUsableEnd)), FUsableStart);
    if (end == FUsableEnd)
        return;
    Unusable(end, FUsableEnd);
    const uint64_t before = UsableBytes();
    FUsableEnd = end;
    TellUsable(before, UsableBytes());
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

void TReservedMemory::Watch(TUsableWatch Watch)
{
    UsableWatch.store(Watch);
}

void TReservedMemory::Free()
{
    if (FBytes == nullptr)
        return;
    TellUsable(UsableBytes(), 0);
    const uint64_t held = HeldBytes();
    if (held != 0 && FMapped >= LargePageBytes && FMapped <= MostKeptBytes) {
        Unusable(held, FMapped);
        Keep({ FBytes, FMapped, held });
    } else {
        ::munmap(FBytes, size_t(FMapped));
    }
    FBytes = nullptr;
    FSize = FMapped = FUsableStart = FUsableEnd = FHeldEnd = 0;
}

} // namespace plat
