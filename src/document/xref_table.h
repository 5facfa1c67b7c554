// The cross-reference table: one entry per object number, held in pages of entries that are
// made when a section first writes into them, so that a table whose numbers are far apart
// costs memory only for the pages it uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/object.h"

namespace vellumine {

struct CXRefEntry {
    int32_t m_nOffset = 0;
    int32_t m_nGen = 0;
    int32_t m_bFree = 0;
    int32_t m_nStmObj = 0;
    int32_t m_nStmIndex = 0;
    bool m_bLoading = false;  // set while the object is being parsed, to catch loops
    std::unique_ptr<CPDFObject> m_pObject;
};

class CXRefTable {
  public:
    // One past the highest entry held.
    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    // The entry, or null when no section wrote into its page (it reads as never described).
    CXRefEntry* Find(size_t num) {
        const size_t page = num / kPageSize;
        if (num >= m_nSize || !m_pages[page]) return nullptr;
        return &(*m_pages[page])[num % kPageSize];
    }
    // The entry, made (all zero) when it is not held yet. Entries never move once made.
    CXRefEntry& operator[](size_t num) {
        const size_t page = num / kPageSize;
        if (page >= m_pages.size()) m_pages.resize(page + 1);
        if (!m_pages[page]) m_pages[page] = std::make_unique<Page>();
        if (num >= m_nSize) m_nSize = num + 1;
        return (*m_pages[page])[num % kPageSize];
    }
    // Calls f for every entry of the pages made, in order of object number.
    template <class F>
    void ForEachHeld(F f) {
        for (auto& page : m_pages)
            if (page)
                for (CXRefEntry& e : *page)
                    f(e);
    }
    void clear() {
        m_pages.clear();
        m_nSize = 0;
    }

  private:
    static constexpr size_t kPageSize = 1024;
    using Page = std::array<CXRefEntry, kPageSize>;
    std::vector<std::unique_ptr<Page>> m_pages;
    size_t m_nSize = 0;
};

}  // namespace vellumine
