#pragma once

#include <cstdint>

namespace plat {

// Address space taken for a block of memory that may grow to a known size without
// ever moving: none of it is usable until a part is made usable, nor held but for the
// pages an owner that overwrites what it uses takes over. The usable part is one span
// of whole pages, which only widens; the address space is given back when the object
// ends, but for one large reservation of up to 32 MiB kept for such an owner. A large
// reservation that does not take over the one kept gives that back before it is made,
// so that an image is never held beside the pages of one read before it.
class TReservedMemory {
public:
    // Told of each change of the memory a reservation holds (the pages it made usable
    // and those it took over), or the one kept for the next owner holds, from Before
    // to After bytes; pages that pass from the kept one to its new owner are told as
    // one change.
    using THeldWatch = void (*)(uint64_t Before, uint64_t After);

    TReservedMemory() = default;
    ~TReservedMemory();
    TReservedMemory(TReservedMemory&& Other) noexcept;
    TReservedMemory& operator=(TReservedMemory&& Other) noexcept;
    TReservedMemory(const TReservedMemory&) = delete;
    TReservedMemory& operator=(const TReservedMemory&) = delete;

    // Address space for Size bytes, none of them usable, in place of any held before;
    // false, nothing reserved, when the system has none to give.
    bool Reserve(uint64_t Size);
    // As Reserve, for an owner that writes every byte it makes usable before it reads
    // it: the pages of a large reservation ended before may be taken over, still held,
    // writable and holding what was written there, which spares the system clearing
    // and mapping fresh ones.
    bool ReserveForOverwrite(uint64_t Size);

    // A reservation of this size or more is made of whole large pages of the size, on
    // their bound (placed there by the reservation itself: newer kernels place large
    // mappings so, Debian 12's 6.1 does not), and spans of them made usable are taken
    // as large pages where the system has them: a virtual machine may charge the first
    // write to each small page far more than the writing itself.
    static constexpr uint64_t LargePageBytes = uint64_t(2) << 20;

    uint8_t* Data() const { return FBytes; }
    uint64_t Size() const { return FSize; }

    // The bytes from Start up to End made usable, with the rest of the pages they lie
    // on and the span between them and those usable before, the pages taken from the
    // system at once; false, the usable span as it was, when the system has not enough
    // memory or the bytes lie beyond the size.
    bool MakeUsable(uint64_t Start, uint64_t End);
    uint64_t UsableBytes() const { return FUsableEnd - FUsableStart; }
    // The bytes from the start whose pages are held already, so that making them
    // usable asks the system for none: those taken over, and those usable from the
    // start.
    uint64_t HeldBytes() const;
    // The usable and held bytes from From on given back to the system, but for the rest
    // of the page From lies on; those before stay as they are.
    void GiveBackFrom(uint64_t From);

    // The one function told of the memory all reservations hold, or none (null).
    static void Watch(THeldWatch Watch);

private:
    bool Widen(uint64_t Start, uint64_t End);
    // The bytes of the pages held: those usable and those taken over.
    uint64_t HeldMemory() const;
    bool Map(uint64_t Mapped);
    bool Writable(uint64_t From, uint64_t To);
    bool TakeWritable(uint64_t From, uint64_t To);
    void Unusable(uint64_t From, uint64_t To);
    void Free();

    uint8_t* FBytes = nullptr;
    uint64_t FSize = 0;
    uint64_t FMapped = 0; // whole pages
    uint64_t FUsableStart = 0;
    uint64_t FUsableEnd = 0;
    uint64_t FHeldEnd = 0; // pages taken over from a reservation ended before
};

} // namespace plat
