// Literal and hex strings, read straight from the lexer's buffer. Where the target has SSE2,
// sixteen bytes are looked at in one step: a literal string's plain bytes are copied up to the
// next parenthesis or backslash, or measured where they stand thirty-two bytes a step (in one
// step where the processor has AVX2); a hex string's digits are checked and decoded sixteen at
// a time, or thirty-two where the processor has AVX2 (kernels chosen when first needed). The
// bytes around those (escapes, nesting, the end, the last bytes of the data) and every byte on
// other targets go one at a time through a table. Each byte of the data is looked at a bounded
// number of times, so a string costs time linear in its length however it nests, escapes or
// fails.
#include "pdf/strings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "driver/exceptions.h"
#include "platform/cpu.h"

namespace vellumine {

namespace {

constexpr std::array<int8_t, 256> MakeHexValues() {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            t[c] = static_cast<int8_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            t[c] = static_cast<int8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            t[c] = static_cast<int8_t>(c - 'A' + 10);
        else
            t[c] = -1;
    }
    return t;
}

constexpr std::array<int8_t, 256> kHexValues = MakeHexValues();

// The value of a hexadecimal digit, -1 for any other byte and for the end of data.
int HexValue(int c) {
    return c < 0 ? -1 : kHexValues[static_cast<uint8_t>(c)];
}

// The bytes a literal string stops at: parentheses (nesting) and the backslash (escapes).
constexpr std::array<bool, 256> MakeLiteralStops() {
    std::array<bool, 256> t{};
    t['('] = t[')'] = t['\\'] = true;
    return t;
}

constexpr std::array<bool, 256> kLiteralStops = MakeLiteralStops();

#if defined(__SSE2__)
constexpr int kVector = 16;
constexpr size_t kStepBytes = kVector;
#else
constexpr size_t kStepBytes = 1;
#endif

// The bytes of a literal string gathered before they are moved to the string.
constexpr size_t kLiteralChunk = 256;
// The same for a hex string; its odd last digit adds one byte.
constexpr size_t kHexChunk = 256;

#if defined(__SSE2__)

__m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// A mask with bit i set where byte i of v is a parenthesis or a backslash.
int LiteralStopMask(__m128i v) {
    // "(" and ")" differ in their lowest bit only.
    const __m128i parenthesis =
        _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(')'));
    return _mm_movemask_epi8(_mm_or_si128(parenthesis, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
}
#endif

// The hex digit kernels: each decodes the whole pairs of digits at the start of n bytes, as far
// as they go, reading only those n bytes and writing only the n / 2 bytes of room at out.

size_t ScalarHexPairs(const uint8_t* p, size_t n, char* out) {
    size_t pairs = 0;
    for (; 2 * pairs + 2 <= n; ++pairs) {
        const int high = kHexValues[p[2 * pairs]];
        const int low = kHexValues[p[2 * pairs + 1]];
        if ((high | low) < 0) break;
        out[pairs] = static_cast<char>(high * 16 + low);
    }
    return pairs;
}

#if defined(__SSE2__)

// A mask with bit i set where byte i of v is a hexadecimal digit.
int HexDigitMask(__m128i v) {
    // Unsigned x <= limit as min(x, limit) == x, for the digits and for the letters of
    // either case (folded to lower case by setting bit 5).
    const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    return _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter));
}

// The eight bytes that sixteen hexadecimal digits spell, stored at out.
void DecodeSixteenDigits(__m128i v, char* out) {
    // A digit's value is its low four bits, plus 9 for a letter (0x41 and above).
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x40)), _mm_set1_epi8(9));
    const __m128i values = _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)), letters);
    // Each 16-bit lane holds a pair, the high half in its low byte.
    const __m128i high = _mm_and_si128(_mm_slli_epi16(values, 4), _mm_set1_epi16(0x00F0));
    const __m128i pairs = _mm_or_si128(high, _mm_srli_epi16(values, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs, pairs));
}

// Sixteen bytes a step, while sixteen remain; the rest a pair at a time.
size_t Sse2HexPairs(const uint8_t* p, size_t n, char* out) {
    size_t used = 0;
    for (; n - used >= kVector; used += kVector) {
        const __m128i v = Load(p + used);
        const int mask = HexDigitMask(v);
        // All sixteen are decoded (eight bytes, inside the room for these sixteen); where
        // they are not all digits, the whole pairs before the first other byte are kept.
        DecodeSixteenDigits(v, out + used / 2);
        if (mask != 0xFFFF) return used / 2 + static_cast<size_t>(__builtin_ctz(~mask)) / 2;
    }
    return used / 2 + ScalarHexPairs(p + used, n - used, out + used / 2);
}

