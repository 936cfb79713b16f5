#include "ReservedMemory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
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
    }
    return *this;
}

bool TReservedMemory::Reserve(uint64_t Size)
{
    Free();
    const uint64_t mapped = Size >= LargePageBytes ? LargePageEnd(Size) : PageEnd(Size);
    if (mapped == 0 || mapped > uint64_t(SIZE_MAX) || mapped < Size)
        return false;
    // Address space only: pages that cannot be written are neither held nor counted
    // against the memory the system may hand out until they are made writable.
    void* bytes = ::mmap(nullptr, size_t(mapped), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        return false;
#ifdef MADV_HUGEPAGE
    if (mapped >= LargePageBytes)
        ::madvise(bytes, size_t(mapped), MADV_HUGEPAGE);
#endif
    FBytes = static_cast<uint8_t*>(bytes);
    FSize = Size;
    FMapped = mapped;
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

void TReservedMemory::GiveBackFrom(uint64_t From)
{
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
    if (From >= To)
        return true;
    if (::mprotect(FBytes + From, size_t(To - From), PROT_READ | PROT_WRITE) != 0)
        return false;
#ifdef MADV_POPULATE_WRITE
    // The pages taken at once rather than each at its first write, which on a virtual
    // machine costs far more. Pages the system cannot give are refused here rather
    // than as they are written; a system that cannot take them at once (EINVAL)
    // takes them as they are written.
    if (::madvise(FBytes + From, size_t(To - From), MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
        Unusable(From, To);
        return false;
    }
#endif
    return true;
}

void TReservedMemory::Unusable(uint64_t From, uint64_t To)
{
    // Mapped afresh, so that any page written is given back along with its charge.
    if (From < To)
        ::mmap(FBytes + From, size_t(To - From), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

void TReservedMemory::Watch(TUsableWatch Watch)
{
    UsableWatch.store(Watch);
}

void TReservedMemory::Free()
{
    if (FBytes == nullptr)
        return;
    ::munmap(FBytes, size_t(FMapped));
    TellUsable(UsableBytes(), 0);
    FBytes = nullptr;
    FSize = FMapped = FUsableStart = FUsableEnd = 0;
}

} // namespace plat
