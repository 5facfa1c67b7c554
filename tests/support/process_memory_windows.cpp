#include "support/process_memory.h"

#include <windows.h>

#include <psapi.h>
#include <cstdlib>
#include <cstring>

namespace vellumine::test {

namespace {

// This process's working set now, or its peak; -1 when the system does not say.
int64_t WorkingSet(bool peak) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<int64_t>(peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize);
}

// Taken when the test program starts, before any test has allocated.
const int64_t kWorkingSetAtStart = WorkingSet(false);

}  // namespace

int64_t PeakResidentBytes() {
    return WorkingSet(true);
}

int64_t InheritedBytes() {
    return kWorkingSetAtStart;
}

bool ReallocCopiesLargeBlocks() {
    return true;
}

// Measured in this process, whose peak cannot be set back as a child's could: the rise of the
// working set while the cut buffer is held.
int64_t OneBufferCost(size_t bytes) {
    const int64_t before = WorkingSet(false);
    auto* buffer = static_cast<char*>(std::malloc(bytes));
    if (!buffer || before < 0) {
        std::free(buffer);
        return -1;
    }
    std::memset(buffer, 1, bytes);
    asm volatile("" : : "r"(buffer) : "memory");
    void* cut = std::realloc(buffer, bytes - 1);
    if (!cut) {
        std::free(buffer);  // still held when it could not be cut
        return -1;
    }
    asm volatile("" : : "r"(cut) : "memory");
    const int64_t after = WorkingSet(false);
    std::free(cut);
    return after >= 0 ? after - before : -1;
}

std::vector<std::string> ProgramEnvironment() {
    return {};
}

}  // namespace vellumine::test
