// Every bound the program places on what a document may make it do, in one place.
#pragma once

#include <cstdint>

namespace vellumine::limits {

// Arrays and dictionaries nested deeper than this end the parse: each level is a native
// stack frame, and no real document nests more than a handful of levels.
inline constexpr int kMaxNesting = 256;

// The largest object number the PDF format allows; the cross-reference table never grows past it.
inline constexpr int32_t kMaxObjectNumber = 8388607;

// A reference that resolves to another reference this many times in a row is taken as a loop.
inline constexpr int kMaxReferenceChain = 64;

// Page-tree levels walked from the root down, and Parent links walked up from a page.
inline constexpr int kMaxTreeDepth = 1024;

// Objects loaded recursively (object streams and indirect Lengths) while another is loading.
inline constexpr int kMaxLoadDepth = 16;

// Decoded stream data is held with a 32-bit signed length.
inline constexpr int64_t kMaxDecodedSize = INT32_MAX;

// The file image is addressed with 32-bit signed offsets.
inline constexpr int64_t kMaxFileSize = INT32_MAX;

// The code map holds codes 0 to 32766 (its count is a 16-bit signed value).
inline constexpr int32_t kMaxCode = 32766;

// Bytes kept of one token; longer tokens are read to their end and cut.
inline constexpr int kTokenCapacity = 128;

// Tables an embedded TrueType program may list.
inline constexpr int kMaxFontTables = 100;

// Characters of an exception's message that the reporter takes.
inline constexpr unsigned kMessageCapacity = 512;

}  // namespace vellumine::limits
