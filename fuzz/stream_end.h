// Where the library of the program's inflater says a zlib stream ends, for the harness's check
// of the one difference it accepts between that inflater and zlib: stream_end_libdeflate.cpp
// in a build that inflates with libdeflate, stream_end_zlib.cpp in one that inflates with zlib
// (VELLUMINE_INFLATER).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vellumine::fuzz {

// The bytes of data that the library reads as the stream, trailer included, when it decodes
// the stream to exactly `decoded` bytes; nullopt when it does not.
std::optional<size_t> InflaterStreamEnd(std::span<const uint8_t> data, size_t decoded);

}  // namespace vellumine::fuzz
