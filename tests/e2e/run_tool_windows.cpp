// RunCommand on Windows: the box runner (tools/box_runner_windows.cpp) starts the program,
// answers its message boxes and writes a report, which is read back here with the files that
// took the program's standard output and standard error.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e/run_tool.h"
#include "platform/text.h"
#include "support/program_windows.h"

namespace vellumine::test {

namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns and line feeds as they were written. A file that cannot be
// opened reads as an empty string, with no failure raised.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string Unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return Utf8ToUtf16(out);
}

// The environment block of CreateProcessW: each "NAME=value" ended by a zero, and a zero after
// the last.
std::u16string EnvironmentBlock(const std::vector<std::string>& environment) {
    std::u16string block;
    for (const std::string& entry : environment) {
        block += Utf8ToUtf16(entry);
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

}  // namespace

bool TerminalAvailable() {
    return true;
}

// Opened as the box runner opens it: Wine gives devices no attributes.
bool FullDeviceAvailable() {
    const HANDLE h = ::CreateFileW(L"/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

ToolRun RunCommand(std::vector<std::string> args, std::chrono::seconds timeout,
                   std::vector<std::string> environment, Stdout stdoutTo) {
    ToolRun run;
    // The counter separates runs within this process and the process id separates test processes
    // running side by side, so no two share report or output files.
    static std::atomic<int> runs{0};
    const std::string base = ::testing::TempDir() + "vellumine-run-" +
                             std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(runs++);
    const std::string report = base + ".report", out = base + ".out", err = base + ".err";
    const std::string stdoutArg = stdoutTo == Stdout::kCollected    ? out
                                  : stdoutTo == Stdout::kFullDevice ? "/dev/full"
                                  : stdoutTo == Stdout::kTerminal   ? "-console"
                                                                    : "-";
    // The runner takes its arguments by position: report, standard output, standard error, timeout
    // in seconds, then the program and its own arguments.
    std::vector<std::u16string> line = {Utf8ToUtf16(VELLUMINE_BOX_RUNNER), Utf8ToUtf16(report),
                                        Utf8ToUtf16(stdoutArg), Utf8ToUtf16(err),
                                        Utf8ToUtf16(std::to_string(timeout.count()))};
    for (const std::string& arg : args)
        line.push_back(Utf8ToUtf16(arg));
    // Not const, because CreateProcessW may write into the command line buffer it is given.
    std::u16string commandLine = CommandLine(line);
    const std::u16string block = EnvironmentBlock(environment);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    // The flag tells Windows that the block is UTF-16. A null block makes the child inherit this
    // process's environment, which is why an empty list is not passed as an empty block.
    if (!::CreateProcessW(reinterpret_cast<const wchar_t*>(line[0].c_str()),
                          reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT,
                          environment.empty() ? nullptr : const_cast<char16_t*>(block.data()),
                          nullptr, &start, &process)) {
        ADD_FAILURE() << "CreateProcessW " << VELLUMINE_BOX_RUNNER << ": " << ::GetLastError();
        return run;
    }
    ::CloseHandle(process.hThread);
    // The runner ends the program at the timeout itself; this is for a runner that hangs.
    const DWORD waitMs = static_cast<DWORD>((timeout.count() + 60) * 1000);
    if (::WaitForSingleObject(process.hProcess, waitMs) != WAIT_OBJECT_0) {
        // Termination is asynchronous, hence the second wait before the exit code is read. The
        // code 1 given here also makes the runner count as failed below.
        ADD_FAILURE() << "the box runner did not finish";
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD runnerCode = 0;
    ::GetExitCodeProcess(process.hProcess, &runnerCode);
    ::CloseHandle(process.hProcess);

    const fs::path reportPath = fs::path(Utf8ToUtf16(report));
    std::istringstream records(ReadAll(reportPath));
    if (runnerCode != 0) ADD_FAILURE() << "the box runner failed with " << runnerCode;
    std::string record, boxes;
    bool ended = false;
    // Records end in a bare line feed; a carriage return before it would stop "timeout" from
    // matching.
    while (std::getline(records, record)) {
        if (record.starts_with("box ")) {
            // The separator is sought before unescaping, while tabs inside the caption are still
            // escaped. In "box Vellumine", a tab, "Hi", the tab is at 13, so 9 characters from 4
            // on are the caption.
            const size_t tab = record.find('\t');
            ShownBox box{Unescaped(record.substr(4, tab - 4)), Unescaped(record.substr(tab + 1))};
            boxes += AsMessageLine(box);
        } else if (record.starts_with("exit ")) {
            // Exit codes are unsigned 32-bit numbers, so large ones turn negative here: 3221225477
            // becomes -1073741819.
            run.exitCode = static_cast<int>(std::stoul(record.substr(5)));
            ended = true;
        } else if (record.starts_with("peak ")) {
            run.maxRssKiB = static_cast<long>(std::stoull(record.substr(5)) / 1024);
        } else if (record == "timeout") {
            ADD_FAILURE() << "the program did not finish within " << timeout.count() << " s";
        } else if (record.starts_with("error ")) {
            ADD_FAILURE() << "the box runner could not run " << args.at(0) << ": "
                          << record.substr(6);
            run.exitCode = 127;
        }
    }
    // A program that never started has no exit record, and its failure is already reported.
    if (!ended && run.exitCode != 127) ADD_FAILURE() << "no exit code in the runner's report";
    run.out = ReadAll(fs::path(Utf8ToUtf16(out)));
    run.err = boxes + ReadAll(fs::path(Utf8ToUtf16(err)));
    // With an error code, remove does not throw, and a file that was never created is no error.
    std::error_code ignored;
    for (const std::string& file : {report, out, err})
        fs::remove(fs::path(Utf8ToUtf16(file)), ignored);
    return run;
}

}  // namespace vellumine::test
