// Decoding the bytes of a shown string into UTF-16 text with one advance per unit, and the
// byte each unit of text is written as.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/size_font.h"

namespace vellumine {

// The values of the text state that the advances of shown text depend on.
struct CTextSpacing {
    float m_fFontSize = 0;
    float m_fCharSpace = 0;
    float m_fWordSpace = 0;
    float m_fHorzScale = 0;
    float m_fTmA = 0;   // the text matrix's horizontal scale
    float m_fCtmA = 0;  // the transformation's horizontal scale
};

// Decodes a shown string to text through the font's code map (a code without a mapping stands
// for itself) and, when withAdvances is set and the font has widths, one advance in pixels per
// unit (advances is left empty otherwise). A code that needs a width the font does not have
// throws "Unable to parse document", also without advances; an embedded TrueType font without
// a code map throws "Document uses an unsupported PDF feature".
void DecodeText(const CSizeFont& font, const CTextSpacing& spacing, std::string_view bytes,
                std::u16string& text, std::vector<int32_t>& advances, bool withAdvances = true);

// The byte a unit of shown text is written as: its low byte, except for the ellipsis and the
// minus sign, which the output's code page spells 0x85 and '-'.
constexpr uint8_t OutputByteOf(uint32_t unit) {
    return unit == 0x2026 ? 0x85 : unit == 0x2212 ? '-' : static_cast<uint8_t>(unit & 0xFF);
}

}  // namespace vellumine
