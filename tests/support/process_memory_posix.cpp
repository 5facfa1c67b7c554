#include "support/process_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vellumine::test {

namespace {

// A field of /proc/self/status given in KiB ("VmHWM"), in bytes; -1 when it is not there.
int64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atoll(line.c_str() + field.size() + 1) * 1024;
    return -1;
}

}  // namespace

int64_t PeakResidentBytes() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return int64_t{usage.ru_maxrss} * 1024;
}

int64_t InheritedBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

bool ReallocCopiesLargeBlocks() {
    return false;
}

// A child of this process makes the buffer and reports how far its peak rose. A plain build's
// allocator cuts a large block in place; the address sanitizer's copies it, so that the peak is
// twice the buffer and more.
int64_t OneBufferCost(size_t bytes) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int64_t cost = -1;
        // Writing 5 sets the peak back to the resident memory now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = StatusBytes("VmHWM");
        auto* buffer = static_cast<char*>(std::malloc(bytes));
        if (buffer) {
            std::memset(buffer, 1, bytes);
            asm volatile("" : : "r"(buffer) : "memory");
            auto* cut = static_cast<char*>(std::realloc(buffer, bytes - 1));
            asm volatile("" : : "r"(cut) : "memory");
            if (cut && before >= 0) cost = StatusBytes("VmHWM") - before;
            std::free(cut ? cut : buffer);
        }
        const ssize_t written = ::write(fds[1], &cost, sizeof cost);
        ::_exit(written == sizeof cost ? 0 : 1);
    }
    ::close(fds[1]);
    int64_t cost = -1;
    if (pid < 0 || ::read(fds[0], &cost, sizeof cost) != sizeof cost) cost = -1;
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return cost;
}

std::vector<std::string> ProgramEnvironment() {
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0)
            asan = entry + ":";
        else
            env.push_back(entry);
    }
    env.push_back(asan + "quarantine_size_mb=0");
    return env;
}

}  // namespace vellumine::test
