/*
 * Streams a TIFF to disk row by row. Begin checks the size, opens the stream and writes the
 * header, the resolution rationals, the directory and zeroed room for the strip tables. Each
 * WriteRow reorders and, for LZW, differences the row in place, encodes it if compressed, and
 * appends it as its own strip while recording its offset and length. Finish writes the recorded
 * tables into the reserved room and commits. Failures go through Fail, which drops the stream, so
 * every later WriteRow and Finish returns false.
 */
#include "TiffWriter_Class.h"

#include "SaveFileStream.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

// TIFF field type codes: a 16-bit number, a 32-bit number, and a pair of 32-bit numbers.
enum TTiffType : uint16_t { Short = 3, Long = 4, Rational = 5 };

// One 12-byte directory entry in written order: tag, type, count, then the value itself or the
// offset of the values.
struct TTiffEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    uint32_t Value;
};

constexpr uint16_t StripOffsetsTag = 273;
constexpr uint16_t StripByteCountsTag = 279;
// The directory follows the 8-byte header and the two 8-byte resolution rationals, which lie at 8
// and 16.
constexpr int64_t DirectoryAt = 24;
constexpr const char* TooLarge = "it would be larger than the 4 GiB a TIFF file can hold";

void PutU16(std::vector<uint8_t>& Out, uint32_t Value)
{
    Out.push_back(static_cast<uint8_t>(Value));
    Out.push_back(static_cast<uint8_t>(Value >> 8));
}

void PutU32(std::vector<uint8_t>& Out, uint32_t Value)
{
    PutU16(Out, Value & 0xFFFF);
    PutU16(Out, Value >> 16);
}

// Sizes up to 65535 are SHORT values; larger ones need a LONG.
uint16_t SizeType(uint32_t Size)
{
    return Size > 0xFFFF ? Long : Short;
}

// Each byte of A minus the same byte of B, without borrows between the bytes.
uint32_t SubtractBytes(uint32_t A, uint32_t B)
{
    constexpr uint32_t High = 0x80808080u;
    // Setting each byte's top bit in A and clearing it in B stops borrows crossing bytes; the xor
    // then restores the true top bits. Example: A 0x00000001 and B 0x00000002 give 0x000000FF.
    return ((A | High) - (B & ~High)) ^ ((A ^ ~B) & High);
}

// Puts a row in the file's sample order, pixel by pixel: the first and third byte
// exchanged for RGB, and, when Differencing, each byte less the byte one pixel before.
void PrepareRow(uint8_t* Bytes, size_t Count, bool Rgb, bool Differencing)
{
    // The first and third byte of a pixel, as the pixel reads as a 32-bit number.
    constexpr uint32_t Pair = std::endian::native == std::endian::little ? 0x00FF00FFu : 0xFF00FF00u;
    uint32_t Previous = 0;
    for (size_t I = 0; I < Count; I += 4) {
        uint32_t Pixel;
        std::memcpy(&Pixel, Bytes + I, 4);
        if (Rgb)
            Pixel = std::rotl(Pixel & Pair, 16) | (Pixel & ~Pair);
        const uint32_t Stored = Differencing ? SubtractBytes(Pixel, Previous) : Pixel;
        std::memcpy(Bytes + I, &Stored, 4);
        // The predecessor is the swapped but undifferenced pixel, so a row's first pixel is stored
        // as it is, less 0.
        Previous = Pixel;
    }
}

} // namespace

// Defaulted here, where the stream type is complete, because the unique_ptr member needs that type
// to destroy it.
TTiffWriter32::TTiffWriter32() = default;

TTiffWriter32::~TTiffWriter32() = default;

bool TTiffWriter32::Begin(const std::string& FileName, int32_t Width, int32_t Height, int32_t ResNumerator,
    int32_t ResDenominator, int32_t Photometric, bool Uncompressed)
{
    FFile.reset();
    FErrorText.clear();
    if (FileName.empty() || Width < 1 || Height < 1)
        return false;
    FWidth = static_cast<uint32_t>(Width);
    FHeight = static_cast<uint32_t>(Height);
    FResNumerator = ResNumerator <= 0 ? 96 : static_cast<uint32_t>(ResNumerator);
    // The denominator is kept only with a positive numerator: 0 over 5 becomes 96 over 1.
    FResDenominator = ResNumerator <= 0 || ResDenominator < 1 ? 1 : static_cast<uint32_t>(ResDenominator);
    FPhotometric = Photometric == 2 ? 2 : 5;
    FUncompressed = Uncompressed;
    FRowsWritten = 0;
    FStripOffsets.assign(FHeight, 0);
    FStripByteCounts.assign(FHeight, 0);
    if (!Uncompressed)
        FEncoded.resize(TLZW::MaxEncodedLength(size_t(4) * FWidth) + 1);
    const int64_t Entries = FPhotometric == 2 ? 17 : 16;
    // The 24 bytes before the directory, a 2-byte entry count, 12 bytes per entry and a 4-byte
    // next offset. With 17 entries the tables start at 234, and a 100-row image's first strip
    // starts at 234 + 800 = 1034.
    FStripTablesAt = 12 * Entries + 30;
    FPosition = FStripTablesAt + int64_t(8) * FHeight;
    // This check runs before the stream is created.
    if (FPosition > MaxFileSize)
        return Fail(TooLarge);
    try {
        FFile = std::make_unique<plat::TSaveFileStream>(FileName);
        WriteDirectory();
    } catch (const std::exception& E) {
        return Fail(plat::FailureReason(E));
    }
    return true;
}

