// The bytes of the line of text being collected. Unlike a string, room for bytes to come is
// added without being filled first: the text of a show is written once, straight into it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace vellumine {

class CLineBuffer {
  public:
    bool empty() const { return m_nSize == 0; }
    size_t size() const { return m_nSize; }
    const char* data() const { return m_pData.get(); }
    void clear() { m_nSize = 0; }

    // Adds n bytes at the end, their values unspecified, and returns where they start. The
    // pointer stays good until the next call that adds bytes.
    char* Extend(size_t n) {
        if (m_nCapacity - m_nSize < n) Grow(n);
        char* at = m_pData.get() + m_nSize;
        m_nSize += n;
        return at;
    }
    void append(std::string_view bytes) {
        if (!bytes.empty()) std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
    }
    // Cuts the line back to its first size bytes (size at most the current size).
    void Truncate(size_t size) { m_nSize = size; }

    std::string_view View() const { return {data(), m_nSize}; }

  private:
    // Room for at least n more bytes: the capacity at least doubles, so that a long line
    // costs time linear in its length.
    void Grow(size_t n) {
        size_t capacity = m_nCapacity < 64 ? 64 : m_nCapacity * 2;
        while (capacity - m_nSize < n)
            capacity *= 2;
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (m_nSize != 0) std::memcpy(bigger.get(), m_pData.get(), m_nSize);
        m_pData = std::move(bigger);
        m_nCapacity = capacity;
    }

    std::unique_ptr<char[]> m_pData;
    size_t m_nSize = 0;
    size_t m_nCapacity = 0;
};

}  // namespace vellumine
