// A font record: one PDF font at one height, with the substitute font that draws it, its
// code map and its widths.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "fonts/font_file.h"
#include "platform/surface.h"

namespace vellumine {

class CPDFDict;

inline constexpr uint16_t FONT_PRINTING = 0x01;
inline constexpr uint16_t FONT_TWO_BYTE = 0x02;
inline constexpr uint16_t FONT_SUIT_REMAP = 0x04;
inline constexpr uint16_t FONT_EMBEDDED_TT = 0x08;

struct CSizeFont {
    HGDIOBJ m_hFont = 0;                     // the substitute font; 0 when it could not be made
    LOGFONT m_logFont;                       // what the substitute font was asked for
    std::unique_ptr<CFontFile> m_pFontFile;  // embedded TrueType program, when there is one
    const CPDFDict* m_pFontDict = nullptr;   // the font dictionary the record was built from
    int32_t m_nSizeKey = 0;                  // height in tenths of a point, all 32 bits
    uint16_t m_nFlags = 0;
    std::vector<int32_t> m_codeMap;  // code count is its size; empty: no code map
    int16_t m_nFirstCode = 0;
    int16_t m_nLastCode = 0;
    float m_fDefaultWidth = 0;
    // The widths table. Entry i holds the width of table position m_nWidthsBase + i (position
    // p is code first code + p). Only positions that a code 0 to 65535 can reach are kept.
    bool m_bHasWidths = false;
    int32_t m_nWidthsBase = 0;
    std::vector<float> m_widths;

    // A record of the same font at another height whose code map, widths and font program this
    // record uses: only the substitute font depends on the height. Null when the record holds
    // them itself.
    const CSizeFont* m_pShared = nullptr;
    const CSizeFont& Data() const { return m_pShared ? *m_pShared : *this; }

    // For each value a code maps to, the lowest code mapping to it; built on first use.
    mutable std::unordered_map<uint32_t, int32_t> m_lowestCode;
    mutable bool m_bLowestCodeBuilt = false;

    int32_t CodeCount() const { return static_cast<int32_t>(m_codeMap.size()); }
    // True when the code lies between first code and last code.
    bool InWidthsTable(int32_t code) const {
        return m_bHasWidths && m_nFirstCode <= code && code <= m_nLastCode;
    }
    // The width of a code inside the table.
    float TableWidth(int32_t code) const {
        int64_t i = static_cast<int64_t>(code) - m_nFirstCode - m_nWidthsBase;
        return (i >= 0 && i < static_cast<int64_t>(m_widths.size())) ? m_widths[i]
                                                                     : m_fDefaultWidth;
    }
};

// Stores value for code in the record's code map, applying the suit remap.
void SetCodeMapping(CSizeFont& record, int64_t code, uint32_t value);

}  // namespace vellumine
