#include "pdf/lexer.h"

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

// GetToken, like SkipWhite, works on local copies of the position: the token bytes it stores
// are chars, which the compiler must assume could change the lexer's fields, so reading
// through GetChar would reload and store them for every byte. It behaves exactly as the
// GetChar loop it replaces: reaching the end of the data sets the end-of-data flag, and the
// byte that ends a token is left unread.
const char* CPDFLexer::GetToken() {
    if (!SkipWhite()) return nullptr;
    // Data remain and m_pData is set.
    const uint8_t* data = m_pData;
    const int32_t length = m_nLength;
    int32_t pos = m_nPos;
    char* token = m_szToken;
    int n = 0;
    const uint8_t first = data[pos++];
    token[n++] = static_cast<char>(first);
    if (kClasses[first] != kDelimiter) {
        // Bytes past the token buffer's capacity are read and dropped.
        for (; pos < length; ++pos) {
            const uint8_t c = data[pos];
            if ((kClasses[c] & (kDelimiter | kWhite)) != 0) break;
            if (n < limits::kTokenCapacity - 1) token[n++] = static_cast<char>(c);
        }
        if (pos >= length) m_bEOF = true;
    } else if (first == '<' || first == '>') {
        if (pos >= length)
            m_bEOF = true;
        else if (data[pos] == first)
            token[n++] = static_cast<char>(data[pos++]);
    }
    token[n] = 0;
    m_nPos = pos;
    m_nTokenLen = n;
    return m_szToken;
}

namespace {

// What the C library's decimal conversions read: white space, an optional sign, digits. The
// magnitude stops growing once it is past every 32-bit value, so it cannot overflow.
struct DecimalScan {
    bool negative = false;
    bool digits = false;
    uint64_t magnitude = 0;
    size_t end = 0;  // the first byte after the digits
};

DecimalScan ScanDecimal(std::string_view text, size_t pos) {
    DecimalScan scan;
    size_t i = pos;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) scan.negative = text[i++] == '-';
    const size_t first = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (scan.magnitude <= UINT32_MAX)
            scan.magnitude = scan.magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    }
    scan.digits = i > first;
    scan.end = i;
    return scan;
}

// A 32-bit long's value, saturated as strtol saturates.
int32_t Saturated(const DecimalScan& scan) {
    const int64_t v = scan.negative ? -static_cast<int64_t>(scan.magnitude)
                                    : static_cast<int64_t>(scan.magnitude);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace

bool ParseLong(std::string_view text, int32_t& value) {
    const DecimalScan scan = ScanDecimal(text, 0);
    if (!scan.digits || scan.end != text.size()) return false;
    value = Saturated(scan);
    return true;
}

uint32_t ReadUnsigned(std::string_view text, size_t& pos) {
    const DecimalScan scan = ScanDecimal(text, pos);
    if (!scan.digits) return 0;
    pos = scan.end;
    if (scan.magnitude > UINT32_MAX) return UINT32_MAX;
    const uint32_t r = static_cast<uint32_t>(scan.magnitude);
    return scan.negative ? 0u - r : r;
}

int32_t AtoI(std::string_view text) {
    return Saturated(ScanDecimal(text, 0));
}

}  // namespace vellumine
