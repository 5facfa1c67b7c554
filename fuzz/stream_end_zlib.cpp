/*
 * Steps zlib's inflate through the stream and derives its end from the input left unread.
 */
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "fuzz/stream_end.h"

namespace vellumine::fuzz {

std::optional<size_t> InflaterStreamEnd(std::span<const uint8_t> data, size_t decoded) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::vector<uint8_t> out(decoded + 1);
    size_t produced = 0;
    std::span<const uint8_t> input = data;
    int r = Z_OK;
    // When truncated input runs out, inflate can make no progress and returns Z_BUF_ERROR, which
    // ends the loop.
    while (r == Z_OK) {
        if (z.avail_in == 0 && !input.empty()) {
            const size_t n = std::min<size_t>(input.size(), UINT_MAX);
            z.next_in = const_cast<Bytef*>(input.data());
            z.avail_in = static_cast<uInt>(n);
            input = input.subspan(n);
        }
        z.next_out = out.data() + produced;
        // avail_out is a uInt, so a larger buffer is offered in parts.
        z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - produced, UINT_MAX));
        const uInt room = z.avail_out;
        r = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        // A full buffer means decoded + 1 bytes, one too many, so the check below returns nullopt.
        if (produced == out.size()) break;
    }
    // Read before the end, whatever was left of the part given last.
    const size_t consumed = data.size() - input.size() - z.avail_in;
    inflateEnd(&z);
    if (r != Z_STREAM_END || produced != decoded) return std::nullopt;
    return consumed;
}

}  // namespace vellumine::fuzz
