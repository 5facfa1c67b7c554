// Literal and hex strings, read from the lexer's buffer where they stand. The bytes of the data
// are looked at a bounded number of times, so a string costs time linear in its length however
// it nests, escapes or fails.
#include "pdf/strings.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/exceptions.h"

namespace vellumine {

namespace {

constexpr std::array<int8_t, 256> MakeHexValues() {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            t[c] = static_cast<int8_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            t[c] = static_cast<int8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            t[c] = static_cast<int8_t>(c - 'A' + 10);
        else
            t[c] = -1;
    }
    return t;
}

constexpr std::array<int8_t, 256> kHexValues = MakeHexValues();

// The value of a hexadecimal digit, -1 for any other byte and for the end of data.
int HexValue(int c) {
    return c < 0 ? -1 : kHexValues[static_cast<uint8_t>(c)];
}

// The bytes a literal string stops at: parentheses (nesting) and the backslash (escapes).
constexpr std::array<bool, 256> MakeLiteralStops() {
    std::array<bool, 256> t{};
    t['('] = t[')'] = t['\\'] = true;
    return t;
}

constexpr std::array<bool, 256> kLiteralStops = MakeLiteralStops();

// The byte an escape stands for when it is not octal: n, r, t, b and f name control bytes,
// any other byte (a parenthesis, a backslash, a line end) stands for itself.
char EscapedByte(uint8_t c) {
    switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        default:
            return static_cast<char>(c);
    }
}

bool IsOctal(uint8_t c) {
    return c >= '0' && c <= '7';
}

}  // namespace

std::string_view ParseLiteralString(CPDFLexer& lexer, CTextBuffer& bytes) {
    bytes.clear();
    // No byte can be read: GetChar gives the end of the data (or throws for a missing buffer),
    // which ends the string unterminated.
    if (lexer.AtEnd() || !lexer.Data()) {
        lexer.GetChar();
        ThrowPDFException(PDF_PARSE, "string: unterminated");
    }
    const uint8_t* data = lexer.Data();
    const int32_t end = lexer.Length();
    int32_t pos = lexer.Pos();
    // Most strings hold neither an escape nor a nested parenthesis: their bytes are those
    // before the first ")", when no "(" or backslash comes before it.
    const size_t left = static_cast<size_t>(end - pos);
    if (const auto* close = static_cast<const uint8_t*>(std::memchr(data + pos, ')', left))) {
        const auto n = static_cast<size_t>(close - (data + pos));
        if (!std::memchr(data + pos, '(', n) && !std::memchr(data + pos, '\\', n)) {
            lexer.MoveTo(pos + static_cast<int32_t>(n) + 1, false);
            return {reinterpret_cast<const char*>(data + pos), n};
        }
    }
    int32_t depth = 1;
    while (pos < end) {
        // The plain bytes up to the next parenthesis or backslash are kept as they stand,
        // zero bytes and line ends included.
        const int32_t run = pos;
        while (pos < end && !kLiteralStops[data[pos]])
            ++pos;
        bytes.append({reinterpret_cast<const char*>(data + run), static_cast<size_t>(pos - run)});
        if (pos >= end) break;
        const uint8_t c = data[pos++];
        if (c == '(') {
            ++depth;
            bytes.push_back('(');
        } else if (c == ')') {
            if (--depth == 0) {
                lexer.MoveTo(pos, false);
                return bytes.view();
            }
            bytes.push_back(')');
        } else {
            // A backslash: the byte after it is the escape.
            if (pos >= end) break;
            const uint8_t e = data[pos++];
            if (IsOctal(e)) {
                // Up to three octal digits; the value is kept modulo 256.
                int value = e - '0';
                for (int k = 0; k < 2 && pos < end && IsOctal(data[pos]); ++k)
                    value = value * 8 + (data[pos++] - '0');
                bytes.push_back(static_cast<char>(value & 0xFF));
            } else {
                bytes.push_back(EscapedByte(e));
            }
        }
    }
    // The string runs to the end of the data: unterminated, as GetChar leaves it there.
    lexer.MoveTo(end, true);
    ThrowPDFException(PDF_PARSE, "string: unterminated");
}

bool ParseHexString(CPDFLexer& lexer, CTextBuffer& bytes) {
    bytes.clear();
    // No byte can be read: GetChar gives the end of the data (or throws for a missing buffer).
    if (lexer.AtEnd() || !lexer.Data()) return lexer.GetChar() == '>';
    const uint8_t* data = lexer.Data();
    const int32_t end = lexer.Length();
    int32_t pos = lexer.Pos();
    // The next byte as GetChar reads it, -1 at the end of the data.
    bool atEnd = false;
    const auto next = [&]() -> int {
        if (pos < end) return data[pos++];
        atEnd = true;
        return -1;
    };
    // The bytes are gathered here and moved to bytes a chunk at a time.
    char chunk[256];
    size_t fill = 0;
    const auto add = [&](int value) {
        if (fill == sizeof chunk) {
            bytes.append({chunk, fill});
            fill = 0;
        }
        chunk[fill++] = static_cast<char>(value);
    };
    // Whole pairs of digits, what a string is made of, are taken two bytes at a time; the
    // byte by byte reading below goes on from the first byte that is not a digit of a pair.
    while (end - pos >= 2) {
        const int high = kHexValues[data[pos]];
        const int low = kHexValues[data[pos + 1]];
        if ((high | low) < 0) break;
        add(high * 16 + low);
        pos += 2;
    }
    bool wellFormed = false;
    int c = next();
    if (c == '>') {
        wellFormed = true;
    } else {
        for (;;) {
            const int high = HexValue(c);
            if (high < 0) break;
            c = next();
            if (c == '>') {
                add(high * 16);
                wellFormed = true;
                break;
            }
            const int low = HexValue(c);
            if (low < 0) break;
            add(high * 16 + low);
            c = next();
            if (c == '>') {
                wellFormed = true;
                break;
            }
        }
    }
    bytes.append({chunk, fill});
    lexer.MoveTo(pos, atEnd);
    return wellFormed;
}

}  // namespace vellumine
