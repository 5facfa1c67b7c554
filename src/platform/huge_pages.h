// Anonymous memory that the kernel may back with huge pages. A fresh 4 KiB page costs a fault
// on first touch; a region aligned to limits::kHugePageSize and advised for huge pages takes
// one fault per huge page instead. The object block pool takes its later slabs here and large
// decoded buffers live here.
#pragma once

#include <cstddef>

namespace vellumine {

// Maps size bytes (rounded up to whole pages) of zeroed, writable anonymous memory at an
// address aligned to limits::kHugePageSize, advised for huge pages. Every whole huge page
// inside the region may be backed by one; the rest of it by ordinary pages. Null when the
// system refuses the mapping. Advice the system does not take (no huge page support) is no
// error: the region is then backed by ordinary pages.
void* MapHugeRegion(size_t size) noexcept;

// Gives back a region from MapHugeRegion or ResizeHugeRegion; size is the one it was asked for.
void UnmapHugeRegion(void* p, size_t size) noexcept;

// Makes a region of oldSize bytes hold newSize bytes, keeping the bytes both sizes have.
// Shrinking gives the tail back in place; growing moves the pages into a new aligned region
// without copying them or, when no such region can be mapped beside the old one, to wherever
// the system finds room for newSize bytes (then not aligned to a huge page). Returns the
// region's address, or null when neither can be had: the old one is then untouched and still
// oldSize bytes.
void* ResizeHugeRegion(void* p, size_t oldSize, size_t newSize) noexcept;

// Lets the C heap be backed by huge pages as it grows. Its main arena extends the data segment
// by little more than each request needs, and a huge page can back only a whole aligned
// stretch of one advised mapping: the first call makes the heap take limits::kHeapGrowthPad
// bytes more each time it grows, so that whole huge pages lie ahead of what it hands out, and
// every later call advises the part the data segment has grown by since the one before. Costs
// no system call while the heap has not grown.
void AdviseHeapGrowth() noexcept;

// The call that maps fresh anonymous memory for the functions above: it returns size bytes
// (a multiple of the page size) at any address, or null. Tests put in one that refuses.
using AnonymousMapFunction = void* (*)(size_t size);
// Replaces the mapping call (null puts back the system's) and returns the one it replaced.
AnonymousMapFunction SetAnonymousMapFunction(AnonymousMapFunction map) noexcept;

}  // namespace vellumine
