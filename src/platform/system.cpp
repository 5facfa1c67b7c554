/*
 * Writes messages to standard error, judges standard output by its descriptor and turns errno
 * values into UTF-16 text.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/output.h"
#include "platform/text.h"

namespace vellumine {

void AfxMessageBox(const std::u16string& text) {
    std::string line = Utf16ToUtf8(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    // A failure is ignored: there is nowhere left to report it.
    WriteAll(STDERR_FILENO, {reinterpret_cast<const uint8_t*>(line.data()), line.size()});
}

bool StdoutNotRedirected() {
    // A closed descriptor has to be caught first, because isatty gives 0 for it just as for a
    // file.
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) return true;
    return ::isatty(STDOUT_FILENO) == 1;
}

std::u16string FileErrorText(int code) {
    return Utf8ToUtf16(std::strerror(code));
}

}  // namespace vellumine
