// Runs the built program as a user does and checks what it writes and how it exits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "driver/broken_page.h"
#include "support/pdf_builder.h"
#include "support/scratch_files.h"

// Handed to posix_spawn so that the program runs in the test's own environment. It is declared at
// global scope because inside the namespace it would name a different variable.
extern char** environ;

namespace vellumine {
namespace {

using test::FontResources;
using test::MultiPage;
using test::OnePage;

const std::string kUsage = "Usage: Vellumine.exe pathname.pdf >out.txt\n";
const std::string kHello = "BT /F1 12 Tf 72 720 Td (Hello) Tj ET";

// What the program finds as its standard output; standard error is a pipe in each mode.
enum class Stdout { Pipe, FullDevice, Terminal, Closed };

struct Outcome {
    // Stays -1, which no exit status can be, when the program could not be started.
    int exitCode = -1;  // the exit status, or minus the signal that ended the program
    std::string out;
    std::string err;
};

// Makes one read and leaves the looping to the caller. An interrupted read keeps the stream open,
// so the next poll tries it again.
void ReadInto(int fd, std::string& text, bool& open) {
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0)
        text.append(chunk, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
        open = false;  // end of data, or a terminal whose other side has gone
}

// Runs the program with these arguments, without a shell, standard input on /dev/null.
Outcome RunProgram(const std::vector<std::string>& args, Stdout mode = Stdout::Pipe) {
    Outcome run;
    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe ends out of the program; the copies that dup2 makes lack
    // the flag and survive the exec.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    int master = -1, slave = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    switch (mode) {
        case Stdout::Pipe:
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            break;
        case Stdout::FullDevice:
            // Linux fails every write to /dev/full with ENOSPC. The out pipe then has no writer,
            // so reading it ends at once with empty text.
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case Stdout::Terminal:
            if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
                ADD_FAILURE() << "openpty: " << std::strerror(errno);
                return run;
            }
            ::fcntl(master, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave, F_SETFD, FD_CLOEXEC);
            posix_spawn_file_actions_adddup2(&actions, slave, 1);
            break;
        case Stdout::Closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> strings = {VELLUMINE_BINARY};
    strings.insert(strings.end(), args.begin(), args.end());
    // These pointers lead into the buffers of strings, which must not change between here and the
    // spawn.
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned)
    // below.
    int spawned = ::posix_spawn(&pid, VELLUMINE_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // As long as this process holds a write end itself, reading never reaches the end of data, so
    // its copies are closed before the loop.
    if (slave >= 0) ::close(slave);
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << VELLUMINE_BINARY << ": " << std::strerror(spawned);
        ::close(out[0]);
        ::close(err[0]);
        if (master >= 0) ::close(master);
        return run;
    }

