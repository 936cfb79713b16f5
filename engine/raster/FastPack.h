#pragma once

#include <cstdint>

// A lossless block codec for 32-bit pixels and for plain bytes, the inner layer of
// every stored bitmap (cmf images, parked cache entries, texture blobs).
//
// Pixels go in blocks of eight. Each pixel is predicted by the one before it (the
// first by opaque black 0xFF000000, every block's first by the previous block's
// last), the differences are split into the groups B-G, G, R-G and A, each value is
// zigzag-folded into a small unsigned byte, and each group of eight bytes keeps only
// its significant bit planes: a 16-bit header with the four plane counts (4 bits
// each, B-G first) and then the planes, lowest first. The last Count mod 8 pixels
// follow raw (bytes B, G, R, A). Bytes go in blocks of sixteen without prediction,
// two halves of eight, a one-byte header of the two plane counts.
//
// Every call starts from its own predecessor, so calls on different threads never
// disturb each other. The unpackers read outside data: they never read past
// SrcEnd and return false when the data end before Count values are complete or a
// header is impossible; what was decoded by then stays in Dst.

// The block kernels exist in plain 64-bit code for any machine, with SSE2 (every
// x86-64), with AVX2 (both halves of a block transposed in one register) and with
// GFNI, whose affine byte transform transposes bit planes in one step; a kernel
// is picked at run time. All give the same bytes; Default is the fastest one
// present, and asking for a missing one runs the next plainer one.
enum class TFastPackKernel { Default, Scalar, Sse2, Avx2, Gfni };

bool FastPackKernelPresent(TFastPackKernel Kernel);

// The largest pixel stream of Count pixels: Count div 4 + 4 x Count.
int64_t FastPackBufferSize(int64_t Count);
// The largest byte stream of Count bytes: 17 for every 16, then the rest.
int64_t FastPackBytesBufferSize(int64_t Count);

// Writes the pixel stream of Count pixels at Dst, which must hold
// FastPackBufferSize(Count) bytes; advances Dst past it and returns its length.
int64_t FastPack32(
    const uint32_t* Src, uint8_t*& Dst, int64_t Count, TFastPackKernel Kernel = TFastPackKernel::Default);
// Reads the pixel stream of Count pixels into Dst and advances Src past it.
bool FastUnpack32(const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Count,
    TFastPackKernel Kernel = TFastPackKernel::Default);
// Reads a pixel stream packed from opaque pixels (no alpha planes; the alpha
// nibble of each header is not read) into 3 bytes a pixel, B, G, R.
bool FastUnpack24(const uint8_t*& Src, const uint8_t* SrcEnd, uint8_t* Dst, int64_t Count);

// The byte stream, with the same conventions; Dst holds FastPackBytesBufferSize.
int64_t FastPackBytes(const uint8_t* Src, uint8_t*& Dst, int64_t Count);
bool FastUnpackBytes(const uint8_t*& Src, const uint8_t* SrcEnd, uint8_t* Dst, int64_t Count);

// In place, from the first byte: each byte minus its predecessor's original value
// (the first byte's predecessor is 0). DeltaDecodeBytes is the running sum.
void DeltaEncodeBytes(uint8_t* Buffer, int64_t Count);
void DeltaDecodeBytes(uint8_t* Buffer, int64_t Count);

// The bit planes of eight bytes: byte m of the result holds bit m of byte k of
// Values in its bit k. Its own inverse.
uint64_t TransposeBitPlanes(uint64_t Values);
