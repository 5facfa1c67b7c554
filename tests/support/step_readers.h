// The readers of the two string forms step by step, one GetChar at a time, as the rules for
// the two forms say: the references that the product's readers, which scan the bytes where
// they stand, must agree with on every input. The string tests and the readers' fuzz target
// both hold the product's readers against these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "pdf/lexer.h"
#include "pdf/text_buffer.h"
#include "platform/exceptions.h"
#include "support/escape.h"
#include "support/outcome.h"

namespace vellumine::test {

// A literal string after its "(": escapes decoded, nesting parentheses kept, the lexer left
// after the closing parenthesis; the end of the data first throws "string: unterminated".
inline void StepLiteralString(CPDFLexer& lexer, CTextBuffer& bytes) {
    bytes.clear();
    int depth = 1;
    bool escape = false;
    for (;;) {
        int c = lexer.GetChar();
        if (c < 0) ThrowPDFException(PDF_PARSE, "string: unterminated");
        if (escape) {
            escape = false;
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int k = 0; k < 2; ++k) {
                    int d = lexer.GetChar();
                    if (d >= '0' && d <= '7') {
                        value = value * 8 + (d - '0');
                    } else {
                        if (d >= 0) lexer.UngetChar();
                        break;
                    }
                }
                bytes.push_back(static_cast<char>(value & 0xFF));
            } else {
                const std::string named = "n\nr\rt\tb\bf\f";
                const size_t at = named.find(static_cast<char>(c));
                bytes.push_back(at != std::string::npos && at % 2 == 0 ? named[at + 1]
                                                                       : static_cast<char>(c));
            }
            continue;
        }
        if (c == '\\') {
            escape = true;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return;
        }
        bytes.push_back(static_cast<char>(c));
    }
}

inline int StepHexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hex string after its "<": pairs of digits, an odd last digit standing for its high half;
// false at the first byte that is not a digit where one is expected, or at the end of the data.
inline bool StepHexString(CPDFLexer& lexer, CTextBuffer& bytes) {
    bytes.clear();
    int c = lexer.GetChar();
    if (c == '>') return true;
    for (;;) {
        const int high = StepHexValue(c);
        if (high < 0) return false;
        c = lexer.GetChar();
        if (c == '>') {
            bytes.push_back(static_cast<char>(high * 16));
            return true;
        }
        const int low = StepHexValue(c);
        if (low < 0) return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
        c = lexer.GetChar();
        if (c == '>') return true;
    }
}

// How one reader ended: its outcome with the reason ("ok", "PDF 1 (string: unterminated)"),
// false when a hex string was malformed, the position it left, the end-of-data flag, and the
// bytes it read (only when it read a string: after a failure they are unspecified).
struct CStringReading {
    std::string outcome;
    bool wellFormed = true;
    int32_t pos = 0;
    bool atEnd = false;
    std::optional<std::string> bytes;

    // Everything but the flag, then everything, as "<outcome>[ false] @<pos>[ eof] [bytes]"
    // with the bytes escaped.
    std::string WithoutFlag() const {
        return outcome + (wellFormed ? "" : " false") + " @" + std::to_string(pos) +
               (bytes ? " " + Escape(*bytes) : "");
    }
    std::string Text() const {
        return outcome + (wellFormed ? "" : " false") + " @" + std::to_string(pos) +
               (atEnd ? " eof" : "") + (bytes ? " " + Escape(*bytes) : "");
    }
    bool operator==(const CStringReading&) const = default;
};

// Runs read (a reader of either form: void or bool, over a lexer and a text) on lexer. The
// text starts out holding other bytes, which the reader must drop.
template <class Reader>
CStringReading ReadStringWith(Reader read, CPDFLexer lexer) {
    CTextBuffer bytes;
    bytes.assign("left over");
    bool ok = true;
    CStringReading r;
    // A reader that gives its string's bytes (the literal one: they may stand in the data)
    // is taken at its word; the others leave them in bytes.
    std::string returned;
    bool given = false;
    r.outcome = ProgramOutcomeAndReason([&] {
        using Result = decltype(read(lexer, bytes));
        if constexpr (std::is_void_v<Result>) {
            read(lexer, bytes);
        } else if constexpr (std::is_same_v<Result, std::string_view>) {
            returned = std::string(read(lexer, bytes));
            given = true;
        } else {
            ok = read(lexer, bytes);
        }
    });
    r.wellFormed = ok;
    r.pos = lexer.Pos();
    r.atEnd = lexer.AtEnd();
    if (r.outcome == kOk && ok) r.bytes = given ? returned : std::string(bytes.view());
    return r;
}

}  // namespace vellumine::test
