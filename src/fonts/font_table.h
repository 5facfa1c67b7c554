// The substitute fonts that draw PDF fonts, chosen by base font name.
#pragma once

#include <cstdint>
#include <string_view>

namespace vellumine {

inline constexpr uint8_t FAMILY_ROMAN = 0x12;  // variable pitch, roman
inline constexpr uint8_t FAMILY_SWISS = 0x22;  // variable pitch, swiss

struct CFontSubstitute {
    std::string_view m_baseFont;
    std::u16string_view m_face;
    int32_t m_nWeight;  // 0: the face's default weight
    bool m_bItalic;
    uint8_t m_nFamily;
    bool m_bSuitRemap;
};

// The row for a base font name without subset prefix; names the table does not hold take the
// row of "HelveticaNeue-Roman".
const CFontSubstitute& FindSubstitute(std::string_view baseFont);

}  // namespace vellumine
