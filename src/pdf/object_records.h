// The records behind arrays and dictionaries: the element list of an array and the entry map
// of a dictionary, each shared by the objects that Copy made from one another. Both take
// their blocks from the object block pool and hold their contents in one block each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pdf/block_pool.h"

namespace vellumine {

class CPDFObject;

// A counted hold on a record (a class with a public m_nRefs that starts at 1). Copying the
// hold counts one more holder; the last holder to let go destroys the record.
template <class T>
class CSharedRecord {
  public:
    CSharedRecord() = default;
    // Takes a new record, whose count is 1.
    explicit CSharedRecord(T* record) : m_p(record) {}
    CSharedRecord(const CSharedRecord& other) : m_p(other.m_p) {
        if (m_p) ++m_p->m_nRefs;
    }
    CSharedRecord(CSharedRecord&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CSharedRecord& operator=(const CSharedRecord& other) {
        // Counted before the release, so that taking the record already held keeps it.
        CSharedRecord taken(other);
        std::swap(m_p, taken.m_p);
        return *this;
    }
    CSharedRecord& operator=(CSharedRecord&& other) noexcept {
        CSharedRecord taken(std::move(other));
        std::swap(m_p, taken.m_p);
        return *this;
    }
    ~CSharedRecord() { reset(); }

    // Lets go of the record: the count drops, or the record is destroyed when this was its
    // last holder. The hold is empty before the record's contents are destroyed.
    void reset() {
        T* p = std::exchange(m_p, nullptr);
        if (p && --p->m_nRefs == 0) delete p;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    long use_count() const { return m_p ? static_cast<long>(m_p->m_nRefs) : 0; }

    friend bool operator==(const CSharedRecord& a, const CSharedRecord& b) {
        return a.m_p == b.m_p;
    }
    friend bool operator==(const CSharedRecord& a, std::nullptr_t) { return a.m_p == nullptr; }

  private:
    T* m_p = nullptr;
};

// The elements of an array, in order, in one block that doubles as it fills; the operations
// are those of a vector of owning pointers. An element may be null (an object the parser could
// not make). Destroying the record destroys the elements from the last to the first.
class CPDFArrayElements {
  public:
    using Slot = std::unique_ptr<CPDFObject>;

    CPDFArrayElements() = default;
    // The elements items[0..count) in order, in a block of exactly their number. The objects
    // are taken (they may be null) once the block is had; when that throws, none is taken.
    CPDFArrayElements(CPDFObject* const* items, size_t count);
    CPDFArrayElements(const CPDFArrayElements&) = delete;
    CPDFArrayElements& operator=(const CPDFArrayElements&) = delete;
    ~CPDFArrayElements();
    static void* operator new(std::size_t size) { return AllocateObjectBlock(size); }
    static void operator delete(void* p, std::size_t size) noexcept { FreeObjectBlock(p, size); }

    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    Slot& operator[](size_t i) { return m_pItems[i]; }
    const Slot& operator[](size_t i) const { return m_pItems[i]; }
    void push_back(Slot obj);
    // Appends an empty element and returns it.
    Slot& emplace_back();
    // Destroys the last element.
    void pop_back();

    uint32_t m_nRefs = 1;

  private:
    static constexpr uint32_t kInitialCapacity = 4;
    void Grow();

    Slot* m_pItems = nullptr;
    uint32_t m_nSize = 0;
    uint32_t m_nCapacity = 0;
};

// Whether the n bytes at a and at b are the same. Keys are short: up to 16 bytes they are
// compared as two (possibly overlapping) words of the largest size that fits, with no loop.
inline bool SameKeyBytes(const char* a, const char* b, size_t n) {
    auto differ = [&](auto word) {
        decltype(word) a0, b0, a1, b1;
        constexpr size_t w = sizeof word;
        std::memcpy(&a0, a, w);
        std::memcpy(&b0, b, w);
        std::memcpy(&a1, a + n - w, w);
        std::memcpy(&b1, b + n - w, w);
        return ((a0 ^ b0) | (a1 ^ b1)) != 0;
    };
    if (n >= 8) return n > 16 ? std::memcmp(a, b, n) == 0 : !differ(uint64_t{});
    if (n >= 4) return !differ(uint32_t{});
    if (n >= 2) return !differ(uint16_t{});
    return n == 0 || a[0] == b[0];
}

// A key and its value as the parser holds them before their dictionary is made: the key's
// bytes stand where they were read, the value is owned by whoever holds the entry.
struct CPDFStagedEntry {
    const char* key;
    uint32_t keyLength;
    CPDFObject* value;
};

// The entries of a dictionary in the order their keys first appeared, in one block: the
// (value, key position) slots from its start, the key bytes packed from its end. Dictionaries
// are small (a handful of keys), so a key is found by comparing it with each; past
// kIndexedSize keys a hash index over the keys keeps building and lookups linear in the size
// of the file.
class CPDFDictEntries {
  public:
    CPDFDictEntries() = default;
    // The entries staged[0..count), whose keys are all different and keyBytes long in all,
    // in that order and in a block of exactly their size. The values are taken once the block
    // is had; when that throws, none is taken.
    CPDFDictEntries(const CPDFStagedEntry* staged, size_t count, size_t keyBytes);
    CPDFDictEntries(const CPDFDictEntries&) = delete;
    CPDFDictEntries& operator=(const CPDFDictEntries&) = delete;
    ~CPDFDictEntries();
    static void* operator new(std::size_t size) { return AllocateObjectBlock(size); }
    static void operator delete(void* p, std::size_t size) noexcept { FreeObjectBlock(p, size); }

    // Stores obj under key; a key already present gets the new value.
    void Set(std::string_view key, std::unique_ptr<CPDFObject> obj);
    // The value stored under key; null when absent or when the parser made no object for it.
    // In line up to kIndexedSize keys, the lookups of every page's dictionaries.
    CPDFObject* Find(std::string_view key) const {
        if (m_pIndex) return FindIndexed(key);
        const auto* slots = reinterpret_cast<const CSlot*>(m_pBlock);
        for (size_t i = 0; i < m_nCount; ++i)
            if (Holds(slots[i], key)) return slots[i].value.get();
        return nullptr;
    }
    size_t Size() const { return m_nCount; }
    // Gives back the room kept for more entries.
    void ShrinkToFit();

  private:
    struct CSlot {
        std::unique_ptr<CPDFObject> value;
        uint32_t keyEnd;  // the key's first byte is keyEnd bytes before the block's end
        uint32_t keyLength;
    };

  public:
    // Yields (key, value) pairs in the order the keys first appeared.
    class const_iterator {
      public:
        const_iterator(const CPDFDictEntries* owner, size_t i) : m_pOwner(owner), m_nIndex(i) {}
        std::pair<std::string_view, const std::unique_ptr<CPDFObject>&> operator*() const {
            const CSlot& slot = m_pOwner->Slot(m_nIndex);
            return {m_pOwner->Key(slot), slot.value};
        }
        const_iterator& operator++() {
            ++m_nIndex;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_nIndex == other.m_nIndex; }

      private:
        const CPDFDictEntries* m_pOwner;
        size_t m_nIndex;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_nCount}; }

    uint32_t m_nRefs = 1;

  private:
  public:
    static constexpr size_t kIndexedSize = 16;

  private:
    // Room for a typical dictionary's slots and keys at once.
    static constexpr size_t kInitialBytes = 128;

    const CSlot& Slot(size_t i) const { return reinterpret_cast<const CSlot*>(m_pBlock)[i]; }
    CSlot& Slot(size_t i) { return reinterpret_cast<CSlot*>(m_pBlock)[i]; }
    std::string_view Key(const CSlot& slot) const {
        return {reinterpret_cast<const char*>(m_pBlock) + m_nBytes - slot.keyEnd, slot.keyLength};
    }
    // Whether slot holds key. Most of a dictionary's keys differ in their length.
    bool Holds(const CSlot& slot, std::string_view key) const {
        const size_t n = key.size();
        if (slot.keyLength != n) return false;
        const char* k = reinterpret_cast<const char*>(m_pBlock) + m_nBytes - slot.keyEnd;
        return SameKeyBytes(k, key.data(), n);
    }
    CPDFObject* FindIndexed(std::string_view key) const;
    // Makes the hash index over the keys held.
    void BuildIndex();
    // Moves the slots and keys to a block of the given size.
    void Relocate(size_t bytes);

    uint8_t* m_pBlock = nullptr;
    // Made once there are more than kIndexedSize keys.
    std::unordered_map<std::string, uint32_t>* m_pIndex = nullptr;
    uint32_t m_nCount = 0;
    uint32_t m_nBytes = 0;     // size of the block
    uint32_t m_nKeyBytes = 0;  // bytes of keys packed at its end
};

}  // namespace vellumine
