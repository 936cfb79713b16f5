#pragma once

#include "Bitmap32.h"

#include <cstdint>
#include <memory>

namespace plat {
class TStream;
}

// The packed bitmap stream: the stored form of a 32-bit bitmap inside cmf documents
// and parked cache entries, always embedded at a known place in its container (it
// has no magic number of its own). Little-endian:
//   int32 Width, int32 Height, int32 RleSize, int32 NOT RleSize, int32 PackedSize,
//   RleSize bytes: the run-length code of the FastPack pixel stream (rows top first),
//   eight zero bytes.

// Run-length code of bytes: a run of L equal bytes c is c (L = 1), c c (L = 2), or
// c c c and a count byte L - 3 (L = 3..255); longer runs are cut at 255. The last
// input byte always starts a run of its own, so a code may end with three equal
// bytes and no count byte, which then stand for exactly three. The code of n bytes
// takes at most n x 4 div 3 bytes.
int64_t RunLengthEncode(const uint8_t* Src, uint8_t* Dst, int64_t Count);
// Decodes Count code bytes into Dst, stopping as soon as Capacity bytes are written
// (inside a run too). Returns the bytes written; the bytes of Dst after them, up
// to Capacity, may have been changed.
int64_t RunLengthDecodeBounded(const uint8_t* Src, uint8_t* Dst, int64_t Count, int64_t Capacity);

// Writes the packed bitmap stream of the bitmap's pixels as they are (either alpha
// form); a null bitmap writes nothing.
void WritePackedBitmap32(const TBitmap32* Bitmap, plat::TStream& Stream);
// Reads a packed bitmap stream into a new bitmap of the given form, or null for a
// short, inconsistent or corrupt stream, or one whose size cannot be held; the
// stream is then left where the failure was found.
std::unique_ptr<TBitmap32> ReadPackedBitmap32(plat::TStream& Stream, TAlphaForm Form = TAlphaForm::Premultiplied);
