// The Windows implementation of reading the input file (src/platform/file_image_windows.cpp):
// the UTF-8 path opened by its UTF-16 name, the bytes read as they are (no text mode), pipes and
// devices read to their end, failures with the Win32 error code.
#include "platform/file_image.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/exceptions.h"
#include "platform/text.h"
#include "program_limits.h"
#include "support/scratch_files.h"
#include "support/system_errors.h"

namespace vellumine {
namespace {

std::string Text(const CByteBuffer& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

class FileImage : public test::ScratchFiles {
  protected:
    FileImage() : ScratchFiles("vellumine_image_") {}
};

TEST_F(FileImage, RegularFileIsReadWithEveryByte) {
    const struct {
        const char* name;
        std::string file;
        std::string bytes;
    } cases[] = {
        // CR LF stays two bytes and Ctrl-Z (0x1A) ends nothing, as text mode would have them.
        {"binary bytes", "a.pdf", std::string("%PDF-1.4\r\n\0\xff\x1a binary\n", 21)},
        {"one byte", "a.pdf", "x"},
        {"several hundred kilobytes", "a.pdf", std::string(300 * 1024 + 7, 'q') + "\n%%EOF\n"},
        {"name outside ASCII", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x82\xa1.pdf", "%PDF-1.4\n"},
    };
    for (const auto& c : cases) {
        const CByteBuffer image = ReadFileImage(Write(c.file, c.bytes));
        EXPECT_TRUE(Text(image) == c.bytes) << c.name << ": " << image.size() << " bytes read";
    }
}

TEST_F(FileImage, EmptyFilesAndDevicesGiveAnEmptyImage) {
    EXPECT_TRUE(ReadFileImage(Write("empty.pdf", "")).empty());
    EXPECT_TRUE(ReadFileImage("NUL").empty());
}

// A pipe has no size: it is read to its end, here longer than the pipe holds at once, so that
// the reader has to wait for the writer. Its end is the writer closing it.
TEST_F(FileImage, PipeIsReadToItsEnd) {
    for (const size_t size : {size_t{0}, size_t{1000}, size_t{64 * 1024}, size_t{700 * 1024}}) {
        SCOPED_TRACE(size);
        const std::string name = "\\\\.\\pipe\\vellumine-image-" +
                                 std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(size);
        const HANDLE server = ::CreateNamedPipeW(
            reinterpret_cast<const wchar_t*>(Utf8ToUtf16(name).c_str()), PIPE_ACCESS_OUTBOUND,
            PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        std::string bytes;
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>('a' + i % 23));
        std::thread writer([&] {
            ::ConnectNamedPipe(server, nullptr);
            size_t done = 0;
            while (done < bytes.size()) {
                DWORD n = 0;
                if (!::WriteFile(server, bytes.data() + done,
                                 static_cast<DWORD>(bytes.size() - done), &n, nullptr))
                    break;
                done += n;
            }
            // Closing, not disconnecting, which would throw away what the reader has not read.
            ::FlushFileBuffers(server);
            ::CloseHandle(server);
        });
        std::string got;
        try {
            got = Text(ReadFileImage(name));
        } catch (const CException& e) {
            ADD_FAILURE() << "the pipe was not read: " << e.Reason();
        }
        writer.join();
        EXPECT_TRUE(got == bytes) << got.size() << " bytes read";
    }
}

// The Win32 error code of a failure to read path.
int FailureCode(const std::string& path) {
    try {
        ReadFileImage(path);
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName, path);
        EXPECT_STREQ(e.Reason(), "file");
        return e.m_nOsError;
    }
    ADD_FAILURE() << path << " was read";
    return 0;
}

// Where Linux gives ENOENT, EISDIR and ENOTDIR, Windows gives ERROR_FILE_NOT_FOUND for a missing
// file, ERROR_PATH_NOT_FOUND for a missing folder or a file taken as one, and
// ERROR_ACCESS_DENIED for a directory.
TEST_F(FileImage, FailuresCarryPathAndCode) {
    EXPECT_EQ(FailureCode(m_dir + "/missing.pdf"), test::MissingFileError().code);
    EXPECT_EQ(FailureCode(m_dir + "/missing/below.pdf"), test::MissingFolderError().code);
    EXPECT_EQ(FailureCode(m_dir), test::DirectoryError().code);
    EXPECT_EQ(FailureCode(Write("plain", "x") + "/below"), test::MissingFolderError().code);
}

TEST_F(FileImage, FileAsLongAsTheLimitIsAMemoryError) {
    // A file as long as the limit (sparse where the file system allows): its size alone
    // decides, nothing is read.
    const std::string path = Write("huge.pdf", "");
    std::filesystem::resize_file(test::PathOf(path), limits::kMaxFileSize);
    try {
        ReadFileImage(path);
        ADD_FAILURE() << "a file of " << limits::kMaxFileSize << " bytes was read";
    } catch (const CMemoryException& e) {
        EXPECT_STREQ(e.Reason(), "file size");
    }
}

}  // namespace
}  // namespace vellumine
