/*
 * Checks what the driver leaves behind when opening a file or extracting its text succeeds, fails
 * or is cut off. Messages are read through CStderrCapture, which has to exist before the call that
 * prints them. After ExtractText the tests look at the result or exception, at whether the output
 * was closed, and at whether the document has let go of it. The last tests work on a mapped file;
 * the one whose file is emptied during the run needs a child process, because that run ends by
 * exiting.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>

#include "driver/broken_page.h"
#include "platform/stderr_capture.h"
#include "support/pdf_builder.h"
#include "support/scratch_files.h"

namespace vellumine {
namespace {

using test::CStderrCapture;
using test::FontResources;
using test::MultiPage;

std::vector<uint8_t> AsBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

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
        // Each case throws through its own callable, so the helpers that raise the errors are
        // tested along with the text.
        std::function<void()> raise;
        std::string shown;
    } cases[] = {
        {"document", [] { ThrowPDFException(PDF_PARSE); }, "Unable to parse document\n"},
        {"object", [] { ThrowPSException(PS_UNDEFINED); }, "PS Error: undefined\n"},
        {"memory", [] { ThrowMemoryException(); }, "Out of memory.\n"},
        {"file", [] { throw CFileException("/a/b.pdf", EACCES); }, "/a/b.pdf: Permission denied\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps one message from running into the next comparison.
        CStderrCapture capture;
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
    // The path alone is 601 characters, so the cut falls inside it and the reason after the colon
    // is lost entirely.
    std::string path = "/" + std::string(600, 'p');
    CStderrCapture capture;
    ReportException(CFileException(path, ENOENT));
    // 511 characters of the message, then the line break.
    EXPECT_EQ(capture.Text(), path.substr(0, 511) + "\n");
}

TEST(OpenDocument, FailureIsReportedAndLeavesTheDocumentEmpty) {
    CPDFDoc doc;
    std::string path = ::testing::TempDir() + "vellumine_no_such_file.pdf";
    CStderrCapture capture;
    EXPECT_FALSE(OpenDocument(doc, path));
    EXPECT_EQ(capture.Text(), path + ": No such file or directory\n");
    EXPECT_EQ(doc.m_nPages, 0);
    EXPECT_TRUE(doc.m_pFileData.empty());
    EXPECT_TRUE(doc.m_trailers.empty());
}

TEST(ExtractText, FailedCloseIsReportedAndReturned) {
    CPDFDoc doc;  // no pages: the output is only closed
    CFullOutput output;
    CStderrCapture capture;
    EXPECT_FALSE(ExtractText(doc, output));
    EXPECT_EQ(capture.Text(), "Extract text: No space left on device\n");
    EXPECT_EQ(output.m_nCloses, 1);
    // doc is declared before output and so outlives it; a pointer kept here would dangle once
    // output is destroyed.
    EXPECT_EQ(doc.m_content.m_pOutput, nullptr);
}

TEST(ExtractText, WritesEveryPageThenCloses) {
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenFromMemory(AsBytes(
        MultiPage({"BT /F1 12 Tf (one) Tj ET", "BT /F1 12 Tf (two) Tj ET"}, FontResources()))));
    CMemoryOutput output;
    CStderrCapture capture;
    EXPECT_TRUE(ExtractText(doc, output));
    EXPECT_EQ(capture.Text(), "");
    EXPECT_TRUE(output.m_bClosed);
    EXPECT_EQ(output.m_data, "one\r\ntwo\r\n");
    // The page index counts from 0, so after two pages it rests on 2, one past the last. A failure
    // on the second page leaves it at 1, as the next test shows.
    EXPECT_EQ(doc.m_nCurPage, 2);
    EXPECT_EQ(doc.m_content.m_pOutput, nullptr);
    doc.Close();
}

TEST(ExtractText, ExceptionOnAPageClosesTheOutputAndPassesOn) {
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenFromMemory(AsBytes(test::ThreePagesMiddleBroken(
        "BT /F1 12 Tf (kept) Tj ET", "<< >>", "BT /F1 12 Tf (lost) Tj ET"))));

    CMemoryOutput output;
    // The exception reaches the caller, unlike a failed close, which comes back as false. The
    // output must still be closed, with the first page's line intact.
    EXPECT_THROW(ExtractText(doc, output), CPSException);
    EXPECT_TRUE(output.m_bClosed);
    EXPECT_EQ(output.m_data, "kept\r\n");
    EXPECT_EQ(doc.m_nCurPage, 1);
    EXPECT_EQ(doc.m_content.m_pOutput, nullptr);
    doc.Close();
}

class OpenFromFile : public test::ScratchFiles {
  protected:
    OpenFromFile() : ScratchFiles("vellumine_driver_") {}
    const std::string m_pdf =
        MultiPage({"BT /F1 12 Tf (one) Tj ET", "BT /F1 12 Tf (two) Tj ET"}, FontResources());
};

TEST_F(OpenFromFile, MappedFileGivesWhatTheSameBytesInMemoryGive) {
    const std::string path = Write("two.pdf", m_pdf);
    CPDFDoc mapped;
    CStderrCapture capture;
    ASSERT_TRUE(OpenDocument(mapped, path));
    EXPECT_TRUE(mapped.m_pFileData.IsMapped());
    CMemoryOutput fromFile;
    EXPECT_TRUE(ExtractText(mapped, fromFile));

    CPDFDoc memory;
    ASSERT_TRUE(memory.OpenFromMemory(AsBytes(m_pdf)));
    CMemoryOutput fromMemory;
    EXPECT_TRUE(ExtractText(memory, fromMemory));
    // Comparing with the literal first keeps the test from passing when both routes give the same
    // wrong text.
    EXPECT_EQ(fromFile.m_data, "one\r\ntwo\r\n");
    EXPECT_EQ(fromFile.m_data, fromMemory.m_data);
    EXPECT_EQ(capture.Text(), "");

    mapped.Close();
    EXPECT_TRUE(mapped.m_pFileData.empty());
    EXPECT_FALSE(mapped.m_pFileData.IsMapped());
}

// Writes to a file, and cuts the input file to nothing once the first line has gone out.
class CCuttingOutput : public CFileOutput {
  public:
    CCuttingOutput(int fd, std::string input) : CFileOutput(fd), m_input(std::move(input)) {}
    void Write(std::span<const uint8_t> bytes) override {
        CFileOutput::Write(bytes);
        // The line goes out before the file is emptied, so the next page is read from a mapping
        // with nothing behind it. Status 2 marks a failed setup, apart from the expected 1 and
        // from the 3 of an extraction that returned.
        if (::truncate(m_input.c_str(), 0) != 0) ::_exit(2);
    }

  private:
    std::string m_input;
};

// Touching a mapped page beyond the end of its file raises SIGBUS; the test asks for an orderly
// exit with status 1 and the text of EIO in place of death by that signal.
TEST_F(OpenFromFile, FileCutShortWhileItsPagesAreReadEndsTheRunAsUnreadable) {
    const std::string path = Write("cut.pdf", m_pdf);
    // The child opens this file without O_CREAT, so it has to exist beforehand.
    const std::string outPath = Write("out.txt", "");
    // The second page's content stream is read from the mapping only when that page is drawn,
    // after the file has lost every byte. The first page's line stays in the output, as it
    // does when a page fails.
    EXPECT_EXIT(
        {
            CPDFDoc doc;
            if (!OpenDocument(doc, path)) ::_exit(2);
            CCuttingOutput output(::open(outPath.c_str(), O_WRONLY | O_TRUNC), path);
            ExtractText(doc, output);
            ::_exit(3);
        },
        ::testing::ExitedWithCode(1), ::testing::Eq(path + ": Input/output error\n"));
    std::ifstream in(outPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "one\r\n");
}

}  // namespace
}  // namespace vellumine
