// Every bound the program places on what a document may make it do, in one place.
#pragma once

#include <cstddef>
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

// Operands kept on the content interpreter's stack. No operator reads past its sixth operand,
// so the ones pushed after these are dropped as they come: a long run of operands without an
// operator costs nothing to hold.
inline constexpr size_t kMaxOperands = 1024;

// Bytes kept of one token; longer tokens are read to their end and cut.
inline constexpr int kTokenCapacity = 128;

// Bytes one string, name or keyword may hold: every text is read from a file image or a
// decoded stream, both addressed with 32-bit signed offsets, and its size is kept in 32 bits.
inline constexpr size_t kMaxTextBytes = INT32_MAX;

// Tables an embedded TrueType program may list.
inline constexpr int kMaxFontTables = 100;

// Graphics states saved with "q" and not yet restored. Each costs a copy of the state, so a
// run of "q" without end would hold memory far beyond what the content decodes; no real page
// nests more than a few dozen.
inline constexpr size_t kMaxGraphicsStates = 65536;

// Characters of an exception's message that the reporter takes.
inline constexpr unsigned kMessageCapacity = 512;

}  // namespace vellumine::limits
