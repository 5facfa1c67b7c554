// Decoding the bytes of a shown string into UTF-16 text with one advance per unit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "content/content.h"
#include "driver/exceptions.h"
#include "fonts/two_byte_text.h"

namespace vellumine {

namespace {

inline float F(double v) {
    return static_cast<float>(v);
}

int32_t Clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// The lowest code whose code-map entry is value, or -1.
int32_t LowestCodeFor(const CSizeFont& font, uint32_t value) {
    if (!font.m_bLowestCodeBuilt) {
        for (int32_t k = font.CodeCount() - 1; k >= 0; --k)
            font.m_lowestCode[static_cast<uint32_t>(font.m_codeMap[k])] = k;
        font.m_bLowestCodeBuilt = true;
    }
    auto it = font.m_lowestCode.find(value);
    return it == font.m_lowestCode.end() ? -1 : it->second;
}

// Copies the n bytes at b to out and tells whether none has its high bit set: sixteen bytes a
// step when there are at least sixteen and the target has SSE2, else eight a step when there
// are at least eight, else one at a time. A string taken in steps ends with the step up to its
// last byte (overlapping the one before when n is not a multiple of the step), so that only its
// n bytes are read and written.
bool CopyBelow0x80(const unsigned char* b, size_t n, char* out) {
#if defined(__SSE2__)
    if (n >= 16) {
        __m128i any = _mm_setzero_si128();
        for (size_t k = 0; k + 16 < n; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
            any = _mm_or_si128(any, v);
        }
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), last);
        return _mm_movemask_epi8(_mm_or_si128(any, last)) == 0;
    }
#endif
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    if (n < 8) {
        unsigned char any = 0;
        for (size_t k = 0; k < n; ++k) {
            any |= b[k];
            out[k] = static_cast<char>(b[k]);
        }
        return (any & 0x80) == 0;
    }
    uint64_t any = 0;
    for (size_t k = 0; k + 8 < n; k += 8) {
        uint64_t word;
        std::memcpy(&word, b + k, 8);
        std::memcpy(out + k, &word, 8);
        any |= word;
    }
    uint64_t last;
    std::memcpy(&last, b + n - 8, 8);
    std::memcpy(out + n - 8, &last, 8);
    return ((any | last) & kHighBits) == 0;
}

// For a one-byte font, the output byte of each code's text, or -1 where it is two units.
void BuildOneByteTable(const CSizeFont& font) {
    const int32_t codeCount = font.CodeCount();
    bool asciiAsItIs = true;
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t unit =
            static_cast<int32_t>(c) < codeCount ? static_cast<uint32_t>(font.m_codeMap[c]) : c;
        font.m_outputBytes[c] =
            unit > 0xFFFF ? int16_t{-1} : static_cast<int16_t>(OutputByteOf(unit));
        if (c < 0x80 && font.m_outputBytes[c] != static_cast<int16_t>(c)) asciiAsItIs = false;
    }
    font.m_bAsciiAsItIs = asciiAsItIs;
    font.m_bOutputBytesBuilt = true;
}

// For a two-byte font, the output byte of each mapped code's text, or -1 where it is two
// units; codes at or above the code count stand for themselves and need no entry.
void BuildTwoByteTable(const CSizeFont& font) {
    const size_t codeCount = font.m_codeMap.size();
    font.m_outputBytes2.resize(codeCount);
    for (size_t c = 0; c < codeCount; ++c) {
        const uint32_t unit = static_cast<uint32_t>(font.m_codeMap[c]);
        font.m_outputBytes2[c] =
            unit > 0xFFFF ? int16_t{-1} : static_cast<int16_t>(OutputByteOf(unit));
    }
    font.m_bOutputBytes2Built = true;
}

// The bytes a string of a two-byte font is written as, appended to line: DecodeText's text
// without advances, each unit as WriteLine writes it, after the same check of the codes (a
// refused code leaves line as it was). True, as AppendDecodedText returns it. Kept out of
// AppendDecodedText, which calls it last, so that the one-byte way saves no more registers.
[[gnu::noinline]] bool AppendTwoByteText(const CSizeFont& font, const unsigned char* b,
                                         size_t bytes, CLineBuffer& line) {
    const size_t n = bytes / 2;
    if (n == 0) return true;
    if (!font.m_bOutputBytes2Built) BuildTwoByteTable(font);
    CTwoByteCodes codes;
    codes.m_pOutputBytes = font.m_outputBytes2.data();
    codes.m_pCodeMap = font.m_codeMap.data();
    codes.m_nCodeCount = static_cast<uint32_t>(font.CodeCount());
    if (font.m_bHasWidths && font.m_fDefaultWidth == 0) {
        codes.m_nLowest = font.m_nFirstCode;
        codes.m_nHighest = font.m_nLastCode;
    }
    const size_t old = line.size();
    // A code gives at most two units.
    char* const start = line.Extend(2 * n);
    const char* const end = WriteTwoByteText(codes, b, n, start);
    if (!end) {
        line.Truncate(old);
        ThrowPDFException(PDF_PARSE);
    }
    line.Truncate(old + static_cast<size_t>(end - start));
    return true;
}

}  // namespace

