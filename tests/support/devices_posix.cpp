/*
 * Supplies the null device's name and feeds bytes to a reader through an anonymous pipe.
 */
#include <unistd.h>

#include <thread>

#include "support/devices.h"

namespace vellumine::test {

const char* NullDevice() {
    return "/dev/null";
}

std::optional<std::string> ReadThroughPipe(
    const std::string& bytes, const std::function<std::string(const std::string&)>& read) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    // A pipe holds a limited amount, so writing larger input on this thread would block before
    // read starts.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    // The path refers to this descriptor, so fds[0] stays open while read runs.
    std::string got = read("/proc/self/fd/" + std::to_string(fds[0]));
    writer.join();
    ::close(fds[0]);
    return got;
}

}  // namespace vellumine::test
