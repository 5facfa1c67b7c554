// The Windows implementation of the system's services (src/platform/system_windows.cpp).
#include "platform/system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "support/program_windows.h"
#include "support/system_errors.h"

namespace vellumine {
namespace {

using test::ShownBox;

// The boxes that show() makes this process show, read and answered by a second thread.
std::vector<ShownBox> BoxesShownBy(const std::function<void()>& show) {
    std::vector<ShownBox> boxes;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            void* dialog = test::FindMessageBox(::GetCurrentProcessId());
            if (!dialog) {
                ::Sleep(1);
                continue;
            }
            boxes.push_back(test::ReadMessageBox(dialog));
            test::AnswerMessageBox(dialog);
        }
    });
    show();
    done = true;
    reader.join();
    return boxes;
}

// The box shows the text as it is, line feeds included: unlike the Linux program, which ends
// each message with a line feed on standard error, it adds none. Its caption is the program's.
TEST(AfxMessageBox, ShowsTheTextAsItIs) {
    const std::u16string texts[] = {
        u"Extract text: No space left on device",
        u"Usage: Vellumine.exe pathname.pdf >out.txt\n",
        u"",
        u"a\n\n",
        u"a\nb",
        u"caf\u00e9 \u2026 \u2212",
        u"\U0001F0A1",
    };
    for (const std::u16string& text : texts) {
        const std::vector<ShownBox> boxes = BoxesShownBy([&] { AfxMessageBox(text); });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, u"Vellumine");
        EXPECT_TRUE(boxes[0].text == text) << Utf16ToUtf8(boxes[0].text);
    }
}

TEST(AfxMessageBox, BoxesFollowEachOther) {
    const std::vector<ShownBox> boxes = BoxesShownBy([] {
        AfxMessageBox(u"C:\\x.pdf: no file\n");
        AfxMessageBox(u"Failed to open file C:\\x.pdf\n");
    });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].text == u"C:\\x.pdf: no file\n");
    EXPECT_TRUE(boxes[1].text == u"Failed to open file C:\\x.pdf\n");
}

// Points descriptor 1 at the handle while asking the question.
bool NotRedirectedWithStdout(HANDLE handle) {
    std::fflush(stdout);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY);
    const int saved = _dup(1);
    if (fd < 0 || saved < 0 || _dup2(fd, 1) != 0) {
        ADD_FAILURE() << "cannot point standard output at the handle";
        return false;
    }
    const bool result = StdoutNotRedirected();
    _dup2(saved, 1);
    _close(saved);
    _close(fd);
    return result;
}

HANDLE OpenForWriting(const wchar_t* path, DWORD disposition) {
    return ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A console, and no standard handle at all, are the end-to-end tests' cases (the program run
// with standard output on a console, and without standard handles): pointing this process's
// descriptor 1 at a console and back loses its output under Wine.
TEST(StdoutCheck, FilesAndPipesCountAsRedirected) {
    const HANDLE file = OpenForWriting(L"NUL", OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(NotRedirectedWithStdout(file));

    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
    EXPECT_FALSE(NotRedirectedWithStdout(write));
    ::CloseHandle(read);
}

// The system's words for an error code, without the line break that ends them.
TEST(FileErrorText, IsTheSystemsTextForTheCode) {
    for (const test::SystemError& error :
         {test::MissingFileError(), test::MissingFolderError(), test::DirectoryError()}) {
        const std::string text = Utf16ToUtf8(FileErrorText(error.code));
        EXPECT_EQ(text, error.text) << error.code;
        ASSERT_FALSE(text.empty()) << error.code;
        EXPECT_NE(text.back(), '\n');
        EXPECT_NE(text.back(), '\r');
    }
    EXPECT_NE(FileErrorText(ERROR_FILE_NOT_FOUND), FileErrorText(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace vellumine
