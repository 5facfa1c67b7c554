#include "fonts/code_map.h"

#include <new>

#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

namespace {

struct CGlyphName {
    std::string_view name;
    uint32_t value;
};

// The glyph names the documents use, with the values their text needs. The suits are the
// Symbol font's codes for them; minus and emdash keep their single-byte codes.
constexpr CGlyphName kGlyphNames[] = {
    {"club", 0xA7},       {"diamond", 0xA8}, {"heart", 0xA9},    {"spade", 0xAA}, {"space", 0x20},
    {"underscore", 0x5F}, {"s", 0x73},       {"h", 0x68},        {"d", 0x64},     {"c", 0x63},
    {"minus", 0x8A},      {"emdash", 0x97},  {"multiply", 0xD7},
};

struct CSuitCode {
    uint32_t codePoint;
    uint32_t symbolCode;
};

// Unicode suits drawn with the Symbol font must become that font's codes for them.
constexpr CSuitCode kSuitCodes[] = {
    {0x2663, 0xA7},  // club
    {0x2666, 0xA8},  // diamond
    {0x2665, 0xA9},  // heart
    {0x2660, 0xAA},  // spade
};

}  // namespace

void SetCodeMapping(CSizeFont& record, int64_t code, uint32_t value) {
    if (record.m_nFlags & FONT_SUIT_REMAP) {
        for (const CSuitCode& suit : kSuitCodes) {
            if (value == suit.codePoint) {
                value = suit.symbolCode;
                break;
            }
        }
    }
    // The code count is a 16-bit signed number, so codes beyond it cannot be held.
    if (code < 0 || code > limits::kMaxCode) return;

    std::vector<int32_t>& map = record.m_codeMap;
    if (code >= static_cast<int64_t>(map.size())) {
        // Entries that were never stored stand for their own code.
        size_t first = map.size();
        try {
            map.resize(static_cast<size_t>(code) + 1);
        } catch (const std::bad_alloc&) {
            ThrowMemoryException("code map");
        }
        for (size_t i = first; i < map.size(); ++i)
            map[i] = static_cast<int32_t>(i);
    }
    map[static_cast<size_t>(code)] = static_cast<int32_t>(value);
}

uint32_t GlyphNameValue(std::string_view name) {
    for (const CGlyphName& row : kGlyphNames) {
        if (row.name == name) return row.value;
    }
    return 0;
}

void ApplyDifferences(const CPDFDict& encoding, CSizeFont& record) {
    const auto* differences =
        dynamic_cast<const CPDFArray*>(encoding.Lookup("Differences", OBJ_ARRAY, true));
    if (!differences) ThrowPDFException(PDF_PARSE, "Differences: not an array");

    // 64 bits: a code of 2147483647 followed by names counts on without wrapping; stores
    // outside the code map's range are dropped by SetCodeMapping.
    int64_t code = 0;
    const int32_t size = differences->GetSize();
    for (int32_t i = 0; i < size; ++i) {
        CPDFObject* element = differences->GetAt(i);
        if (element && differences->m_pDoc) differences->m_pDoc->ResolveInPlace(element);
        // Null elements (a malformed hex string, or a reference to nothing) count as
        // elements of another kind and are skipped like them.
        if (!element) continue;
        if (element->Is(OBJ_INTEGER)) {
            code = element->GetInt();
        } else if (element->Is(OBJ_NAME)) {
            SetCodeMapping(record, code, GlyphNameValue(element->GetName()));
            ++code;
        }
    }
}

}  // namespace vellumine
