#include "pdf/text_buffer.h"

#include <algorithm>
#include <cstdlib>

#include "driver/exceptions.h"
#include "pdf/short_copy.h"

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
    // A buffer without a block given a short text (a name just parsed, most often): its block
    // is cut from the pool here, with no call on the way, so that this costs what the name's
    // own copy does.
    constexpr size_t kShort = 16;
    if (kPoolObjectBlocks && !m_p && n - 1 < kShort) {
        const size_t blockBytes = CBlockPool::BlockSize(sizeof(CHeader) + n);
        if (void* p = block_pool_detail::t_pool.pool.TryAllocate(blockBytes)) {
            auto* block = static_cast<CHeader*>(p);
            block->size = static_cast<uint32_t>(n);
            block->capacity = static_cast<uint32_t>(blockBytes - sizeof(CHeader));
            CopyShortBytes(reinterpret_cast<char*>(block + 1), bytes.data(), n);
            m_p = block;
            return;
        }
    }
    ReplaceBlock(bytes);
}

// Kept out of Replace, so that the short path there saves no registers for its calls.
[[gnu::noinline]] void CTextBuffer::ReplaceBlock(std::string_view bytes) {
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
    CopyShortBytes(reinterpret_cast<char*>(block + 1), bytes.data(), n);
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
