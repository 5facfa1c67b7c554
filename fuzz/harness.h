// What the fuzz targets run on each input, shared with the test that replays the corpus and
// the regression inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/inflate.h"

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

// How the two inflaters compare on the same bytes.
struct InflateComparison {
    enum Kind {
        kSame,      // the same outcome: equal bytes, both the stream filter failure, or both out
                    // of memory
        kAccepted,  // zlib refuses the stream's Huffman codes, which libdeflate takes, and
                    // libdeflate's bytes have the Adler-32 of the stream's trailer
        kDifferent  // anything else
    };
    Kind kind = kSame;
    // kAccepted: zlib's reason; kDifferent: the two outcomes.
    std::string detail;
};

// Runs libdeflate's inflate (through kept, which has inflated other streams before, or else
// Inflate) and InflateWithZlib on the bytes and compares how they end. (A build that inflates
// with zlib, the Windows one, runs zlib twice: the two never differ.) zlib's reason for a
// failure is taken from a direct run of zlib, which the inflaters do not report.
InflateComparison CompareInflaters(const uint8_t* data, size_t size, CInflater* kept = nullptr);

}  // namespace vellumine::fuzz
