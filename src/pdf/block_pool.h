// Small blocks for the object classes and their records. A document holds a few objects per
// page and a content stream makes and frees its operands by the thousand: the blocks are cut
// from large slabs, without a heap header each, and a freed block is the next one of its size
// handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/sanitizers.h"
#include "program_limits.h"

namespace vellumine {

// Blocks of up to limits::kMaxPooledBlock bytes in size classes kGranule bytes apart, cut from
// slabs. The first limits::kSmallSlabCount slabs are of limits::kBlockSlabSize bytes from the
// global allocator; later ones are regions of limits::kHugeSlabSize bytes mapped for huge
// pages, which fault in a huge page at a time, or slabs of the first kind when no region can
// be mapped or the work left is expected to need too little of one (SetProgress). A freed block
// goes on the list of its class and is handed out again before any new one of that class is cut, so
// the pool holds no more blocks of a class than were in use at once. Slabs are given back only by
// Release.
//
// Trivially destructible and constant-initialised, so that the per-thread pool below is still
// there for objects freed while the program exits.
class CBlockPool {
  public:
    static constexpr size_t kGranule = 8;
    static constexpr size_t kClasses = limits::kMaxPooledBlock / kGranule;
    static_assert(limits::kMaxPooledBlock % kGranule == 0);
    static_assert(limits::kBlockSlabSize >= 2 * limits::kMaxPooledBlock);
    static_assert(limits::kHugeSlabSize >= limits::kBlockSlabSize);

    // The bytes of the block that a request of size bytes gets.
    static constexpr size_t BlockSize(size_t size) {
        return (size + kGranule - 1) / kGranule * kGranule;
    }

    // A block for size bytes (1 to kMaxPooledBlock), aligned to kGranule; null when its class
    // has no freed block and the current slab has no room left.
    void* TryAllocate(size_t size) {
        CFreeList& list = m_free[ClassOf(size)];
        if (void* p = list.head) {
            list.head = *static_cast<void**>(p);
            --list.count;
            return p;
        }
        const size_t n = BlockSize(size);
        if (static_cast<size_t>(m_pEnd - m_pBump) < n) return nullptr;
        void* p = m_pBump;
        m_pBump += n;
        return p;
    }
    // As TryAllocate, taking a new slab when needed; throws the memory exception when none
    // can be had.
    void* Allocate(size_t size) {
        if (void* p = TryAllocate(size)) return p;
        AddSlab();
        return TryAllocate(size);
    }
    // Gives back a block that this pool (or one merged into it) handed out for size bytes.
    void Free(void* p, size_t size) noexcept {
        CFreeList& list = m_free[ClassOf(size)];
        *static_cast<void**>(p) = list.head;
        list.head = p;
        ++list.count;
    }

    // Takes a new slab; the room left in the current one goes to the free lists.
    void AddSlab();
    // How far the work that fills the pool has come: done of total like units (the pages of a
    // document) are finished; 0 of 0 when not known, as at first. Past its first slabs the
    // pool expects the rest of the work to take blocks at the rate the work done took them,
    // and takes a huge-page region only while that outlook reaches
    // limits::kMinOutlookForHugeSlab bytes, ordinary slabs otherwise. With nothing done yet
    // (0 of any total) there is no rate to go by, and it takes regions; with the work done (done
    // at or past total) it takes ordinary slabs. The rate counts every slab the pool holds,
    // those taken before the work began included, so it errs towards regions. With a page
    // done the outlook decides from the second slab on, so that a large document does not
    // fault in its first slabs page by page; without, the first slabs are ordinary.
    void SetProgress(size_t done, size_t total) noexcept {
        m_nDone = done;
        m_nTotal = total;
    }
    // Moves every freed block, the room left in the current slab and the slabs themselves to
    // other. Blocks still in use stay valid and may be freed to other afterwards. Of the two
    // pools' uncut rooms the larger stays uncut, as other's: only the smaller is cut into
    // blocks for the free lists, so that handing over a pool does not touch the untouched
    // rest of its newest slab page by page.
    void MergeInto(CBlockPool& other) noexcept;
    // Gives the slabs back and empties the pool. Only for a pool none of whose blocks is in
    // use any more.
    void Release() noexcept;

