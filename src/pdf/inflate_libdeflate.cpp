// Inflate with libdeflate: the whole stream decoded in one call into a buffer that has to be
// large enough, tried again in a buffer twice as large when it is not.
#include <libdeflate.h>

#include <new>

#include "pdf/inflate.h"
#include "platform/exceptions.h"

namespace vellumine {

// libdeflate's decompressor, kept from one stream to the next; null when memory ran out.
struct CInflater::CDecompressor {
    libdeflate_decompressor* const m_pState = libdeflate_alloc_decompressor();
    ~CDecompressor() { libdeflate_free_decompressor(m_pState); }
};

void CInflater::CFree::operator()(CDecompressor* d) const noexcept {
    delete d;
}

CInflater::CInflater() : m_pDecompressor(new (std::nothrow) CDecompressor) {
    if (!m_pDecompressor || !m_pDecompressor->m_pState)
        ThrowMemoryException("inflate: decompressor");
}

CByteBuffer CInflater::Inflate(std::span<const uint8_t> data) {
    constexpr auto kCeiling = static_cast<size_t>(limits::kMaxDecodedSize);
    CByteBuffer out(InflateEstimate(data.size()));
    for (;;) {
        size_t consumed = 0;  // asked for so that bytes after the stream's end are allowed
        size_t produced = 0;
        const libdeflate_result r =
            libdeflate_zlib_decompress_ex(m_pDecompressor->m_pState, data.data(), data.size(),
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
