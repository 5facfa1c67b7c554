// The bytes of a string, name or keyword.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

// An owning byte buffer of one pointer, null until it first holds a byte: a document is mostly
// numbers, references and containers, which then carry no more than that for a text they do
// not have. The count, the room and the bytes are one block from the C heap. Clearing keeps
// the block, so that a text read over again (a content stream's operand) reuses it. Bytes
// of any value are kept, zero included.
class CTextBuffer {
  public:
    CTextBuffer() = default;
    CTextBuffer(const CTextBuffer& other) { assign(other.view()); }
    CTextBuffer(CTextBuffer&& other) noexcept : m_pBlock(std::exchange(other.m_pBlock, nullptr)) {}
    CTextBuffer& operator=(const CTextBuffer& other) {
        assign(other.view());
        return *this;
    }
    CTextBuffer& operator=(CTextBuffer&& other) noexcept {
        std::swap(m_pBlock, other.m_pBlock);
        return *this;
    }
    ~CTextBuffer() { std::free(m_pBlock); }

    size_t size() const { return m_pBlock ? m_pBlock->m_nSize : 0; }
    bool empty() const { return size() == 0; }
    const char* data() const { return m_pBlock ? Bytes() : nullptr; }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
    friend bool operator==(const CTextBuffer& a, std::string_view b) { return a.view() == b; }

    // Holds no bytes; the block is kept.
    void clear() {
        if (m_pBlock) m_pBlock->m_nSize = 0;
    }
    // Holds exactly these bytes.
    void assign(std::string_view bytes) {
        clear();
        append(bytes);
    }
    // Adds the bytes, which may be some of its own, after those it holds.
    void append(std::string_view bytes) {
        if (bytes.empty()) return;
        const size_t n = size();
        // Bytes of its own move with the block when it grows.
        const char* own = data();
        const bool inside = own && bytes.data() >= own && bytes.data() < own + n;
        const size_t at = inside ? static_cast<size_t>(bytes.data() - own) : 0;
        Reserve(n + bytes.size());
        const char* from = inside ? Bytes() + at : bytes.data();
        std::memmove(Bytes() + n, from, bytes.size());
        m_pBlock->m_nSize = static_cast<uint32_t>(n + bytes.size());
    }
    void push_back(char c) { append({&c, 1}); }

  private:
    struct CBlock {
        uint32_t m_nSize;
        uint32_t m_nCapacity;
    };

    char* Bytes() const { return reinterpret_cast<char*>(m_pBlock + 1); }
    // Room for n bytes. A text grows by doubling, so that one built a byte at a time (a hex
    // string) costs time linear in its length; it never passes limits::kMaxTextBytes, which no
    // text read from a file image or stream (both below 2 GiB) can reach.
    void Reserve(size_t n) {
        const size_t capacity = m_pBlock ? m_pBlock->m_nCapacity : 0;
        if (n <= capacity) return;
        if (n > limits::kMaxTextBytes) ThrowMemoryException("text size");
        size_t grown = capacity * 2 > n ? capacity * 2 : n;
        if (grown > limits::kMaxTextBytes) grown = n;
        const size_t held = size();
        auto* block = static_cast<CBlock*>(std::realloc(m_pBlock, sizeof(CBlock) + grown));
        if (!block) ThrowMemoryException("text");
        m_pBlock = block;
        m_pBlock->m_nSize = static_cast<uint32_t>(held);
        m_pBlock->m_nCapacity = static_cast<uint32_t>(grown);
    }

    CBlock* m_pBlock = nullptr;
};

}  // namespace vellumine
