#include "LZW_Module.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t ClearCode = 256;
constexpr uint32_t EndCode = 257;
constexpr uint32_t FirstStringCode = 258;
constexpr uint32_t LastStringCode = 4093;
// A table restarts after at most this many strings, each ending one code.
constexpr size_t StringsPerTable = LastStringCode - FirstStringCode;

uint32_t HashOf(uint32_t Key, int Bits)
{
    return (Key * 0x9E3779B1u) >> (32 - Bits);
}

// How many of the Count bytes from Bytes on equal Byte, eight at a time.
size_t LeadingRun(const uint8_t* Bytes, size_t Count, uint8_t Byte)
{
    const uint64_t Pattern = 0x0101010101010101u * Byte;
    size_t I = 0;
    for (; I + 8 <= Count; I += 8) {
        uint64_t Word;
        std::memcpy(&Word, Bytes + I, 8);
        if (const uint64_t Differ = Word ^ Pattern) {
            const int Bit
                = std::endian::native == std::endian::little ? std::countr_zero(Differ) : std::countl_zero(Differ);
            return I + static_cast<size_t>(Bit / 8);
        }
    }
    while (I < Count && Bytes[I] == Byte)
        ++I;
    return I;
}

} // namespace

TLZW::TLZW()
    : FRunCodes(std::make_unique_for_overwrite<uint16_t[]>(256 * MaxRunLength))
{
}

size_t TLZW::MaxEncodedLength(size_t Count)
{
    const size_t Codes = Count + Count / StringsPerTable + 5;
    return (Codes * 12 + 7) / 8;
}

void TLZW::ResetTable()
{
    // A new stamp empties the table without touching it; only its wrap clears it.
    if (++FStamp == 0) {
        FSlots.fill({});
        FStamp = 1;
    }
    FRunTop.fill(1);
    FNextCode = FirstStringCode;
    FCodeWidth = 9;
}

void TLZW::Put(uint32_t Code)
{
    // Whole 32-bit words leave the accumulator, most significant byte first.
    FBits = (FBits << FCodeWidth) | Code;
    FBitCount += FCodeWidth;
    if (FBitCount >= 32) {
        FBitCount -= 32;
        const auto Word = static_cast<uint32_t>(FBits >> FBitCount);
        FOut[0] = static_cast<uint8_t>(Word >> 24);
        FOut[1] = static_cast<uint8_t>(Word >> 16);
        FOut[2] = static_cast<uint8_t>(Word >> 8);
        FOut[3] = static_cast<uint8_t>(Word);
        FOut += 4;
    }
}

void TLZW::Added()
{
    const uint32_t Code = FNextCode++;
    if (Code == LastStringCode) {
        Put(ClearCode);
        ResetTable();
    } else if (Code == (1u << FCodeWidth) - 1) {
        ++FCodeWidth;
    }
}

uint32_t TLZW::RunCode(uint8_t Byte, uint32_t Length) const
{
    return Length == 1 ? Byte : FRunCodes[Byte * MaxRunLength + Length];
}

uint32_t TLZW::ExtendRun(uint8_t Byte, uint32_t Length, size_t Count)
{
    for (;;) {
        const uint32_t Top = FRunTop[Byte];
        if (Length + Count <= Top)
            return static_cast<uint32_t>(Length + Count);
        // The longest run string matches, and one more copy of the byte ends it.
        Count -= Top - Length;
        Put(RunCode(Byte, Top));
        FRunCodes[Byte * MaxRunLength + Top + 1] = static_cast<uint16_t>(FNextCode);
        FRunTop[Byte] = static_cast<uint16_t>(Top + 1);
        Added();
        Length = 1;
        --Count;
    }
}

size_t TLZW::EncodeRow(const uint8_t* Bytes, size_t Count, uint8_t* Out)
{
    uint8_t* const Start = Out;
    FOut = Out;
    FBits = 0;
    FBitCount = 0;
    ResetTable();
    Put(ClearCode);
    if (Count > 0) {
        uint32_t Current = Bytes[0];
        // While the current string is one byte repeated: that byte and the length.
        uint8_t RunByte = Bytes[0];
        uint32_t RunLength = 1;
        size_t I = 1;
        while (I < Count) {
            const uint8_t Byte = Bytes[I];
            if (RunLength > 0 && Byte == RunByte) {
                const size_t Same = LeadingRun(Bytes + I, Count - I, Byte);
                RunLength = ExtendRun(Byte, RunLength, Same);
                Current = RunCode(Byte, RunLength);
                I += Same;
                continue;
            }
            ++I;
            const uint32_t Key = (Current << 8) | Byte;
            uint32_t Slot = HashOf(Key, HashBits);
            bool Found = false;
            while (FSlots[Slot].Stamp == FStamp) {
                if (FSlots[Slot].Key == Key) {
                    Current = FSlots[Slot].Code;
                    Found = true;
                    break;
                }
                Slot = (Slot + 1) & (HashSize - 1);
            }
            if (Found) {
                RunLength = 0;
                continue;
            }
            Put(Current);
            FSlots[Slot] = { Key, static_cast<uint16_t>(FNextCode), FStamp };
            Added();
            Current = Byte;
            RunByte = Byte;
            RunLength = 1;
        }
        Put(Current);
        // A reader adds a string for every code but the first after a clear, the last
        // one included, and reads the end code at the width that string gives.
        if (FNextCode > FirstStringCode)
            Added();
    }
    Put(EndCode);
    for (; FBitCount >= 8; FBitCount -= 8)
        *FOut++ = static_cast<uint8_t>(FBits >> (FBitCount - 8));
    if (FBitCount > 0)
        *FOut++ = static_cast<uint8_t>(FBits << (8 - FBitCount));
    return static_cast<size_t>(FOut - Start);
}
