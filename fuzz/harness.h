// What the fuzz targets run on each input, shared with the test that replays the corpus and
// the regression inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumine::fuzz {

// Opens the bytes as a document and extracts its text to memory. Returns the extracted bytes;
// the program's own exceptions end the run as they would end the tool's.
std::string RunDocument(const uint8_t* data, size_t size);

// A fixed one-page document whose only content stream is the given bytes. Its resources hold
// /F0 Helvetica, /F1 a Type0 font with Identity-H and a ToUnicode map, /F2 a simple font with
// Differences, /F3 a simple font with a ToUnicode map and Widths, an ExtGState, a colour space
// and an image XObject; its Info title makes it a convention card.
std::string ContentDocument(std::string_view content);

// RunDocument over ContentDocument(bytes).
std::string RunContent(const uint8_t* data, size_t size);

// The same result as RunContent, faster: the fixed document is opened once and kept, and each
// call only swaps the bytes of its content stream and starts the interpreter's state afresh
// (operands, graphics states, line buffer, path, clip, font records).
std::string RunContentReusingDocument(const uint8_t* data, size_t size);

}  // namespace vellumine::fuzz