bool CPDFContent::AppendDecodedText(std::string_view bytes) {
    const CSizeFont& font = GS().m_pFont->Data();
    if (!m_pOutput) return false;
    // An embedded program without a code map is refused by DecodeText.
    if (font.m_codeMap.empty() && (font.m_nFlags & FONT_EMBEDDED_TT) != 0) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if ((font.m_nFlags & FONT_TWO_BYTE) != 0) {
        return AppendTwoByteText(font, b, n, m_lineBuffer);
    }
    if (!font.m_bOutputBytesBuilt) BuildOneByteTable(font);
    // The check DecodeText makes without advances: a code outside the table needs a width.
    if (n > 0 && font.m_bHasWidths && font.m_fDefaultWidth == 0) {
        uint8_t lowest = 0xFF;
        uint8_t highest = 0;
        for (size_t k = 0; k < n; ++k) {
            lowest = std::min(lowest, b[k]);
            highest = std::max(highest, b[k]);
        }
        if (lowest < font.m_nFirstCode || highest > font.m_nLastCode) ThrowPDFException(PDF_PARSE);
    }
    const size_t old = m_lineBuffer.size();
    char* out = m_lineBuffer.Extend(n);
    // Most text is ASCII, which most fonts write as it stands: copied as it is checked. Other
    // text is written over that copy through the table.
    if (font.m_bAsciiAsItIs && CopyBelow0x80(b, n, out)) return true;
    const int16_t* table = font.m_outputBytes.data();
    // Four bytes a step: the table lookups are independent of one another.
    int16_t any = 0;
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const int16_t v0 = table[b[k]];
        const int16_t v1 = table[b[k + 1]];
        const int16_t v2 = table[b[k + 2]];
        const int16_t v3 = table[b[k + 3]];
        out[k] = static_cast<char>(v0);
        out[k + 1] = static_cast<char>(v1);
        out[k + 2] = static_cast<char>(v2);
        out[k + 3] = static_cast<char>(v3);
        any |= static_cast<int16_t>(v0 | v1 | v2 | v3);
    }
    for (; k < n; ++k) {
        const int16_t v = table[b[k]];
        out[k] = static_cast<char>(v);
        any |= v;
    }
    if (any < 0) {
        // A code whose text is two units: DecodeText rebuilds the text.
        m_lineBuffer.Truncate(old);
        return false;
    }
    return true;
}

