// The readers of the two string forms, literal "(...)" and hexadecimal "<...>".
#pragma once

#include "pdf/lexer.h"

namespace vellumine {

// Reads a literal string after its "(", the lexer then standing after the closing parenthesis,
// and gives its bytes: where they stand in the lexer's data when the string holds no escape and
// no nested parenthesis, otherwise decoded into bytes (emptied first). Escapes are decoded,
// nesting parentheses kept, line ends and zero bytes kept as they stand. A string that runs to
// the end of the data throws "Unable to parse document", the lexer then at the end with its
// end-of-data flag set.
std::string_view ParseLiteralString(CPDFLexer& lexer, CTextBuffer& bytes);

// Reads the bytes of a hex string after its "<" into bytes (emptied first), the lexer then
// standing after the ">"; an odd last digit stands for its high half. False for a malformed
// string (a byte that is not a digit where one is expected, white space included, or the end
// of the data): the lexer then stands after that byte and bytes are unspecified.
bool ParseHexString(CPDFLexer& lexer, CTextBuffer& bytes);

}  // namespace vellumine
