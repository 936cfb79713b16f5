#pragma once

#include "cmf_class.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace plat {
class TStream;
}

class TBitmap32;
class TDataStream;

// The cmf file and the contour file.
//
// A cmf file is a run of sections followed by a 152-byte trailer at its very end
// that gives their offsets (positions in the stream as written): colours,
// gradients, textures, the nodes in pre-order, and the 1304-byte document
// information. All numbers are little-endian.
//
// A contour file (".kxgeo") is a 16-byte header (magic, version 1, the number of
// curves, 0) followed by one stored curve per curve.

constexpr uint32_t cmfTrailerMagic = 0x9C0E58B8u;
constexpr uint32_t cmfVersion = 1;
constexpr int64_t cmfTrailerSize = 152;
constexpr int32_t cmfDocInfoSize = 1304;
constexpr int32_t cmfObjectHeadSize = 12;
// Image tags of the object section.
constexpr int32_t cmfTagMainCurve = 1;
constexpr int32_t cmfTagOutlineCurve = 2;
constexpr int32_t cmfTagClipCurve = 3;
constexpr int32_t cmfTagOldBitmap = 4;
constexpr int32_t cmfTagBitmap = 5;
constexpr int32_t cmfTagSourceStream = 6;
// Source streams longer than this are neither written nor read.
constexpr int64_t cmfMaxSourceStreamSize = 524288000;
// Trees nested deeper than this are refused by the reader.
constexpr int cmfMaxTreeDepth = 1000;

constexpr uint32_t CurveListMagic = 0x2F339B0D;
constexpr uint32_t CurveListVersion = 1;
constexpr int64_t CurveListHeaderSize = 16;
// A stored point count above this reads as no curve.
constexpr int32_t CurveListMaxPoints = 1000000;

struct TcmfTrailer {
    uint32_t Magic = 0;
    uint32_t Version = 0;
    int32_t GradientCount = 0;
    int32_t TextureCount = 0;
    int32_t ColorCount = 0;
    int32_t NodeCount = 0;
    int32_t DocInfoSize = 0;
    int64_t GradientOffset = 0;
    int64_t TextureOffset = 0;
    int64_t ColorOffset = 0;
    int64_t ObjectOffset = 0;
    int64_t DocInfoOffset = 0;
};

// Performs one read or one write of a cmf document. It never owns the caller's
// stream.
class TcmfWriter {
public:
    // Writes the document from the stream's position. True when the trailer was
    // written in full; false for a null document. Textures whose blob cannot be
    // written are left out (and not counted).
    bool WriteDocument(const TcmfFile* Document, plat::TStream& Stream);
    // A new document, or null with ErrorText saying why: a stream too short for the
    // trailer, a wrong magic, no nodes, a parent index that does not come before
    // its node, or a tree nested too deep. Sections that end early keep what was
    // read before.
    TRef<TcmfFile> ReadDocument(plat::TStream& Stream);

    const std::string& ErrorText() const { return FErrorText; }

private:
    void WriteTextures(TDataStream& Data, const TcmfFile& Document);
    void WriteNode(TDataStream& Data, TcmfGeneric& Node);
    void WriteDocInfo(TDataStream& Data, const TcmfFile& Document);
    void WriteTrailer(TDataStream& Data, bool& Complete);
    TRef<TcmfFile> Fail(std::string Text);

    TcmfTrailer FTrailer;
    std::string FErrorText;
};

// The trailer's stored form.
std::vector<uint8_t> cmfTrailerToBytes(const TcmfTrailer& Trailer);
TcmfTrailer cmfTrailerFromBytes(std::span<const uint8_t> Bytes);

// Writes the common block's 148 bytes.
void WriteCommonBlock(TDataStream& Data, const TcmfCommonBlock& Block);
// False on a short read.
bool ReadCommonBlock(TDataStream& Data, TcmfCommonBlock& Block);

// Writes a contour file; nothing at all for an empty list.
void WriteCurveList(plat::TStream& Stream, std::span<const TGeoCurve* const> Curves);
// The curves of a contour file; empty for a wrong magic or when no curve was read.
// Records with no points (or more than CurveListMaxPoints) give no curve; a record
// that ends early ends the list.
std::vector<std::unique_ptr<TGeoCurve>> ReadCurveList(plat::TStream& Stream);

// A job's preview picture: the bitmap's colours as a JPEG file image of the given
// quality (1..100; callers pass 80), written at the stream's position. False, and
// nothing written, for an empty bitmap.
bool SaveBitmap32ToJPEGStream(plat::TStream& Stream, const TBitmap32& Bitmap, int Quality);
