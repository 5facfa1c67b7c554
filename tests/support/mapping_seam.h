// Takes the place of the call that maps fresh memory for huge-page regions while it lives:
// either every mapping is refused, as a system out of address space or over its mapping
// limit would, or each one is made and remembered, so that a test can tell which addresses
// came from regions and check that every region was given back.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/huge_pages.h"
#include "program_limits.h"

namespace vellumine::test {

class MappingSeam {
  public:
    struct CRegion {
        uint8_t* begin;  // the aligned part
        size_t size;
        uint8_t* mappedBegin;  // the whole mapping it was cut from
        size_t mappedSize;
        bool Holds(const void* p) const {
            auto* b = static_cast<const uint8_t*>(p);
            return b >= begin && b < begin + size;
        }
    };

    explicit MappingSeam(bool refuse) : m_bRefuse(refuse) {
        s_pCurrent = this;
        m_previous = SetAnonymousMapFunction(&Map);
    }
    ~MappingSeam() {
        SetAnonymousMapFunction(m_previous);
        s_pCurrent = nullptr;
    }
    MappingSeam(const MappingSeam&) = delete;
    MappingSeam& operator=(const MappingSeam&) = delete;

    void Refuse(bool refuse) { m_bRefuse = refuse; }
    size_t Refused() const { return m_nRefused; }

    // The huge-page aligned part of each mapping made: the region handed out, as long as the
    // mapping was trimmed to it.
    const std::vector<CRegion>& Regions() const { return m_regions; }
    bool InAnyRegion(const void* p) const {
        for (const CRegion& r : m_regions)
            if (r.Holds(p)) return true;
        return false;
    }

    // Whether no page of [p, p + size) is mapped: a fresh mapping placed there exactly, without
    // replacing anything, succeeds only then. An empty range is.
    static bool IsUnmapped(const void* p, size_t size) {
        if (size == 0) return true;
        void* q = ::mmap(const_cast<void*>(p), size, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (q == MAP_FAILED) return false;
        ::munmap(q, size);
        return q == p;
    }
    // Whether every region made so far is given back whole.
    bool AllUnmapped() const {
        for (const CRegion& r : m_regions)
            if (!IsUnmapped(r.begin, r.size)) return false;
        return true;
    }

  private:
    static void* Map(size_t size) {
        MappingSeam& self = *s_pCurrent;
        if (self.m_bRefuse) {
            ++self.m_nRefused;
            return nullptr;
        }
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        const size_t huge = limits::kHugePageSize;
        const size_t slack = huge - static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const uintptr_t aligned = (at + huge - 1) & ~(uintptr_t{huge} - 1);
        self.m_regions.push_back(
            {reinterpret_cast<uint8_t*>(aligned), size - slack, static_cast<uint8_t*>(p), size});
        return p;
    }

    static inline MappingSeam* s_pCurrent = nullptr;
    AnonymousMapFunction m_previous = nullptr;
    bool m_bRefuse;
    size_t m_nRefused = 0;
    std::vector<CRegion> m_regions;
};

}  // namespace vellumine::test
