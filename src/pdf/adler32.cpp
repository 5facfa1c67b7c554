#include "pdf/adler32.h"

#include <algorithm>
#include <array>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

#include "platform/cpu.h"

namespace vellumine {

namespace {

// The checksum is two sums modulo the largest prime below 2^16: a, one plus the bytes, and b,
// the sum of the values a takes after each byte.
constexpr uint32_t kBase = 65521;

// The most bytes the portable loop adds before b, kept in 32 bits, must be reduced: the
// largest n with 255 n (n + 1) / 2 + (n + 1) (kBase - 1) below 2^32.
constexpr size_t kScalarBlock = 5552;

// Adds at most kScalarBlock bytes to reduced sums a and b, and reduces them again.
inline void AddBytes(uint32_t& a, uint32_t& b, const uint8_t* p, size_t n) {
    for (; n >= 8; n -= 8, p += 8) {
        a += p[0];
        b += a;
        a += p[1];
        b += a;
        a += p[2];
        b += a;
        a += p[3];
        b += a;
        a += p[4];
        b += a;
        a += p[5];
        b += a;
        a += p[6];
        b += a;
        a += p[7];
        b += a;
    }
    for (; n > 0; --n) {
        a += *p++;
        b += a;
    }
    a %= kBase;
    b %= kBase;
}

uint32_t ScalarAdler32(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    while (n > 0) {
        const size_t k = std::min(n, kScalarBlock);
        AddBytes(a, b, p, k);
        p += k;
        n -= k;
    }
    return b << 16 | a;
}

#if defined(__x86_64__) || defined(_M_X64)

// The vector kernels take the data in chunks of W bytes. Over a chunk, a grows by the chunk's
// byte sum and b by W times a before the chunk plus each byte times W - i, for the byte at
// offset i. Per lane they keep s1, the byte sums; ps, the running total of s1 taken before each
// chunk (so that b gains W (a + ps) over a block); s2, the weighted bytes. A block of
// kVectorChunks chunks keeps every 32-bit lane of s2 below 2^31 (s1 and ps are 64-bit), and its
// result is folded into a and b with 64-bit arithmetic, then reduced.
constexpr size_t kVectorChunks = 1024;

// The last r bytes, r below W, make one more chunk: the W bytes that end with them are loaded
// (the kernels take this way only after at least W bytes, so they all lie inside the buffer)
// and the first W - r cleared with the mask that starts at kTailMask + 32 - W + r. Cleared
// bytes add nothing, and the real ones get the weights r - j they would have in a chunk of
// width r, so the chunk folds in as one of width r.
constexpr std::array<uint8_t, 64> kTailMask = [] {
    std::array<uint8_t, 64> mask{};
    for (size_t i = 32; i < mask.size(); ++i)
        mask[i] = 0xFF;
    return mask;
}();

uint64_t Sum64(__m128i v) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(v)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

uint64_t Sum32(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return Sum64(_mm_add_epi64(_mm_unpacklo_epi32(v, zero), _mm_unpackhi_epi32(v, zero)));
}

// Folds the sums of chunks of width bytes into a and b.
inline void Fold(uint32_t& a, uint32_t& b, uint64_t chunks, uint64_t width, uint64_t s1,
                 uint64_t ps, uint64_t s2) {
    b = static_cast<uint32_t>((b + width * (chunks * a + ps) + s2) % kBase);
    a = static_cast<uint32_t>((a + s1) % kBase);
}

// SSE2, the baseline of x86-64: 16-byte chunks, the bytes widened to 16 bits for the weighted
// sum.
uint32_t Sse2Adler32(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    if (n < 16) {
        AddBytes(a, b, p, n);
        return b << 16 | a;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    const auto weighted = [&](__m128i d) {
        return _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(d, zero), weightsLow),
                             _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), weightsHigh));
    };
    while (n >= 16) {
        const size_t chunks = std::min(n / 16, kVectorChunks);
        n -= chunks * 16;
        __m128i s1 = zero;
        __m128i ps = zero;
        __m128i s2 = zero;
        for (size_t i = 0; i < chunks; ++i, p += 16) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            ps = _mm_add_epi64(ps, s1);
            s1 = _mm_add_epi64(s1, _mm_sad_epu8(d, zero));
            s2 = _mm_add_epi32(s2, weighted(d));
        }
        Fold(a, b, chunks, 16, Sum64(s1), Sum64(ps), Sum32(s2));
    }
    if (n > 0) {
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kTailMask[16 + n]));
        const __m128i d =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), mask);
        Fold(a, b, 1, n, Sum64(_mm_sad_epu8(d, zero)), 0, Sum32(weighted(d)));
    }
    return b << 16 | a;
}

