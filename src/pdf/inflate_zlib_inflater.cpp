// The inflater of a build without libdeflate (Windows, where Debian has none): zlib's inflate,
// InflateWithZlib, for every stream. zlib sets up its state for each stream itself, so the
// inflater keeps nothing between streams.
#include "pdf/inflate.h"

namespace vellumine {

struct CInflater::CDecompressor {};

void CInflater::CFree::operator()(CDecompressor* d) const noexcept {
    delete d;
}

CInflater::CInflater() = default;

CByteBuffer CInflater::Inflate(std::span<const uint8_t> data) {
    return InflateWithZlib(data);
}

CByteBuffer Inflate(std::span<const uint8_t> data) {
    return InflateWithZlib(data);
}

}  // namespace vellumine
