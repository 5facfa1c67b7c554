// The exceptions of the program. Every failure the document code detects is a CPDFException
// (document-level, plain words) or a CPSException (object-level, PostScript error names);
// the platform layer adds file and memory exceptions. All are thrown by value and caught
// as CException by reference.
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
    virtual ~CException() = default;

    // Writes the message, cut to capacity - 1 characters and a terminating zero, into buffer
    // and returns true; returns false without writing when capacity is 0. A help-context
    // output, when given, receives 0.
    bool GetErrorMessage(char16_t* buffer, unsigned capacity,
                         unsigned* helpContext = nullptr) const;

    // The full message text.
    virtual std::u16string MessageText() const = 0;
};

class CPDFException : public CException {
  public:
    explicit CPDFException(int code) : m_nCode(code) {}
    std::u16string MessageText() const override;
    int m_nCode = 0;
};

class CPSException : public CException {
  public:
    explicit CPSException(int code) : m_nCode(code) {}
    std::u16string MessageText() const override;
    int m_nCode = 0;
};

// A file that cannot be opened or read: the path and the system's reason.
class CFileException : public CException {
  public:
    CFileException(std::string path, int osError)
        : m_strFileName(std::move(path)), m_lOsError(osError) {}
    std::u16string MessageText() const override;
    std::string m_strFileName;
    int m_lOsError = 0;
};

// Memory ran out, or a size beyond what the program can hold was asked for.
class CMemoryException : public CException {
  public:
    std::u16string MessageText() const override;
};

// What the reporter shows for e: its message cut to the reporter's buffer (or "Exception
// thrown" when it gives none), followed by a line break.
std::u16string ReportText(const CException& e);

[[noreturn]] void ThrowPDFException(int code);
[[noreturn]] void ThrowPSException(int code);
[[noreturn]] void ThrowMemoryException();

}  // namespace vellumine
