#include "pdf/lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellumine {

namespace {

inline bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Both scan the bytes in place rather than reading and putting back one by one (a content
// stream can hold a gigabyte of white space); they leave the lexer as the byte-by-byte reading
// of GetChar and UngetChar would: past the white space or the token, the end-of-data flag set
// when that reading reached the end of the data.
bool CPDFLexer::SkipWhite() {
    if (m_bEOF) return false;
    const uint8_t* data = m_pData;
    const int32_t length = m_nLength;
    if (!data && m_nPos < length) ThrowPDFException(PDF_PARSE, "lexer: no data");
    int32_t pos = m_nPos;
    while (pos < length && kClasses[data[pos]] == kWhite)
        ++pos;
    MoveTo(pos, true);
    return !m_bEOF;
}

bool CPDFLexer::GetToken() {
    if (!SkipWhite()) return false;
    const uint8_t* data = m_pData;
    const int32_t length = m_nLength;
    const int32_t start = m_nPos;
    int32_t pos = start + 1;
    const uint8_t first = data[start];
    if (kClasses[first] != kDelimiter) {
        // The byte that ends the token is left unread.
        while (pos < length && !EndsPDFToken(data[pos]))
            ++pos;
        MoveTo(pos, true);
    } else if (first == '<' || first == '>') {
        // "<<" and ">>" are one token each; looking for the second bracket reads the next
        // byte, which at the end of the data finds the end.
        const bool doubled = pos < length && data[pos] == first;
        if (doubled) ++pos;
        MoveTo(pos, !doubled);
    } else {
        MoveTo(pos, false);
    }
    // Bytes past the token's capacity are read and dropped.
    const int32_t kept = std::min(pos - start, limits::kTokenCapacity - 1);
    m_token = {reinterpret_cast<const char*>(data + start), static_cast<size_t>(kept)};
    return true;
}

namespace {

// What the C library's decimal conversions read: white space, an optional sign, digits. The
// magnitude stops growing once it is past every 32-bit value, so it cannot overflow.
struct CDecimalScan {
    bool m_bNegative = false;
    bool m_bDigits = false;
    uint64_t m_nMagnitude = 0;
    size_t m_nEnd = 0;  // the first byte after the digits
};

CDecimalScan ScanDecimal(std::string_view text, size_t pos) {
    CDecimalScan scan;
    size_t i = pos;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) scan.m_bNegative = text[i++] == '-';
    const size_t first = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (scan.m_nMagnitude <= UINT32_MAX)
            scan.m_nMagnitude = scan.m_nMagnitude * 10 + static_cast<unsigned>(text[i] - '0');
    }
    scan.m_bDigits = i > first;
    scan.m_nEnd = i;
    return scan;
}

// A 32-bit long's value, saturated as strtol saturates.
int32_t Saturated(const CDecimalScan& scan) {
    const int64_t v = scan.m_bNegative ? -static_cast<int64_t>(scan.m_nMagnitude)
                                       : static_cast<int64_t>(scan.m_nMagnitude);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace

bool ParseLong(std::string_view text, int32_t& value) {
    const CDecimalScan scan = ScanDecimal(text, 0);
    if (!scan.m_bDigits || scan.m_nEnd != text.size()) return false;
    value = Saturated(scan);
    return true;
}

uint32_t ReadUnsigned(std::string_view text, size_t& pos) {
    const CDecimalScan scan = ScanDecimal(text, pos);
    if (!scan.m_bDigits) return 0;
    pos = scan.m_nEnd;
    if (scan.m_nMagnitude > UINT32_MAX) return UINT32_MAX;
    const uint32_t r = static_cast<uint32_t>(scan.m_nMagnitude);
    return scan.m_bNegative ? 0u - r : r;
}

int32_t AtoI(std::string_view text) {
    return Saturated(ScanDecimal(text, 0));
}

}  // namespace vellumine
