// What the fuzz targets run on each input, shared with the test that replays the corpus and
// the regression inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/inflate.h"
#include "pdf/lexer.h"
#include "pdf/strings.h"
#include "pdf/text_buffer.h"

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

// How zlib's streaming inflate ends on the bytes, its output thrown away as it comes: its last
// return code, its message when that is Z_DATA_ERROR (else empty), and how many bytes it read
// and wrote by then.
struct ZlibEnding {
    int code = 0;
    std::string message;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};
ZlibEnding RunZlib(std::span<const uint8_t> data);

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

// Reads the bytes as the ToUnicode CMap of four font records, built with LoadFont as a page's
// fonts are: a Type0 font (two-byte codes) and a simple TrueType font (one-byte codes), each
// once under a base font without and once under one with the suit remap (Symbol), all with
// widths. Each record that builds then decodes a few strings: for two-byte codes every code
// below 1024 and the codes around the end of the map, then every byte value and the first bytes
// of the input itself. Returns, for each record in that order, its label ("two-byte",
// "two-byte suits", "one-byte", "one-byte suits") and ": ", then each decoded text, as the
// bytes the output writes it as, followed by "|" ("!|" for a show that fails), or the reason
// the font failed to build; and a line feed.
std::string RunToUnicode(const uint8_t* data, size_t size);

// Reads the bytes as an embedded TrueType program: CFontFile loads it, gives table data by the
// tags of the program's own directory and a few others at offsets inside, at and past each
// table's end, and, when it loads, finds tables and scans the cmap. A program that loads is then
// the FontFile2 of simple fonts built with LoadFont (with a ToUnicode map, with Differences and
// with neither), which decode a few strings. Returns what was read, then for each font as
// RunToUnicode does ("ToUnicode", "Differences", "no code map") what it decoded.
std::string RunTrueType(const uint8_t* data, size_t size);

// A reader of each string form, as pdf/strings.h declares them; the readers' target holds the
// product's against the step-by-step ones of tests/support/step_readers.h.
using LiteralReader = std::string_view (*)(CPDFLexer&, CTextBuffer&);
using HexReader = bool (*)(CPDFLexer&, CTextBuffer&);

// Runs the literal string reader and the step-by-step one from the start of the bytes and after
// each of the first 32 "(" bytes, and the hex string readers from the start and after each of
// the first 32 "<" bytes, each time on the bytes as given (nothing can be read past their end)
// and with a text that holds other bytes first. Returns "" when every pair ends alike: the same
// outcome and reason, the same well-formedness, position and end-of-data flag, and the same
// bytes when a string was read; otherwise the first difference.
std::string CompareStringReaders(const uint8_t* data, size_t size,
                                 LiteralReader literal = ParseLiteralString,
                                 HexReader hex = ParseHexString);

// Runs ContentDocument(bytes) through the page loop, whose content loop runs operators from
// their tokens, and reads its content stream object by object through the interpreter's public
// steps (tests/content/content_runner.h), both on a recording surface. Returns "" when both end
// alike, with the same text and the same calls; otherwise the first difference.
std::string CompareContentReadings(const uint8_t* data, size_t size);

// CompareStringReaders, then CompareContentReadings: the first difference, or "".
std::string CompareReaders(const uint8_t* data, size_t size);

}  // namespace vellumine::fuzz
