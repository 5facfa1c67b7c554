// What the tests measure of memory, in bytes, and the environment the resource tests
// (e2e/resource_bounds_test.cpp) run the program with: process_memory_posix.cpp and
// process_memory_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellumine::test {

// This process's peak resident memory (its peak working set on Windows); -1 when the system does
// not say.
int64_t PeakResidentBytes();

// What a program started now counts in its peak besides what it does itself. On Linux this
// process's resident memory: a forked child counts its copy of that as its own until its exec.
// On Windows a new process shares none of this one's memory but holds what every process holds,
// the system's DLLs and heaps (under Wine some 25 MB): taken as this process's working set when
// it started, before any test ran.
int64_t InheritedBytes();

// Whether growing a large block with realloc copies it to a new one, holding both until the copy
// is done: Windows' C runtime does; glibc moves the pages instead. (The address sanitizer's
// allocator copies too; sanitizers.h says when it is there.)
bool ReallocCopiesLargeBlocks();

// What holding one buffer of `bytes` costs in resident memory with this build's allocator (the
// tests are built as the program is): the buffer is made, filled and cut by a byte, as a buffer
// made for an output of unknown length is cut to the length written. -1 when it cannot be
// measured.
int64_t OneBufferCost(size_t bytes);

// This process's environment with the address sanitizer's quarantine of freed blocks turned off
// for the program; empty on Windows, which has no sanitizer build: the program gets this
// process's environment as it is.
std::vector<std::string> ProgramEnvironment();

}  // namespace vellumine::test
