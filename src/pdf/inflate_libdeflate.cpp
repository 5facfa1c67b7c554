// Inflate with libdeflate: the whole stream decoded in one call into a buffer that has to be
// large enough, tried again in a buffer twice as large when it is not.
#include <libdeflate.h>

#include "pdf/inflate.h"
#include "platform/exceptions.h"

namespace vellumine {

void CInflater::CFree::operator()(libdeflate_decompressor* d) const noexcept {
    libdeflate_free_decompressor(d);
}

CInflater::CInflater() : m_pDecompressor(libdeflate_alloc_decompressor()) {
    if (!m_pDecompressor) ThrowMemoryException("inflate: decompressor");
}

CByteBuffer CInflater::Inflate(std::span<const uint8_t> data) {
    constexpr auto kCeiling = static_cast<size_t>(limits::kMaxDecodedSize);
    CByteBuffer out(InflateEstimate(data.size()));
    for (;;) {
        size_t consumed = 0;  // asked for so that bytes after the stream's end are allowed
        size_t produced = 0;
        const libdeflate_result r =
            libdeflate_zlib_decompress_ex(m_pDecompressor.get(), data.data(), data.size(),
                                          out.data(), out.size(), &consumed, &produced);
        if (r == LIBDEFLATE_SUCCESS) {
            out.Resize(produced);
            return out;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE) ThrowPDFException(PDF_CORRUPT, "inflate: data");
        if (out.size() >= kCeiling) ThrowMemoryException("inflate: ceiling");
        // What was decoded is decoded again: the old bytes are not worth copying.
        out.Reset(std::min(out.size() * 2, kCeiling));
    }
}

CByteBuffer Inflate(std::span<const uint8_t> data) {
    return CInflater().Inflate(data);
}

}  // namespace vellumine
