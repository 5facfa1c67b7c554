/*
 * Decodes the whole stream in one libdeflate call and reports how much input that took.
 */
#include <libdeflate.h>

#include <vector>

#include "fuzz/stream_end.h"

namespace vellumine::fuzz {

std::optional<size_t> InflaterStreamEnd(std::span<const uint8_t> data, size_t decoded) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return std::nullopt;
    // With the spare byte, output one byte too long shows in produced; anything longer fails for
    // lack of space.
    std::vector<uint8_t> out(decoded + 1);
    size_t consumed = 0, produced = 0;
    const libdeflate_result r = libdeflate_zlib_decompress_ex(
        d, data.data(), data.size(), out.data(), out.size(), &consumed, &produced);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS || produced != decoded) return std::nullopt;
    return consumed;
}

}  // namespace vellumine::fuzz
