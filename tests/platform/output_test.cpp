#include "platform/output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vellumine {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A temporary file that the output under test writes to, read back by name.
class OutputFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "vellumine_outputXXXXXX";
        m_path.assign(pattern.begin(), pattern.end());
        m_path.push_back(0);
        m_fd = ::mkstemp(m_path.data());
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override { ::unlink(m_path.data()); }

    std::string Contents() const {
        std::ifstream in(m_path.data(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    off_t SizeOnDisk() const {
        struct stat st {};
        ::stat(m_path.data(), &st);
        return st.st_size;
    }

    std::vector<char> m_path;
    int m_fd = -1;  // handed to the CFileOutput under test, which closes it
};

const struct {
    const char* name;
    std::string in;
    std::string out;
} kMappingCases[] = {
    {"empty", "", ""},
    {"no line feed", "abc", "abc"},
    {"line feed alone", "\n", "\r\n"},
    {"line feeds inside and at the end", "one\ntwo\n", "one\r\ntwo\r\n"},
    {"carriage return kept, line feed still mapped", "a\r\nb", "a\r\r\nb"},
    {"blank lines", "\n\n", "\r\n\r\n"},
    {"zero and high bytes pass through", std::string("\0\x85\xff\x0a\x0d", 5),
     std::string("\0\x85\xff\x0d\x0a\x0d", 6)},
};

TEST(MemoryOutput, MapsLineFeedsAsTextMode) {
    for (const auto& c : kMappingCases) {
        CMemoryOutput out;
        out.Write(Bytes(c.in));
        EXPECT_EQ(out.Close(), 0);
        EXPECT_TRUE(out.m_bClosed);
        EXPECT_EQ(out.m_data, c.out) << c.name;
    }
}

TEST_F(OutputFile, MapsLineFeedsAsTextMode) {
    std::string all_in, all_out;
    for (const auto& c : kMappingCases) {
        all_in += c.in;
        all_out += c.out;
    }
    CFileOutput out(m_fd);
    // Written case by case, so that a mapping split across calls shows too.
    for (const auto& c : kMappingCases)
        out.Write(Bytes(c.in));
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(Contents(), all_out);
}

TEST_F(OutputFile, BuffersSmallWritesUntilClose) {
    CFileOutput out(m_fd);
    for (int i = 0; i < 100; ++i)
        out.Write(Bytes("line\n"));
    // Nothing reaches the file while the buffer has room.
    EXPECT_EQ(SizeOnDisk(), 0);
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(SizeOnDisk(), 600);
}

TEST_F(OutputFile, LargeWritesAcrossManyBuffersKeepEveryByte) {
    // 300 000 bytes with a line feed every seventh byte, written in chunks of odd sizes
    // so that a line feed falls at every position of the buffer's edge sooner or later.
    std::string in, expected;
    for (int i = 0; i < 300000; ++i) {
        char c = i % 7 == 6 ? '\n' : static_cast<char>('a' + i % 26);
        in.push_back(c);
        if (c == '\n') expected.push_back('\r');
        expected.push_back(c);
    }
    CFileOutput out(m_fd);
    size_t at = 0, chunk = 1;
    while (at < in.size()) {
        size_t n = std::min(chunk, in.size() - at);
        out.Write(Bytes(in.substr(at, n)));
        at += n;
        chunk = chunk * 3 % 70001 + 1;
    }
    // A single write far larger than the buffer.
    out.Write(Bytes(in));
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(Contents(), expected + expected);
}

// A line written with WriteLine goes out as Write gives the line and a line feed: the same
// bytes, and the same flushes, so that the file holds the same after every call. The lines
// vary in length so that the buffer's edge falls at every kind of place: inside a line,
// just before its end, between the line and its line feed; some hold line feeds of their own.
TEST_F(OutputFile, WriteLineWritesAsWriteWithALineFeed) {
    std::string pattern = ::testing::TempDir() + "vellumine_outputXXXXXX";
    std::vector<char> otherPath(pattern.begin(), pattern.end());
    otherPath.push_back(0);
    const int otherFd = ::mkstemp(otherPath.data());
    ASSERT_GE(otherFd, 0);
    auto sizeOf = [](const char* path) {
        struct stat st {};
        ::stat(path, &st);
        return st.st_size;
    };
    // "first" makes the buffer and leaves seven bytes in it; the lines after it fill the
    // 64 KiB buffer to its last byte, each taking less than half the room left, and an empty
    // line and a short one follow where no room is left.
    std::vector<std::string> lines = {"first"};
    for (size_t n : {32000, 16000, 8000, 4000, 2000, 1000, 1000, 700, 400, 200, 100, 50, 25, 12, 5,
                     2, 0, 0, 1})
        lines.push_back(std::string(n, 'f'));
    for (const char* line : {"", "a\nb", "\n"})
        lines.push_back(line);
    for (size_t n : {32766, 32767, 32768})
        lines.push_back(std::string(n, 'x'));
    size_t length = 1;
    for (int i = 0; i < 400; ++i) {
        std::string line(length, static_cast<char>('a' + i % 26));
        if (i % 5 == 0) line[length / 2] = '\n';
        lines.push_back(line);
        length = length * 7 % 4099 + 1;
    }
    {
        CFileOutput byLine(m_fd);
        CFileOutput byWrite(otherFd);
        for (size_t i = 0; i < lines.size(); ++i) {
            byLine.WriteLine(Bytes(lines[i]));
            byWrite.Write(Bytes(lines[i] + "\n"));
            ASSERT_EQ(SizeOnDisk(), sizeOf(otherPath.data())) << "after line " << i;
        }
        EXPECT_EQ(byLine.Close(), 0);
        EXPECT_EQ(byWrite.Close(), 0);
        // Nothing is written once the output is closed.
        byLine.WriteLine(Bytes("late"));
    }
    std::ifstream in(otherPath.data(), std::ios::binary);
    const std::string other{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(otherPath.data());
    EXPECT_GT(other.size(), 100000u);
    EXPECT_EQ(Contents(), other);
}

TEST(MemoryOutput, WriteLineEndsTheLineAsTextMode) {
    CMemoryOutput out;
    out.WriteLine(Bytes("one"));
    out.WriteLine(Bytes(""));
    out.WriteLine(Bytes("two\nthree"));
    EXPECT_EQ(out.m_data, "one\r\n\r\ntwo\r\nthree\r\n");
}

TEST_F(OutputFile, DestructorFlushesWhatWasNotClosed) {
    {
        CFileOutput out(m_fd);
        out.Write(Bytes("tail\n"));
    }
    EXPECT_EQ(Contents(), "tail\r\n");
}

TEST_F(OutputFile, SecondCloseLeavesOtherDescriptorsAlone) {
    CFileOutput out(m_fd);
    out.Write(Bytes("x"));
    EXPECT_EQ(out.Close(), 0);
    // The descriptor number is free again; whatever reuses it must survive another Close.
    int reused = ::open(m_path.data(), O_RDONLY);
    ASSERT_GE(reused, 0);
    EXPECT_EQ(out.Close(), 0);
    out.Write(Bytes("ignored"));
    const int copy = ::dup(reused);  // only an open descriptor can be copied
    EXPECT_GE(copy, 0);
    if (copy >= 0) ::close(copy);
    ::close(reused);
    EXPECT_EQ(Contents(), "x");
}

TEST(FileOutput, FullDeviceFailsAtClose) {
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "/dev/full not available";
    CFileOutput out(fd);
    out.Write(Bytes("text that cannot be stored\n"));
    EXPECT_EQ(out.Close(), ENOSPC);
    // The failure stays the answer.
    EXPECT_EQ(out.Close(), ENOSPC);
}

TEST(FileOutput, FirstErrorIsRememberedAcrossLaterWrites) {
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "/dev/full not available";
    CFileOutput out(fd);
    std::string big(200000, 'z');
    out.Write(Bytes(big));  // fills the buffer several times: the first flush fails
    out.Write(Bytes(big));
    EXPECT_EQ(out.Close(), ENOSPC);
}

TEST(FileOutput, NothingWrittenClosesCleanly) {
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "/dev/full not available";
    CFileOutput out(fd);
    EXPECT_EQ(out.Close(), 0);
}

TEST(FileOutput, ClosedDescriptorReportsBadDescriptor) {
    // The number of a descriptor just closed.
    const int fd = ::dup(STDERR_FILENO);
    ASSERT_GE(fd, 0);
    ::close(fd);
    CFileOutput out(fd);
    out.Write(Bytes("lost\n"));
    EXPECT_EQ(out.Close(), EBADF);
}

}  // namespace
}  // namespace vellumine
