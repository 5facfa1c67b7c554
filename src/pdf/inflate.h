// Inflating zlib-wrapped deflate data (FlateDecode).
#pragma once

#include <cstdint>
#include <span>

#include "platform/byte_buffer.h"

namespace vellumine {

// The decoded bytes of the zlib stream at the start of data; bytes after its end are ignored.
// Data that do not make a whole, valid stream throw "Document is corrupt: stream filter
// failure"; a result past limits::kMaxDecodedSize, or memory running out, the memory exception.
CByteBuffer Inflate(std::span<const uint8_t> data);
CByteBuffer InflateWithZlib(std::span<const uint8_t> data);

}  // namespace vellumine
