#include "platform/system.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/text.h"

namespace vellumine {

namespace {

// Writes all of text to fd, retrying after interruptions; a failure is ignored, as there
// is nowhere left to report it.
void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

std::string MessageBoxText(const std::u16string& text) {
    std::string line = Utf16ToUtf8(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    return line;
}

void AfxMessageBox(const std::u16string& text) {
    WriteAll(STDERR_FILENO, MessageBoxText(text));
}

bool StdoutNotRedirected() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) return true;
    return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace vellumine
