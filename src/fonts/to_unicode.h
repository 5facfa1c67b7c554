// The ToUnicode CMap reader: bfchar and bfrange sections into a record's code map.
#pragma once

#include "fonts/size_font.h"
#include "pdf/object.h"

namespace vellumine {

// False when the font has no "ToUnicode" entry; true once the stream has been read.
// doc is the document for the parser of the CMap.
bool ReadToUnicode(const CPDFDict& font, CSizeFont& record, CPDFResolver* doc);

}  // namespace vellumine
