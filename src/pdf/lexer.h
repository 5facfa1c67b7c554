// The one tokenizer and recursive object parser, over a byte buffer with a known end.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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

// Eight bytes at a time: the short runs of digits and of letters that numbers, names and keys
// are made of are measured with a few operations on one 64-bit word instead of a loop over
// their bytes. The word holds the bytes in memory order from its least significant byte, so
// these are used only on little-endian machines (elsewhere the byte loops do the work).
namespace word_scan {

inline constexpr bool kEnabled = std::endian::native == std::endian::little;
inline constexpr uint64_t kOnes = 0x0101010101010101u;
inline constexpr uint64_t kHighBits = 0x8080808080808080u;

// The eight bytes at p, which must all be readable.
inline uint64_t Load(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The number of bytes before the first one whose mark (the high bit of its byte in marks) is
// set, 8 when none is.
inline unsigned BeforeFirstMark(uint64_t marks) {
    return marks ? static_cast<unsigned>(std::countr_zero(marks)) / 8 : 8;
}

// How many of the word's bytes, from the first, are the digits 0 to 9. A byte's test may be
// spoiled by a carry from the byte before it only when that byte is no digit, so the first
// byte that is not a digit is always found.
inline unsigned LeadingDigits(uint64_t w) {
    const uint64_t x = w ^ (kOnes * '0');  // a digit becomes its value, 0 to 9
    return BeforeFirstMark(((x + kOnes * (0x80 - 10)) | x) & kHighBits);
}

// The value of the word's first count (1 to 8) bytes, which are digits: the digits are moved
// to the top of the word, zeros before them, and combined in pairs, fours and eights.
inline uint32_t LeadingDigitsValue(uint64_t w, unsigned count) {
    uint64_t x = (w ^ (kOnes * '0')) << (8 * (8 - count));
    x = x * 10 + (x >> 8);
    constexpr uint64_t kPairs = 0x000000FF000000FFu;
    x = ((x & kPairs) * (100 + (1000000ull << 32)) +
         ((x >> 16) & kPairs) * (1 + (10000ull << 32))) >>
        32;
    return static_cast<uint32_t>(x);
}

// The run of digits at data[start] when it is shorter than eight bytes and eight bytes remain
// to be read there: its length (0 to 7) and its value. False for anything else, which the
// caller reads byte by byte.
inline bool ShortDigitRun(const uint8_t* data, int32_t length, int32_t start, unsigned& count,
                          uint32_t& value) {
    if (!kEnabled || length - start < 8) return false;
    const uint64_t w = Load(data + start);
    count = LeadingDigits(w);
    if (count == 8) return false;
    // One digit (a generation, mostly) needs no combining.
    value = count == 0   ? 0
            : count == 1 ? static_cast<uint32_t>(w & 0xFF) - '0'
                         : LeadingDigitsValue(w, count);
    return true;
}

// How many of the word's bytes, from the first, are ASCII letters (with the case bit set a
// letter is one of 0x61 to 0x7A). As for digits, only a byte after one that is no letter can
// be judged wrongly.
inline unsigned LeadingLetters(uint64_t w) {
    const uint64_t y = w | (kOnes * 0x20);
    const uint64_t aboveA = y + kOnes * (0x80 - 0x61);  // high bit: y >= 0x61
    const uint64_t aboveZ = y + kOnes * (0x80 - 0x7B);  // high bit: y >= 0x7B
    return BeforeFirstMark(~(aboveA & ~aboveZ & ~y) & kHighBits);
}

}  // namespace word_scan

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
    // SkipWhite for a reader whose data pointer is known to be set (one that has read a byte).
    bool SkipWhiteInData();
    // Reads one token into m_szToken; null at the end of data.
    const char* GetToken();
    std::string_view Token() const { return {m_szToken, static_cast<size_t>(m_nTokenLen)}; }
    // Whether GetToken would now read exactly word, a keyword of regular bytes shorter than
    // the token buffer; the lexer does not move. Throws where GetToken would throw.
    bool NextTokenIs(std::string_view word) const { return WordAt(word) >= 0; }
    // Where GetToken would now read exactly word: the position of its first byte, or -1.
    int32_t WordAt(std::string_view word) const;
    // As NextTokenIs, and when it is true the lexer moves past word as GetToken would (the
    // token buffer aside, which keeps what it held).
    bool SkipKeyword(std::string_view word);
    // A token of regular bytes that starts right at the position (no white space skipped) and
    // that the token buffer would hold whole: token is set to its bytes where they stand and
    // the lexer moves past them, setting the end-of-data flag where GetToken would. False, the
    // lexer unmoved, for anything else (white space or a delimiter first, a longer token).
    bool ReadRegularInPlace(std::string_view& token);
    // The usual spelling of a dictionary key after its slash: one to fifteen ASCII letters that
    // white space or a delimiter ends, at least seventeen bytes before the end of the data. True,
    // token set to the letters where they stand and the lexer moved past them as
    // ReadRegularInPlace moves it, and then past one space when a byte that is not white space
    // follows that; false, the lexer unmoved, for anything else. atByte tells whether the lexer
    // stands on a byte that is not white space (where SkipWhite finds data and stays). The
    // letters are judged from two words.
    bool ReadLettersInPlace(std::string_view& token, bool& atByte);

    const uint8_t* m_pData = nullptr;
    int32_t m_nLength = 0;
    int32_t m_nPos = 0;
    CPDFStream* m_pSource = nullptr;
    // Left unset until GetToken fills it: a lexer is made for every object loaded, and most
    // objects are read in place without a token. Only the first m_nTokenLen bytes and the
    // zero after them are ever read.
    char m_szToken[limits::kTokenCapacity];
    int m_nTokenLen = 0;
    bool m_bEOF = false;
    int m_nDepth = 0;  // nesting of arrays and dictionaries being parsed
};

