#include "platform/startup_windows.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <cstdio>

#include "platform/text.h"

namespace vellumine {

bool ModuleHandleAvailable() {
    return ::GetModuleHandleW(nullptr) != nullptr;
}

void SetStdoutBinary() {
    const int fd = _fileno(stdout);
    if (fd >= 0) _setmode(fd, _O_BINARY);
}

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (!argv) return args;
    for (int i = 1; i < count; ++i)
        args.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    ::LocalFree(argv);
    return args;
}

}  // namespace vellumine
