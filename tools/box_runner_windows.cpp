// Runs a Windows program as a user does and reports the message boxes it shows, for the tests
// (tests/e2e/run_tool_windows.cpp) and for a look by hand, on Windows or under Wine:
//
//     vellumine_box_runner REPORT STDOUT STDERR SECONDS PROGRAM [ARGUMENT...]
//
// The program is started with CreateProcessW, its standard input on NUL, its standard output
// and standard error written to the files STDOUT and STDERR. STDOUT "-" starts it without any
// standard handle (as from a shortcut: nowhere to write its text), "-console" with standard
// output on a console of its own. Each message box it shows is read, answered with OK and
// written to the file REPORT, in the order shown, and then how the program ended. REPORT is
// UTF-8, one record a line:
//
//     box CAPTION<tab>TEXT    a message box; \\, \t, \r and \n stand for \, tab, CR and LF
//     exit CODE               the program's exit code
//     peak BYTES              its peak working set, the highest seen while it ran (Wine cannot
//                             tell it once the process has ended; 0 when it never could)
//     timeout                 it ran SECONDS seconds and was ended
//     error TEXT              it could not be run
//
// The tool's own exit code is 0 when the report is complete, 2 when it could not be written.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/program_windows.h"

namespace {

using vellumine::Utf16ToUtf8;
using vellumine::test::ShownBox;

const wchar_t* Wide(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

std::string Escaped(const std::u16string& text) {
    std::string out;
    for (char c : Utf16ToUtf8(text)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A handle the program inherits: the file opened for writing, or NUL for reading.
HANDLE Inheritable(const wchar_t* path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path, write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Standard output on a console of the tool's own, which the program inherits: a new one, so
// that the handle is a console whatever the tool was started from.
HANDLE ConsoleOutput() {
    ::FreeConsole();
    if (!::AllocConsole()) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

// The process's peak working set; 0 when the system does not say.
size_t PeakWorkingSet(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return ::GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PeakWorkingSetSize
                                                                       : 0;
}

// Runs the program as the arguments say and adds what happened to the report.
void Run(int argc, wchar_t** argv, std::string& report) {
    if (argc < 6) {
        report += "error usage: REPORT STDOUT STDERR SECONDS PROGRAM [ARGUMENT...]\n";
        return;
    }
    const std::wstring out = argv[2];
    const wchar_t* errPath = argv[3];
    const DWORD timeoutMs = static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10) * 1000);
    std::vector<std::u16string> args;
    for (int i = 5; i < argc; ++i)
        args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    std::u16string commandLine = vellumine::test::CommandLine(args);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    std::vector<HANDLE> handles;
    if (out != L"-") {
        start.hStdInput = Inheritable(L"NUL", false);
        start.hStdOutput = out == L"-console" ? ConsoleOutput() : Inheritable(out.c_str(), true);
        start.hStdError = Inheritable(errPath, true);
        handles = {start.hStdInput, start.hStdOutput, start.hStdError};
        for (HANDLE h : handles) {
            if (h == INVALID_HANDLE_VALUE) {
                report += "error cannot open the standard handles (" +
                          std::to_string(::GetLastError()) + ")\n";
                return;
            }
        }
    }
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(Wide(commandLine), Wide(commandLine) + commandLine.size() + 1);
    const BOOL started = ::CreateProcessW(Wide(args[0]), line.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &start, &process);
    const DWORD startError = ::GetLastError();
    for (HANDLE h : handles)
        ::CloseHandle(h);
    if (!started) {
        report += "error CreateProcessW failed (" + std::to_string(startError) + ")\n";
        return;
    }
    ::CloseHandle(process.hThread);

    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    size_t peak = 0;
    bool ended = false;
    while (!ended) {
        if (void* dialog = vellumine::test::FindMessageBox(process.dwProcessId)) {
            const ShownBox box = vellumine::test::ReadMessageBox(dialog);
            report += "box " + Escaped(box.caption) + "\t" + Escaped(box.text) + "\n";
            vellumine::test::AnswerMessageBox(dialog);
            continue;
        }
        peak = std::max(peak, PeakWorkingSet(process.hProcess));
        ended = ::WaitForSingleObject(process.hProcess, 2) == WAIT_OBJECT_0;
        if (!ended && ::GetTickCount64() > deadline) {
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, INFINITE);
            ::CloseHandle(process.hProcess);
            report += "timeout\n";
            return;
        }
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    peak = std::max(peak, PeakWorkingSet(process.hProcess));
    ::CloseHandle(process.hProcess);
    report += "exit " + std::to_string(code) + "\npeak " + std::to_string(peak) + "\n";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::string report;
    Run(argc, argv, report);
    if (argc < 2) {
        std::fputs(report.c_str(), stderr);
        return 2;
    }
    FILE* file = _wfopen(argv[1], L"wb");
    if (!file) return 2;
    const bool written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
    return std::fclose(file) == 0 && written ? 0 : 2;
}
