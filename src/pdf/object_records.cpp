/*
 * Manages the raw memory block that holds an array's elements or a dictionary's slots and keys. A
 * record is either built at its exact size from objects the caller holds, or grown entry by entry,
 * moving to a larger block when the old one is full. Slots begin by placement new and end by
 * explicit destructor calls, since the block is only bytes. A new block is had before anything
 * moves into it, so a failed allocation leaves the old contents intact. Past kIndexedSize entries
 * a dictionary also keeps a hash index from key to slot number, which stays valid when the block
 * moves.
 */
#include "pdf/object_records.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "driver/exceptions.h"
#include "pdf/object.h"
#include "pdf/short_copy.h"

namespace vellumine {

CPDFArrayElements::~CPDFArrayElements() {
    while (m_nSize > 0)
        pop_back();
    FreeObjectBlock(m_pItems, size_t{m_nCapacity} * sizeof(Slot));
}

CPDFArrayElements::CPDFArrayElements(CPDFObject* const* items, size_t count) {
    if (count == 0) return;
    if (count > UINT32_MAX) ThrowMemoryException();
    // Allocated before any item is taken: if this throws, the caller still owns them all.
    m_pItems = static_cast<Slot*>(AllocateObjectBlock(count * sizeof(Slot)));
    for (size_t i = 0; i < count; ++i)
        new (&m_pItems[i]) Slot(items[i]);
    m_nSize = m_nCapacity = static_cast<uint32_t>(count);
}

// The capacity runs 4, 8, 16 and so on. References to slots die with the old block, but the
// objects they own stay where they are.
void CPDFArrayElements::Grow() {
    const size_t capacity = m_nCapacity ? size_t{m_nCapacity} * 2 : kInitialCapacity;
    if (capacity > UINT32_MAX) ThrowMemoryException();
    auto* items = static_cast<Slot*>(AllocateObjectBlock(capacity * sizeof(Slot)));
    for (uint32_t i = 0; i < m_nSize; ++i) {
        new (&items[i]) Slot(std::move(m_pItems[i]));
        m_pItems[i].~Slot();
    }
    FreeObjectBlock(m_pItems, size_t{m_nCapacity} * sizeof(Slot));
    m_pItems = items;
    m_nCapacity = static_cast<uint32_t>(capacity);
}

// obj is taken by value, so an element moved out of this same array is already held apart when
// Grow frees the old block.
void CPDFArrayElements::push_back(Slot obj) {
    if (m_nSize == m_nCapacity) Grow();
    new (&m_pItems[m_nSize]) Slot(std::move(obj));
    ++m_nSize;
}

// The returned reference holds only until the next growth.
CPDFArrayElements::Slot& CPDFArrayElements::emplace_back() {
    if (m_nSize == m_nCapacity) Grow();
    return *new (&m_pItems[m_nSize++]) Slot();
}

// The array must not be empty, as the unsigned count would wrap.
void CPDFArrayElements::pop_back() {
    // The count drops first, so that the array no longer shows the element being destroyed.
    Slot& last = m_pItems[--m_nSize];
    last.reset();
    last.~Slot();
}

CPDFDictEntries::~CPDFDictEntries() {
    for (size_t i = 0; i < m_nCount; ++i)
        Slot(i).~CSlot();
    FreeObjectBlock(m_pBlock, m_nBytes);
    delete m_pIndex;
}

// Keys fill the block backwards: lengths 4 and 6 give keyEnd 4 and 10, so the second key ends
// where the first begins.
CPDFDictEntries::CPDFDictEntries(const CPDFStagedEntry* staged, size_t count, size_t keyBytes) {
    if (count == 0) return;
    const size_t bytes = CBlockPool::BlockSize(count * sizeof(CSlot) + keyBytes);
    if (bytes > UINT32_MAX) ThrowMemoryException();
    m_pBlock = static_cast<uint8_t*>(AllocateObjectBlock(bytes));
    m_nBytes = static_cast<uint32_t>(bytes);
    auto* slots = reinterpret_cast<CSlot*>(m_pBlock);
    uint8_t* const end = m_pBlock + m_nBytes;
    if (count <= kIndexedSize) {
        // No index to make: nothing can throw once the block is had, so each slot takes its
        // key and its value at once.
        uint32_t keyEnd = 0;
        for (size_t i = 0; i < count; ++i) {
            const CPDFStagedEntry& e = staged[i];
            keyEnd += e.keyLength;
            CopyShortBytes(end - keyEnd, e.key, e.keyLength);
            new (&slots[i]) CSlot{std::unique_ptr<CPDFObject>(e.value), keyEnd, e.keyLength};
        }
        m_nKeyBytes = keyEnd;
        m_nCount = static_cast<uint32_t>(count);
        return;
    }
    // The keys first, then the index over them, and the values only once nothing can throw.
    for (size_t i = 0; i < count; ++i) {
        const CPDFStagedEntry& e = staged[i];
        m_nKeyBytes += e.keyLength;
        CopyShortBytes(end - m_nKeyBytes, e.key, e.keyLength);
        new (&slots[i]) CSlot{nullptr, m_nKeyBytes, e.keyLength};
    }
    m_nCount = static_cast<uint32_t>(count);
    // The slots still hold null here, so on failure the block can go without destroying them, and
    // the caller keeps the values.
    try {
        BuildIndex();
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        FreeObjectBlock(m_pBlock, m_nBytes);
        throw;
    }
    for (size_t i = 0; i < count; ++i)
        slots[i].value.reset(staged[i].value);
}

void CPDFDictEntries::BuildIndex() {
    auto index = std::make_unique<std::unordered_map<std::string, uint32_t>>();
    index->reserve(size_t{m_nCount} * 2);
    for (uint32_t i = 0; i < m_nCount; ++i)
        index->emplace(std::string(Key(Slot(i))), i);
    // Released only when complete: a throw while filling leaves m_pIndex null.
    m_pIndex = index.release();
}

// keyEnd counts from the block's end, so the slots move unchanged. Key views taken earlier dangle
// afterwards.
void CPDFDictEntries::Relocate(size_t bytes) {
    if (bytes > UINT32_MAX) ThrowMemoryException();
    auto* block = static_cast<uint8_t*>(AllocateObjectBlock(bytes));
    auto* slots = reinterpret_cast<CSlot*>(block);
    for (size_t i = 0; i < m_nCount; ++i) {
        new (&slots[i]) CSlot(std::move(Slot(i)));
        Slot(i).~CSlot();
    }
    // The keys keep their distance from the block's end.
    if (m_nKeyBytes)
        std::memcpy(block + bytes - m_nKeyBytes, m_pBlock + m_nBytes - m_nKeyBytes, m_nKeyBytes);
    FreeObjectBlock(m_pBlock, m_nBytes);
    m_pBlock = block;
    m_nBytes = static_cast<uint32_t>(bytes);
}

// Replacing a value keeps the entry's place in the order. key must not view this record's own
// block, which Relocate may free before the key is copied.
void CPDFDictEntries::Set(std::string_view key, std::unique_ptr<CPDFObject> obj) {
    if (!m_pIndex) {
        for (size_t i = 0; i < m_nCount; ++i) {
            CSlot& slot = Slot(i);
            if (Holds(slot, key)) {
                slot.value = std::move(obj);
                return;
            }
        }
    } else {
        auto it = m_pIndex->find(std::string(key));
        if (it != m_pIndex->end()) {
            Slot(it->second).value = std::move(obj);
            return;
        }
    }
    if (m_nCount == UINT32_MAX) ThrowMemoryException();
    const size_t needed = (size_t{m_nCount} + 1) * sizeof(CSlot) + m_nKeyBytes + key.size();
    // Doubling keeps repeated additions cheap: a full 128-byte block asks for at least 256.
    if (needed > m_nBytes)
        Relocate(CBlockPool::BlockSize(std::max({needed, kInitialBytes, size_t{m_nBytes} * 2})));
    m_nKeyBytes += static_cast<uint32_t>(key.size());
    CopyShortBytes(m_pBlock + m_nBytes - m_nKeyBytes, key.data(), key.size());
    new (&Slot(m_nCount)) CSlot{std::move(obj), m_nKeyBytes, static_cast<uint32_t>(key.size())};
    ++m_nCount;
    if (m_pIndex) {
        m_pIndex->emplace(std::string(key), m_nCount - 1);
    } else if (m_nCount > kIndexedSize) {
        // Reached at the 17th key; from then on each new key is added to the index singly.
        BuildIndex();
    }
}

CPDFObject* CPDFDictEntries::FindIndexed(std::string_view key) const {
    auto it = m_pIndex->find(std::string(key));
    return it != m_pIndex->end() ? Slot(it->second).value.get() : nullptr;
}

void CPDFDictEntries::ShrinkToFit() {
    // Rounded by BlockSize as in Set, so the contents move only when the block really gets
    // smaller.
    const size_t used = CBlockPool::BlockSize(size_t{m_nCount} * sizeof(CSlot) + m_nKeyBytes);
    if (used > 0 && used < m_nBytes) Relocate(used);
}

}  // namespace vellumine
