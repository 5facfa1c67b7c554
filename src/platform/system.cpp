#include "platform/system.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace vellumine {

namespace {

// Writes all size bytes to fd, retrying after interruptions; a failure is ignored, as there is
// nowhere left to report it.
void WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

void AfxMessageBox(const std::u16string& text) {
    std::string line = Utf16ToUtf8(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

bool StdoutNotRedirected() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) return true;
    return ::isatty(STDOUT_FILENO) == 1;
}

std::u16string FileErrorText(int code) {
    return Utf8ToUtf16(std::strerror(code));
}

}  // namespace vellumine
