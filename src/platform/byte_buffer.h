// Bytes owned on the C heap: the file image and decoded stream data. Unlike a vector, growing
// leaves the new bytes unset, so that a buffer about to be filled by a read or by inflating is
// not cleared first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/exceptions.h"

namespace vellumine {

class CByteBuffer {
  public:
    CByteBuffer() = default;
    CByteBuffer(CByteBuffer&&) noexcept = default;
    CByteBuffer& operator=(CByteBuffer&&) noexcept = default;

    uint8_t* data() const { return m_pBytes.get(); }
    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }

    // n bytes long, the first min(n, size()) kept and the rest unset; 0 gives the memory back.
    // Throws the memory exception when memory runs out (the buffer is then unchanged).
    void Resize(size_t n) {
        if (n == 0) {
            m_pBytes.reset();
            m_nSize = 0;
            return;
        }
        void* p = std::realloc(m_pBytes.get(), n);
        if (!p) ThrowMemoryException("byte buffer");
        static_cast<void>(m_pBytes.release());
        m_pBytes.reset(static_cast<uint8_t*>(p));
        m_nSize = n;
    }
    // n unset bytes: what the buffer held is not kept, so nothing is copied.
    void Reset(size_t n) {
        m_pBytes.reset();
        m_nSize = 0;
        Resize(n);
    }

  private:
    struct CFree {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, CFree> m_pBytes;
    size_t m_nSize = 0;
};

}  // namespace vellumine
