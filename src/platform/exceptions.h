// The exceptions of the program. Every failure the document code detects is a CPDFException
// (document-level, plain words) or a CPSException (object-level, PostScript error names);
// the platform adds file and memory exceptions. All are thrown by value and caught as
// CException by reference.
//
// Each exception also carries a reason: a short constant text naming the check that failed
// ("xref: entry layout"). It is never shown to the user, whose messages are fixed, but it lets
// a test tell which of the many checks with the same message refused a file.
#pragma once

#include <string>

namespace vellumine {

// CPDFException codes.
inline constexpr int PDF_INTERNAL = 0;
inline constexpr int PDF_PARSE = 1;        // "Unable to parse document"
inline constexpr int PDF_UNSUPPORTED = 2;  // "Document uses an unsupported PDF feature"
inline constexpr int PDF_FILTER = 3;       // "Document uses an unsupported stream filter"
inline constexpr int PDF_CORRUPT = 4;      // "Document is corrupt: stream filter failure"
inline constexpr int PDF_FONT = 5;         // "Unable to parse font"

// CPSException codes (the ones the program raises).
inline constexpr int PS_NOTIMPL = 3;
inline constexpr int PS_RANGECHECK = 4;
inline constexpr int PS_UNDEFINED = 8;

class CException {
  public:
    explicit CException(const char* reason = "") : m_szReason(reason) {}
    virtual ~CException() = default;

    // Writes the message, cut to capacity - 1 characters and a terminating zero, into buffer
    // and returns true; returns false without writing when capacity is 0. A help-context
    // output, when given, receives 0.
    bool GetErrorMessage(char16_t* buffer, unsigned capacity,
                         unsigned* helpContext = nullptr) const;

    // The full message text.
    virtual std::u16string MessageText() const = 0;

    // The check that failed; never shown.
    const char* Reason() const { return m_szReason; }

  private:
    const char* m_szReason;  // a constant text
};

class CPDFException : public CException {
  public:
    explicit CPDFException(int code, const char* reason = "") : CException(reason), m_nCode(code) {}
    std::u16string MessageText() const override;
    int m_nCode = 0;
};

class CPSException : public CException {
  public:
    explicit CPSException(int code, const char* reason = "") : CException(reason), m_nCode(code) {}
    std::u16string MessageText() const override;
    int m_nCode = 0;
};

// A file that cannot be opened or read: the path (UTF-8) and the system's error code, an errno
// value on Linux and a Win32 error code on Windows; the message is the path and the system's
// text for the code (FileErrorText).
class CFileException : public CException {
  public:
    CFileException(std::string path, int osError)
        : CException("file"), m_strFileName(std::move(path)), m_nOsError(osError) {}
    std::u16string MessageText() const override;
    std::string m_strFileName;
    int m_nOsError = 0;
};

// Memory ran out, or a size beyond what the program can hold was asked for.
class CMemoryException : public CException {
  public:
    explicit CMemoryException(const char* reason = "memory") : CException(reason) {}
    std::u16string MessageText() const override;
};

// What the reporter shows for e: its message cut to the reporter's buffer (or "Exception
// thrown" when it gives none), followed by a line break.
std::u16string ReportText(const CException& e);

[[noreturn]] void ThrowPDFException(int code, const char* reason);
[[noreturn]] void ThrowPSException(int code, const char* reason);
[[noreturn]] void ThrowMemoryException(const char* reason = "memory");

}  // namespace vellumine
