// Temporary: zlib's streaming inflate until the libdeflate module lands.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

#include "pdf/inflate.h"
#include "program_limits.h"

namespace vellumine {

// The loop hands zlib fresh output room until it reports the stream's end; bytes already decoded
// stay in place when the buffer grows.
CByteBuffer InflateWithZlib(std::span<const uint8_t> data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) ThrowPDFException(PDF_CORRUPT, "inflate: init");
    // Declared after inflateInit has succeeded, so zlib's state is released on a return and on a
    // throw alike.
    struct CEnd {
        z_stream& z;
        ~CEnd() { inflateEnd(&z); }
    } end{z};
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    const size_t kMax = static_cast<size_t>(limits::kMaxDecodedSize);
    CByteBuffer out;
    // A 100-byte stream starts with 1024 bytes, since 400 is under the minimum; a 1000-byte one
    // starts with 4000.
    out.Resize(std::clamp<size_t>(data.size() * 4, 1024, kMax));
    size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= kMax) ThrowMemoryException("inflate: ceiling");
            out.Resize(std::min(out.size() * 2, kMax));
        }
        const size_t room = out.size() - produced;
        // Set again on each pass, because growing the buffer may move it.
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(room);
        const int r = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        if (r == Z_STREAM_END) break;
        if (r == Z_OK) continue;
        // With output room left, Z_BUF_ERROR means the input ran out before the stream ended, and
        // falls to the throw below.
        if (r == Z_BUF_ERROR && z.avail_out == 0) continue;
        ThrowPDFException(PDF_CORRUPT, "inflate: data");
    }
    out.Resize(produced);
    return out;
}

CByteBuffer Inflate(std::span<const uint8_t> data) {
    static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    const size_t kMax = static_cast<size_t>(limits::kMaxDecodedSize);
    size_t size = std::clamp<size_t>(data.size() * 4, 1024, kMax);
    CByteBuffer out;
    for (;;) {
        out.Reset(size);
        size_t in = 0, got = 0;
        const libdeflate_result r = libdeflate_zlib_decompress_ex(d, data.data(), data.size(), out.data(), size, &in, &got);
        if (r == LIBDEFLATE_SUCCESS) { out.Resize(got); return out; }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE) ThrowPDFException(PDF_CORRUPT, "inflate: data");
        // Tested after a try at this size has failed, so a result of exactly the ceiling is still
        // returned.
        if (size >= kMax) ThrowMemoryException("inflate: ceiling");
        size = std::min(size * 2, kMax);
    }
}

}  // namespace vellumine
