// The one tokenizer and recursive object parser, over a byte buffer with a known end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "driver/exceptions.h"
#include "pdf/object.h"
#include "program_limits.h"

namespace vellumine {

class CPDFStream;

// The lexer's byte classes: a token ends at white space or a delimiter; a delimiter is a
// token of its own.
enum : uint8_t { kRegular = 0, kDelimiter = 1, kWhite = 2, kNumberStart = 4 };

constexpr std::array<uint8_t, 256> MakeCharClasses() {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
        t[c] = kDelimiter;
    // 0x80 and 0xFF end a token like a delimiter; 0xFF also stands for the end of data.
    t[0x80] = kDelimiter;
    t[0xFF] = kDelimiter;
    for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20})
        t[c] = kWhite;
    for (unsigned char c : {'-', '.', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'})
        t[c] = kNumberStart;
    return t;
}

inline constexpr std::array<uint8_t, 256> kClasses = MakeCharClasses();

class CPDFLexer {
  public:
    CPDFLexer() = default;
    // length is the number of bytes that may be read; source is the stream whose decoded bytes
    // are read (content streams, CMaps), or null for the file image and object-stream data.
    CPDFLexer(const uint8_t* data, int32_t length, CPDFStream* source = nullptr)
        : m_pData(data), m_nLength(length), m_pSource(source) {}

    int GetChar() {
        if (m_nPos >= m_nLength) m_bEOF = true;
        if (m_bEOF) return -1;
        if (!m_pData) ThrowPDFException(PDF_PARSE);
        return m_pData[m_nPos++];
    }
    void UngetChar() {
        if (m_nPos > 0) --m_nPos;
    }
    // Skips whitespace; true while data remains.
    bool SkipWhite();
    // Reads one token into m_szToken; null at the end of data.
    const char* GetToken();
    std::string_view Token() const { return {m_szToken, static_cast<size_t>(m_nTokenLen)}; }

    const uint8_t* m_pData = nullptr;
    int32_t m_nLength = 0;
    int32_t m_nPos = 0;
    CPDFStream* m_pSource = nullptr;
    char m_szToken[limits::kTokenCapacity] = {};
    int m_nTokenLen = 0;
    bool m_bEOF = false;
    int m_nDepth = 0;  // nesting of arrays and dictionaries being parsed
};

// Character classes of the lexer.
bool IsPDFWhite(int c);
bool IsPDFDelimiter(int c);  // -1 (end of data) counts as 0xFF, a delimiter
bool IsPDFNumberStart(int c);

// Parses one object at the lexer's position; null only after a malformed hex string.
std::unique_ptr<CPDFObject> ParseObject(CPDFLexer& lexer, CPDFResolver* doc);
// Objects kept to be parsed over: one for each kind of object a content stream reuses.
struct CParseSlots {
    std::unique_ptr<CPDFObject> scalar;  // numbers, booleans, names, strings, keywords
    std::unique_ptr<CPDFObject> array;
    std::unique_ptr<CPDFObject> other;  // dictionaries, and what PushOperand is given
};

// Parses one object as ParseObject does, into one of slots; returns it, or null where
// ParseObject gives null. On a reader of decoded stream data (content, where no references are
// read) a scalar is written over the scalar slot's object and an array over the array slot's,
// so that their buffers are reused; anywhere else the object is made anew.
CPDFObject* ParseObjectInto(CPDFLexer& lexer, CPDFResolver* doc, CParseSlots& slots);
// The look-ahead for "num gen R"; fills ref and consumes the tokens when ref is given.
bool ParseReference(CPDFLexer& lexer, CPDFRef* ref);
// Makes obj an integer or a real from a number token.
void ParseNumber(std::string_view token, CPDFObject& obj);

// strtol / strtoul / atoi semantics (base 10) on a bounded span, independent of the locale.
// ParseLong: true only when the whole text is consumed and it has at least one digit;
// the value saturates at the 32-bit range. ReadUnsigned: as strtoul, starting at pos and
// moving it past the number (no digits: 0 and pos unchanged), saturating at 0xFFFFFFFF
// and negating modulo 2^32 for a leading minus sign.
bool ParseLong(std::string_view text, int32_t& value);
uint32_t ReadUnsigned(std::string_view text, size_t& pos);
int32_t AtoI(std::string_view text);

}  // namespace vellumine
