/*
 * Checks how an owning byte buffer keeps, drops or hands over its bytes when it is resized, reset,
 * moved or refused memory. Filled buffers come from Holding, and Contents copies one back into a
 * string for comparison. Each test builds its own buffers, so they share no state and need no
 * order.
 */
#include "platform/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "pdf/pdf_test_support.h"
#include "support/outcome.h"
#include "support/sanitizers.h"

namespace vellumine {
namespace {

using test::kMemory;

std::string Contents(const CByteBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

CByteBuffer Holding(std::string_view bytes) {
    CByteBuffer b(bytes.size());
    std::memcpy(b.data(), bytes.data(), bytes.size());
    return b;
}

TEST(ByteBuffer, ResizeKeepsTheBytesBothSizesHave) {
    const std::string bytes = testing::Pattern(1000, 5);
    CByteBuffer b = Holding(bytes);
    b.Resize(1 << 20);  // large enough for the heap to move or map it
    ASSERT_EQ(b.size(), size_t{1} << 20);
    // Only the first 1000 bytes are compared; nothing is asked of those that growing added.
    EXPECT_EQ(std::memcmp(b.data(), bytes.data(), bytes.size()), 0);
    b.Resize(10);
    EXPECT_EQ(Contents(b), bytes.substr(0, 10));
    b.Resize(0);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.data(), nullptr);
    b.Resize(3);  // from nothing
    EXPECT_EQ(b.size(), 3u);
    EXPECT_NE(b.data(), nullptr);
}

TEST(ByteBuffer, ResetHoldsTheNewSizeAndZeroHoldsNothing) {
    CByteBuffer b = Holding("abc");
    b.Reset(5000);
    EXPECT_EQ(b.size(), 5000u);
    EXPECT_NE(b.data(), nullptr);
    b.Reset(0);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_TRUE(CByteBuffer().empty());
    EXPECT_TRUE(CByteBuffer(0).empty());
}

TEST(ByteBuffer, MovingLeavesTheSourceEmpty) {
    CByteBuffer a = Holding("payload");
    // Taken before the move, since a gives null afterwards; the same address in b shows that the
    // block changed hands without a copy.
    const uint8_t* p = a.data();
    CByteBuffer b(std::move(a));
    EXPECT_EQ(b.data(), p);
    EXPECT_EQ(Contents(b), "payload");
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): what a move leaves is the point
    EXPECT_EQ(a.data(), nullptr);
    CByteBuffer c = Holding("other");
    // The target already holds bytes here, so assignment has to replace "other" as well as empty
    // b.
    c = std::move(b);
    EXPECT_EQ(Contents(c), "payload");
    EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
}

// More than any machine has: the heap refuses it. AddressSanitizer's allocator stops the
// program on such a request instead of refusing it.
TEST(ByteBuffer, MemoryRunningOutThrowsAndResizeKeepsTheOldBytes) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's heap stops the program";
    constexpr size_t kTooMuch = size_t{1} << 50;
    CByteBuffer b = Holding("kept");
    EXPECT_TRUE(testing::EndsAs(kMemory, [&] { b.Resize(kTooMuch); }));
    EXPECT_EQ(Contents(b), "kept");
    // Comes after the Resize check because a refused Reset, unlike a refused Resize, loses "kept"
    // and leaves the buffer empty.
    EXPECT_TRUE(testing::EndsAs(kMemory, [&] { b.Reset(kTooMuch); }));
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(testing::EndsAs(kMemory, [&] { CByteBuffer{kTooMuch}; }));
}

}  // namespace
}  // namespace vellumine
