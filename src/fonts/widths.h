// The widths tables of font records: the W array of a Type0 descendant font and the Widths
// array of a simple font.
#pragma once

#include "fonts/size_font.h"
#include "pdf/object.h"

namespace vellumine {

// Fills the record's widths table from a W array (default width already set).
void ReadCIDWidths(const CPDFArray& w, CSizeFont& record);
// Fills the record's widths table from Widths, FirstChar and LastChar of a simple font.
void ReadSimpleWidths(const CPDFDict& font, const CPDFArray& widths, CSizeFont& record);

}  // namespace vellumine
