#include "LZW_Module.h"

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

} // namespace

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
    FNextCode = FirstStringCode;
    FCodeWidth = 9;
}

void TLZW::Put(uint32_t Code)
{
    FBits = (FBits << FCodeWidth) | Code;
    FBitCount += FCodeWidth;
    while (FBitCount >= 8) {
        FBitCount -= 8;
        *FOut++ = static_cast<uint8_t>(FBits >> FBitCount);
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
        for (size_t I = 1; I < Count; ++I) {
            const uint32_t Byte = Bytes[I];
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
            if (Found)
                continue;
            Put(Current);
            FSlots[Slot] = { Key, static_cast<uint16_t>(FNextCode), FStamp };
            Added();
            Current = Byte;
        }
        Put(Current);
        // A reader adds a string for every code but the first after a clear, the last
        // one included, and reads the end code at the width that string gives.
        if (FNextCode > FirstStringCode)
            Added();
    }
    Put(EndCode);
    if (FBitCount > 0)
        *FOut++ = static_cast<uint8_t>(FBits << (8 - FBitCount));
    return static_cast<size_t>(FOut - Start);
}
