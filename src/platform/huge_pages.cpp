#include "platform/huge_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "program_limits.h"

namespace vellumine {

namespace {

size_t PageSize() {
    static const size_t size = [] {
        const long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<size_t>(n) : size_t{4096};
    }();
    return size;
}

// size rounded up to a multiple of unit (a power of two); 0 when that does not fit.
size_t RoundUp(size_t size, size_t unit) {
    if (size > SIZE_MAX - (unit - 1)) return 0;
    return (size + unit - 1) & ~(unit - 1);
}

void* SystemMap(size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

std::atomic<AnonymousMapFunction> g_map{&SystemMap};

// A region of bytes (whole pages) aligned to a huge page: mapped larger by a huge page less a
// page, then trimmed at both ends to the aligned part.
void* MapAligned(size_t bytes) {
    const size_t huge = limits::kHugePageSize;
    const size_t slack = huge - PageSize();
    if (bytes == 0 || bytes > SIZE_MAX - slack) return nullptr;
    auto* base = static_cast<uint8_t*>(g_map.load(std::memory_order_relaxed)(bytes + slack));
    if (!base) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(base);
    const size_t head = RoundUp(at, huge) - at;
    if (head) ::munmap(base, head);
    if (slack > head) ::munmap(base + head + bytes, slack - head);
    uint8_t* region = base + head;
    // Without huge page support the advice fails and the region keeps ordinary pages.
    ::madvise(region, bytes, MADV_HUGEPAGE);
    return region;
}

}  // namespace

void* MapHugeRegion(size_t size) noexcept {
    return MapAligned(RoundUp(size, PageSize()));
}

void UnmapHugeRegion(void* p, size_t size) noexcept {
    if (p) ::munmap(p, RoundUp(size, PageSize()));
}

void* ResizeHugeRegion(void* p, size_t oldSize, size_t newSize) noexcept {
    const size_t oldBytes = RoundUp(oldSize, PageSize());
    const size_t newBytes = RoundUp(newSize, PageSize());
    if (newBytes == 0) return nullptr;
    if (newBytes <= oldBytes) {
        if (newBytes < oldBytes) ::munmap(static_cast<uint8_t*>(p) + newBytes, oldBytes - newBytes);
        return p;
    }
    // The pages move to the start of a new aligned region and the mapping grows to its size
    // in one step: their page tables are moved, the bytes are not copied, and the region stays
    // one mapping, which a later growth can move again (a move may not span two).
    if (void* target = MapAligned(newBytes)) {
        void* moved = ::mremap(p, oldBytes, newBytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (moved != MAP_FAILED) return moved;
        // A refused move leaves the old region as it was, and may have unmapped some of the
        // target already: the rest of it goes too.
        ::munmap(target, newBytes);
    }
    // No room for a new aligned region while the old one is held (a limit on the address
    // space, say): the system moves the pages where the new size alone fits. The region keeps
    // its advice; the huge pages it can take are those wholly inside it.
    void* moved = ::mremap(p, oldBytes, newBytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
}

void AdviseHeapGrowth() noexcept {
    // The end of the data segment up to which the heap is advised; 0 before the first call.
    static std::atomic<uintptr_t> advised{0};
    const uintptr_t end = reinterpret_cast<uintptr_t>(::sbrk(0)) & ~uintptr_t{PageSize() - 1};
    uintptr_t from = advised.load(std::memory_order_relaxed);
    if (end == from || !advised.compare_exchange_strong(from, end, std::memory_order_relaxed))
        return;
    if (from == 0) {
        // What the heap holds so far stays as it is; it grows in large steps from here on.
        // Setting the pad fixes the allocator's threshold for mapping a block on its own,
        // which otherwise rises as such blocks are freed: it is set where byte buffers start
        // to map their own, so that smaller blocks come from the heap and are used again.
        ::mallopt(M_TOP_PAD, static_cast<int>(limits::kHeapGrowthPad));
        ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(limits::kMinMappedBuffer));
        return;
    }
    // A heap that gave memory back is advised again from its new end as it grows.
    if (end > from) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
}

AnonymousMapFunction SetAnonymousMapFunction(AnonymousMapFunction map) noexcept {
    return g_map.exchange(map ? map : &SystemMap, std::memory_order_relaxed);
}

}  // namespace vellumine
