#include "platform/file_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/output.h"
#include "platform/read_fault.h"
#include "program_limits.h"
#include "support/scratch_files.h"

namespace vellumine {
namespace {

// The name of a file in the scratch directory, from its path.
std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string Text(const CFileImage& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

class FileImage : public test::ScratchFiles {
  protected:
    FileImage() : ScratchFiles("vellumine_image_") {}
};

TEST_F(FileImage, RegularFileIsMappedWithEveryByte) {
    // Binary bytes, and more than one page so that the mapping's length is not a page's.
    std::string bytes = std::string("%PDF-1.4\r\n\0\xff binary\n", 20) + std::string(9000, 'q');
    CFileImage image = ReadFileImage(Write("a.pdf", bytes));
    EXPECT_TRUE(image.IsMapped());
    EXPECT_EQ(Text(image), bytes);
    EXPECT_EQ(image[10], 0);
    EXPECT_EQ(image[11], 0xff);
    // The pages are read-only: no writable view is handed out.
    EXPECT_EQ(image.MutableData(), nullptr);
}

TEST_F(FileImage, WhatCannotBeMappedIsRead) {
    CFileImage empty = ReadFileImage(Write("empty.pdf", ""));
    EXPECT_FALSE(empty.IsMapped());
    EXPECT_TRUE(empty.empty());

    // A pipe has no length to map: it is read to its end.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string bytes = "%PDF-1.7\n" + std::string(1000, 'p') + "\n%%EOF\n";
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    CFileImage piped = ReadFileImage("/proc/self/fd/" + std::to_string(fds[0]));
    ::close(fds[0]);
    EXPECT_FALSE(piped.IsMapped());
    EXPECT_EQ(Text(piped), bytes);
}

// The system's reason for a failure to read path.
int FailureReason(const std::string& path) {
    try {
        ReadFileImage(path);
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName, path);
        return e.m_lOsError;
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

TEST_F(FileImage, TooLargeForTheImageIsMemoryError) {
    // A sparse file as long as the limit: the length alone decides, nothing is mapped or read.
    std::string path = Write("huge.pdf", "");
    ASSERT_EQ(::truncate(path.c_str(), limits::kMaxFileSize), 0);
    EXPECT_THROW(ReadFileImage(path), CMemoryException);
}

TEST_F(FileImage, BytesKeepTheirAddressWhenTheImageMoves) {
    CFileImage memory(std::vector<uint8_t>{'a', 'b', 'c'});
    ASSERT_NE(memory.MutableData(), nullptr);
    memory.MutableData()[1] = 'x';
    EXPECT_EQ(Text(memory), "axc");
    CFileImage mapped = ReadFileImage(Write("m.pdf", "mapped bytes"));
    ASSERT_TRUE(mapped.IsMapped());

    for (CFileImage* image : {&memory, &mapped}) {
        const uint8_t* at = image->data();
        const std::string before = Text(*image);
        CFileImage moved(std::move(*image));
        EXPECT_EQ(moved.data(), at);
        CFileImage assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.data(), at);
        EXPECT_EQ(Text(assigned), before);
    }
}

// The action SIGBUS has now.
struct sigaction BusAction() {
    struct sigaction now {};
    ::sigaction(SIGBUS, nullptr, &now);
    return now;
}

// True when SIGBUS has the same action as when `before` was taken. (The C library adds flags
// of its own when an action is set, so only the handler and its kind are compared.)
bool SameAction(const struct sigaction& before) {
    const struct sigaction now = BusAction();
    return now.sa_sigaction == before.sa_sigaction &&
           (now.sa_flags & SA_SIGINFO) == (before.sa_flags & SA_SIGINFO);
}

TEST_F(FileImage, FaultHandlerIsInstalledOnlyWhileAFileIsMapped) {
    // Whatever was there before (the default action, or a sanitizer runtime's handler).
    const struct sigaction before = BusAction();
    {
        CFileImage first = ReadFileImage(Write("1.pdf", "one"));
        EXPECT_FALSE(SameAction(before));
        EXPECT_NE(BusAction().sa_flags & SA_SIGINFO, 0);
        {
            CFileImage second = ReadFileImage(Write("2.pdf", "two"));
            EXPECT_FALSE(SameAction(before));
        }
        // The first file is still mapped.
        EXPECT_FALSE(SameAction(before));
        first = CFileImage();
        EXPECT_TRUE(SameAction(before));
    }
    // A file read into memory needs no handler.
    CFileImage empty = ReadFileImage(Write("e.pdf", ""));
    EXPECT_TRUE(SameAction(before));
}

TEST_F(FileImage, FilesBeyondTheHandlersSlotsAreRead) {
    std::vector<CFileImage> images;
    for (int i = 0; i < limits::kMaxMappedFiles; ++i) {
        images.push_back(
            ReadFileImage(Write("f" + std::to_string(i), "file " + std::to_string(i))));
        EXPECT_TRUE(images.back().IsMapped()) << i;
    }
    CFileImage extra = ReadFileImage(Write("extra", "one more"));
    EXPECT_FALSE(extra.IsMapped());
    EXPECT_EQ(Text(extra), "one more");
    // A freed slot is used again.
    images.erase(images.begin());
    CFileImage again = ReadFileImage(Write("again", "mapped again"));
    EXPECT_TRUE(again.IsMapped());
    EXPECT_EQ(Text(again), "mapped again");
}

// Reads byte at of image after the file has been cut to a few bytes; the page holding it is
// gone, so the read faults.
void TouchAfterTruncate(const std::string& path, const CFileImage& image, size_t at) {
    if (::truncate(path.c_str(), 3) != 0) return;
    volatile uint8_t byte = image[at];
    (void)byte;
}

constexpr size_t kPastTheCut = 3 * 4096 + 5;

TEST_F(FileImage, TruncatedFileEndsTheRunAsAnUnreadableFile) {
    const std::string name = "cut.pdf";
    const std::string path = m_dir + "/" + name;
    const std::string unreadable = path + ": Input/output error\n";
    const std::string failed = "Failed to open file " + path + "\n";
    // The notes of the running step live around the read; what follows the file's message.
    // The innermost note counts, and a note that has ended is not written.
    const struct {
        const char* name;
        std::vector<std::string> notes;  // nested, outermost first
        int ended;                       // how many of the innermost ones end before the read
        std::string written;
    } cases[] = {
        {"no note", {}, 0, unreadable},
        {"the open step's note", {failed}, 0, unreadable + failed},
        {"innermost note", {"outer\n", "inner\n"}, 0, unreadable + "inner\n"},
        {"ended note", {"outer\n", "inner\n"}, 1, unreadable + "outer\n"},
    };
    for (const auto& c : cases) {
        Write(name, std::string(5 * 4096, 'c'));
        EXPECT_EXIT(
            {
                std::vector<std::unique_ptr<CReadFaultNote>> notes;
                for (const std::string& text : c.notes)
                    notes.push_back(std::make_unique<CReadFaultNote>(text));
                for (int i = 0; i < c.ended; ++i)
                    notes.pop_back();
                CFileImage image = ReadFileImage(path);
                TouchAfterTruncate(path, image, kPastTheCut);
            },
            ::testing::ExitedWithCode(1), ::testing::Eq(c.written))
            << c.name;
    }
}

TEST_F(FileImage, CollectedOutputGoesOutBeforeTheFaultEndsTheRun) {
    const std::string path = m_dir + "/cut.pdf";
    const std::string outPath = m_dir + "/out.txt";
    const std::string longLine = std::string(70000, 'l') + "\n";  // more than one buffer
    const struct {
        const char* name;
        std::string written;
        bool closed;
        std::string inFile;
    } cases[] = {
        {"collected lines", "one\ntwo\n", false, "one\r\ntwo\r\n"},
        {"partly written already", longLine, false, std::string(70000, 'l') + "\r\n"},
        {"closed output is not written twice", "one\n", true, "one\r\n"},
        {"nothing collected", "", false, ""},
    };
    for (const auto& c : cases) {
        Write(NameOf(path), std::string(5 * 4096, 'c'));
        Write(NameOf(outPath), "");
        EXPECT_EXIT(
            {
                CFileOutput output(::open(outPath.c_str(), O_WRONLY | O_TRUNC));
                output.Write(
                    {reinterpret_cast<const uint8_t*>(c.written.data()), c.written.size()});
                if (c.closed) output.Close();
                CFileImage image = ReadFileImage(path);
                TouchAfterTruncate(path, image, kPastTheCut);
            },
            ::testing::ExitedWithCode(1), ::testing::Eq(path + ": Input/output error\n"))
            << c.name;
        std::ifstream in(outPath, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, c.inFile) << c.name;
    }
}

TEST_F(FileImage, OtherBusErrorsAreNotTakenForTheFile) {
    const std::string path = Write("cut.pdf", std::string(5 * 4096, 'c'));
    const std::string other = Write("other.pdf", std::string(5 * 4096, 'o'));
    // In the child the previous action is the default one, so that what passes the handler
    // by ends the process with the signal (a sanitizer runtime installs its own otherwise).
    EXPECT_EXIT(
        {
            ::signal(SIGBUS, SIG_DFL);
            CFileImage image = ReadFileImage(path);
            ::raise(SIGBUS);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            ::signal(SIGBUS, SIG_DFL);
            CFileImage image = ReadFileImage(path);
            // A mapping the program did not register, cut short the same way.
            int fd = ::open(other.c_str(), O_RDONLY);
            void* raw = ::mmap(nullptr, 5 * 4096, PROT_READ, MAP_PRIVATE, fd, 0);
            if (raw == MAP_FAILED || ::truncate(other.c_str(), 3) != 0) ::_exit(2);
            volatile uint8_t byte = static_cast<const uint8_t*>(raw)[kPastTheCut];
            (void)byte;
            ::_exit(3);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace vellumine
