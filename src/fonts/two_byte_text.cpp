// The kernels that write a two-byte font's codes as output bytes. The portable one takes four
// codes a step through the table; with AVX2, sixteen (or eight) codes are checked in a few
// vector steps and, where all lie in the table, looked up and stored without a test each, the
// group written again one by one if one of them gives two units; the last codes of a string go
// as its last eight after a group stored whole. The other codes go one by one.
#include "fonts/two_byte_text.h"

#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "content/content.h"
#include "platform/cpu.h"

namespace vellumine {

namespace {

// The eight bytes at p as a big-endian number.
uint64_t BigEndian64(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
    return w;
}

bool Refused(const CTwoByteCodes& codes, int32_t code) {
    return code < codes.m_nLowest || code > codes.m_nHighest;
}

// The bytes of one code's text.
inline char* WriteCode(const CTwoByteCodes& codes, uint32_t code, char* out) {
    if (code >= codes.m_nCodeCount) {
        *out++ = static_cast<char>(OutputByteOf(code));
        return out;
    }
    const int16_t v = codes.m_pOutputBytes[code];
    if (v >= 0) {
        *out++ = static_cast<char>(v);
        return out;
    }
    // A value above 0xFFFF holds two units, the high half first.
    const auto value = static_cast<uint32_t>(codes.m_pCodeMap[code]);
    *out++ = static_cast<char>(OutputByteOf(value >> 16));
    *out++ = static_cast<char>(OutputByteOf(value & 0xFFFF));
    return out;
}

// The codes one by one, each checked.
char* WriteCheckedCodes(const CTwoByteCodes& codes, const unsigned char* b, size_t n, char* out) {
    for (size_t k = 0; k < n; ++k) {
        const int32_t code = b[2 * k] * 256 + b[2 * k + 1];
        if (Refused(codes, code)) return nullptr;
        out = WriteCode(codes, static_cast<uint32_t>(code), out);
    }
    return out;
}

char* ScalarTwoByteText(const CTwoByteCodes& codes, const unsigned char* b, size_t n, char* out) {
    if (codes.m_nLowest > 0 || codes.m_nHighest < 0xFFFF) {
        for (size_t k = 0; k < n; ++k)
            if (Refused(codes, b[2 * k] * 256 + b[2 * k + 1])) return nullptr;
    }
    // Four codes a step, read as one big-endian word: where all four lie in the table and
    // give one unit each, their bytes are stored at once.
    const int16_t* table = codes.m_pOutputBytes;
    const uint32_t count = codes.m_nCodeCount;
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const uint64_t w = BigEndian64(b + 2 * k);
        const auto c0 = static_cast<uint32_t>(w >> 48);
        const auto c1 = static_cast<uint32_t>(w >> 32) & 0xFFFF;
        const auto c2 = static_cast<uint32_t>(w >> 16) & 0xFFFF;
        const auto c3 = static_cast<uint32_t>(w) & 0xFFFF;
        if (((c0 < count) & (c1 < count) & (c2 < count) & (c3 < count)) != 0) {
            const int16_t v0 = table[c0];
            const int16_t v1 = table[c1];
            const int16_t v2 = table[c2];
            const int16_t v3 = table[c3];
            if ((v0 | v1 | v2 | v3) >= 0) {
                out[0] = static_cast<char>(v0);
                out[1] = static_cast<char>(v1);
                out[2] = static_cast<char>(v2);
                out[3] = static_cast<char>(v3);
                out += 4;
                continue;
            }
        }
        out = WriteCode(codes, c0, out);
        out = WriteCode(codes, c1, out);
        out = WriteCode(codes, c2, out);
        out = WriteCode(codes, c3, out);
    }
    for (; k < n; ++k)
        out = WriteCode(codes, static_cast<uint32_t>(b[2 * k] * 256 + b[2 * k + 1]), out);
    return out;
}

#if defined(__x86_64__) && defined(__GNUC__)

// What one step of the widest kernel makes of eight codes.
enum class GroupOutcome { Refused, Stored, OneByOne };

// The constants of the widest kernel's steps.
struct CAvx2Constants {
    __m256i swap;  // each code's two bytes swapped, so that widening makes its value
    __m256i lowest, highest, count;
    const int16_t* table;
};

// The bytes of the first N codes of v (16-bit values) through the table, stored at out:
// Stored, or OneByOne where a code gives two units. The loads go one by one, which on many
// processors is faster than a gather.
template <size_t N>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) GroupOutcome StoreLookedUp(
    const int16_t* table, __m256i v, char* out) {
    alignas(32) uint16_t code[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(code), v);
    int16_t any = 0;
    for (size_t i = 0; i < N; ++i) {
        const int16_t byte = table[code[i]];
        out[i] = static_cast<char>(byte);
        any = static_cast<int16_t>(any | byte);
    }
    return any < 0 ? GroupOutcome::OneByOne : GroupOutcome::Stored;
}

