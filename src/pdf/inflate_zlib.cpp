// InflateWithZlib: zlib's streaming inflate into a buffer that doubles as it fills. zlib checks
// the header, the deflate data and the Adler-32 itself.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "pdf/inflate.h"
#include "platform/exceptions.h"

namespace vellumine {

namespace {

// A z_stream set up for inflating, whose state is given back when it goes.
class CZlibInflateStream {
  public:
    CZlibInflateStream() {
        const int r = inflateInit(&m_z);
        if (r == Z_MEM_ERROR) ThrowMemoryException("inflate: zlib memory");
        if (r != Z_OK) ThrowPDFException(PDF_CORRUPT, "inflate: zlib init");
    }
    ~CZlibInflateStream() { inflateEnd(&m_z); }
    CZlibInflateStream(const CZlibInflateStream&) = delete;
    CZlibInflateStream& operator=(const CZlibInflateStream&) = delete;

    z_stream* operator->() { return &m_z; }
    z_stream* get() { return &m_z; }

  private:
    z_stream m_z{};
};

}  // namespace

CByteBuffer InflateWithZlib(std::span<const uint8_t> data) {
    constexpr auto kCeiling = static_cast<size_t>(limits::kMaxDecodedSize);
    CZlibInflateStream z;
    CByteBuffer out(InflateEstimate(data.size()));
    size_t produced = 0;
    std::span<const uint8_t> input = data;  // what zlib has not been given yet
    // A result as large as the ceiling is still one: once the buffer is full at the ceiling,
    // zlib writes to this byte, and a byte written there is one too many.
    uint8_t beyond = 0;
    for (;;) {
        // avail_in and avail_out count in unsigned int: the input goes to zlib in parts.
        if (z->avail_in == 0 && !input.empty()) {
            const size_t n = std::min<size_t>(input.size(), UINT_MAX);
            z->next_in = const_cast<Bytef*>(input.data());
            z->avail_in = static_cast<uInt>(n);
            input = input.subspan(n);
        }
        if (produced == out.size() && out.size() < kCeiling)
            out.Resize(std::min(out.size() * 2, kCeiling));
        const bool full = produced == out.size();
        const size_t room = full ? 1 : std::min<size_t>(out.size() - produced, UINT_MAX);
        z->next_out = full ? &beyond : out.data() + produced;
        z->avail_out = static_cast<uInt>(room);
        const int r = inflate(z.get(), Z_NO_FLUSH);
        const size_t written = room - z->avail_out;
        if (full && written > 0) ThrowMemoryException("inflate: ceiling");
        produced += written;
        if (r == Z_STREAM_END) break;
        if (r == Z_MEM_ERROR) ThrowMemoryException("inflate: zlib memory");
        // Z_OK: progress was made. Z_BUF_ERROR: none can be, the output having room, so the
        // input ended before the stream did. Z_NEED_DICT: the header asks for a preset
        // dictionary. Z_DATA_ERROR: a bad header, bad deflate data or a wrong checksum.
        if (r != Z_OK) ThrowPDFException(PDF_CORRUPT, "inflate: data");
    }
    out.Resize(produced);
    return out;
}

}  // namespace vellumine
