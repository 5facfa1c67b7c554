// CHeapBuffer keeps small sizes in pool blocks, large ones on the C heap and the largest in
// regions mapped for huge pages; every resize, across those bounds or within one kind, keeps
// the bytes both sizes have, also when no region can be mapped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pdf/stream.h"
#include "program_limits.h"
#include "support/mapping_seam.h"

namespace vellumine {
namespace {

constexpr size_t kMax = limits::kMaxPooledBlock;
constexpr size_t kMapped = limits::kMinMappedBuffer;

uint8_t ByteAt(size_t i) {
    return static_cast<uint8_t>(i * 7 + 3);
}

TEST(HeapBuffer, ResizeKeepsTheCommonBytesAcrossThePoolBound) {
    const size_t steps[] = {1,      8,        9,        kMax - 1, kMax,     kMax + 1,
                            100000, 3 * kMax, kMax + 1, kMax,     kMax - 8, 40,
                            41,     1,        200000,   0,        kMax};
    CHeapBuffer buffer;
    size_t filled = 0;  // bytes that hold ByteAt(i)
    for (size_t n : steps) {
        SCOPED_TRACE(::testing::Message() << buffer.size() << " -> " << n);
        buffer.Resize(n);
        ASSERT_EQ(buffer.size(), n);
        ASSERT_EQ(buffer.data() == nullptr, n == 0);
        filled = std::min(filled, n);
        for (size_t i = 0; i < filled; ++i)
            ASSERT_EQ(buffer.data()[i], ByteAt(i)) << i;
        for (size_t i = filled; i < n; ++i)
            buffer.data()[i] = ByteAt(i);
        filled = n;
    }
}

struct CResizeStep {
    size_t size;
    bool refuse;  // mapping is refused from this step on
    bool mapped;  // the buffer is a mapped region afterwards (where large buffers are mapped)
};

// Steps up to and down from the mapped sizes, through every other kind; a region that grows
// moves, one that shrinks stays. A mapping refused makes the bytes of a buffer not yet mapped
// go to the C heap; a region already held still grows, by moving its pages, and shrinks in
// place.
TEST(HeapBuffer, ResizeKeepsTheCommonBytesAcrossTheMappingBound) {
    const std::vector<CResizeStep> mapping = {
        {kMapped - 1, false, false}, {kMapped, false, true},
        {kMapped + 1, false, true},  {3 * kMapped + 4097, false, true},
        {2 * kMapped, false, true},  {kMapped - 4096, false, false},
        {100, false, false},         {kMapped + 5, false, true},
        {kMax + 1, false, false},    {2 * kMapped + 77, false, true}};
    const std::vector<CResizeStep> refused = {
        {kMax + 1, true, false},    {kMapped, true, false}, {3 * kMapped + 1, true, false},
        {kMapped + 9, true, false}, {40, true, false},      {2 * kMapped, true, false}};
    const std::vector<CResizeStep> refusedMidway = {
        {kMapped + 1, false, true}, {3 * kMapped + 4097, false, true}, {2 * kMapped, true, true},
        {4 * kMapped, true, true},  {kMapped + 3, true, true},         {kMapped - 1, true, false},
        {kMapped * 2, true, false}, {kMapped * 3, false, true}};
    std::vector<uint8_t> reference(4 * kMapped + 4097);
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i] = ByteAt(i);

    for (const auto* steps : {&mapping, &refused, &refusedMidway}) {
        test::MappingSeam seam(false);
        CHeapBuffer buffer;
        size_t filled = 0;
        for (const CResizeStep& step : *steps) {
            SCOPED_TRACE(::testing::Message() << buffer.size() << " -> " << step.size);
            seam.Refuse(step.refuse);
            buffer.Resize(step.size);
            ASSERT_EQ(buffer.size(), step.size);
            EXPECT_EQ(buffer.IsMapped(), kMapLargeBuffers && step.mapped);
            filled = std::min(filled, step.size);
            ASSERT_EQ(std::memcmp(buffer.data(), reference.data(), filled), 0);
            std::memcpy(buffer.data(), reference.data(), step.size);
            filled = step.size;
        }
        buffer.Resize(0);
        EXPECT_FALSE(buffer.IsMapped());
        EXPECT_TRUE(seam.AllUnmapped());
    }
}

TEST(HeapBuffer, MovesHandOverTheBlock) {
    for (size_t n : {size_t{45}, kMax + 100, kMapped + 100}) {
        CHeapBuffer a;
        a.Resize(n);
        a.data()[n - 1] = 0x77;
        const uint8_t* p = a.data();
        CHeapBuffer b(std::move(a));
        EXPECT_EQ(a.data(), nullptr);
        EXPECT_EQ(a.size(), 0u);
        EXPECT_EQ(b.data(), p);
        CHeapBuffer c;
        c.Resize(kMax + 1 - n % 2);  // goes to b in the exchange, which releases it
        c = std::move(b);
        EXPECT_EQ(c.data(), p);
        EXPECT_EQ(c.size(), n);
        EXPECT_EQ(c.data()[n - 1], 0x77);
        EXPECT_EQ(c.IsMapped(), kMapLargeBuffers && n >= kMapped);
    }
}

// CopyOf takes a pool block at once for an empty buffer; every other case resizes. Either way
// the buffer ends as Resize and a copy leave it: the size, the bytes, the kind of memory, and
// (for a buffer that held bytes before) the old block given back, which a later copy of the
// same size reuses.
TEST(HeapBuffer, CopyOfLeavesWhatResizeAndACopyLeave) {
    std::vector<uint8_t> source(kMapped + 200);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = ByteAt(i + 11);
    const size_t sizes[] = {0, 1, 7, 8, kMax - 1, kMax, kMax + 1, 20000, kMapped + 200};
    for (size_t before : {size_t{0}, size_t{1}, size_t{40}, kMax, kMax + 1, kMapped + 5}) {
        for (size_t n : sizes) {
            SCOPED_TRACE(::testing::Message() << before << " -> " << n);
            CHeapBuffer copied, resized;
            copied.Resize(before);
            resized.Resize(before);
            copied.CopyOf(source.data(), n);
            resized.Resize(n);
            if (n) std::memcpy(resized.data(), source.data(), n);
            ASSERT_EQ(copied.size(), n);
            ASSERT_EQ(copied.data() == nullptr, n == 0);
            EXPECT_EQ(copied.IsMapped(), resized.IsMapped());
            if (n) {
                EXPECT_EQ(std::memcmp(copied.data(), resized.data(), n), 0);
            }
        }
    }
    // A pool block given back by a copy into a buffer that held one is the next block of its
    // class the pool hands out.
    if (!kPoolObjectBlocks) GTEST_SKIP() << "blocks come from the C heap";
    CHeapBuffer held;
    held.Resize(40);
    const uint8_t* old = held.data();
    held.CopyOf(source.data(), 300);
    CHeapBuffer next;
    next.CopyOf(source.data(), 40);
    EXPECT_EQ(next.data(), old);
}

}  // namespace
}  // namespace vellumine
