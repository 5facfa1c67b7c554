// Reading the input file: every byte as it is (no text mode), names outside ASCII, files
// without a size read to their end, failures with the system's code, and the size bound.
#include "platform/file_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/exceptions.h"
#include "program_limits.h"
#include "support/devices.h"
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
        // Longer than the step a file without a size is read in.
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
    EXPECT_TRUE(ReadFileImage(test::NullDevice()).empty());
}

// A pipe has no size: it is read to its end, here longer than a pipe holds at once, so that
// the reader has to wait for the writer. Its end is the writer closing it.
TEST_F(FileImage, PipeIsReadToItsEnd) {
    for (const size_t size : {size_t{0}, size_t{1000}, size_t{64 * 1024}, size_t{700 * 1024}}) {
        SCOPED_TRACE(size);
        std::string bytes;
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>('a' + i % 23));
        const std::optional<std::string> got =
            test::ReadThroughPipe(bytes, [](const std::string& pipe) {
                try {
                    return Text(ReadFileImage(pipe));
                } catch (const CException& e) {
                    ADD_FAILURE() << "the pipe was not read: " << e.Reason();
                    return std::string();
                }
            });
        ASSERT_TRUE(got) << "no pipe could be made";
        EXPECT_TRUE(*got == bytes) << got->size() << " bytes read";
    }
}

// The system's code of a failure to read path.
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

// The codes differ by system: Linux gives ENOENT, EISDIR and ENOTDIR; Windows gives
// ERROR_FILE_NOT_FOUND for a missing file, ERROR_PATH_NOT_FOUND for a missing folder or a file
// taken as one, and ERROR_ACCESS_DENIED for a directory.
TEST_F(FileImage, FailuresCarryPathAndCode) {
    EXPECT_EQ(FailureCode(m_dir + "/missing.pdf"), test::MissingFileError().code);
    EXPECT_EQ(FailureCode(m_dir + "/missing/below.pdf"), test::MissingFolderError().code);
    EXPECT_EQ(FailureCode(m_dir), test::DirectoryError().code);
    EXPECT_EQ(FailureCode(Write("plain", "x") + "/below"), test::NotADirectoryError().code);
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
