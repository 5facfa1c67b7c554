// Stream objects: a dictionary, the undecoded bytes inside the buffer the stream was parsed
// from, and the decoded bytes once somebody asks for them. FlateDecode is the only filter.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pdf/block_pool.h"
#include "pdf/object.h"
#include "platform/sanitizers.h"
#include "program_limits.h"

namespace vellumine {

// Whether large byte buffers are mapped for huge pages, and the C heap that holds the others
// is advised for them as it grows. Under AddressSanitizer, whose heap is its own, large
// buffers stay on the C heap too, so that it sees their bounds.
inline constexpr bool kMapLargeBuffers = !kAddressSanitizer;

// A byte buffer. Up to limits::kMaxPooledBlock bytes it is a block of the object block pool
// (most decoded streams of a page are a few dozen bytes); from limits::kMinMappedBuffer bytes
// on it is a region mapped for huge pages, so that filling it takes a fault per huge page
// rather than per page; between the two, or when no region can be mapped, it comes from the
// C heap, which is advised for huge pages as it grows (the decoded content of the pages
// drawn comes from there, in blocks of a few KiB each, and goes back after the page). Heap blocks
// grow with realloc, which large blocks do without copying, and regions grow by moving their pages,
// so decoding a large stream needs no second buffer of its size.
class CHeapBuffer {
  public:
    CHeapBuffer() = default;
    CHeapBuffer(CHeapBuffer&& other) noexcept
        : m_p(other.m_p), m_n(other.m_n), m_bMapped(other.m_bMapped) {
        other.m_p = nullptr;
        other.m_n = 0;
        other.m_bMapped = false;
    }
    CHeapBuffer& operator=(CHeapBuffer&& other) noexcept {
        std::swap(m_p, other.m_p);
        std::swap(m_n, other.m_n);
        std::swap(m_bMapped, other.m_bMapped);
        return *this;
    }
    ~CHeapBuffer() { Release(); }
    // Resizes to n bytes, keeping the contents; throws CMemoryException when memory runs out.
    void Resize(size_t n);
    // Resizes to n bytes and copies the n bytes at p there (p is not inside the buffer), as
    // Resize and a copy would.
    void CopyOf(const uint8_t* p, size_t n);
    uint8_t* data() const { return m_p; }
    size_t size() const { return m_n; }
    // Whether the bytes are in a region mapped for huge pages.
    bool IsMapped() const { return m_bMapped; }

  private:
    static bool Pooled(size_t n) { return n - 1 < limits::kMaxPooledBlock; }
    static bool WantsMapping(size_t n) { return kMapLargeBuffers && n >= limits::kMinMappedBuffer; }
    void Release() noexcept;
    // Copies the bytes both sizes have to p, a new block or region of n bytes, and gives the
    // old one back.
    void MoveTo(void* p, size_t n, bool mapped) noexcept;

    uint8_t* m_p = nullptr;  // a pool block exactly when 1 <= m_n <= kMaxPooledBlock
    size_t m_n = 0;
    bool m_bMapped = false;  // m_p is a region of m_n bytes mapped for huge pages
};

class CPDFStream : public CPDFObject {
  public:
    CPDFStream() { m_nKind = OBJ_STREAM; }

    const uint8_t* GetData();
    int32_t GetDataLength();
    // The next byte for sequential reading, or -1 at the end of the decoded data.
    int GetByte();
    void Rewind() { m_nPos = 0; }
    void Decode();
    // Gives back the decoded bytes, unless they are to be kept (m_bKeepDecoded) or are a
    // block of the object pool: a later reader decodes the stream again. A page's content
    // is read once, and keeping every page's decoded bytes would make each page fill fresh
    // memory; a few dozen bytes of a small page are not worth the work.
    void ReleaseDecoded() noexcept;

    std::unique_ptr<CPDFDict> m_pDict;
    const uint8_t* m_pRaw = nullptr;  // inside the buffer the stream was parsed from
    int32_t m_nRawAvail = 0;          // bytes of that buffer from m_pRaw to its end
    bool m_bOwnData = false;
    bool m_bDecoded = false;
    // The decoded bytes are read again and again (an object stream, whose objects are parsed
    // from them when first asked for) or pointers into them are kept (a font program), so they
    // stay until the stream goes.
    bool m_bKeepDecoded = false;
    bool m_bReleased = false;  // ReleaseDecoded gave decoded bytes back at least once
    CHeapBuffer m_decoded;     // owned decoded bytes (when m_bOwnData)
    const uint8_t* m_pData = nullptr;
    int32_t m_nDataLen = 0;
    int32_t m_nPos = 0;
};

// An object stream: N (object number, offset) pairs, then the objects from byte First on.
class CPDFObjStm : public CPDFStream {
  public:
    struct CIndexEntry {
        uint32_t m_nObjNum = 0;
        uint32_t m_nOffset = 0;
    };

    CPDFObjStm() { m_bKeepDecoded = true; }

    void LoadIndex();
    // The offset of object i in the decoded data (First plus its pair's offset); false when i
    // is not below N. Pairs missing from the header read as (0, 0).
    bool Locate(int32_t i, int64_t& offset);

    // The pairs read from the header; N may be larger, when the header holds fewer pairs.
    std::vector<CIndexEntry> m_index;
    int32_t m_nCount = 0;  // N
    bool m_bIndexLoaded = false;
    int32_t m_nFirst = 0;
};

// Inflates zlib-wrapped deflate data; throws the stream filter failure on bad data and the
// memory exception when the result would not fit a 32-bit signed length. sizeHint is the
// starting size of the output buffer.
CHeapBuffer InflateData(const uint8_t* data, size_t length, size_t sizeHint);

}  // namespace vellumine
