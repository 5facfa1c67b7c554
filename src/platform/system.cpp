/*
 * Writes messages to standard error and tests where standard output goes; AfxMessageBox passes the
 * line from MessageBoxText to WriteAll.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/text.h"

namespace vellumine {

void WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may accept only part of the data, so the loop goes on from the first byte not
        // taken.
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string MessageBoxText(const std::u16string& text) {
    std::string line = Utf16ToUtf8(text);
    // The empty test must come first, as back() needs a character.
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    return line;
}

void AfxMessageBox(const std::u16string& text) {
    const std::string line = MessageBoxText(text);
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

bool StdoutNotRedirected() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) return true;
    return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace vellumine
