#include "platform/file_image.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/exceptions.h"
#include "program_limits.h"
#include "support/scratch_files.h"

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
        std::string bytes;
    } cases[] = {
        {"binary bytes", std::string("%PDF-1.4\r\n\0\xff binary\n", 20)},
        {"one byte", "x"},
        // Longer than the step a file without a size is read in.
        {"several hundred kilobytes", std::string(300 * 1024 + 7, 'q') + "\n%%EOF\n"},
    };
    for (const auto& c : cases) {
        const CByteBuffer image = ReadFileImage(Write("a.pdf", c.bytes));
        EXPECT_TRUE(Text(image) == c.bytes) << c.name << ": " << image.size() << " bytes read";
    }
}

TEST_F(FileImage, EmptyFilesAndDevicesGiveAnEmptyImage) {
    EXPECT_TRUE(ReadFileImage(Write("empty.pdf", "")).empty());
    EXPECT_TRUE(ReadFileImage("/dev/null").empty());
}

// A pipe has no size: it is read to its end, here longer than a pipe holds at once, so that
// the reader has to wait for the writer.
TEST_F(FileImage, PipeIsReadToItsEnd) {
    for (const size_t size : {size_t{0}, size_t{1000}, size_t{64 * 1024}, size_t{700 * 1024}}) {
        SCOPED_TRACE(size);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string bytes;
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>('a' + i % 23));
        std::thread writer([&] {
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(fds[1]);
        });
        std::string got;
        try {
            got = Text(ReadFileImage("/proc/self/fd/" + std::to_string(fds[0])));
        } catch (const CException& e) {
            ADD_FAILURE() << "the pipe was not read: " << e.Reason();
        }
        writer.join();
        ::close(fds[0]);
        EXPECT_TRUE(got == bytes) << got.size() << " bytes read";
    }
}

// The system's reason for a failure to read path.
int FailureReason(const std::string& path) {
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

TEST_F(FileImage, FailuresCarryPathAndReason) {
    EXPECT_EQ(FailureReason(m_dir + "/missing.pdf"), ENOENT);
    EXPECT_EQ(FailureReason(m_dir + "/missing/below.pdf"), ENOENT);
    EXPECT_EQ(FailureReason(m_dir), EISDIR);
    EXPECT_EQ(FailureReason(Write("plain", "x") + "/below"), ENOTDIR);
}

TEST_F(FileImage, FileAsLongAsTheLimitIsAMemoryError) {
    // A sparse file as long as the limit: its size alone decides, nothing is read.
    const std::string path = Write("huge.pdf", "");
    ASSERT_EQ(::truncate(path.c_str(), limits::kMaxFileSize), 0);
    try {
        ReadFileImage(path);
        ADD_FAILURE() << "a file of " << limits::kMaxFileSize << " bytes was read";
    } catch (const CMemoryException& e) {
        EXPECT_STREQ(e.Reason(), "file size");
    }
}

}  // namespace
}  // namespace vellumine