// Character classes of the lexer.
inline bool IsPDFWhite(int c) {
    return kClasses[static_cast<uint8_t>(c < 0 ? 0xFF : c)] == kWhite;
}
// -1 (end of data) counts as 0xFF, a delimiter.
inline bool IsPDFDelimiter(int c) {
    return kClasses[static_cast<uint8_t>(c < 0 ? 0xFF : c)] == kDelimiter;
}
inline bool IsPDFNumberStart(int c) {
    return kClasses[static_cast<uint8_t>(c < 0 ? 0xFF : c)] == kNumberStart;
}
// Whitespace and delimiters end a token of regular bytes.
inline bool EndsPDFToken(uint8_t c) {
    return (kClasses[c] & (kDelimiter | kWhite)) != 0;
}

// In line: it runs before every token and object. It works on local copies of the fields and
// scans the bytes in place rather than reading and putting back one by one (a content stream
// can hold a gigabyte of whitespace); reaching the end of the data sets the end-of-data flag.
inline bool CPDFLexer::SkipWhite() {
    // The data pointer is tested first: it is set on every reader but a default-made one.
    if (!m_bEOF && !m_pData && m_nPos < m_nLength) ThrowPDFException(PDF_PARSE);
    return SkipWhiteInData();
}

inline bool CPDFLexer::SkipWhiteInData() {
    if (m_bEOF) return false;
    const uint8_t* data = m_pData;
    const int32_t length = m_nLength;
    int32_t pos = m_nPos;
    while (pos < length && kClasses[data[pos]] == kWhite)
        ++pos;
    m_nPos = pos;
    if (pos >= length) {
        m_bEOF = true;
        return false;
    }
    return true;
}

// In line, so that the word's length is known where it is compared. The first byte is
// compared before the rest: most of the time the token is another one.
inline int32_t CPDFLexer::WordAt(std::string_view word) const {
    if (m_bEOF) return -1;
    if (m_nPos < m_nLength && !m_pData) ThrowPDFException(PDF_PARSE);
    int32_t pos = m_nPos;
    while (pos < m_nLength && kClasses[m_pData[pos]] == kWhite)
        ++pos;
    const int32_t size = static_cast<int32_t>(word.size());
    if (pos >= m_nLength || m_nLength - pos < size) return -1;
    if (m_pData[pos] != static_cast<uint8_t>(word[0]) ||
        std::memcmp(m_pData + pos, word.data(), word.size()) != 0)
        return -1;
    return pos + size >= m_nLength || EndsPDFToken(m_pData[pos + size]) ? pos : -1;
}

// The data are scanned once: the position WordAt found is where the lexer goes on from, so
// that bytes read twice (a mapped file that another process writes) cannot move it past the
// end.
inline bool CPDFLexer::SkipKeyword(std::string_view word) {
    const int32_t pos = WordAt(word);
    if (pos < 0) return false;
    m_nPos = pos + static_cast<int32_t>(word.size());
    if (m_nPos >= m_nLength) m_bEOF = true;
    return true;
}

inline bool CPDFLexer::ReadRegularInPlace(std::string_view& token) {
    if (m_bEOF || !m_pData) return false;
    const uint8_t* data = m_pData;
    const int32_t start = m_nPos;
    const int32_t length = m_nLength;
    if (start >= length || EndsPDFToken(data[start])) return false;
    int32_t end = start + 1;
    // Letters are regular bytes: runs of them are passed eight bytes at a time, and the byte
    // loop judges the rest from the first byte that is not a letter.
    if constexpr (word_scan::kEnabled) {
        while (length - end >= 8) {
            const unsigned letters = word_scan::LeadingLetters(word_scan::Load(data + end));
            end += static_cast<int32_t>(letters);
            if (letters < 8) break;
        }
    }
    while (end < length && !EndsPDFToken(data[end]))
        ++end;
    if (end - start >= limits::kTokenCapacity) return false;
    token = std::string_view(reinterpret_cast<const char*>(data + start),
                             static_cast<size_t>(end - start));
    m_nPos = end;
    if (end >= length) m_bEOF = true;
    return true;
}

inline bool CPDFLexer::ReadLettersInPlace(std::string_view& token, bool& atByte) {
    if constexpr (!word_scan::kEnabled) return false;
    // Both words and the two bytes after the letters can be read: the letters end at most 15
    // bytes on.
    constexpr int32_t kReach = 17;
    const int32_t start = m_nPos;
    if (m_bEOF || !m_pData || m_nLength - start < kReach) return false;
    const uint8_t* p = m_pData + start;
    unsigned letters = word_scan::LeadingLetters(word_scan::Load(p));
    if (letters == 8) letters += word_scan::LeadingLetters(word_scan::Load(p + 8));
    const uint8_t after = p[letters];
    const uint8_t ender = kClasses[after];
    if (letters == 0 || letters == 16 || (ender & (kDelimiter | kWhite)) == 0) return false;
    token = std::string_view(reinterpret_cast<const char*>(p), letters);
    // The data go on past the letters: no end-of-data flag to set.
    if (after == ' ' && kClasses[p[letters + 1]] != kWhite) {
        m_nPos = start + static_cast<int32_t>(letters) + 1;
        atByte = true;
    } else {
        m_nPos = start + static_cast<int32_t>(letters);
        atByte = ender == kDelimiter;
    }
    return true;
}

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