// Eight codes at b: refused, or their eight bytes stored at out where all lie in the table
// and give one unit each, or else left to be written one by one (over what was stored).
[[gnu::always_inline]] inline __attribute__((target("avx2"))) GroupOutcome Avx2Group(
    const CAvx2Constants& k, const unsigned char* b, char* out) {
    const __m128i swapped = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)),
                                             _mm256_castsi256_si128(k.swap));
    const __m256i code = _mm256_cvtepu16_epi32(swapped);
    const __m256i refused =
        _mm256_or_si256(_mm256_cmpgt_epi32(k.lowest, code), _mm256_cmpgt_epi32(code, k.highest));
    if (!_mm256_testz_si256(refused, refused)) return GroupOutcome::Refused;
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(k.count, code)) != -1)
        return GroupOutcome::OneByOne;
    return StoreLookedUp<8>(k.table, _mm256_castsi128_si256(swapped), out);
}

// Sixteen codes at b in the same way, their checks joined: stored whole, or refused, or else
// left to two steps of eight.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) GroupOutcome Avx2Group16(
    const CAvx2Constants& k, const unsigned char* b, char* out) {
    const __m256i swapped =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), k.swap);
    const __m256i code0 = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(swapped));
    const __m256i code1 = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(swapped, 1));
    const __m256i refused = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpgt_epi32(k.lowest, code0), _mm256_cmpgt_epi32(code0, k.highest)),
        _mm256_or_si256(_mm256_cmpgt_epi32(k.lowest, code1), _mm256_cmpgt_epi32(code1, k.highest)));
    if (!_mm256_testz_si256(refused, refused)) return GroupOutcome::Refused;
    const __m256i inTable =
        _mm256_and_si256(_mm256_cmpgt_epi32(k.count, code0), _mm256_cmpgt_epi32(k.count, code1));
    if (_mm256_movemask_epi8(inTable) != -1) return GroupOutcome::OneByOne;
    return StoreLookedUp<16>(k.table, swapped, out);
}

// Eight codes at b: refused (null), or written, stored whole (stored then set) or one by one.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) char* Avx2Eight(
    const CAvx2Constants& k, const CTwoByteCodes& codes, const unsigned char* b, char* out,
    bool& stored) {
    const GroupOutcome outcome = Avx2Group(k, b, out);
    if (outcome == GroupOutcome::Refused) return nullptr;
    stored = outcome == GroupOutcome::Stored;
    if (stored) return out + 8;
    for (size_t i = 0; i < 8; ++i)
        out = WriteCode(codes, static_cast<uint32_t>(b[2 * i] * 256 + b[2 * i + 1]), out);
    return out;
}

__attribute__((target("avx2"))) char* Avx2TwoByteText(const CTwoByteCodes& codes,
                                                      const unsigned char* b, size_t n, char* out) {
    constexpr size_t kCodes = 8;
    const CAvx2Constants k{_mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                            0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14),
                           _mm256_set1_epi32(codes.m_nLowest), _mm256_set1_epi32(codes.m_nHighest),
                           _mm256_set1_epi32(static_cast<int32_t>(codes.m_nCodeCount)),
                           codes.m_pOutputBytes};
    size_t at = 0;
    bool lastStored = false;
    // Sixteen codes a step; where they are not stored whole, as two steps of eight.
    for (; at + 2 * kCodes <= n; at += 2 * kCodes) {
        const GroupOutcome outcome = Avx2Group16(k, b + 2 * at, out);
        if (outcome == GroupOutcome::Refused) return nullptr;
        if (outcome == GroupOutcome::Stored) {
            out += 2 * kCodes;
            lastStored = true;
            continue;
        }
        for (size_t half = at; half < at + 2 * kCodes; half += kCodes)
            out = Avx2Eight(k, codes, b + 2 * half, out, lastStored);
    }
    if (at + kCodes <= n) {
        out = Avx2Eight(k, codes, b + 2 * at, out, lastStored);
        if (!out) return nullptr;
        at += kCodes;
    }
    if (at < n && lastStored) {
        // The last codes as the last eight, which overlap the group before: its codes gave a
        // byte each, so their bytes are stored again where they stand.
        const size_t overlap = kCodes - (n - at);
        const GroupOutcome outcome = Avx2Group(k, b + 2 * (n - kCodes), out - overlap);
        if (outcome == GroupOutcome::Refused) return nullptr;
        if (outcome == GroupOutcome::Stored) return out + (n - at);
    }
    return WriteCheckedCodes(codes, b + 2 * at, n - at, out);
}

#endif

std::vector<CTwoByteKernel> AvailableKernels() {
    std::vector<CTwoByteKernel> kernels{{"scalar", ScalarTwoByteText}};
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHasAvx2()) kernels.push_back({"avx2", Avx2TwoByteText});
#endif
    return kernels;
}

// The kernel WriteTwoByteText calls: the fastest.
auto FastestKernel() {
    return TwoByteKernels().back().m_pWrite;
}

}  // namespace

std::span<const CTwoByteKernel> TwoByteKernels() {
    static const std::vector<CTwoByteKernel> kernels = AvailableKernels();
    return kernels;
}

char* WriteTwoByteText(const CTwoByteCodes& codes, const unsigned char* b, size_t n, char* out) {
    return CKernelSlot<FastestKernel>::Call(codes, b, n, out);
}

}  // namespace vellumine
