#include "driver/driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "driver/broken_page.h"
#include "platform/surface.h"
#include "support/message_capture.h"
#include "support/pdf_builder.h"
#include "support/scratch_files.h"
#include "support/system_errors.h"

namespace vellumine {
namespace {

using test::CMessageCapture;
using test::FontResources;
using test::MultiPage;

// An output whose final close fails the way a full disk does.
class CFullOutput : public COutputStream {
  public:
    void Write(std::span<const uint8_t> bytes) override { m_nBytes += bytes.size(); }
    int Close() override {
        ++m_nCloses;
        // Close tells of failure by an errno value; ExtractText is expected to turn this one into
        // "No space left on device".
        return ENOSPC;
    }
    size_t m_nBytes = 0;
    int m_nCloses = 0;
};

TEST(ReportException, ShowsTheMessageOnItsOwnLine) {
    const struct {
        const char* name;
        std::function<void()> raise;
        std::string shown;
    } cases[] = {
        {"document", [] { ThrowPDFException(PDF_PARSE, "open: no %%EOF"); },
         "Unable to parse document\n"},
        {"object", [] { ThrowPSException(PS_UNDEFINED, "lookup: wrong kind"); },
         "PS Error: undefined\n"},
        {"memory", [] { ThrowMemoryException(); }, "Out of memory.\n"},
        {"file", [] { throw CFileException("/a/b.pdf", test::AccessDeniedError().code); },
         "/a/b.pdf: " + test::AccessDeniedError().text + "\n"},
    };
    for (const auto& c : cases) {
        CMessageCapture capture;
        try {
            c.raise();
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const CException& e) {
            ReportException(e);
        }
        EXPECT_EQ(capture.Text(), c.shown) << c.name;
    }
}

TEST(ReportException, LongMessagesAreCutToTheBuffer) {
    std::string path = "/" + std::string(600, 'p');
    CMessageCapture capture;
    ReportException(CFileException(path, test::MissingFileError().code));
    // 511 characters of the message, then the line break.
    EXPECT_EQ(capture.Text(), path.substr(0, 511) + "\n");
}

TEST(OpenDocument, FailureIsReportedAndLeavesTheDocumentEmpty) {
    CPDFDoc doc;
    std::string path = ::testing::TempDir() + "vellumine_no_such_file.pdf";
    CMessageCapture capture;
    EXPECT_FALSE(OpenDocument(doc, path));
    EXPECT_EQ(capture.Text(), path + ": " + test::MissingFileError().text + "\n");
    EXPECT_EQ(doc.m_nPages, 0);
    EXPECT_EQ(doc.m_pFileData, nullptr);
    EXPECT_EQ(doc.m_nFileSize, 0);
    EXPECT_TRUE(doc.m_trailers.empty());
}

TEST(ExtractText, FailedCloseIsReportedAndReturned) {
    CPDFDoc doc;  // no pages: the output is only closed
    CFullOutput output;
    CMessageCapture capture;
    EXPECT_FALSE(ExtractText(doc, output));
    EXPECT_EQ(capture.Text(), "Extract text: No space left on device\n");
    EXPECT_EQ(output.m_nCloses, 1);
}

TEST(ExtractText, WritesEveryPageThenCloses) {
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenFromMemory(
        MultiPage({"BT /F1 12 Tf (one) Tj ET", "BT /F1 12 Tf (two) Tj ET"}, FontResources())));
    CMemoryOutput output;
    CMessageCapture capture;
    EXPECT_TRUE(ExtractText(doc, output));
    EXPECT_EQ(capture.Text(), "");
    EXPECT_TRUE(output.m_bClosed);
    EXPECT_EQ(output.m_data, "one\r\ntwo\r\n");
    EXPECT_EQ(doc.m_nCurPage, 2);
    // The output is let go of: a page drawn afterwards writes nothing to it.
    CMemoryDC dc;
    doc.m_nCurPage = 0;
    doc.DrawPage(dc);
    EXPECT_EQ(output.m_data, "one\r\ntwo\r\n");
    doc.Close();
}

TEST(ExtractText, ExceptionOnAPageClosesTheOutputAndPassesOn) {
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenFromMemory(test::ThreePagesMiddleBroken(
        "BT /F1 12 Tf (kept) Tj ET", "<< >>", "BT /F1 12 Tf (lost) Tj ET")));

    CMemoryOutput output;
    EXPECT_THROW(ExtractText(doc, output), CPSException);
    EXPECT_TRUE(output.m_bClosed);
    EXPECT_EQ(output.m_data, "kept\r\n");
    EXPECT_EQ(doc.m_nCurPage, 1);
    // The output is let go of also when a page fails.
    CMemoryDC dc;
    doc.m_nCurPage = 0;
    doc.DrawPage(dc);
    EXPECT_EQ(output.m_data, "kept\r\n");
    doc.Close();
}

class OpenFromFile : public test::ScratchFiles {
  protected:
    OpenFromFile() : ScratchFiles("vellumine_driver_") {}
    const std::string m_pdf =
        MultiPage({"BT /F1 12 Tf (one) Tj ET", "BT /F1 12 Tf (two) Tj ET"}, FontResources());
};

TEST_F(OpenFromFile, FileGivesWhatTheSameBytesInMemoryGive) {
    const std::string path = Write("two.pdf", m_pdf);
    CPDFDoc fromPath;
    CMessageCapture capture;
    ASSERT_TRUE(OpenDocument(fromPath, path));
    EXPECT_EQ(fromPath.m_nFileSize, static_cast<int32_t>(m_pdf.size()));
    CMemoryOutput fromFile;
    EXPECT_TRUE(ExtractText(fromPath, fromFile));

    CPDFDoc memory;
    ASSERT_TRUE(memory.OpenFromMemory(m_pdf));
    CMemoryOutput fromMemory;
    EXPECT_TRUE(ExtractText(memory, fromMemory));
    EXPECT_EQ(fromFile.m_data, "one\r\ntwo\r\n");
    EXPECT_EQ(fromFile.m_data, fromMemory.m_data);
    EXPECT_EQ(capture.Text(), "");

    fromPath.Close();
    EXPECT_EQ(fromPath.m_pFileData, nullptr);
    EXPECT_EQ(fromPath.m_nFileSize, 0);
}

// The file is read whole when it is opened: cutting it to nothing afterwards, before its
// pages are drawn, changes nothing of the text.
TEST_F(OpenFromFile, FileCutShortAfterOpeningStillGivesEveryPage) {
    const std::string path = Write("cut.pdf", m_pdf);
    CPDFDoc doc;
    CMessageCapture capture;
    ASSERT_TRUE(OpenDocument(doc, path));
    std::filesystem::resize_file(test::PathOf(path), 0);
    CMemoryOutput output;
    EXPECT_TRUE(ExtractText(doc, output));
    EXPECT_EQ(output.m_data, "one\r\ntwo\r\n");
    EXPECT_EQ(capture.Text(), "");
}

}  // namespace
}  // namespace vellumine
