#include "fonts/decode_text.h"

#include <cmath>

#include "platform/exceptions.h"
#include "platform/surface.h"

namespace vellumine {

namespace {

float F(double v) {
    return static_cast<float>(v);
}

int32_t Clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// The lowest code whose code-map entry is value, or -1. The answers are kept with the font,
// so that a string of many such codes costs time linear in its length.
int32_t LowestCodeFor(const CSizeFont& font, uint32_t value) {
    if (!font.m_bLowestCodeBuilt) {
        for (int32_t k = font.CodeCount() - 1; k >= 0; --k)
            font.m_lowestCode[static_cast<uint32_t>(font.m_codeMap[k])] = k;
        font.m_bLowestCodeBuilt = true;
    }
    const auto it = font.m_lowestCode.find(value);
    return it == font.m_lowestCode.end() ? -1 : it->second;
}

}  // namespace

void DecodeText(const CSizeFont& record, const CTextSpacing& spacing, std::string_view bytes,
                std::u16string& text, std::vector<int32_t>& advances, bool withAdvances) {
    // A record at a further height shares its code map and widths with the first one built.
    const CSizeFont& font = record.Data();
    const bool twoByte = (font.m_nFlags & FONT_TWO_BYTE) != 0;
    const size_t n = twoByte ? bytes.size() / 2 : bytes.size();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    text.resize(n);
    for (size_t k = 0; k < n; ++k)
        text[k] = twoByte ? static_cast<char16_t>(b[2 * k] * 256 + b[2 * k + 1]) : b[k];
    advances.clear();

    // The width of a code in text space, spacing included, along the text line.
    const auto advanceOf = [&](int32_t code, uint32_t unit) {
        const float w = font.InWidthsTable(code) ? font.TableWidth(code) : font.m_fDefaultWidth;
        return (static_cast<double>(w) * spacing.m_fFontSize + spacing.m_fCharSpace +
                (unit == 32 ? spacing.m_fWordSpace : 0.0f)) *
               spacing.m_fTmA * spacing.m_fHorzScale;
    };
    const double ctmA = std::fabs(static_cast<double>(spacing.m_fCtmA));
    if (font.m_bHasWidths) {
        // A code outside the table needs the default width, which must not be 0.
        if (font.m_fDefaultWidth == 0) {
            for (char16_t code : text)
                if (code < font.m_nFirstCode || code > font.m_nLastCode)
                    ThrowPDFException(PDF_PARSE, "text: code without a width");
        }
        if (withAdvances) {
            advances.resize(n);
            // Each advance is taken so that the sum so far stays the rounded exact sum.
            double s = 0;
            int64_t t = 0;
            for (size_t k = 0; k < n; ++k) {
                s += advanceOf(text[k], text[k]);
                const int32_t a = RoundPixel(static_cast<double>(F(ctmA * F(s))) -
                                             static_cast<double>(F(static_cast<double>(t))));
                advances[k] = a;
                t += a;
            }
        }
    }

    if (font.m_codeMap.empty()) {
        if (font.m_nFlags & FONT_EMBEDDED_TT)
            ThrowPDFException(PDF_UNSUPPORTED, "text: embedded font without a code map");
        return;
    }

    // Codes are mapped in place as long as each gives one unit; from the first code whose
    // value holds two units on, the text is rebuilt.
    const int32_t codeCount = font.CodeCount();
    size_t k = 0;
    for (; k < n; ++k) {
        const int32_t c = text[k];
        if (c >= codeCount) continue;
        const auto v = static_cast<uint32_t>(font.m_codeMap[c]);
        if (v > 0xFFFF) break;
        text[k] = static_cast<char16_t>(v);
    }
    if (k == n) return;

    const bool hasAdvances = !advances.empty();
    std::u16string out(text, 0, k);
    std::vector<int32_t> outAdvances;
    if (hasAdvances)
        outAdvances.assign(advances.begin(), advances.begin() + static_cast<ptrdiff_t>(k));
    for (; k < n; ++k) {
        const int32_t c = text[k];
        const int32_t g = hasAdvances ? advances[k] : 0;
        const uint32_t v = c < codeCount ? static_cast<uint32_t>(font.m_codeMap[c]) : c;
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
