// Inflating zlib streams (the FlateDecode filter): two implementations of one contract.
//
// data is a zlib stream: the two-byte header, deflate data and the Adler-32 of the decoded
// bytes. A stream that reaches its end gives its decoded bytes; bytes after the end are
// ignored. Anything else throws the stream filter failure (CPDFException PDF_CORRUPT): a bad
// header, a header asking for a preset dictionary, corrupt deflate data, a wrong checksum, data
// that end before the stream does. A result larger than limits::kMaxDecodedSize, or memory
// running out, throws the memory exception. An empty result is an empty buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/byte_buffer.h"
#include "program_limits.h"

namespace vellumine {

// Inflates the streams of a document. The build chooses the library (VELLUMINE_INFLATER):
// libdeflate (inflate_libdeflate.cpp), which decodes a whole stream into one buffer at a time
// through a decompressor that it keeps from one stream to the next, or zlib
// (inflate_zlib_inflater.cpp, for Windows, where Debian has no libdeflate), which is
// InflateWithZlib and keeps nothing. Making a libdeflate decompressor costs more than inflating
// a small stream does (of 2000 streams of 52 bytes, 1.4 us a stream against 0.18 us with one
// kept), so the streams of a document go through one inflater. One thread at a time.
//
// The two libraries agree on every stream but a few with invalid Huffman codes, which zlib
// refuses and libdeflate decodes; where the bytes it decodes pass the Adler-32 check, the
// libdeflate build gives them and the zlib build the stream filter failure.
class CInflater {
  public:
    // Throws the memory exception when memory runs out.
    CInflater();
    CByteBuffer Inflate(std::span<const uint8_t> data);

  private:
    struct CDecompressor;  // what the library keeps between streams
    struct CFree {
        void operator()(CDecompressor* d) const noexcept;
    };
    std::unique_ptr<CDecompressor, CFree> m_pDecompressor;
};

// CInflater().Inflate(data): with a decompressor of its own.
CByteBuffer Inflate(std::span<const uint8_t> data);

// With zlib's streaming inflate: the zlib build's inflater, and the reference of the tests.
CByteBuffer InflateWithZlib(std::span<const uint8_t> data);

// Both start with an output buffer of kInflateExpansion times the input and at least
// kMinInflateEstimate bytes, and double it, to at most the ceiling, while the result does not
// fit; at the end it is shrunk to the decoded size. libdeflate decodes the stream again from its
// start into the larger buffer, so that all its tries together do at most about twice the work of
// the last; zlib grows the buffer and goes on. Room never written costs no memory, and a try again
// costs a whole decode: with 4 times, the benchmark's 50 MB content stream (5.7 times its input)
// took 68 ms against 41 ms with 8 times, and the 1001 streams of its Type0 text file (about 8
// times) 9.5 ms against 6.5 ms. The smallest buffer holds most small streams, whatever they
// decode to, in one try.
inline constexpr size_t kInflateExpansion = 8;
inline constexpr size_t kMinInflateEstimate = 4096;

// The first output buffer for a stream of n bytes.
constexpr size_t InflateEstimate(size_t n) {
    constexpr auto kCeiling = static_cast<size_t>(limits::kMaxDecodedSize);
    return std::clamp(std::min(n, kCeiling) * kInflateExpansion, kMinInflateEstimate, kCeiling);
}

}  // namespace vellumine
