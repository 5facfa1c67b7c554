// The substitute fonts that draw PDF fonts, chosen by base font name.
#pragma once

#include <cstdint>
#include <string_view>

namespace vellumine {

inline constexpr uint8_t FAMILY_ROMAN = 0x12;  // variable pitch, roman
inline constexpr uint8_t FAMILY_SWISS = 0x22;  // variable pitch, swiss

struct CFontSubstitute {
    std::string_view baseFont;
    std::u16string_view face;
    int32_t weight;  // 0: the face's default weight
    bool italic;
    uint8_t family;
    bool suitRemap;
};

// The row for a base font name without subset prefix; names the table does not hold take the
// row of "HelveticaNeue-Roman".
const CFontSubstitute& FindSubstitute(std::string_view baseFont);

}  // namespace vellumine