#if defined(__GNUC__)

// The digit mask of 32 bytes, and their sixteen bytes stored at out.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) uint32_t Avx2DecodeThirtyTwo(
    const uint8_t* p, char* out) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i isDigit = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 10)),
                                              _mm256_add_epi8(v, _mm256_set1_epi8(0x80 - '0')));
    const __m256i isLetter = _mm256_cmpgt_epi8(
        _mm256_set1_epi8(static_cast<char>(-128 + 6)),
        _mm256_add_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(0x80 - 'a')));
    const __m256i values = _mm256_add_epi8(_mm256_and_si256(v, _mm256_set1_epi8(0x0F)),
                                           _mm256_and_si256(isLetter, _mm256_set1_epi8(9)));
    const __m256i joined = _mm256_maddubs_epi16(values, _mm256_set1_epi16(0x0110));
    // Packing works within each 128-bit half: the halves' eight bytes are brought together.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(joined, joined), 0b1000);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(isDigit, isLetter)));
}

// Sixty-four bytes a step, then thirty-two. A byte is a digit when it lies in '0' to '9', or,
// with bit 5 set (lower case), in 'a' to 'f': each range is moved to start at -128, where one
// signed compare tells whether a byte lies in it. A digit's value is its low four bits, plus 9
// for a letter; one multiply-add joins each pair (16 times the first plus the second).
__attribute__((target("avx2"))) size_t Avx2HexPairs(const uint8_t* p, size_t n, char* out) {
    size_t used = 0;
    for (; n - used >= 64; used += 64) {
        const uint64_t mask = Avx2DecodeThirtyTwo(p + used, out + used / 2) |
                              uint64_t{Avx2DecodeThirtyTwo(p + used + 32, out + used / 2 + 16)}
                                  << 32;
        if (mask != ~uint64_t{0}) return used / 2 + static_cast<size_t>(__builtin_ctzll(~mask)) / 2;
    }
    if (n - used >= 32) {
        const uint32_t mask = Avx2DecodeThirtyTwo(p + used, out + used / 2);
        if (mask != 0xFFFFFFFFu) return used / 2 + static_cast<size_t>(__builtin_ctz(~mask)) / 2;
        used += 32;
    }
    return used / 2 + Sse2HexPairs(p + used, n - used, out + used / 2);
}

#endif
#endif

std::vector<CHexKernel> AvailableHexKernels() {
    std::vector<CHexKernel> kernels{{"scalar", ScalarHexPairs}};
#if defined(__SSE2__)
    kernels.push_back({"sse2", Sse2HexPairs});
#if defined(__GNUC__)
    if (CpuHasAvx2()) kernels.push_back({"avx2", Avx2HexPairs});
#endif
#endif
    return kernels;
}

// The kernel ParseHexString calls: the fastest.
auto FastestHexKernel() {
    return HexKernels().back().m_pDecode;
}

// The byte an escape stands for when it is not octal: n, r, t, b and f name control bytes,
// any other byte (a parenthesis, a backslash, a line end) stands for itself.
char EscapedByte(uint8_t c) {
    switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        default:
            return static_cast<char>(c);
    }
}

bool IsOctal(uint8_t c) {
    return c >= '0' && c <= '7';
}

// The first parenthesis or backslash at or after pos, end when there is none. Where the target
// has SSE2, thirty-two bytes a step (two vectors, one test) while they remain, then sixteen;
// the last bytes one at a time.
[[gnu::always_inline]] inline int32_t NextLiteralStop(const uint8_t* data, int32_t pos,
                                                      int32_t end) {
#if defined(__SSE2__)
    for (; end - pos >= 2 * kVector; pos += 2 * kVector) {
        const auto low = static_cast<uint32_t>(LiteralStopMask(Load(data + pos)));
        const auto high = static_cast<uint32_t>(LiteralStopMask(Load(data + pos + kVector)));
        const uint32_t mask = low | high << 16;
        if (mask != 0) return pos + __builtin_ctz(mask);
    }
    if (end - pos >= kVector) {
        const int mask = LiteralStopMask(Load(data + pos));
        if (mask != 0) return pos + __builtin_ctz(static_cast<unsigned>(mask));
        pos += kVector;
    }
#endif
    while (pos < end && !kLiteralStops[data[pos]])
        ++pos;
    return pos;
}

