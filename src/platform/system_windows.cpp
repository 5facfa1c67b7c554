// The system's services on Windows: message boxes, the check of standard output and the
// system's texts for Win32 error codes.
#include <windows.h>

#include <io.h>
#include <cstdio>

#include "platform/system.h"

namespace vellumine {

namespace {

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

void AfxMessageBox(const std::u16string& text) {
    ::MessageBoxW(nullptr, Wide(text), L"Vellumine", MB_ICONERROR);
}

bool StdoutNotRedirected() {
    // A program of the GUI subsystem started without standard handles has no descriptor for
    // standard output, or one without a handle behind it.
    const int fd = _fileno(stdout);
    if (fd < 0) return true;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return true;
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

std::u16string FileErrorText(int code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string out(reinterpret_cast<const char16_t*>(text), n);
    ::LocalFree(text);
    // The system's texts end with a line break.
    while (!out.empty() && (out.back() == u'\n' || out.back() == u'\r' || out.back() == u' '))
        out.pop_back();
    return out;
}

}  // namespace vellumine
