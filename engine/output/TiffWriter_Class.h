#pragma once

#include "LZW_Module.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace plat {
class TSaveFileStream;
}

// Writes a little-endian baseline TIFF one pixel row at a time, so that an image much
// larger than memory can be written: one strip per row, four 8-bit samples per pixel
// (RGB with an extra sample, or CMYK), uncompressed or LZW with horizontal
// differencing. The file appears under its name only when Finish succeeds; until then
// an existing file of that name is left as it was.
class TTiffWriter32 {
public:
    TTiffWriter32();
    ~TTiffWriter32();
    TTiffWriter32(const TTiffWriter32&) = delete;
    TTiffWriter32& operator=(const TTiffWriter32&) = delete;

    // False for an empty name, a size below 1 pixel, a file that cannot be created, or
    // one whose tables alone would not fit 4 GiB. A numerator of 0 or below means 96
    // over 1, a denominator below 1 means 1; photometric 2 is RGB, any other CMYK.
    bool Begin(const std::string& FileName, int32_t Width, int32_t Height, int32_t ResNumerator, int32_t ResDenominator,
        int32_t Photometric, bool Uncompressed);
    // Writes the next row of 4 x width bytes (blue, green, red, alpha for RGB; C, M, Y,
    // K for CMYK); the row is changed in place. Rows beyond the height are ignored.
    // False when the row cannot be written, is too short, or would take the file past
    // 4 GiB; the writer then writes nothing more and Finish fails.
    bool WriteRow(std::span<uint8_t> Row);
    // Writes the strip tables and puts the file in place; false (and no file) when a
    // row is missing or failed, or the file cannot be completed.
    bool Finish();
    // Why the last Begin, WriteRow or Finish failed where the file was to blame, such
    // as the system's reason for a write it refused; empty after one that succeeded.
    const std::string& ErrorText() const { return FErrorText; }

    // The largest file the 32-bit offsets describe; tests lower it.
    int64_t MaxFileSize = int64_t(1) << 32;

private:
    bool Fail(std::string Reason);
    void WriteDirectory();
    bool WriteStrip(const uint8_t* Bytes, size_t Count);

    std::unique_ptr<plat::TSaveFileStream> FFile;
    TLZW FLZW;
    uint32_t FWidth = 0;
    uint32_t FHeight = 0;
    uint32_t FResNumerator = 0;
    uint32_t FResDenominator = 0;
    uint16_t FPhotometric = 2;
    bool FUncompressed = false;
    uint32_t FRowsWritten = 0;
    int64_t FPosition = 0;
    int64_t FStripTablesAt = 0;
    // Where the values of the StripOffsets and StripByteCounts entries lie, which hold
    // the single strip itself in an image of one row.
    int64_t FOffsetsEntryValueAt = 0;
    int64_t FCountsEntryValueAt = 0;
    std::vector<uint32_t> FStripOffsets;
    std::vector<uint32_t> FStripByteCounts;
    std::vector<uint8_t> FEncoded;
    std::string FErrorText;
};