// The plain length of a literal string (PlainLiteralLength), its stops found by next.
template <int32_t (*next)(const uint8_t*, int32_t, int32_t)>
[[gnu::always_inline]] inline int32_t PlainLength(const uint8_t* data, int32_t pos, int32_t end) {
    const int32_t start = pos;
    // At most one level for each byte before end, which is below 2^31.
    int32_t depth = 1;
    for (;;) {
        pos = next(data, pos, end);
        if (pos >= end) return -1;
        const uint8_t c = data[pos];
        if (c == '\\') return -1;
        if (c == '(') {
            ++depth;
        } else if (--depth == 0) {
            return pos - start;
        }
        ++pos;
    }
}

int32_t PortablePlainLength(const uint8_t* data, int32_t pos, int32_t end) {
    return PlainLength<NextLiteralStop>(data, pos, end);
}

#if defined(__SSE2__) && defined(__GNUC__)

// NextLiteralStop thirty-two bytes a step in one vector, then as NextLiteralStop goes on.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) int32_t Avx2NextLiteralStop(
    const uint8_t* data, int32_t pos, int32_t end) {
    for (; end - pos >= 32; pos += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + pos));
        // "(" and ")" differ in their lowest bit only.
        const __m256i parenthesis =
            _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(1)), _mm256_set1_epi8(')'));
        const __m256i backslash = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'));
        const auto mask =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(parenthesis, backslash)));
        if (mask != 0) return pos + __builtin_ctz(mask);
    }
    return NextLiteralStop(data, pos, end);
}

// PlainLength with Avx2NextLiteralStop, written out: the template's steps cannot be put in line
// in a function of the wider target.
__attribute__((target("avx2"))) int32_t Avx2PlainLength(const uint8_t* data, int32_t pos,
                                                        int32_t end) {
    const int32_t start = pos;
    int32_t depth = 1;
    for (;;) {
        pos = Avx2NextLiteralStop(data, pos, end);
        if (pos >= end) return -1;
        const uint8_t c = data[pos];
        if (c == '\\') return -1;
        if (c == '(') {
            ++depth;
        } else if (--depth == 0) {
            return pos - start;
        }
        ++pos;
    }
}

#endif

std::vector<CLiteralKernel> AvailableLiteralKernels() {
    std::vector<CLiteralKernel> kernels{{"portable", PortablePlainLength}};
#if defined(__SSE2__) && defined(__GNUC__)
    if (CpuHasAvx2()) kernels.push_back({"avx2", Avx2PlainLength});
#endif
    return kernels;
}

// The kernel PlainLiteralLength calls: the fastest.
auto FastestLiteralKernel() {
    return LiteralKernels().back().m_pLength;
}

}  // namespace

std::span<const CHexKernel> HexKernels() {
    static const std::vector<CHexKernel> kernels = AvailableHexKernels();
    return kernels;
}

void ParseLiteralString(CPDFLexer& lexer, CTextBuffer& bytes) {
    bytes.clear();
    AppendLiteralString(lexer, bytes);
}

void AppendLiteralString(CPDFLexer& lexer, CTextBuffer& bytes) {
    // No byte can be read: GetChar gives the end of the data (or throws for a missing buffer),
    // which ends the string unterminated.
    if (lexer.m_bEOF || !lexer.m_pData) {
        lexer.GetChar();
        ThrowPDFException(PDF_PARSE);
    }
    const uint8_t* data = lexer.m_pData;
    const int32_t end = lexer.m_nLength;
    int32_t pos = lexer.m_nPos;
    int32_t depth = 1;
    // The bytes are gathered here and moved to bytes a chunk at a time (a common string in one
    // step). Each step below writes at most one vector's bytes, or one byte, past a fill below
    // the chunk size.
    std::array<char, kLiteralChunk + kStepBytes> buffer;
    char* const out = buffer.data();
    size_t fill = 0;
    for (;;) {
        if (fill >= kLiteralChunk) {
            bytes.append(out, fill);
            fill = 0;
        }
#if defined(__SSE2__)
        if (end - pos >= kVector) {
            // Sixteen bytes are copied as they stand; those up to the first parenthesis or
            // backslash are kept.
            const __m128i v = Load(data + pos);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + fill), v);
            const int mask = LiteralStopMask(v);
            if (mask == 0) {
                fill += kVector;
                pos += kVector;
                continue;
            }
            const int plain = __builtin_ctz(mask);
            fill += static_cast<size_t>(plain);
            pos += plain;
        }
