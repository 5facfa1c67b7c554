// Glyph names and the Differences of an encoding dictionary.
#pragma once

#include <string_view>

#include "fonts/size_font.h"
#include "pdf/object.h"

namespace vellumine {

// The value of a glyph name in the glyph-name table, 0 for a name it does not hold.
uint32_t GlyphNameValue(std::string_view name);
// Applies the Differences array of an encoding dictionary to the record's code map.
void ApplyDifferences(const CPDFDict& encoding, CSizeFont& record);

}  // namespace vellumine
