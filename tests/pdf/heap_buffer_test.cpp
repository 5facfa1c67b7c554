// CHeapBuffer keeps small sizes in pool blocks and large ones on the C heap; every resize,
// across that bound or within either side, keeps the bytes both sizes have.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "pdf/stream.h"
#include "program_limits.h"

namespace vellumine {
namespace {

constexpr size_t kMax = limits::kMaxPooledBlock;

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

TEST(HeapBuffer, MovesHandOverTheBlock) {
    for (size_t n : {size_t{45}, kMax + 100}) {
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
    }
}

}  // namespace
}  // namespace vellumine
