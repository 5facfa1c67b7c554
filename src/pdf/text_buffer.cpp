#include "pdf/text_buffer.h"

#include <algorithm>
#include <cstdlib>

#include "driver/exceptions.h"

namespace vellumine {

void CTextBuffer::FreeHeapBlock(CHeader* p) noexcept {
    std::free(p);
}

CTextBuffer::CHeader* CTextBuffer::NewBlock(size_t n) {
    size_t blockBytes = sizeof(CHeader) + n;
    void* p;
    if (Pooled(blockBytes)) {
        // The pool cuts whole granules: the bytes up to the granule are room too.
        blockBytes = CBlockPool::BlockSize(blockBytes);
        p = AllocateObjectBlock(blockBytes);
    } else {
        p = std::malloc(blockBytes);
        if (!p) ThrowMemoryException();
    }
    auto* header = static_cast<CHeader*>(p);
    header->capacity = static_cast<uint32_t>(blockBytes - sizeof(CHeader));
    return header;
}

size_t CTextBuffer::GrownCapacity(size_t n) const {
    if (n > limits::kMaxTextBytes) ThrowMemoryException();
    // Doubling keeps a text built a byte or a chunk at a time linear in its length.
    const size_t doubled = std::min(2 * capacity(), limits::kMaxTextBytes);
    return std::max(n, doubled);
}

void CTextBuffer::Replace(std::string_view bytes) {
    const size_t n = bytes.size();
    if (n == 0) {
        // Only a buffer without a block gets here: it stays without one.
        clear();
        return;
    }
    if (n > limits::kMaxTextBytes) ThrowMemoryException();
    // Exactly the size asked: a text set whole is seldom added to. The old block goes after
    // the copy, as the bytes may be its own.
    CHeader* block = NewBlock(n);
    std::memcpy(block + 1, bytes.data(), n);
    block->size = static_cast<uint32_t>(n);
    Release();
    m_p = block;
}

void CTextBuffer::Append(const char* p, size_t n) {
    if (n == 0) return;
    const size_t held = size();
    if (n > limits::kMaxTextBytes - held) ThrowMemoryException();
    CHeader* block = NewBlock(GrownCapacity(held + n));
    char* bytes = reinterpret_cast<char*>(block + 1);
    if (held != 0) std::memcpy(bytes, Bytes(), held);
    std::memcpy(bytes + held, p, n);
    block->size = static_cast<uint32_t>(held + n);
    Release();
    m_p = block;
}

char* CTextBuffer::OverwriteGrown(size_t n) {
    if (n == 0) {
        clear();
        return data();
    }
    CHeader* block = NewBlock(GrownCapacity(n));
    block->size = static_cast<uint32_t>(n);
    Release();
    m_p = block;
    return Bytes();
}

void CTextBuffer::resize(size_t n) {
    const size_t held = size();
    if (n <= held) {
        if (m_p) m_p->size = static_cast<uint32_t>(n);
        return;
    }
    if (n > capacity()) {
        CHeader* block = NewBlock(GrownCapacity(n));
        if (held != 0) std::memcpy(block + 1, Bytes(), held);
        Release();
        m_p = block;
    }
    std::memset(Bytes() + held, 0, n - held);
    m_p->size = static_cast<uint32_t>(n);
}

}  // namespace vellumine