void TTiffWriter32::WriteDirectory()
{
    const bool Rgb = FPhotometric == 2;
    const uint32_t Tables = static_cast<uint32_t>(FStripTablesAt);
    // Ascending tags, as TIFF requires; ExtraSamples takes the last place, so every
    // other entry keeps its offset.
    std::vector<TTiffEntry> Entries = {
        { 254, Long, 1, 0 },
        { 256, SizeType(FWidth), 1, FWidth },
        { 257, SizeType(FHeight), 1, FHeight },
        { 258, Short, 1, 8 },
        { 259, Short, 1, FUncompressed ? 1u : 5u },
        { 262, Short, 1, FPhotometric },
        { 266, Short, 1, 1 },
        { StripOffsetsTag, Long, FHeight, Tables },
        { 274, Short, 1, 1 },
        { 277, Short, 1, 4 },
        { 278, Short, 1, 1 },
        { StripByteCountsTag, Long, FHeight, Tables + 4 * FHeight },
        { 282, Rational, 1, 8 },
        { 283, Rational, 1, 16 },
        { 284, Short, 1, 1 },
        { 317, Short, 1, FUncompressed ? 1u : 2u },
    };
    if (Rgb)
        Entries.push_back({ 338, Short, 1, 0 });

    std::vector<uint8_t> Head = { 'I', 'I' };
    PutU16(Head, 42);
    // Entries 282 and 283 point at the resolution pair, which is written twice after this offset.
    PutU32(Head, DirectoryAt);
    for (int I = 0; I < 2; ++I) {
        PutU32(Head, FResNumerator);
        PutU32(Head, FResDenominator);
    }
    PutU16(Head, static_cast<uint32_t>(Entries.size()));
    for (const TTiffEntry& E : Entries) {
        if (E.Tag == StripOffsetsTag)
            FOffsetsEntryValueAt = static_cast<int64_t>(Head.size()) + 8;
        if (E.Tag == StripByteCountsTag)
            FCountsEntryValueAt = static_cast<int64_t>(Head.size()) + 8;
        PutU16(Head, E.Tag);
        PutU16(Head, E.Type);
        PutU32(Head, E.Count);
        PutU32(Head, E.Value);
    }
    PutU32(Head, 0);
    // Zero padding reserves the strip tables, which Finish fills in once every strip's place is
    // known.
    Head.resize(static_cast<size_t>(FPosition), 0);
    FFile->WriteBuffer(Head.data(), Head.size());
}

bool TTiffWriter32::Fail(std::string Reason)
{
    FFile.reset();
    FErrorText = std::move(Reason);
    return false;
}

bool TTiffWriter32::WriteStrip(const uint8_t* Bytes, size_t Count)
{
    // An odd strip gets one zero byte of padding so the next strip starts at an even offset; the
    // recorded byte count stays the unpadded Count.
    const size_t Stored = Count + (Count & 1);
    // This check runs before anything is recorded or written for the strip.
    if (FPosition + static_cast<int64_t>(Stored) > MaxFileSize)
        return Fail(TooLarge);
    FStripOffsets[FRowsWritten] = static_cast<uint32_t>(FPosition);
    FStripByteCounts[FRowsWritten] = static_cast<uint32_t>(Count);
    try {
        FFile->WriteBuffer(Bytes, Count);
        if (Stored != Count)
            FFile->WriteBuffer("", 1);
    } catch (const std::exception& E) {
        return Fail(plat::FailureReason(E));
    }
    FPosition += static_cast<int64_t>(Stored);
    ++FRowsWritten;
    return true;
}

bool TTiffWriter32::WriteRow(std::span<uint8_t> Row)
{
    if (!FFile)
        return false;
    if (FRowsWritten >= FHeight)
        return true;
    const size_t Count = size_t(4) * FWidth;
    if (Row.size() < Count)
        return Fail("a row is shorter than the image is wide");
    uint8_t* Bytes = Row.data();
    PrepareRow(Bytes, Count, FPhotometric == 2, !FUncompressed);
    if (FUncompressed)
        return WriteStrip(Bytes, Count);
    // EncodeRow's result is taken as the number of encoded bytes in FEncoded.
    return WriteStrip(FEncoded.data(), FLZW.EncodeRow(Bytes, Count, FEncoded.data()));
}

bool TTiffWriter32::Finish()
{
    if (!FFile)
        return false;
    if (FRowsWritten < FHeight)
        return Fail("rows of the image are missing");
    std::vector<uint8_t> Tables;
    Tables.reserve(size_t(8) * FHeight);
    // Offsets come first and counts second, matching the entry values Tables and Tables + 4 x
    // height.
    for (uint32_t Offset : FStripOffsets)
        PutU32(Tables, Offset);
    for (uint32_t Count : FStripByteCounts)
        PutU32(Tables, Count);
    try {
        FFile->SetPosition(FStripTablesAt);
        FFile->WriteBuffer(Tables.data(), Tables.size());
        // A single value is read from the entry itself, not from the table.
        if (FHeight == 1) {
            FFile->SetPosition(FOffsetsEntryValueAt);
            FFile->WriteBuffer(Tables.data(), 4);
            FFile->SetPosition(FCountsEntryValueAt);
            FFile->WriteBuffer(Tables.data() + 4, 4);
        }
        FFile->CommitOrFail();
    } catch (const std::exception& E) {
        return Fail(plat::FailureReason(E));
    }
    // Once the stream is dropped, further calls return false.
    FFile.reset();
    return true;
}