void CPDFContent::DecodeText(std::string_view bytes, std::u16string& text,
                             std::vector<int32_t>& advances, bool withAdvances) {
    const CGS& gs = GS();
    // A record at a further height shares its code map and widths with the first one built.
    const CSizeFont& font = gs.m_pFont->Data();
    const bool twoByte = (font.m_nFlags & FONT_TWO_BYTE) != 0;
    const size_t n = twoByte ? bytes.size() / 2 : bytes.size();
    // The buffers are the caller's, reused from show to show: only their contents count.
    text.resize(n);
    advances.clear();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    char16_t* units = text.data();
    if (twoByte) {
        for (size_t k = 0; k < n; ++k)
            units[k] = static_cast<char16_t>(b[2 * k] * 256 + b[2 * k + 1]);
    } else {
        for (size_t k = 0; k < n; ++k)
            units[k] = b[k];
    }

    // The width of a code in text space, spacing included, along the text line.
    const double fontSize = gs.m_fFontSize;
    const auto advanceOf = [&](int32_t code, uint32_t unit) {
        const float w = font.InWidthsTable(code) ? font.TableWidth(code) : font.m_fDefaultWidth;
        return (static_cast<double>(w) * fontSize + gs.m_fCharSpace +
                (unit == 32 ? gs.m_fWordSpace : 0.0f)) *
               gs.m_tm.a * gs.m_fHorzScale;
    };
    const double ctmA = std::fabs(static_cast<double>(gs.m_ctm.a));
    if (font.m_bHasWidths && !withAdvances) {
        // Without advances only the check remains: a code outside the table needs a width.
        if (font.m_fDefaultWidth == 0) {
            const int32_t first = font.m_nFirstCode;
            const int32_t last = font.m_nLastCode;
            for (size_t k = 0; k < n; ++k)
                if (units[k] < first || units[k] > last) ThrowPDFException(PDF_PARSE);
        }
    } else if (font.m_bHasWidths) {
        advances.resize(n);
        int32_t* out = advances.data();
        // The font's and the text state's values, read once: the stores of the loop are
        // 32-bit integers, which the compiler would otherwise have to assume change them.
        const int32_t first = font.m_nFirstCode;
        const int32_t last = font.m_nLastCode;
        const int64_t base = static_cast<int64_t>(first) + font.m_nWidthsBase;
        const float* widths = font.m_widths.data();
        const int64_t widthCount = static_cast<int64_t>(font.m_widths.size());
        const float defaultWidth = font.m_fDefaultWidth;
        const float charSpace = gs.m_fCharSpace;
        const float wordSpace = gs.m_fWordSpace;
        const float tmA = gs.m_tm.a;
        const float horzScale = gs.m_fHorzScale;
        double s = 0;
        int64_t t = 0;
        for (size_t k = 0; k < n; ++k) {
            const int32_t code = units[k];
            float w = defaultWidth;
            if (first <= code && code <= last) {
                const int64_t i = code - base;
                if (i >= 0 && i < widthCount) w = widths[i];
            } else if (defaultWidth == 0) {
                ThrowPDFException(PDF_PARSE);
            }
            // As advanceOf computes it.
            s += (static_cast<double>(w) * fontSize + charSpace + (code == 32 ? wordSpace : 0.0f)) *
                 tmA * horzScale;
            // Each advance is taken so that the sum so far stays the rounded exact sum.
            const int32_t a = RoundPixel(static_cast<double>(F(ctmA * F(s))) -
                                         static_cast<double>(F(static_cast<double>(t))));
            out[k] = a;
            t += a;
        }
    }

    if (font.m_codeMap.empty()) {
        if (font.m_nFlags & FONT_EMBEDDED_TT) ThrowPDFException(PDF_UNSUPPORTED);
        return;
    }

    // Codes are mapped in place as long as each gives one unit; from the first code whose
    // value holds two units on, the text is rebuilt.
    const int32_t codeCount = font.CodeCount();
    const int32_t* map = font.m_codeMap.data();
    size_t k = 0;
    for (; k < n; ++k) {
        const int32_t c = units[k];
        if (c >= codeCount) continue;
        const uint32_t v = static_cast<uint32_t>(map[c]);
        if (v > 0xFFFF) break;
        units[k] = static_cast<char16_t>(v);
    }
    if (k == n) return;

    const bool hasAdvances = font.m_bHasWidths && withAdvances;
    std::u16string out(text, 0, k);
    out.reserve(n + 1);
    std::vector<int32_t> outAdvances;
    if (hasAdvances) {
        outAdvances.reserve(n + 1);
        outAdvances.assign(advances.begin(), advances.begin() + static_cast<ptrdiff_t>(k));
    }
    for (; k < n; ++k) {
        const int32_t c = text[k];
        const int32_t g = hasAdvances ? advances[k] : 0;
        if (c >= codeCount) {
            out.push_back(static_cast<char16_t>(c));
            if (hasAdvances) outAdvances.push_back(g);
            continue;
        }
        const uint32_t v = static_cast<uint32_t>(map[c]);
        if (v <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(v));
            if (hasAdvances) outAdvances.push_back(g);
            continue;
        }
        // A value above 0xFFFF holds two units; the code's advance is shared between them.
        const uint32_t low = v & 0xFFFF;
        out.push_back(static_cast<char16_t>(v >> 16));
        out.push_back(static_cast<char16_t>(low));
        if (hasAdvances) {
            int64_t o = -1;
            const int32_t lowCode = LowestCodeFor(font, low);
            if (lowCode >= 0)
                o = RoundPixel(static_cast<double>(F(ctmA * advanceOf(lowCode, low))));
            if (o < 0) o = g - g / 2;
            outAdvances.push_back(Clamp32(static_cast<int64_t>(g) - o));
            outAdvances.push_back(Clamp32(o));
        }
    }
    text = std::move(out);
    if (hasAdvances) advances = std::move(outAdvances);
}

}  // namespace vellumine
