#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The string-table encoder of TIFF LZW for one strip: codes of 9 to 12 bits packed
// from the most significant bit of each byte, 256 clear and 257 end of information,
// the code width growing one code early as TIFF readers expect.
class TLZW {
public:
    TLZW();

    // The most bytes EncodeRow can produce from Count bytes: one code per byte at most,
    // plus the clear codes and the end code, at 12 bits each.
    static size_t MaxEncodedLength(size_t Count);

    // Encodes Count bytes into Out, which holds at least MaxEncodedLength(Count) bytes;
    // returns the encoded length, counting a last byte that is only partly filled.
    size_t EncodeRow(const uint8_t* Bytes, size_t Count, uint8_t* Out);

private:
    static constexpr int HashBits = 13;
    static constexpr uint32_t HashSize = 1u << HashBits;
    // Longer than any string a table can hold.
    static constexpr size_t MaxRunLength = 4096;

    // One (prefix code, byte) string of the table, valid while its stamp is current.
    struct TSlot {
        uint32_t Key;
        uint16_t Code;
        uint16_t Stamp;
    };

    void ResetTable();
    void Put(uint32_t Code);
    // Counts the code just assigned: a wider code from 511, 1023 and 2047 on, and a
    // clear code and a new table at 4093.
    void Added();
    // Extends the string of Length copies of Byte by Count more copies; returns the
    // length of the string then current.
    uint32_t ExtendRun(uint8_t Byte, uint32_t Length, size_t Count);
    uint32_t RunCode(uint8_t Byte, uint32_t Length) const;

    // Strings that are not a repeated single byte.
    std::array<TSlot, HashSize> FSlots {};
    uint16_t FStamp = 0;
    // Strings of one byte repeated: for each byte, the longest such string in the table
    // and the codes of the lengths from 2 up to it, at Byte * MaxRunLength + length.
    // Flat areas become long runs of equal bytes after differencing, and this lets a
    // run be matched without a table lookup per byte.
    std::array<uint16_t, 256> FRunTop {};
    std::unique_ptr<uint16_t[]> FRunCodes;
    uint32_t FNextCode = 258;
    int FCodeWidth = 9;
    uint64_t FBits = 0;
    int FBitCount = 0;
    uint8_t* FOut = nullptr;
};
