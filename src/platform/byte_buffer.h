// Owned bytes from the C heap. Nothing is cleared: a buffer that a decoder is about to fill
// would pay for writing every byte twice, and a large stream's buffer is tens of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/exceptions.h"

namespace vellumine {

class CByteBuffer {
  public:
    CByteBuffer() = default;
    // n bytes whose values are unset.
    explicit CByteBuffer(size_t n) { Reset(n); }
    CByteBuffer(CByteBuffer&& other) noexcept
        : m_pBytes(std::move(other.m_pBytes)), m_nSize(std::exchange(other.m_nSize, 0)) {}
    CByteBuffer& operator=(CByteBuffer&& other) noexcept {
        m_pBytes = std::move(other.m_pBytes);
        m_nSize = std::exchange(other.m_nSize, 0);
        return *this;
    }

    uint8_t* data() { return m_pBytes.get(); }
    const uint8_t* data() const { return m_pBytes.get(); }
    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }

    // Holds n bytes, the first min(n, size()) as they were and the others unset; 0 gives the
    // bytes back. The heap grows or shrinks a block in place where it can. When memory runs out
    // the memory exception is thrown and the buffer is as it was.
    void Resize(size_t n) {
        if (n == 0) {
            m_pBytes.reset();
            m_nSize = 0;
            return;
        }
        void* p = std::realloc(m_pBytes.get(), n);
        if (!p) ThrowMemoryException("byte buffer");
        (void)m_pBytes.release();
        m_pBytes.reset(static_cast<uint8_t*>(p));
        m_nSize = n;
    }

    // Holds n unset bytes, whatever it held before, which is given back first: a buffer made
    // again for a larger result copies none of the old bytes. When memory runs out the memory
    // exception is thrown and the buffer is empty.
    void Reset(size_t n) {
        m_pBytes.reset();
        m_nSize = 0;
        if (n == 0) return;
        m_pBytes.reset(static_cast<uint8_t*>(std::malloc(n)));
        if (!m_pBytes) ThrowMemoryException("byte buffer");
        m_nSize = n;
    }

  private:
    struct CFree {
        void operator()(uint8_t* p) const noexcept { std::free(p); }
    };

    std::unique_ptr<uint8_t, CFree> m_pBytes;
    size_t m_nSize = 0;  // 0 exactly when m_pBytes is null
};

}  // namespace vellumine
