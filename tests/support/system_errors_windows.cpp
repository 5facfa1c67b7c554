#include "support/system_errors.h"

#include <windows.h>

#include "platform/text.h"

namespace vellumine::test {

namespace {

// The system's text for the code, asked for here as the program asks for it, without the line
// break it ends with.
SystemError Described(DWORD code) {
    wchar_t text[512] = {};
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, text, 512, nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' '))
        --n;
    return {static_cast<int>(code),
            Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), n))};
}

}  // namespace

SystemError MissingFileError() {
    return Described(ERROR_FILE_NOT_FOUND);
}

SystemError MissingFolderError() {
    return Described(ERROR_PATH_NOT_FOUND);
}

SystemError DirectoryError() {
    return Described(ERROR_ACCESS_DENIED);
}

SystemError AccessDeniedError() {
    return Described(ERROR_ACCESS_DENIED);
}

SystemError NotADirectoryError() {
    return Described(ERROR_PATH_NOT_FOUND);
}

}  // namespace vellumine::test
