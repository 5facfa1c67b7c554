#include "platform/output.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/cpu.h"

namespace vellumine {

namespace {

// Bytes collected before they are handed to the system in one write.
constexpr size_t kOutputBufferSize = 64 * 1024;
// The shortest line WriteLine copies by the fastest kernel rather than in line: below it the
// call costs more than the wider steps save.
constexpr size_t kLongLine = 128;

// Appends bytes to out as a text-mode stream writes them: each line feed becomes CR LF.
template <typename Container>
void AppendTextMode(Container& out, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) {
        if (b == 10) out.push_back(13);
        out.push_back(b);
    }
}

// Copies the n bytes at p to out and tells whether none of them is a line feed. Sixteen
// bytes a step where the target has SSE2: a line of n >= 16 bytes is covered by whole steps
// and one last step that ends at its last byte (overlapping the one before), so that only
// the line is read and only its n bytes of out are written.
[[gnu::always_inline]] inline bool CopyWithoutLineFeed(const uint8_t* p, size_t n, uint8_t* out) {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i lineFeed = _mm_set1_epi8(10);
        __m128i found = _mm_setzero_si128();
        for (size_t k = 0; k + 16 < n; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
            found = _mm_or_si128(found, _mm_cmpeq_epi8(v, lineFeed));
        }
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), last);
        found = _mm_or_si128(found, _mm_cmpeq_epi8(last, lineFeed));
        return _mm_movemask_epi8(found) == 0;
    }
#endif
    if (n != 0 && std::memchr(p, 10, n) != nullptr) return false;
    if (n != 0) std::memcpy(out, p, n);
    return true;
}

#if defined(__x86_64__) && defined(__GNUC__)

// CopyWithoutLineFeed thirty-two bytes a step, in the same way: whole steps and one last step
// that ends at the line's last byte. A line of fewer than 32 bytes goes as CopyWithoutLineFeed
// takes it.
__attribute__((target("avx2"))) bool Avx2CopyWithoutLineFeed(const uint8_t* p, size_t n,
                                                             uint8_t* out) {
    if (n < 32) return CopyWithoutLineFeed(p, n, out);
    const __m256i lineFeed = _mm256_set1_epi8(10);
    __m256i found = _mm256_setzero_si256();
    for (size_t k = 0; k + 32 < n; k += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), v);
        found = _mm256_or_si256(found, _mm256_cmpeq_epi8(v, lineFeed));
    }
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n - 32), last);
    found = _mm256_or_si256(found, _mm256_cmpeq_epi8(last, lineFeed));
    return _mm256_testz_si256(found, found) != 0;
}

#endif

std::vector<CLineCopyKernel> AvailableLineCopyKernels() {
    std::vector<CLineCopyKernel> kernels{{"portable", CopyWithoutLineFeed}};
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHasAvx2()) kernels.push_back({"avx2", Avx2CopyWithoutLineFeed});
#endif
    return kernels;
}

// The kernel WriteLine calls for a long line: the fastest.
auto FastestLineCopy() {
    return LineCopyKernels().back().m_pCopy;
}

}  // namespace

std::span<const CLineCopyKernel> LineCopyKernels() {
    static const std::vector<CLineCopyKernel> kernels = AvailableLineCopyKernels();
    return kernels;
}

CFileOutput::~CFileOutput() {
    Close();
}

void CFileOutput::Write(std::span<const uint8_t> bytes) {
    if (m_bClosed) return;
    if (!m_pBuffer) m_pBuffer = std::make_unique_for_overwrite<uint8_t[]>(kOutputBufferSize);
    while (!bytes.empty()) {
        // Each input byte takes at most two bytes of the buffer.
        const size_t room = (kOutputBufferSize - m_nBuffered) / 2;
        if (room == 0) {
            Flush();
            continue;
        }
        const size_t n = bytes.size() < room ? bytes.size() : room;
        uint8_t* out = m_pBuffer.get() + m_nBuffered;
        // The runs between line feeds are copied whole; each line feed goes out as 13 10.
        const uint8_t* p = bytes.data();
        const uint8_t* const end = p + n;
        while (p < end) {
            const auto* lf =
                static_cast<const uint8_t*>(std::memchr(p, 10, static_cast<size_t>(end - p)));
            const uint8_t* stop = lf ? lf : end;
            std::memcpy(out, p, static_cast<size_t>(stop - p));
            out += stop - p;
            p = stop;
            if (lf) {
                *out++ = 13;
                *out++ = 10;
                ++p;
            }
        }
        m_nBuffered = static_cast<size_t>(out - m_pBuffer.get());
        m_faultView.Collected(m_pBuffer.get(), m_nBuffered);
        bytes = bytes.subspan(n);
    }
}

// Writing the line's bytes and then its line feed one after the other leaves the buffer as
// one write of both would, since each write takes what the room allows. A line that fits
// whole in the room left, with no line feed of its own, is copied and ended with 13 10 at
// once, as that write would copy it.
void CFileOutput::WriteLine(std::span<const uint8_t> line) {
    static constexpr uint8_t kLineFeed[] = {10};
    const size_t n = line.size();
    if (!m_bClosed && m_pBuffer && n < (kOutputBufferSize - m_nBuffered) / 2) {
        uint8_t* out = m_pBuffer.get() + m_nBuffered;
        // The line is copied as it is looked at for line feeds; one found leaves the copy
        // unused past the buffered bytes, and Write writes the line.
        // A short line is copied in line; a long one by the fastest kernel.
        const bool copied = n < kLongLine ? CopyWithoutLineFeed(line.data(), n, out)
                                          : CKernelSlot<FastestLineCopy>::Call(line.data(), n, out);
        if (copied) {
            out[n] = 13;
            out[n + 1] = 10;
            m_nBuffered += n + 2;
            m_faultView.Collected(m_pBuffer.get(), m_nBuffered);
            return;
        }
    }
    Write(line);
    Write(kLineFeed);
}

void CFileOutput::Flush() {
    const uint8_t* p = m_pBuffer.get();
    size_t left = m_nBuffered;
    // After the first failure nothing more is written; the error is reported by Close.
    while (left > 0 && m_nError == 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_nError = errno;
        } else if (n == 0) {
            m_nError = EIO;
        } else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    m_nBuffered = 0;
    // After a failure nothing more goes out, not even when a read fault ends the run.
    if (m_nError != 0)
        m_faultView.Stopped();
    else
        m_faultView.Collected(m_pBuffer.get(), 0);
}

int CFileOutput::Close() {
    if (m_bClosed) return m_nError;
    Flush();
    m_bClosed = true;
    m_faultView.Stopped();
    if (::close(m_fd) != 0 && m_nError == 0 && errno != EINTR) m_nError = errno;
    return m_nError;
}

void CMemoryOutput::Write(std::span<const uint8_t> bytes) {
    AppendTextMode(m_data, bytes);
}

}  // namespace vellumine
