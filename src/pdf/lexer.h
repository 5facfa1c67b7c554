// The tokenizer and the recursive object parser, over a byte buffer with a known end. The
// same reader serves the file, object streams, content streams and CMaps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pdf/object.h"
#include "platform/exceptions.h"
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

// Character classes of the lexer; -1 (end of data) counts as 0xFF, a delimiter.
inline bool IsPDFWhite(int c) {
    return kClasses[static_cast<uint8_t>(c < 0 ? 0xFF : c)] == kWhite;
}
inline bool IsPDFDelimiter(int c) {
    return kClasses[static_cast<uint8_t>(c < 0 ? 0xFF : c)] == kDelimiter;
}
inline bool IsPDFNumberStart(int c) {
    return kClasses[static_cast<uint8_t>(c < 0 ? 0xFF : c)] == kNumberStart;
}
// White space and delimiters end a token of regular bytes.
inline bool EndsPDFToken(uint8_t c) {
    return (kClasses[c] & (kDelimiter | kWhite)) != 0;
}

// Reads bytes and tokens from a buffer of a known length. The end-of-data flag is set when a
// read reaches the end of the data; once set it stays set, except that a mark put back (CMark)
// restores it with the position.
class CPDFLexer {
  public:
    CPDFLexer() = default;
    // length is the number of bytes that may be read; source is the stream whose decoded bytes
    // are read (content streams, CMaps), or null for the file image and object-stream data.
    CPDFLexer(const uint8_t* data, int32_t length, CPDFStream* source = nullptr)
        : m_pData(data), m_nLength(length), m_pSource(source) {}

    // The next byte, or -1 at the end of data.
    int GetChar() {
        if (m_nPos >= m_nLength) m_bEOF = true;
        if (m_bEOF) return -1;
        if (!m_pData) ThrowPDFException(PDF_PARSE, "lexer: no data");
        return m_pData[m_nPos++];
    }
    // Moves back one byte; the end-of-data flag stays as it is.
    void UngetChar() {
        if (m_nPos > 0) --m_nPos;
    }
    // Skips white space; true while data remain.
    bool SkipWhite();
    // Skips white space and reads one token; false at the end of data (Token then keeps the
    // token before). A token holds its first kTokenCapacity - 1 bytes; the rest of a longer
    // one is read and dropped.
    bool GetToken();
    // The last token read, where it stands in the data.
    std::string_view Token() const { return m_token; }

    const uint8_t* Data() const { return m_pData; }
    int32_t Length() const { return m_nLength; }
    int32_t Pos() const { return m_nPos; }
    bool AtEnd() const { return m_bEOF; }
    CPDFStream* Source() const { return m_pSource; }
    // The byte at the position, which must be inside the data.
    uint8_t Peek() const { return m_pData[m_nPos]; }
    // Moves to pos, past bytes that were read where they stand: the position and the
    // end-of-data flag become what reading them byte by byte with GetChar leaves. lookedPast
    // says whether that reading also asked for the byte at pos (to see that a token ended
    // there, say): at the end of the data, that is what sets the flag.
    void MoveTo(int32_t pos, bool lookedPast) {
        m_nPos = pos;
        if (lookedPast && pos >= m_nLength) m_bEOF = true;
    }

    // A place to come back to: the position and the end-of-data flag when the mark was made,
    // put back when the mark ends unless Keep was called.
    class CMark {
      public:
        explicit CMark(CPDFLexer& lexer)
            : m_lexer(lexer), m_nPos(lexer.m_nPos), m_bEOF(lexer.m_bEOF) {}
        ~CMark() {
            if (!m_bKept) Restore();
        }
        CMark(const CMark&) = delete;
        CMark& operator=(const CMark&) = delete;
        void Keep() { m_bKept = true; }
        void Restore() {
            m_lexer.m_nPos = m_nPos;
            m_lexer.m_bEOF = m_bEOF;
        }

      private:
        CPDFLexer& m_lexer;
        int32_t m_nPos;
        bool m_bEOF;
        bool m_bKept = false;
    };