    size_t SlabCount() const { return m_nSlabs; }
    // Slabs among them that are regions mapped for huge pages.
    size_t MappedSlabCount() const { return m_nMappedSlabs; }
    // Freed blocks waiting on the list of the class that a request of size bytes uses.
    size_t FreeBlocks(size_t size) const { return m_free[ClassOf(size)].count; }

    // The bytes at the start of every slab that link it and say how it is given back.
    static constexpr size_t kSlabHeader = 2 * kGranule;

  private:
    struct CSlab {
        CSlab* next;
        bool mapped;  // a region from MapHugeRegion, else a block from ::operator new
    };
    static_assert(sizeof(CSlab) <= kSlabHeader);
    struct CFreeList {
        void* head = nullptr;  // blocks linked through their first bytes
        size_t count = 0;
    };
    static constexpr size_t ClassOf(size_t size) { return (size - 1) / kGranule; }
    // Puts the room left in the current slab on the free lists, as blocks of the largest
    // classes that fit.
    void FreeRemainder() noexcept;
    // Whether the next slab is to be a huge-page region (see SetProgress).
    bool ExpectsHugeSlab() const noexcept;

    CFreeList m_free[kClasses] = {};
    uint8_t* m_pBump = nullptr;  // the uncut room of the current slab
    uint8_t* m_pEnd = nullptr;
    CSlab* m_pSlabs = nullptr;  // newest first
    CSlab* m_pLastSlab = nullptr;
    size_t m_nSlabs = 0;
    size_t m_nMappedSlabs = 0;
    size_t m_nDone = 0;  // the progress last set
    size_t m_nTotal = 0;
};

// Whether the object classes take their blocks from the per-thread pool. Under
// AddressSanitizer they use the global allocator, so that it sees every object's lifetime.
inline constexpr bool kPoolObjectBlocks = !kAddressSanitizer;

namespace block_pool_detail {

// The calling thread's pool. When the thread ends, its blocks and slabs move to a shared pool
// that the next thread to need a slab adopts; blocks in use stay valid wherever they are freed.
struct CThreadPool {
    enum EState : uint8_t {
        kIdle,     // not used yet: the hand-over at the thread's end is not set up
        kActive,   // serves the thread
        kRetired,  // the thread is ending and has handed the pool over: the shared pool serves it
    };
    CBlockPool pool;
    EState state = kIdle;
};
extern thread_local constinit CThreadPool t_pool;

void* AllocateSlow(size_t size);
void FreeSlow(void* p, size_t size) noexcept;

}  // namespace block_pool_detail

// A block of size bytes for an object or a record of the object model: from the calling
// thread's pool up to limits::kMaxPooledBlock bytes, from the global allocator above that.
// Throws the memory exception when memory runs out.
inline void* AllocateObjectBlock(size_t size) {
    if (kPoolObjectBlocks && size - 1 < limits::kMaxPooledBlock) {
        if (void* p = block_pool_detail::t_pool.pool.TryAllocate(size)) return p;
    }
    return block_pool_detail::AllocateSlow(size);
}

// Gives back a block that AllocateObjectBlock made for size bytes, on any thread.
inline void FreeObjectBlock(void* p, size_t size) noexcept {
    if (!p) return;
    if (kPoolObjectBlocks && size - 1 < limits::kMaxPooledBlock) {
        block_pool_detail::CThreadPool& t = block_pool_detail::t_pool;
        if (t.state == block_pool_detail::CThreadPool::kActive) {
            t.pool.Free(p, size);
            return;
        }
    }
    block_pool_detail::FreeSlow(p, size);
}

// Slabs taken by all threads' pools so far (0 when objects use the global allocator).
size_t ObjectBlockSlabs();

// Tells the calling thread's pool how far its work has come (CBlockPool::SetProgress).
inline void SetObjectBlockProgress(size_t done, size_t total) noexcept {
    block_pool_detail::t_pool.pool.SetProgress(done, total);
}

}  // namespace vellumine
