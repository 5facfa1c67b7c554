/*
 * Checks what the program's exceptions tell the user. A numeric code selects a fixed message,
 * which GetErrorMessage copies into a caller's buffer and ReportText returns with a line feed
 * added. The reason given at the throw is read separately through Reason(). File exceptions
 * differ: their message is built from the path and the system's text for an error code.
 */
#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/system_errors.h"

namespace vellumine {
namespace {

// Capacity counts char16_t units and must not exceed 512, the size of the local buffer. The
// returned string ends at the first null, so the call has to terminate what it writes.
std::u16string Message(const CException& e, unsigned capacity = 512) {
    char16_t buffer[512];
    EXPECT_TRUE(e.GetErrorMessage(buffer, capacity));
    return buffer;
}

TEST(Exceptions, PDFMessagesByCode) {
    // Codes 6 and -1 lie just outside the run 0 to 5 and must fall back to the text of code 0.
    const struct {
        int code;
        const char16_t* text;
    } cases[] = {
        {0, u"Internal error"},
        {1, u"Unable to parse document"},
        {2, u"Document uses an unsupported PDF feature"},
        {3, u"Document uses an unsupported stream filter"},
        {4, u"Document is corrupt: stream filter failure"},
        {5, u"Unable to parse font"},
        {6, u"Internal error"},
        {-1, u"Internal error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Message(CPDFException(c.code)), c.text) << c.code;
}

TEST(Exceptions, PSMessagesByCode) {
    // Code 0 has a name of its own, noerror; 10, 12 and -1 have none and get the fallback
    // sentence.
    const struct {
        int code;
        const char16_t* text;
    } cases[] = {
        {8, u"PS Error: undefined"},
        {4, u"PS Error: rangecheck"},
        {3, u"PS Error: notimpl"},
        {0, u"PS Error: noerror"},
        {9, u"PS Error: unmatchedmark"},
        {10, u"PS Error: No error message is available"},
        {12, u"PS Error: No error message is available"},
        {-1, u"PS Error: No error message is available"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Message(CPSException(c.code)), c.text) << c.code;
}

TEST(Exceptions, TruncatesToCapacity) {
    char16_t buffer[16];
    // Starts nonzero so that the final 0 proves the call wrote it.
    unsigned help = 7;
    // The capacity includes the terminator: 10 units leave 9 characters, "Unable to". ASSERT stops
    // the test before an unfilled buffer is read.
    ASSERT_TRUE(CPDFException(PDF_PARSE).GetErrorMessage(buffer, 10, &help));
    EXPECT_EQ(std::u16string(buffer), u"Unable to");
    EXPECT_EQ(help, 0u);
}

TEST(Exceptions, ZeroCapacityWritesNothing) {
    char16_t buffer[4] = {u'x', 0, 0, 0};
    unsigned help = 7;
    // With no room even for a terminator the call returns false and leaves the buffer alone, yet
    // still resets the help context.
    EXPECT_FALSE(CPSException(PS_UNDEFINED).GetErrorMessage(buffer, 0, &help));
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(help, 0u);
}

TEST(Exceptions, CaughtThroughTheBaseWithTheirReason) {
    try {
        ThrowPDFException(PDF_FONT, "TrueType: cmap header");
        // Reached only if nothing was thrown; it returns from the test, so the later blocks do not
        // run.
        FAIL();
    } catch (const CException& e) {
        EXPECT_EQ(Message(e), u"Unable to parse font");
        EXPECT_STREQ(e.Reason(), "TrueType: cmap header");
    }
    try {
        ThrowPSException(PS_RANGECHECK, "array index");
        FAIL();
    } catch (const CException& e) {
        EXPECT_EQ(Message(e), u"PS Error: rangecheck");
        EXPECT_STREQ(e.Reason(), "array index");
    }
    try {
        ThrowMemoryException();
        FAIL();
    } catch (const CException& e) {
        EXPECT_EQ(Message(e), u"Out of memory.");
        // Thrown without an argument, the reason is "memory"; a reason passed to the constructor
        // replaces it.
        EXPECT_STREQ(e.Reason(), "memory");
    }
}

// The reason names the check for tests; the user sees the fixed message of the code only.
TEST(Exceptions, ReasonIsNeverPartOfTheMessage) {
    const CPDFException pdf(PDF_PARSE, "xref: entry layout");
    EXPECT_EQ(pdf.MessageText(), u"Unable to parse document");
    EXPECT_EQ(ReportText(pdf), u"Unable to parse document\n");
    const CPSException ps(PS_UNDEFINED, "lookup: wrong kind");
    EXPECT_EQ(ReportText(ps), u"PS Error: undefined\n");
    const CMemoryException memory("file size");
    EXPECT_STREQ(memory.Reason(), "file size");
    EXPECT_EQ(ReportText(memory), u"Out of memory.\n");
}

// The reason is the system's text for the code: strerror's for ENOENT on Linux, FormatMessage's
// for ERROR_FILE_NOT_FOUND on Windows (support/system_errors.h).
TEST(Exceptions, FileExceptionNamesPathAndReason) {
    const test::SystemError missing = test::MissingFileError();
    CFileException e("/no/such/file.pdf", missing.code);
    EXPECT_EQ(Message(e), u"/no/such/file.pdf: " + Utf8ToUtf16(missing.text));
    EXPECT_EQ(e.m_nOsError, missing.code);
    EXPECT_EQ(e.m_strFileName, "/no/such/file.pdf");
}

}  // namespace
}  // namespace vellumine