    int m_nDepth = 0;  // nesting of arrays and dictionaries being parsed

  private:
    const uint8_t* m_pData = nullptr;
    int32_t m_nLength = 0;
    int32_t m_nPos = 0;
    CPDFStream* m_pSource = nullptr;
    std::string_view m_token;
    bool m_bEOF = false;
};

// An object as far as its first token shows it, read where it stands: a number, boolean,
// string, name or keyword whole, with its bytes; an array or a dictionary only by its kind,
// its opening ("[" or "<<") read.
struct CPDFScalar {
    uint32_t m_nKind = 0;  // OBJ_*, or 0 for a malformed hex string
    CPDFValue m_value;
    // The bytes of a string, name or keyword: where they stand in the lexer's data, or in the
    // buffer the reading was given.
    std::string_view m_text;

    // The value of an integer or a real.
    float Number() const {
        return m_nKind == OBJ_INTEGER ? static_cast<float>(m_value.i) : m_value.f;
    }
};

// Reads the object at the lexer's position into scalar (see CPDFScalar). A string whose bytes
// are not the data's own (escapes, nesting, hex digits) has them put in bytes. The end of the
// data, a stray delimiter and a malformed number throw "Unable to parse document".
void ReadScalar(CPDFLexer& lexer, CPDFScalar& scalar, CTextBuffer& bytes);
// Parses the rest of an array or dictionary (kind OBJ_ARRAY or OBJ_DICT) whose opening
// ReadScalar read.
std::unique_ptr<CPDFObject> ParseContainer(CPDFLexer& lexer, CPDFResolver* doc, uint32_t kind);

// Parses one object at the lexer's position; null only after a malformed hex string. On a
// reader of decoded stream data (content, CMaps) references and stream bodies are not
// recognised.
std::unique_ptr<CPDFObject> ParseObject(CPDFLexer& lexer, CPDFResolver* doc);
// The look-ahead for "num gen R"; fills ref and consumes the tokens when ref is given.
bool ParseReference(CPDFLexer& lexer, CPDFRef* ref);

// Counts one level of array or dictionary nesting for as long as it lives; past
// limits::kMaxNesting levels it throws "Unable to parse document".
class CNestingGuard {
  public:
    explicit CNestingGuard(CPDFLexer& lexer) : m_lexer(lexer) {
        if (++m_lexer.m_nDepth > limits::kMaxNesting) {
            --m_lexer.m_nDepth;
            ThrowPDFException(PDF_PARSE, "parser: nesting too deep");
        }
    }
    ~CNestingGuard() { --m_lexer.m_nDepth; }
    CNestingGuard(const CNestingGuard&) = delete;
    CNestingGuard& operator=(const CNestingGuard&) = delete;

  private:
    CPDFLexer& m_lexer;
};

// Reads the elements of an array whose "[" was read, up to and including its "]": readElement
// reads the one at the lexer's position. An array that runs to the end of the data ends in
// readElement's failure to find an object there.
template <class F>
void ReadArrayElements(CPDFLexer& lexer, F&& readElement) {
    CNestingGuard guard(lexer);
    lexer.SkipWhite();
    int c = lexer.GetChar();
    while (c != ']') {
        if (c >= 0) lexer.UngetChar();
        readElement();
        lexer.SkipWhite();
        c = lexer.GetChar();
    }
}

// strtol / strtoul / atoi semantics (base 10) on a bounded span, independent of the locale.
// ParseLong: true only when the whole text is consumed and it has at least one digit;
// the value saturates at the 32-bit range. ReadUnsigned: as strtoul, starting at pos and
// moving it past the number (no digits: 0 and pos unchanged), saturating at 0xFFFFFFFF
// and negating modulo 2^32 for a leading minus sign.
bool ParseLong(std::string_view text, int32_t& value);
uint32_t ReadUnsigned(std::string_view text, size_t& pos);
int32_t AtoI(std::string_view text);

}  // namespace vellumine