#endif
        if (pos >= end) break;
        const uint8_t c = data[pos++];
        if (!kLiteralStops[c]) {
            // A plain byte: kept as it stands, zero bytes and line ends included.
            out[fill++] = static_cast<char>(c);
        } else if (c == '(') {
            ++depth;
            out[fill++] = '(';
        } else if (c == ')') {
            if (--depth == 0) {
                bytes.append(out, fill);
                lexer.m_nPos = pos;
                return;
            }
            out[fill++] = ')';
        } else {
            // A backslash: the byte after it is the escape.
            if (pos >= end) break;
            const uint8_t e = data[pos++];
            if (IsOctal(e)) {
                // Up to three octal digits; the value is kept modulo 256.
                int value = e - '0';
                for (int k = 0; k < 2 && pos < end && IsOctal(data[pos]); ++k)
                    value = value * 8 + (data[pos++] - '0');
                out[fill++] = static_cast<char>(value & 0xFF);
            } else {
                out[fill++] = EscapedByte(e);
            }
        }
    }
    // The string runs to the end of the data: unterminated, as GetChar leaves it there.
    lexer.m_nPos = pos;
    lexer.m_bEOF = true;
    ThrowPDFException(PDF_PARSE);
}

int32_t PlainLiteralLength(const uint8_t* data, int32_t pos, int32_t end) {
    return CKernelSlot<FastestLiteralKernel>::Call(data, pos, end);
}

std::span<const CLiteralKernel> LiteralKernels() {
    static const std::vector<CLiteralKernel> kernels = AvailableLiteralKernels();
    return kernels;
}

bool ParseHexString(CPDFLexer& lexer, CTextBuffer& bytes) {
    bytes.clear();
    return AppendHexString(lexer, bytes);
}

bool AppendHexString(CPDFLexer& lexer, CTextBuffer& bytes) {
    const size_t before = bytes.size();
    if (!lexer.m_bEOF && lexer.m_pData) {
        // The well-formed string, digits and then ">" inside the buffer, is decoded straight
        // from the data as far as its digits go (so the work stays within the string however
        // the data goes on). Anything else is malformed, and is read again step by step below,
        // which says where it fails.
        const uint8_t* data = lexer.m_pData;
        const int32_t end = lexer.m_nLength;
        int32_t pos = lexer.m_nPos;
        // The bytes are gathered here and moved to bytes a chunk at a time: the kernel is
        // given the digits that fill the chunk, and goes on with the next chunk when it has
        // filled this one.
        std::array<char, kHexChunk + 1> buffer;
        char* const out = buffer.data();
        size_t fill = 0;
        for (;;) {
            const size_t limit =
                end > pos ? std::min(static_cast<size_t>(end - pos), 2 * kHexChunk) : 0;
            const auto decode = CKernelSlot<FastestHexKernel>::Get();
            fill = decode(data + pos, limit, out);
            pos += static_cast<int32_t>(2 * fill);
            if (fill < kHexChunk) break;
            bytes.append(out, fill);
            fill = 0;
        }
        // After the pairs, ">" or one digit and ">" (an odd last digit stands for its high
        // half) end the string.
        int32_t used = 0;
        if (pos < end && data[pos] == '>') {
            used = 1;
        } else if (end - pos >= 2 && kHexValues[data[pos]] >= 0 && data[pos + 1] == '>') {
            out[fill++] = static_cast<char>(kHexValues[data[pos]] * 16);
            used = 2;
        }
        if (used != 0) {
            bytes.append(out, fill);
            lexer.m_nPos = pos + used;
            return true;
        }
        bytes.resize(before);
    }
    int c = lexer.GetChar();
    if (c == '>') return true;
    for (;;) {
        int high = HexValue(c);
        if (high < 0) return false;
        c = lexer.GetChar();
        if (c == '>') {
            bytes.push_back(static_cast<char>(high * 16));
            return true;
        }
        int low = HexValue(c);
        if (low < 0) return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
        c = lexer.GetChar();
        if (c == '>') return true;
    }
}

}  // namespace vellumine
