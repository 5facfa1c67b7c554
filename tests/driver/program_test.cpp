// Runs the built program as a user does and checks what it writes and how it exits. On Windows
// the program shows its messages in message boxes, which the runner reads
// (tests/e2e/run_tool.h): the same texts are expected on both platforms, but for the system's
// words for a file that cannot be opened (support/system_errors.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/broken_page.h"
#include "e2e/run_tool.h"
#include "support/pdf_builder.h"
#include "support/scratch_files.h"
#include "support/system_errors.h"

namespace vellumine {
namespace {

using test::FontResources;
using test::MultiPage;
using test::OnePage;
using test::Stdout;

const std::string kUsage = "Usage: Vellumine.exe pathname.pdf >out.txt\n";
const std::string kHello = "BT /F1 12 Tf 72 720 Td (Hello) Tj ET";

// Runs the program with these arguments, without a shell, standard input on the null device.
test::ToolRun RunProgram(const std::vector<std::string>& args, Stdout mode = Stdout::kCollected) {
    std::vector<std::string> command = {VELLUMINE_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return test::RunCommand(command, std::chrono::seconds(60), {}, mode);
}

class Program : public test::ScratchFiles {
  protected:
    Program() : ScratchFiles("vellumine_program_") {}
};

TEST_F(Program, UsageUnlessExactlyOneArgument) {
    std::string pdf = Write("one.pdf", OnePage(kHello, FontResources()));
    const std::vector<std::vector<std::string>> cases = {{}, {pdf, pdf}, {pdf, "out.txt", "extra"}};
    for (const auto& args : cases) {
        test::ToolRun run = RunProgram(args);
        EXPECT_EQ(run.exitCode, 1) << args.size();
        EXPECT_EQ(run.err, kUsage) << args.size();
        EXPECT_EQ(run.out, "") << args.size();
    }
}

// Standard output closed (on Windows: no standard handles, as when the program is started from
// a shortcut) or a terminal (a console).
TEST_F(Program, UsageWhenOutputCannotCollectText) {
    // The path names no file: had the program tried to open it, it would say so.
    for (Stdout mode : {Stdout::kNone, Stdout::kTerminal}) {
        if (mode == Stdout::kTerminal && !test::TerminalAvailable())
            GTEST_SKIP() << "no pseudo-terminal available";
        test::ToolRun run = RunProgram({m_dir + "/absent.pdf"}, mode);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, kUsage);
        EXPECT_EQ(run.out, "");
    }
}

// The reason is the system's text for the error, which differs between the platforms: on
// Windows a missing file is ERROR_FILE_NOT_FOUND and a directory ERROR_ACCESS_DENIED, with the
// system's words for them (support/system_errors.h).
TEST_F(Program, FileThatCannotBeReadIsReportedTwice) {
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {m_dir + "/absent.pdf", test::MissingFileError().text},
        {m_dir + "/name with spaces \xc3\xa9.pdf", test::MissingFileError().text},
        {m_dir, test::DirectoryError().text},
    };
    for (const auto& c : cases) {
        test::ToolRun run = RunProgram({c.path});
        EXPECT_EQ(run.exitCode, 1) << c.path;
        EXPECT_EQ(run.err, c.path + ": " + c.reason + "\nFailed to open file " + c.path + "\n");
        EXPECT_EQ(run.out, "") << c.path;
    }
}

// Paths reach the program as the command line gives them and are opened by their whole name:
// spaces (quoted on Windows), characters outside ASCII and outside the Basic Multilingual
// Plane (UTF-8 on Linux, UTF-16 on Windows).
TEST_F(Program, OpensFilesByTheirWholeName) {
    const std::string names[] = {
        "plain.pdf",
        "name with spaces.pdf",
        "caf\xc3\xa9 \xe2\x80\x93 \xe4\xb8\xad\xe6\x96\x87.pdf",
        "card \xf0\x9f\x82\xa1.pdf",
    };
    for (const std::string& name : names) {
        const std::string path = Write(name, OnePage(kHello, FontResources()));
        test::ToolRun run = RunProgram({path});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(run.out, "Hello\r\n") << name;
    }
}

TEST_F(Program, DocumentThatCannotBeParsedIsReportedTwice) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain.pdf", "just some text\n"},
        {"empty.pdf", ""},
        // The last line is not %%EOF.
        {"cut.pdf", OnePage(kHello, FontResources()) + "trailing words\n"},
    };
    for (const auto& c : cases) {
        std::string path = Write(c.name, c.bytes);
        test::ToolRun run = RunProgram({path});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err, "Unable to parse document\nFailed to open file " + path + "\n");
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST_F(Program, DocumentWithoutPagesWritesNothing) {
    std::string path = Write("nopages.pdf", MultiPage({}));
    test::ToolRun run = RunProgram({path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    // Nothing to write means nothing can fail to be written.
    if (!test::FullDeviceAvailable()) GTEST_SKIP() << "no full device";
    test::ToolRun full = RunProgram({path}, Stdout::kFullDevice);
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_EQ(full.err, "");
}

TEST_F(Program, EachTextObjectIsOneLineEndingInCrLf) {
    std::string path = Write("text.pdf", MultiPage(
                                             {
                                                 kHello + " BT /F1 12 Tf 72 700 Td (World) Tj ET",
                                                 "BT /F1 12 Tf 72 720 Td (Page two) Tj ET",
                                             },
                                             FontResources()));
    test::ToolRun run = RunProgram({path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Hello\r\nWorld\r\nPage two\r\n");
}

// The reason is the C runtime's text for the error (strerror's), the same on both systems.
TEST_F(Program, FailedWriteIsReportedAndFails) {
    if (!test::FullDeviceAvailable()) GTEST_SKIP() << "no full device";
    std::string path = Write("text.pdf", OnePage(kHello, FontResources()));
    test::ToolRun run = RunProgram({path}, Stdout::kFullDevice);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Extract text: No space left on device\n");
}

TEST_F(Program, FailingPageKeepsTheTextBeforeIt) {
    // A Contents array whose element is a dictionary, not a stream.
    std::string path =
        Write("broken.pdf",
              test::ThreePagesMiddleBroken(kHello, "<< /Length 0 >>", "BT /F1 9 Tf (Never) Tj ET"));

    test::ToolRun run = RunProgram({path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "PS Error: undefined\n");
    EXPECT_EQ(run.out, "Hello\r\n");
}

}  // namespace
}  // namespace vellumine
