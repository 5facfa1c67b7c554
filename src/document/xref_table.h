// The cross-reference table: one entry per object number, held in pages of entries that are
// made when a section first writes into them, so that a table whose numbers are far apart
// costs memory only for the pages it uses. An entry is packed into 8 bytes; the objects loaded
// through a page live in a second array of that page, made when the first of them is loaded,
// so that a dense table of entries that are never loaded costs 8 bytes an entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/object.h"

namespace vellumine {

// What a section says about one object number: in the file at an offset with a generation,
// free with a next-free number and a generation, or the index-th object of an object stream.
// The fields read as the five 32-bit fields of an unpacked entry would: an entry that is not
// in an object stream has stream number and index 0, one that is has offset and generation 0.
class CXRefEntry {
  public:
    // The largest generation or object-stream index an entry holds: a cross-reference stream's
    // field is at most 3 bytes, and a classic table's generation has 5 digits.
    static constexpr int32_t kMaxField = (1 << 24) - 1;

    static CXRefEntry InFile(int32_t offset, int32_t gen) { return Make(offset, gen, kInFile); }
    static CXRefEntry Free(int32_t next, int32_t gen) { return Make(next, gen, kFree); }
    // Stream number and index both 0 is the all-zero entry, held as such.
    static CXRefEntry Compressed(int32_t stmObj, int32_t index) {
        return stmObj == 0 && index == 0 ? CXRefEntry() : Make(stmObj, index, kCompressed);
    }

    // The offset of the object's header in the file, or a free entry's next-free number; 0
    // for an object in an object stream and for a number no section described. A section
    // writes an entry only while this is 0.
    int32_t Offset() const { return Kind() == kCompressed ? 0 : static_cast<int32_t>(m_nWord); }
    int32_t Gen() const { return Kind() == kCompressed ? 0 : Low(); }
    bool IsFree() const { return Kind() == kFree; }
    // The object stream that holds the object, or 0.
    int32_t StmObj() const { return Kind() == kCompressed ? static_cast<int32_t>(m_nWord) : 0; }
    int32_t StmIndex() const { return Kind() == kCompressed ? Low() : 0; }
    // All five fields 0: what an entry no section wrote reads as.
    bool IsZero() const { return m_nWord == 0 && (m_nBits & ~kLoadingBit) == 0; }

    // Takes the fields of another entry; whether this one is loading stays as it is.
    void Assign(const CXRefEntry& from) {
        m_nWord = from.m_nWord;
        m_nBits = (from.m_nBits & ~kLoadingBit) | (m_nBits & kLoadingBit);
    }

    // Set while the object is being parsed, to catch loops.
    bool IsLoading() const { return (m_nBits & kLoadingBit) != 0; }
    void SetLoading(bool loading) {
        m_nBits = loading ? m_nBits | kLoadingBit : m_nBits & ~kLoadingBit;
    }

  private:
    // The kind sits above the 24 bits of the generation or index, the loading flag above it.
    static constexpr uint32_t kInFile = 0;
    static constexpr uint32_t kFree = 1;
    static constexpr uint32_t kCompressed = 2;
    static constexpr int kKindShift = 24;
    static constexpr uint32_t kLowMask = (1u << kKindShift) - 1;
    static constexpr uint32_t kLoadingBit = 1u << (kKindShift + 2);

    static CXRefEntry Make(int32_t word, int32_t low, uint32_t kind) {
        CXRefEntry e;
        e.m_nWord = static_cast<uint32_t>(word);
        e.m_nBits = (static_cast<uint32_t>(low) & kLowMask) | (kind << kKindShift);
        return e;
    }
    uint32_t Kind() const { return (m_nBits >> kKindShift) & 3; }
    int32_t Low() const { return static_cast<int32_t>(m_nBits & kLowMask); }

    uint32_t m_nWord = 0;  // offset, next-free number or object-stream number
    uint32_t m_nBits = 0;  // generation or index, kind, loading flag
};

static_assert(sizeof(CXRefEntry) == 8);

class CXRefTable {
  public:
    // One past the highest entry held.
    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    // The entry, or null when no section wrote into its page (it reads as never described).
    CXRefEntry* Find(size_t num) {
        CPage* page = PageOf(num);
        return page ? &page->m_entries[num % kPageSize] : nullptr;
    }
    // The entry, made (all zero) when it is not held yet. Entries never move once made.
    CXRefEntry& operator[](size_t num) { return MakePage(num).m_entries[num % kPageSize]; }
    // What a section says about entry num (made when not held yet): written only while the
    // entry's offset is 0, so that the newer section read first wins wherever it gave one.
    // An object loaded for the entry before goes to displaced, since it may still be in use.
    void Describe(size_t num, const CXRefEntry& fresh,
                  std::vector<std::unique_ptr<CPDFObject>>& displaced) {
        CPage& page = MakePage(num);
        const size_t slot = num % kPageSize;
        CXRefEntry& e = page.m_entries[slot];
        if (e.Offset() != 0) return;
        e.Assign(fresh);
        if (page.m_pObjects && (*page.m_pObjects)[slot])
            displaced.push_back(std::move((*page.m_pObjects)[slot]));
    }

    // The object loaded for a held entry, or null.
    CPDFObject* Loaded(size_t num) {
        CPage* page = PageOf(num);
        if (!page || !page->m_pObjects) return nullptr;
        return (*page->m_pObjects)[num % kPageSize].get();
    }
    // Keeps obj as the loaded object of a held entry, in place of any before it.
    void SetLoaded(size_t num, std::unique_ptr<CPDFObject> obj) {
        CPage* page = PageOf(num);
        if (!page) return;
        if (!page->m_pObjects) {
            if (!obj) return;
            page->m_pObjects = std::make_unique<CObjectSlots>();
        }
        (*page->m_pObjects)[num % kPageSize] = std::move(obj);
    }
    // Calls f for every loaded object, in order of object number.
    template <class F>
    void ForEachLoaded(F f) {
        for (auto& page : m_pages)
            if (page && page->m_pObjects)
                for (auto& obj : *page->m_pObjects)
                    if (obj) f(*obj);
    }

    void clear() {
        m_pages.clear();
        m_nSize = 0;
    }

  private:
    static constexpr size_t kPageSize = 1024;
    using CObjectSlots = std::array<std::unique_ptr<CPDFObject>, kPageSize>;
    struct CPage {
        std::array<CXRefEntry, kPageSize> m_entries{};
        std::unique_ptr<CObjectSlots> m_pObjects;  // made with the page's first loaded object
    };
    CPage& MakePage(size_t num) {
        const size_t page = num / kPageSize;
        CPage* made = page < m_pages.size() ? m_pages[page].get() : nullptr;
        if (!made) made = &NewPage(page);
        if (num >= m_nSize) m_nSize = num + 1;
        return *made;
    }
    CPage& NewPage(size_t page) {
        if (page >= m_pages.size()) m_pages.resize(page + 1);
        m_pages[page] = std::make_unique<CPage>();
        return *m_pages[page];
    }
    CPage* PageOf(size_t num) {
        if (num >= m_nSize) return nullptr;
        return m_pages[num / kPageSize].get();
    }
    std::vector<std::unique_ptr<CPage>> m_pages;
    size_t m_nSize = 0;
};

}  // namespace vellumine
