/*
 * Builds command lines and works message boxes through their window handles alone, keeping no
 * state between calls. A caller polls FindMessageBox until it gives a window, passes that to
 * ReadMessageBox while the box is still up, then to AnswerMessageBox; AsMessageLine turns the
 * copied strings into text to compare.
 */
#include "support/program_windows.h"

#include <windows.h>

#include <vector>

#include "platform/text.h"

namespace vellumine::test {

namespace {

struct Search {
    DWORD pid;
    HWND found;
};

// EnumWindows goes on while this returns TRUE, so the first match ends the search and found stays
// null without one.
BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    // A longer class name is cut to 15 characters, which still cannot equal the six of #32770.
    wchar_t name[16] = {};
    if (pid != search->pid || !::IsWindowVisible(window) ||
        ::GetClassNameW(window, name, 16) == 0 || std::wstring_view(name) != L"#32770")
        return TRUE;
    search->found = window;
    return FALSE;
}

std::u16string WindowText(HWND window, bool ofControl) {
    const int length = ofControl ? ::GetWindowTextLengthW(::GetDlgItem(window, 0xFFFF))
                                 : ::GetWindowTextLengthW(window);
    // One more than the length, for the terminating null, which n leaves out.
    std::vector<wchar_t> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
    const UINT n =
        ofControl ? ::GetDlgItemTextW(window, 0xFFFF, text.data(), static_cast<int>(text.size()))
                  : static_cast<UINT>(
                        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), n);
}

}  // namespace

std::u16string CommandLine(const std::vector<std::u16string>& args) {
    std::u16string line;
    for (const std::u16string& arg : args) {
        if (!line.empty()) line.push_back(u' ');
        // An empty argument is written as "", or it would vanish from the split.
        if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
            line += arg;
            continue;
        }
        line.push_back(u'"');
        // Held back until the next character decides their number: one before a quote becomes
        // three.
        size_t backslashes = 0;
        for (char16_t c : arg) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes are literal unless a quote follows them.
            line.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
            backslashes = 0;
            line.push_back(c);
        }
        line.append(2 * backslashes, u'\\');
        line.push_back(u'"');
    }
    return line;
}

void* FindMessageBox(uint32_t pid) {
    Search search{pid, nullptr};
    ::EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

ShownBox ReadMessageBox(void* dialog) {
    const auto window = static_cast<HWND>(dialog);
    return {WindowText(window, false), WindowText(window, true)};
}

void AnswerMessageBox(void* dialog) {
    // Posted, not sent, so a thread that reads no messages cannot block the caller here.
    const auto window = static_cast<HWND>(dialog);
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The box goes when its thread has read the click; a process that stopped answering is
    // left to the caller's time limit.
    for (int waited = 0; waited < 10000 && ::IsWindow(window) && ::IsWindowVisible(window);
         ++waited)
        ::Sleep(1);
}

std::string AsMessageLine(const ShownBox& box) {
    std::string line;
    if (box.caption != u"Vellumine") line = "[caption " + Utf16ToUtf8(box.caption) + "] ";
    line += Utf16ToUtf8(box.text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    return line;
}

}  // namespace vellumine::test