    // Both streams are read as they fill, so that neither pipe can block the program.
    int outFd = master >= 0 ? master : out[0];
    // In terminal mode the text arrives at the master side, and the pipe's read end is not needed.
    if (master >= 0) ::close(out[0]);
    bool outOpen = true, errOpen = true;
    // The limit covers the whole run, not each wait, so a program that keeps writing slowly is
    // stopped as well.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (outOpen || errOpen) {
        // poll ignores an entry whose descriptor is negative, which is how a finished stream drops
        // out while the other is still read.
        pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        // The one-second timeout brings the loop back to the deadline check even when the program
        // stays silent.
        int ready = ::poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not finish in time";
            ::kill(pid, SIGKILL);
            // The killed program is still collected by waitpid below, so its exitCode becomes -9,
            // for SIGKILL.
            break;
        }
        // Covers both a timeout and an interrupted poll, after which there is nothing to read.
        if (ready <= 0) continue;
        // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and it takes
        // a read to notice the end and clear outOpen.
        if (fds[0].revents) ReadInto(outFd, run.out, outOpen);
        if (fds[1].revents) ReadInto(err[0], run.err, errOpen);
    }
    ::close(outFd);
    ::close(err[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

class Program : public test::ScratchFiles {
  protected:
    Program() : ScratchFiles("vellumine_program_") {}
};

TEST_F(Program, UsageUnlessExactlyOneArgument) {
    std::string pdf = Write("one.pdf", OnePage(kHello, FontResources()));
    // No argument, two and three. The file is a good one, so the number of arguments is all that
    // can be wrong.
    const std::vector<std::vector<std::string>> cases = {{}, {pdf, pdf}, {pdf, "out.txt", "extra"}};
    for (const auto& args : cases) {
        Outcome run = RunProgram(args);
        EXPECT_EQ(run.exitCode, 1) << args.size();
        EXPECT_EQ(run.err, kUsage) << args.size();
        EXPECT_EQ(run.out, "") << args.size();
    }
}

// Some systems offer no pseudo-terminals. RunProgram would count that as a failure, so the test
// asks here first and skips.
bool HavePseudoTerminal() {
    int master, slave;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    ::close(slave);
    ::close(master);
    return true;
}

TEST_F(Program, UsageWhenOutputCannotCollectText) {
    // The path names no file: had the program tried to open it, it would say so.
    for (Stdout mode : {Stdout::Closed, Stdout::Terminal}) {
        // GTEST_SKIP leaves the whole test, but Terminal comes last, so Closed has been checked by
        // then.
        if (mode == Stdout::Terminal && !HavePseudoTerminal())
            GTEST_SKIP() << "no pseudo-terminal available";
        Outcome run = RunProgram({m_dir + "/absent.pdf"}, mode);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, kUsage);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Program, FileThatCannotBeReadIsReportedTwice) {
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {m_dir + "/absent.pdf", "No such file or directory"},
        {m_dir + "/name with spaces \xc3\xa9.pdf", "No such file or directory"},
        {m_dir, "Is a directory"},
    };
    // No shell handles the arguments, so spaces and non-ASCII bytes reach the program as they are
    // and must come back unchanged in both lines.
    for (const auto& c : cases) {
        Outcome run = RunProgram({c.path});
        EXPECT_EQ(run.exitCode, 1) << c.path;
        // The first line is the one OpenDocument prints, with the reason; the second is added
        // after it has returned false.
        EXPECT_EQ(run.err, c.path + ": " + c.reason + "\nFailed to open file " + c.path + "\n");
        EXPECT_EQ(run.out, "") << c.path;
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
        Outcome run = RunProgram({path});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        // The parse message does not name the file, so the path appears just once, in the second
        // line.
        EXPECT_EQ(run.err, "Unable to parse document\nFailed to open file " + path + "\n");
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST_F(Program, DocumentWithoutPagesWritesNothing) {
    std::string path = Write("nopages.pdf", MultiPage({}));
    Outcome run = RunProgram({path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    // Nothing to write means nothing can fail to be written.
    Outcome full = RunProgram({path}, Stdout::FullDevice);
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
    Outcome run = RunProgram({path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Two text objects on one page give two lines, and the change of page adds no break of its
    // own.
    EXPECT_EQ(run.out, "Hello\r\nWorld\r\nPage two\r\n");
}

TEST_F(Program, FailedWriteIsReportedAndFails) {
    std::string path = Write("text.pdf", OnePage(kHello, FontResources()));
    Outcome run = RunProgram({path}, Stdout::FullDevice);
    EXPECT_EQ(run.exitCode, 1);
    // The same message as for a failed close in the ExtractText tests, and no second line follows
    // it. The text goes to the device, so run.out has nothing to check.
    EXPECT_EQ(run.err, "Extract text: No space left on device\n");
}

TEST_F(Program, FailingPageKeepsTheTextBeforeIt) {
    // A Contents array whose element is a dictionary, not a stream.
    std::string path =
        Write("broken.pdf",
              test::ThreePagesMiddleBroken(kHello, "<< /Length 0 >>", "BT /F1 9 Tf (Never) Tj ET"));

    Outcome run = RunProgram({path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "PS Error: undefined\n");
    // The line of the first page is out before the second fails. The third page is sound, but the
    // run stops at the failure, so "Never" must not appear.
    EXPECT_EQ(run.out, "Hello\r\n");
}

}  // namespace
}  // namespace vellumine
