/*
 * Checks what AfxMessageBox writes to standard error and how StdoutNotRedirected judges descriptor
 * 1. The message tests read the output back through a CStderrCapture, which has to exist before
 * the call. The descriptor tests go through NotRedirectedWithStdout, which swaps descriptor 1 for
 * the length of one question and then restores it, so that the test program's own output carries
 * on.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "platform/stderr_capture.h"

namespace vellumine {
namespace {

TEST(MessageBox, WritesUtf8LineToStandardError) {
    const struct {
        const char* name;
        std::u16string text;
        // One line feed is added unless the text already ends with one: "a\nb" gains one, "a\n\n"
        // stays as it is. A lone 0xD800 comes out as U+FFFD, the bytes EF BF BD.
        std::string written;
    } cases[] = {
        {"line feed added", u"Extract text: No space left on device",
         "Extract text: No space left on device\n"},
        {"own line feed kept", u"Usage: Vellumine.exe pathname.pdf >out.txt\n",
         "Usage: Vellumine.exe pathname.pdf >out.txt\n"},
        {"empty text is an empty line", u"", "\n"},
        {"only the last line feed counts", u"a\n\n", "a\n\n"},
        {"line feed inside only", u"a\nb", "a\nb\n"},
        {"Latin-1 and BMP characters", u"caf\u00e9 \u2026 \u2212",
         "caf\xc3\xa9 \xe2\x80\xa6 \xe2\x88\x92\n"},
        {"surrogate pair", u"\U0001F0A1", "\xf0\x9f\x82\xa1\n"},
        {"unpaired surrogate", std::u16string(1, char16_t(0xD800)), "\xef\xbf\xbd\n"},
    };
    for (const auto& c : cases) {
        test::CStderrCapture capture;
        AfxMessageBox(c.text);
        EXPECT_EQ(capture.Text(), c.written) << c.name;
    }
}

TEST(MessageBox, MessagesFollowEachOther) {
    test::CStderrCapture capture;
    AfxMessageBox(u"/x.pdf: No such file or directory\n");
    AfxMessageBox(u"Failed to open file /x.pdf\n");
    EXPECT_EQ(capture.Text(), "/x.pdf: No such file or directory\nFailed to open file /x.pdf\n");
}

// Points descriptor 1 at fd (or closes it when fd is negative) while asking the question.
bool NotRedirectedWithStdout(int fd) {
    // Text still buffered could otherwise be flushed into the substitute descriptor, or lost while
    // descriptor 1 is closed.
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    if (fd >= 0)
        ::dup2(fd, STDOUT_FILENO);
    else
        ::close(STDOUT_FILENO);
    bool result = StdoutNotRedirected();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return result;
}

TEST(StdoutCheck, FilesAndPipesCountAsRedirected) {
    // The null device is a character device, as a terminal is, yet it must count as redirected.
    int file = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(file, 0);
    EXPECT_FALSE(NotRedirectedWithStdout(file));
    ::close(file);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(NotRedirectedWithStdout(fds[1]));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(StdoutCheck, TerminalOrClosedCountsAsNotRedirected) {
    EXPECT_TRUE(NotRedirectedWithStdout(-1));
    int master, slave;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal available";
    EXPECT_TRUE(NotRedirectedWithStdout(slave));
    ::close(slave);
    ::close(master);
}

}  // namespace
}  // namespace vellumine
