// The readers of the two string forms, literal "(...)" and hexadecimal "<...>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/lexer.h"
#include "pdf/text_buffer.h"

namespace vellumine {

// Reads the bytes of a literal string after its "(" into bytes (emptied first), the lexer then
// standing after the closing parenthesis. Escapes are decoded, nesting parentheses kept, line
// ends and zero bytes kept as they stand. A string that runs to the end of the data throws
// "Unable to parse document", the lexer then at the end with its end-of-data flag set.
void ParseLiteralString(CPDFLexer& lexer, CTextBuffer& bytes);

// The number of bytes of the literal string whose bytes start at pos, after its "(", when none
// of them is a backslash and a ")" closes the string before end: they are then data[pos, pos +
// n) as they stand, nesting parentheses included, and the ")" at pos + n closes the string. -1
// for every other string, which ParseLiteralString reads. Only the bytes from pos to end are
// read.
int32_t PlainLiteralLength(const uint8_t* data, int32_t pos, int32_t end);

// One way of measuring a literal string's plain bytes; PlainLiteralLength runs the fastest the
// processor runs.
struct CLiteralKernel {
    using Length = int32_t (*)(const uint8_t* data, int32_t pos, int32_t end);
    const char* m_pName;
    Length m_pLength;
};

// Every kernel this processor can run, the portable one first, so that tests can hold each of
// them against the same expected lengths.
std::span<const CLiteralKernel> LiteralKernels();

// Reads the bytes of a hex string after its "<" into bytes (emptied first), the lexer then
// standing after the ">"; an odd last digit stands for its high half. False for a malformed
// string (a byte that is not a digit where one is expected, white space included, or the end
// of the data): the lexer then stands after that byte and bytes are unspecified.
bool ParseHexString(CPDFLexer& lexer, CTextBuffer& bytes);

// As the two above, the string's bytes appended to those bytes holds already (kept as they are,
// but for a malformed hex string: then bytes are unspecified).
void AppendLiteralString(CPDFLexer& lexer, CTextBuffer& bytes);
bool AppendHexString(CPDFLexer& lexer, CTextBuffer& bytes);

// One way of decoding a hex string's digits; ParseHexString uses the fastest the processor runs.
struct CHexKernel {
    const char* m_pName;
    // Decodes the whole pairs of hexadecimal digits at the start of the n bytes at p, as far as
    // they go, into out (room for n / 2 bytes); returns the number of pairs. Reads only those n
    // bytes and writes only that room.
    size_t (*m_pDecode)(const uint8_t* p, size_t n, char* out);
};

// Every kernel this processor can run, the portable one first, so that tests can hold each of
// them against the same expected bytes.
std::span<const CHexKernel> HexKernels();

}  // namespace vellumine