#if defined(__GNUC__)

__attribute__((target("avx2"))) uint64_t Sum64(__m256i v) {
    return Sum64(_mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

__attribute__((target("avx2"))) uint64_t Sum32(__m256i v) {
    return Sum32(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// The bytes of d times their weights, the products added in pairs and the pairs in pairs.
__attribute__((target("avx2"))) inline __m256i Weighted(__m256i d, __m256i weights, __m256i ones) {
    return _mm256_madd_epi16(_mm256_maddubs_epi16(d, weights), ones);
}

// AVX2: 32-byte chunks, two per step; the weighted sum multiplies the bytes by 8-bit weights
// and adds the 16-bit pairs into 32-bit lanes.
__attribute__((target("avx2"))) uint32_t Avx2Adler32(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    if (n < 32) {
        AddBytes(a, b, p, n);
        return b << 16 | a;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 32) {
        const size_t chunks = std::min(n / 32, kVectorChunks);
        n -= chunks * 32;
        __m256i s1 = zero;
        __m256i ps = zero;
        __m256i s2 = zero;
        __m256i s2Odd = zero;
        size_t i = 0;
        for (; i + 2 <= chunks; i += 2, p += 64) {
            const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
            ps = _mm256_add_epi64(ps, s1);
            s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(d0, zero));
            ps = _mm256_add_epi64(ps, s1);
            s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(d1, zero));
            s2 = _mm256_add_epi32(s2, Weighted(d0, weights, ones));
            s2Odd = _mm256_add_epi32(s2Odd, Weighted(d1, weights, ones));
        }
        if (i < chunks) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            p += 32;
            ps = _mm256_add_epi64(ps, s1);
            s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(d, zero));
            s2 = _mm256_add_epi32(s2, Weighted(d, weights, ones));
        }
        Fold(a, b, chunks, 32, Sum64(s1), Sum64(ps), Sum32(_mm256_add_epi32(s2, s2Odd)));
    }
    if (n > 0) {
        const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&kTailMask[n]));
        const __m256i d = _mm256_and_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32)), mask);
        Fold(a, b, 1, n, Sum64(_mm256_sad_epu8(d, zero)), 0, Sum32(Weighted(d, weights, ones)));
    }
    return b << 16 | a;
}

#endif
#endif

std::vector<CAdler32Kernel> AvailableKernels() {
    std::vector<CAdler32Kernel> kernels{{"scalar", ScalarAdler32}};
#if defined(__x86_64__) || defined(_M_X64)
    kernels.push_back({"sse2", Sse2Adler32});
#if defined(__GNUC__)
    if (CpuHasAvx2()) kernels.push_back({"avx2", Avx2Adler32});
#endif
#endif
    return kernels;
}

// The kernel Adler32 calls: the fastest.
auto FastestKernel() {
    return Adler32Kernels().back().m_pCompute;
}

}  // namespace

std::span<const CAdler32Kernel> Adler32Kernels() {
    static const std::vector<CAdler32Kernel> kernels = AvailableKernels();
    return kernels;
}

uint32_t Adler32(uint32_t adler, const uint8_t* p, size_t n) {
    return CKernelSlot<FastestKernel>::Call(adler, p, n);
}

}  // namespace vellumine
