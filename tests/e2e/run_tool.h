// Runs programs as a user does, without a shell, and collects what they write to standard
// output and standard error and how they exit. On Windows the program is run by the box runner
// (tools/box_runner_windows.cpp), which reads and answers its message boxes: what they show
// stands where the Linux program's standard error is, as the same lines of text. RunCommand is
// run_tool_posix.cpp on Linux, run_tool_windows.cpp on Windows.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vellumine::test {

struct ToolRun {
    int exitCode = -1;  // the exit status, or minus the signal that ended the program
    std::string out;
    // Standard error; on Windows the message boxes' texts, each ending in a line feed (added
    // when the text has none) and the caption first in brackets when it is not "Vellumine",
    // followed by what the program wrote to standard error.
    std::string err;
    // The program's peak resident set size, in KiB. On Linux it is never below the test
    // process's own resident size when it started the program: the child's copy of that counts
    // until exec. On Windows it is the peak working set, the highest the box runner saw while
    // the program ran (Wine cannot tell it once the program has ended).
    long maxRssKiB = 0;
};

// Where the program's standard output goes: a pipe (a file on Windows) whose bytes are
// collected, a device where every write fails for want of space (/dev/full; Wine maps it),
// a terminal (a console on Windows), or nowhere: descriptor 1 closed on Linux, no standard
// handle at all on Windows.
enum class Stdout { kCollected, kFullDevice, kTerminal, kNone };

// Standard input is the null device. Standard output goes where stdoutTo says, and standard
// error to a pipe (a file on Windows); the pipes are drained as they fill so that neither can
// stall the program. A program still running after the timeout is ended and the test fails. The
// program gets this process's environment, or the one given ("NAME=value" each). A program that
// cannot be started exits with 127.
ToolRun RunCommand(std::vector<std::string> args,
                   std::chrono::seconds timeout = std::chrono::seconds(60),
                   std::vector<std::string> environment = {}, Stdout stdoutTo = Stdout::kCollected);

// Whether RunCommand can give the program a terminal: a pseudo-terminal on Linux, which some
// containers lack; on Windows the box runner makes a console.
bool TerminalAvailable();
// Whether it can give the program a full device: /dev/full, which Windows has only under Wine.
bool FullDeviceAvailable();

// The program the tests run: the one the environment variable VELLUMINE_PROGRAM names when it
// is set (scripts/test.sh names the Release build users get), else the one built with the
// tests.
inline std::string ProgramPath() {
    const char* named = std::getenv("VELLUMINE_PROGRAM");
    return named != nullptr && *named != '\0' ? named : VELLUMINE_BINARY;
}

// The program on one file.
inline ToolRun RunTool(const std::string& path,
                       std::chrono::seconds timeout = std::chrono::seconds(60),
                       std::vector<std::string> environment = {}) {
    return RunCommand({ProgramPath(), path}, timeout, std::move(environment));
}

}  // namespace vellumine::test
