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

// Files mapped at the same time whose read faults the fault handler can tell apart; the
// program maps one. A file opened while all of them are taken is read into memory instead.
inline constexpr int kMaxMappedFiles = 8;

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

// Object-model blocks up to this size come from the per-thread block pool, cut from its slabs
// (the first of kBlockSlabSize bytes, see kSmallSlabCount); larger ones (records of long
// arrays and big dictionaries) from the global allocator.
inline constexpr size_t kMaxPooledBlock = 512;
inline constexpr size_t kBlockSlabSize = 64 * 1024;

// The size and alignment of the kernel's huge pages (those of x86-64 and of arm64 with 4 KiB
// pages). Regions mapped for huge pages are aligned to it; only whole huge pages inside a
// region can be backed by one.
inline constexpr size_t kHugePageSize = 2 * 1024 * 1024;

// A block pool's first kSmallSlabCount slabs are of kBlockSlabSize bytes from the global
// allocator, so that a small document does not pay for a huge page it hardly uses; a pool that
// has outgrown them takes slabs of kHugeSlabSize bytes mapped for huge pages. A pool told how
// far its work has come goes by its outlook (kMinOutlookForHugeSlab) from its second slab on.
inline constexpr size_t kSmallSlabCount = 4;
inline constexpr size_t kHugeSlabSize = kHugePageSize;

// A huge page is cleared whole when first touched, which costs about what faulting in a
// quarter of it page by page does. A pool told how far its work has come (block pool
// progress) takes a huge-page region only while the blocks it expects to hand out yet would
// fill at least this much of one; below that it takes ordinary slabs of kBlockSlabSize.
inline constexpr size_t kMinOutlookForHugeSlab = kHugeSlabSize / 4;

// Once a byte buffer has come from the C heap, the heap takes kHeapGrowthPad bytes more than it
// needs each time it grows, so that the huge pages it is advised for lie inside what it took.
// Bytes taken and not touched cost no memory.
inline constexpr size_t kHeapGrowthPad = 8 * 1024 * 1024;

// Byte buffers of at least kMinMappedBuffer bytes (large decoded streams) are mapped for huge
// pages; below that they come from the C heap, which from then on maps only blocks of this
// size and more on their own.
inline constexpr size_t kMinMappedBuffer = 4 * 1024 * 1024;

// Streams whose size hint (four times their Length) is at most kSmallInflateHint bytes are
// inflated into a per-thread scratch buffer of kInflateScratchSize bytes and copied out at their
// exact size; the copy costs less than making a larger block and shrinking it only for such
// small streams. Larger ones, and those that outgrow the scratch buffer, go to a heap block
// that doubles.
inline constexpr size_t kSmallInflateHint = 4096;
inline constexpr size_t kInflateScratchSize = 16 * 1024;
// The heap block of a larger stream starts at its size hint, and at least at this size: page
// content is often eight times its Length and more, and a block that has to grow is copied
// when the heap cannot grow it in place. Room not written is never touched, and the block is
// shrunk to the decoded size in place.
inline constexpr size_t kMinInflateBlock = 32 * 1024;

// Characters of an exception's message that the reporter takes.
inline constexpr unsigned kMessageCapacity = 512;

}  // namespace vellumine::limits
