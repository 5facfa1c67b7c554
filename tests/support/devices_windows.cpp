/*
 * Supplies the null device's name and feeds bytes to a reader through a named pipe that a second
 * thread serves.
 */
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/text.h"
#include "support/devices.h"

namespace vellumine::test {

const char* NullDevice() {
    return "NUL";
}

std::optional<std::string> ReadThroughPipe(
    const std::string& bytes, const std::function<std::string(const std::string&)>& read) {
    // The process id keeps names apart between processes, the counter between calls in one
    // process.
    static std::atomic<int> made{0};
    const std::string name = "\\\\.\\pipe\\vellumine-test-" +
                             std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(made++);
    const HANDLE server = ::CreateNamedPipeW(
        reinterpret_cast<const wchar_t*>(Utf8ToUtf16(name).c_str()), PIPE_ACCESS_OUTBOUND,
        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) return std::nullopt;
    // ConnectNamedPipe waits for a client and FlushFileBuffers until the client has read
    // everything, so both need a thread other than the reader's.
    std::thread writer([&] {
        ::ConnectNamedPipe(server, nullptr);
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD n = 0;
            if (!::WriteFile(server, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                             &n, nullptr))
                break;
            done += n;
        }
        // Closing, not disconnecting, which would throw away what the reader has not read.
        ::FlushFileBuffers(server);
        ::CloseHandle(server);
    });
    std::string got = read(name);
    // This returns only if read opened the pipe, since the writer waits for that first.
    writer.join();
    return got;
}

}  // namespace vellumine::test
