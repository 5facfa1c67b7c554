#include "pdf/stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "driver/exceptions.h"
#include "pdf/adler32.h"
#include "platform/huge_pages.h"
#include "program_limits.h"

namespace vellumine {

void CHeapBuffer::Release() noexcept {
    if (m_bMapped)
        UnmapHugeRegion(m_p, m_n);
    else if (Pooled(m_n))
        FreeObjectBlock(m_p, m_n);
    else if (m_p)
        std::free(m_p);
}

void CHeapBuffer::Resize(size_t n) {
    if (n == m_n) return;
    if (n == 0) {
        Release();
        m_p = nullptr;
        m_n = 0;
        m_bMapped = false;
        return;
    }
    if (WantsMapping(n)) {
        if (m_bMapped) {
            // Shrinks in place, or moves the pages to a larger region.
            if (void* p = ResizeHugeRegion(m_p, m_n, n)) {
                m_p = static_cast<uint8_t*>(p);
                m_n = n;
                return;
            }
        } else if (void* p = MapHugeRegion(n)) {
            MoveTo(p, n, true);
            return;
        }
        // When no region can be had, the bytes go to the C heap.
    }
    if (!m_bMapped && !Pooled(n) && !Pooled(m_n)) {
        void* p = std::realloc(m_p, n);
        if (!p) ThrowMemoryException();
        if (kMapLargeBuffers) AdviseHeapGrowth();
        m_p = static_cast<uint8_t*>(p);
        m_n = n;
        return;
    }
    // A pool block holds its whole class's size (without the pool, exactly what was asked).
    if (kPoolObjectBlocks && Pooled(n) && Pooled(m_n) &&
        CBlockPool::BlockSize(n) == CBlockPool::BlockSize(m_n)) {
        m_n = n;
        return;
    }
    // Between the pool, the heap and a region, or between two of the pool's classes: a new
    // block and a copy.
    void* p = Pooled(n) ? AllocateObjectBlock(n) : std::malloc(n);
    if (!p) ThrowMemoryException();
    if (kMapLargeBuffers && !Pooled(n)) AdviseHeapGrowth();
    MoveTo(p, n, false);
}

void CHeapBuffer::CopyOf(const uint8_t* p, size_t n) {
    // A buffer of a pool block's size takes one at once: there is nothing to keep or give back.
    if (m_n == 0 && Pooled(n)) {
        // The pool throws the memory exception itself when it has no block to give.
        m_p = static_cast<uint8_t*>(AllocateObjectBlock(n));
        m_n = n;
        m_bMapped = false;
    } else {
        Resize(n);
    }
    if (n) std::memcpy(m_p, p, n);
}

void CHeapBuffer::MoveTo(void* p, size_t n, bool mapped) noexcept {
    if (m_n) std::memcpy(p, m_p, std::min(n, m_n));
    Release();
    m_p = static_cast<uint8_t*>(p);
    m_n = n;
    m_bMapped = mapped;
}

namespace {

// One zlib inflate state per thread, reset for each stream: most streams are small, and
// making and freeing the state (some 7 KiB) costs about as much as inflating them. The scratch
// buffer takes the output of streams expected to be small, which are then copied out at their
// exact size rather than shrunk from a larger block. zlib is told not to check the Adler-32
// trailer, which its own byte-at-a-time loop makes a tenth of the work of inflating text;
// InflateData checks it with the vector kernels instead. zlib keeps that setting through
// inflateReset, so it is given once, when the state is made (a zlib that forgot it would check
// the trailer too, and fail a wrong one the same way).
struct InflateSession {
    z_stream z{};
    bool open = false;
    std::unique_ptr<uint8_t[]> scratch;
    ~InflateSession() {
        if (open) inflateEnd(&z);
    }
    z_stream& Start() {
        if (!open) {
            z = z_stream{};
            if (inflateInit(&z) != Z_OK) ThrowPDFException(PDF_CORRUPT);
            open = true;
            if (inflateValidate(&z, 0) != Z_OK) ThrowPDFException(PDF_CORRUPT);
        } else if (inflateReset(&z) != Z_OK) {
            ThrowPDFException(PDF_CORRUPT);
        }
        return z;
    }
    uint8_t* Scratch() {
        if (!scratch)
            scratch = std::make_unique_for_overwrite<uint8_t[]>(limits::kInflateScratchSize);
        return scratch.get();
    }
};

// At the end of the stream zlib has read exactly up to the end of the trailer, the big-endian
// Adler-32 of the whole output: the four bytes before next_in.
bool TrailerMatches(const z_stream& z, const uint8_t* data, const uint8_t* out, size_t n) {
    if (z.next_in - data < 4) return false;
    const uint8_t* t = z.next_in - 4;
    const uint32_t expected =
        uint32_t{t[0]} << 24 | uint32_t{t[1]} << 16 | uint32_t{t[2]} << 8 | t[3];
    return Adler32(1, out, n) == expected;
}

}  // namespace

CHeapBuffer InflateData(const uint8_t* data, size_t length, size_t sizeHint) {
    thread_local InflateSession session;
    z_stream& z = session.Start();
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(length);

    const size_t kMax = static_cast<size_t>(limits::kMaxDecodedSize);
    CHeapBuffer out;
    // The output goes to the scratch buffer while it is there, then to out.
    uint8_t* buffer;
    size_t capacity;
    bool inScratch = sizeHint <= limits::kSmallInflateHint;
    if (inScratch) {
        buffer = session.Scratch();
        capacity = limits::kInflateScratchSize;
    } else {
        out.Resize(std::clamp<size_t>(sizeHint, limits::kMinInflateBlock, kMax));
        buffer = out.data();
        capacity = out.size();
    }
    size_t produced = 0;
    for (;;) {
        if (produced == capacity) {
            // Doubling keeps the work linear in the decoded size.
            if (capacity >= kMax) ThrowMemoryException();
            capacity = std::min(capacity * 2, kMax);
            out.Resize(capacity);
            if (inScratch) std::memcpy(out.data(), buffer, produced);
            inScratch = false;
            buffer = out.data();
        }
        const size_t room = std::min<size_t>(capacity - produced, UINT32_MAX);
        z.next_out = buffer + produced;
        z.avail_out = static_cast<uInt>(room);
        const int r = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        if (r == Z_STREAM_END) break;
        if (r == Z_OK) continue;
        // Z_BUF_ERROR with room left: the input ended before the compressed stream did.
        if (r == Z_BUF_ERROR && z.avail_out == 0) continue;
        ThrowPDFException(PDF_CORRUPT);
    }
    // A wrong checksum fails the stream as zlib's own check would: nothing of it is kept.
    if (!TrailerMatches(z, data, buffer, produced)) ThrowPDFException(PDF_CORRUPT);
    if (inScratch)
        out.CopyOf(buffer, produced);
    else
        out.Resize(produced);
    return out;
}

void CPDFStream::Decode() {
    int32_t n = m_pDict->Lookup("Length", OBJ_INTEGER, true)->GetInt();
    // A negative Length skips no bytes when the stream is parsed, so it holds none.
    if (n < 0) n = 0;
    if (n > m_nRawAvail) n = m_nRawAvail;
    const CPDFObject* filter = m_pDict->Lookup("Filter", OBJ_NAME | OBJ_ARRAY, false);
    if (!filter) {
        m_pData = m_pRaw;
        m_nDataLen = n;
        m_bDecoded = true;
        return;
    }
    std::string_view name;
    if (filter->m_nKind == OBJ_NAME) {
        name = filter->m_text;
    } else {
        const auto& array = static_cast<const CPDFArray&>(*filter);
        if (array.GetSize() != 1) ThrowPDFException(PDF_UNSUPPORTED);
        const CPDFObject* first = array.GetResolvedAt(0);
        if (!first) ThrowPSException(PS_UNDEFINED);
        name = first->GetName();
    }
    if (name != "FlateDecode") ThrowPDFException(PDF_FILTER);
    m_bOwnData = true;
    m_decoded = InflateData(m_pRaw, static_cast<size_t>(n), static_cast<size_t>(n) * 4);
    m_pData = m_decoded.data();
    m_nDataLen = static_cast<int32_t>(m_decoded.size());
    m_bDecoded = true;
}

void CPDFStream::ReleaseDecoded() noexcept {
    if (!m_bOwnData || m_bKeepDecoded || m_decoded.size() <= limits::kMaxPooledBlock) return;
    m_decoded = CHeapBuffer();
    m_bOwnData = false;
    m_bDecoded = false;
    m_pData = nullptr;
    m_nDataLen = 0;
    m_nPos = 0;
    m_bReleased = true;
}

const uint8_t* CPDFStream::GetData() {
    if (!m_bDecoded) Decode();
    return m_pData;
}

int32_t CPDFStream::GetDataLength() {
    if (!m_bDecoded) Decode();
    return m_nDataLen;
}

int CPDFStream::GetByte() {
    if (!m_bDecoded) Decode();
    if (m_nPos >= m_nDataLen) return -1;
    return m_pData[m_nPos++];
}

}  // namespace vellumine
