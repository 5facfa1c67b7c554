#include "pdf/block_pool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "driver/exceptions.h"
#include "platform/huge_pages.h"

namespace vellumine {

void CBlockPool::FreeRemainder() noexcept {
    size_t left = static_cast<size_t>(m_pEnd - m_pBump);
    while (left >= kGranule) {
        const size_t n = std::min(left, limits::kMaxPooledBlock);
        Free(m_pBump, n);
        m_pBump += n;
        left -= n;
    }
    m_pBump = m_pEnd = nullptr;
}

bool CBlockPool::ExpectsHugeSlab() const noexcept {
    // The first slab is ordinary, and so are the next of the first slabs while there is no
    // rate to go by (no page done) or no work left.
    if (m_nSlabs == 0) return false;
    if (m_nDone == 0 || m_nTotal <= m_nDone)
        return m_nDone == 0 && m_nSlabs >= limits::kSmallSlabCount;
    // The bytes of the slabs taken so far, scaled from the work done to the work left.
    const size_t small = m_nSlabs - m_nMappedSlabs;
    const uint64_t taken =
        uint64_t{small} * limits::kBlockSlabSize + uint64_t{m_nMappedSlabs} * limits::kHugeSlabSize;
    const double outlook = static_cast<double>(taken) * static_cast<double>(m_nTotal - m_nDone) /
                           static_cast<double>(m_nDone);
    return outlook >= static_cast<double>(limits::kMinOutlookForHugeSlab);
}

void CBlockPool::AddSlab() {
    size_t size = limits::kHugeSlabSize;
    void* memory = ExpectsHugeSlab() ? MapHugeRegion(size) : nullptr;
    const bool mapped = memory != nullptr;
    if (!mapped) {
        size = limits::kBlockSlabSize;
        memory = ::operator new(size, std::nothrow);
        if (!memory) ThrowMemoryException();
    }
    FreeRemainder();
    CSlab* slab = ::new (memory) CSlab{m_pSlabs, mapped};
    m_pSlabs = slab;
    if (!m_pLastSlab) m_pLastSlab = slab;
    ++m_nSlabs;
    m_nMappedSlabs += mapped;
    m_pBump = static_cast<uint8_t*>(memory) + kSlabHeader;
    m_pEnd = static_cast<uint8_t*>(memory) + size;
}

void CBlockPool::MergeInto(CBlockPool& other) noexcept {
    if (&other == this) return;
    if (m_pEnd - m_pBump > other.m_pEnd - other.m_pBump) {
        other.FreeRemainder();
        other.m_pBump = std::exchange(m_pBump, nullptr);
        other.m_pEnd = std::exchange(m_pEnd, nullptr);
    } else {
        FreeRemainder();
    }
    for (size_t c = 0; c < kClasses; ++c) {
        CFreeList& mine = m_free[c];
        CFreeList& theirs = other.m_free[c];
        if (!mine.head) continue;
        if (!theirs.head) {
            theirs = mine;
            continue;
        }
        // Splice the shorter list in front of the longer one: only the shorter is walked.
        void* front = mine.head;
        void* back = theirs.head;
        if (mine.count > theirs.count) std::swap(front, back);
        void* tail = front;
        while (void* next = *static_cast<void**>(tail))
            tail = next;
        *static_cast<void**>(tail) = back;
        theirs.head = front;
        theirs.count += mine.count;
    }
    if (m_pSlabs) {
        m_pLastSlab->next = other.m_pSlabs;
        if (!other.m_pLastSlab) other.m_pLastSlab = m_pLastSlab;
        other.m_pSlabs = m_pSlabs;
        other.m_nSlabs += m_nSlabs;
        other.m_nMappedSlabs += m_nMappedSlabs;
    }
    *this = CBlockPool{};
}

void CBlockPool::Release() noexcept {
    for (CSlab* slab = m_pSlabs; slab;) {
        CSlab* next = slab->next;
        if (slab->mapped)
            UnmapHugeRegion(slab, limits::kHugeSlabSize);
        else
            ::operator delete(slab);
        slab = next;
    }
    *this = CBlockPool{};
}

namespace block_pool_detail {

thread_local constinit CThreadPool t_pool;

namespace {

// What ended threads left: their freed blocks and their slabs, which blocks still in use
// live in. A thread whose own pool runs dry adopts it whole.
constinit CBlockPool g_shared;
std::mutex g_sharedMutex;
std::atomic<bool> g_sharedHolds{false};
std::atomic<size_t> g_slabs{0};

// Made on a thread's first slab; its destructor hands the thread's pool to the shared one.
struct CThreadExit {
    bool armed = false;
    ~CThreadExit() {
        if (!armed) return;
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        t_pool.pool.MergeInto(g_shared);
        t_pool.state = CThreadPool::kRetired;
        g_sharedHolds.store(true, std::memory_order_relaxed);
    }
};

thread_local CThreadExit t_exit;

// Sets up the hand-over of the calling thread's pool at its end; false when it has ended.
bool Activate(CThreadPool& t) {
    if (t.state == CThreadPool::kIdle) {
        t_exit.armed = true;
        t.state = CThreadPool::kActive;
    }
    return t.state == CThreadPool::kActive;
}

}  // namespace

void* AllocateSlow(size_t size) {
    if (!kPoolObjectBlocks || size - 1 >= limits::kMaxPooledBlock) return ::operator new(size);
    CThreadPool& t = t_pool;
    if (!Activate(t)) {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        const size_t before = g_shared.SlabCount();
        void* p = g_shared.Allocate(size);
        g_slabs.fetch_add(g_shared.SlabCount() - before, std::memory_order_relaxed);
        return p;
    }
    if (g_sharedHolds.load(std::memory_order_relaxed)) {
        {
            std::lock_guard<std::mutex> lock(g_sharedMutex);
            g_shared.MergeInto(t.pool);
            g_sharedHolds.store(false, std::memory_order_relaxed);
        }
        if (void* p = t.pool.TryAllocate(size)) return p;
    }
    t.pool.AddSlab();
    g_slabs.fetch_add(1, std::memory_order_relaxed);
    return t.pool.TryAllocate(size);
}

void FreeSlow(void* p, size_t size) noexcept {
    if (!kPoolObjectBlocks || size - 1 >= limits::kMaxPooledBlock) {
        ::operator delete(p);
        return;
    }
    CThreadPool& t = t_pool;
    if (Activate(t)) {
        t.pool.Free(p, size);
        return;
    }
    // A thread that is ending frees into the shared pool.
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    g_shared.Free(p, size);
    g_sharedHolds.store(true, std::memory_order_relaxed);
}

}  // namespace block_pool_detail

size_t ObjectBlockSlabs() {
    return block_pool_detail::g_slabs.load(std::memory_order_relaxed);
}

}  // namespace vellumine
