/*
 * Turns the program's exceptions into UTF-16 text to show. Each kind builds its full text in
 * MessageText; GetErrorMessage cuts that to the caller's buffer, and ReportText adds a line end.
 * The Throw functions raise the kinds that carry a code or a reason.
 */
#include "platform/exceptions.h"

#include "platform/system.h"
#include "platform/text.h"
#include "program_limits.h"

namespace vellumine {

namespace {

// Indexed by the exception's code, so order matters; the bound 5 in MessageText must follow its
// length.
constexpr const char16_t* kPDFMessages[] = {
    u"Internal error",
    u"Unable to parse document",
    u"Document uses an unsupported PDF feature",
    u"Document uses an unsupported stream filter",
    u"Document is corrupt: stream filter failure",
    u"Unable to parse font",
};

constexpr const char16_t* kPSNames[] = {
    u"noerror",       u"dictstackunderflow", u"invalidfont", u"notimpl",   u"rangecheck",
    u"stackoverflow", u"stackunderflow",     u"typecheck",   u"undefined", u"unmatchedmark",
};

}  // namespace

bool CException::GetErrorMessage(char16_t* buffer, unsigned capacity, unsigned* helpContext) const {
    if (helpContext) *helpContext = 0;
    // Must come before capacity - 1, which would wrap around at zero; the buffer is left
    // untouched.
    if (capacity == 0) return false;
    std::u16string text = MessageText();
    // One unit is kept for the terminator: with capacity 8, "Out of memory." becomes "Out of ".
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    text.copy(buffer, n);
    buffer[n] = 0;
    return true;
}

std::u16string CPDFException::MessageText() const {
    int code = (m_nCode < 0 || m_nCode > 5) ? 0 : m_nCode;
    return kPDFMessages[code];
}

std::u16string CPSException::MessageText() const {
    // Code 8 gives "PS Error: undefined"; a code outside the table still gets the prefix.
    const char16_t* name =
        (m_nCode < 0 || m_nCode > 9) ? u"No error message is available" : kPSNames[m_nCode];
    return std::u16string(u"PS Error: ") + name;
}

std::u16string CFileException::MessageText() const {
    return Utf8ToUtf16(m_strFileName + ": ") + FileErrorText(m_nOsError);
}

std::u16string CMemoryException::MessageText() const {
    return u"Out of memory.";
}

std::u16string ReportText(const CException& e) {
    char16_t buffer[limits::kMessageCapacity];
    if (!e.GetErrorMessage(buffer, limits::kMessageCapacity)) {
        std::u16string_view fallback = u"Exception thrown";
        // This copy is unbounded: kMessageCapacity must be at least 17.
        fallback.copy(buffer, fallback.size());
        buffer[fallback.size()] = 0;
    }
    return std::u16string(buffer) + u"\n";
}

void ThrowPDFException(int code, const char* reason) {
    throw CPDFException(code, reason);
}
void ThrowPSException(int code, const char* reason) {
    throw CPSException(code, reason);
}
void ThrowMemoryException(const char* reason) {
    throw CMemoryException(reason);
}

}  // namespace vellumine
