// Files without a size for the tests of reading the input: the null device and pipes. Here the
// platforms differ: on Linux "/dev/null" and a pipe named by its descriptor under /proc/self/fd,
// on Windows "NUL" and a named pipe. devices_posix.cpp and devices_windows.cpp.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vellumine::test {

// The name of the device that reads as empty.
const char* NullDevice();

// Calls read with the name of a pipe into which another thread writes bytes and then closes its
// end, and returns what read returned; nullopt when the pipe could not be made.
std::optional<std::string> ReadThroughPipe(
    const std::string& bytes, const std::function<std::string(const std::string&)>& read);

}  // namespace vellumine::test
