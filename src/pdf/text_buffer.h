// The bytes of a string, name or keyword: an owning buffer of one pointer, so that the objects
// of the other kinds, most of a document's, carry no more than that for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "pdf/block_pool.h"
#include "program_limits.h"

namespace vellumine {

// A byte buffer of one pointer, null until it first holds a byte. The bytes, with their size
// and capacity before them, are one block: from the object block pool while the block is at
// most limits::kMaxPooledBlock bytes, from the C heap past that. Clearing keeps the block, so
// that an object parsed over again and again (a content stream's operand) reuses it. Bytes of
// any value are kept, zero included; nothing follows them. A text never grows past
// limits::kMaxTextBytes: growing past it, or running out of memory, throws the memory
// exception.
class CTextBuffer {
  public:
    CTextBuffer() noexcept = default;
    explicit CTextBuffer(std::string_view bytes) { assign(bytes); }
    // A copy holds exactly the other's bytes, in a block of their size.
    CTextBuffer(const CTextBuffer& other) { assign(other.view()); }
    CTextBuffer(CTextBuffer&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CTextBuffer& operator=(const CTextBuffer& other) {
        assign(other.view());
        return *this;
    }
    // The other is left holding nothing.
    CTextBuffer& operator=(CTextBuffer&& other) noexcept {
        if (this != &other) {
            Release();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    ~CTextBuffer() { Release(); }

    size_t size() const noexcept { return m_p ? m_p->size : 0; }
    bool empty() const noexcept { return size() == 0; }
    // The bytes the block has room for; 0 while the buffer has no block.
    size_t capacity() const noexcept { return m_p ? m_p->capacity : 0; }
    // Null while the buffer has no block.
    const char* data() const noexcept { return m_p ? Bytes() : nullptr; }
    char* data() noexcept { return m_p ? Bytes() : nullptr; }
    std::string_view view() const noexcept {
        return m_p ? std::string_view(Bytes(), m_p->size) : std::string_view();
    }
    operator std::string_view() const noexcept { return view(); }
    // Byte i, which must be below size().
    char operator[](size_t i) const noexcept { return Bytes()[i]; }
    char& operator[](size_t i) noexcept { return Bytes()[i]; }
    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    friend bool operator==(const CTextBuffer& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const CTextBuffer& a, const CTextBuffer& b) noexcept {
        return a.view() == b.view();
    }

    // Holds no bytes; the block, and so the capacity, is kept.
    void clear() noexcept {
        if (m_p) m_p->size = 0;
    }
    // Holds exactly these bytes, which may be this buffer's own.
    void assign(std::string_view bytes) {
        const size_t n = bytes.size();
        if (m_p && n <= m_p->capacity) {
            if (n != 0) std::memmove(Bytes(), bytes.data(), n);
            m_p->size = static_cast<uint32_t>(n);
            return;
        }
        Replace(bytes);
    }
    void assign(const char* p, size_t n) { assign(std::string_view(p, n)); }
    void push_back(char c) {
        if (m_p && m_p->size < m_p->capacity) {
            Bytes()[m_p->size++] = c;
            return;
        }
        Append(&c, 1);
    }
    // Adds n bytes, which may be this buffer's own, after those it holds.
    void append(const char* p, size_t n) {
        if (m_p && n <= m_p->capacity - m_p->size) {
            if (n != 0) std::memcpy(Bytes() + m_p->size, p, n);
            m_p->size += static_cast<uint32_t>(n);
            return;
        }
        Append(p, n);
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    // Cut to n bytes, or grown to n with zero bytes.
    void resize(size_t n);
    // Makes the buffer n bytes long and returns them for the caller to write: the bytes it held
    // are not kept.
    char* Overwrite(size_t n) {
        if (m_p && n <= m_p->capacity) {
            m_p->size = static_cast<uint32_t>(n);
            return Bytes();
        }
        return OverwriteGrown(n);
    }

  private:
    struct CHeader {
        uint32_t size;
        uint32_t capacity;
    };
    static_assert(limits::kMaxTextBytes <= UINT32_MAX);

    // A block of this many bytes in all comes from the pool.
    static constexpr bool Pooled(size_t blockBytes) {
        return blockBytes <= limits::kMaxPooledBlock;
    }

    char* Bytes() const noexcept { return reinterpret_cast<char*>(m_p + 1); }
    void Release() noexcept {
        if (!m_p) return;
        const size_t blockBytes = sizeof(CHeader) + m_p->capacity;
        if (Pooled(blockBytes))
            FreeObjectBlock(m_p, blockBytes);
        else
            FreeHeapBlock(m_p);
    }
    static void FreeHeapBlock(CHeader* p) noexcept;
    // A block with room for at least n bytes (the whole of a pool block's size), size unset.
    static CHeader* NewBlock(size_t n);
    // The capacity to grow to for n bytes, doubling the present one while the bound allows;
    // throws the memory exception past the bound.
    size_t GrownCapacity(size_t n) const;
    // assign, append and Overwrite when the block has no room (or there is none).
    void Replace(std::string_view bytes);
    void ReplaceBlock(std::string_view bytes);
    void Append(const char* p, size_t n);
    char* OverwriteGrown(size_t n);

    CHeader* m_p = nullptr;
};

}  // namespace vellumine
