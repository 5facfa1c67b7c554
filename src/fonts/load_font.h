// Building font records: the substitute font that draws a PDF font at a height, its code map
// and its widths.
#pragma once

#include <cstdint>
#include <memory>

#include "fonts/size_font.h"
#include "pdf/object.h"
#include "platform/surface.h"

namespace vellumine {

// The record of a font dictionary at a height (tenths of a point) on a kind of device
// (FONT_PRINTING or 0): its substitute font, made on dc, its code map and its widths, read
// through doc. A font dictionary that cannot be read throws, its substitute font deleted.
std::unique_ptr<CSizeFont> LoadFont(const CPDFDict& font, int32_t height, uint16_t printing,
                                    CDC& dc, CPDFResolver* doc);

// A record of the font data was built from, at another height: its own substitute font, data's
// code map and widths.
std::unique_ptr<CSizeFont> LoadFontAtHeight(const CSizeFont& data, int32_t height, CDC& dc);

}  // namespace vellumine
