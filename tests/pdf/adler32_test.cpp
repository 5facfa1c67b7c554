// Every checksum kernel the processor runs, and the one Adler32 picks, against zlib's own
// adler32 over lengths around the vector widths, the reduction blocks and the tail handling.
#include "pdf/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vellumine {
namespace {

uint32_t ZlibAdler32(uint32_t adler, const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(adler32_z(adler, p, n));
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (uint8_t& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<uint8_t>(seed >> 23);
    }
    return out;
}

// Lengths on both sides of the 16- and 32-byte chunks, of zlib's 5552-byte reduction block
// and its multiples, of the vector kernels' 1024-chunk blocks (16 KiB and 32 KiB), and beyond
// 64 KiB.
const size_t kLengths[] = {0,     1,     2,     7,     8,     15,    16,    17,    31,
                           32,    33,    47,    63,    64,    65,    100,   5551,  5552,
                           5553,  11104, 11105, 16383, 16384, 16385, 16399, 32767, 32768,
                           32769, 49151, 65535, 65536, 65537, 200003};

TEST(Adler32, KernelsIncludeThePortableOneAndTheChosenOneIsAmongThem) {
    const auto kernels = Adler32Kernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_STREQ(kernels.front().m_pName, "scalar");
    // The dispatcher runs the last (fastest) kernel; its results must be that kernel's.
    const std::vector<uint8_t> data = RandomBytes(1000, 5);
    EXPECT_EQ(Adler32(1, data.data(), data.size()),
              kernels.back().m_pCompute(1, data.data(), data.size()));
}

TEST(Adler32, EveryKernelMatchesZlib) {
    // All 0xFF bytes make the largest sums a block can reach before it is reduced; random
    // bytes catch wrong weights; a rising ramp catches a chunk taken in the wrong order.
    std::vector<std::pair<const char*, std::vector<uint8_t>>> contents;
    const size_t longest = kLengths[std::size(kLengths) - 1];
    contents.emplace_back("0xFF", std::vector<uint8_t>(longest, 0xFF));
    contents.emplace_back("random", RandomBytes(longest, 77));
    std::vector<uint8_t> ramp(longest);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i);
    contents.emplace_back("ramp", std::move(ramp));

    for (const CAdler32Kernel& kernel : Adler32Kernels()) {
        for (const auto& [what, data] : contents) {
            for (size_t n : kLengths) {
                SCOPED_TRACE(::testing::Message() << kernel.m_pName << ", " << what << ", " << n);
                EXPECT_EQ(kernel.m_pCompute(1, data.data(), n), ZlibAdler32(1, data.data(), n));
            }
        }
    }
}

TEST(Adler32, EveryKernelContinuesFromAnEarlierSum) {
    // Starting sums near the modulus, from earlier 0xFF bytes, and at odd start addresses, so
    // that unaligned loads and the folding of a non-trivial starting a and b are covered.
    const std::vector<uint8_t> ff(70000, 0xFF);
    const std::vector<uint8_t> data = RandomBytes(70000, 3);
    const uint32_t starts[] = {1, ZlibAdler32(1, ff.data(), 5551), ZlibAdler32(1, ff.data(), 70000),
                               (65520u << 16) | 65520u, 0};
    for (const CAdler32Kernel& kernel : Adler32Kernels()) {
        for (const std::vector<uint8_t>* bytes : {&ff, &data}) {
            for (uint32_t start : starts) {
                for (size_t offset : {1, 3, 17}) {
                    for (size_t n : {size_t{5}, size_t{33}, size_t{1000}, size_t{65537}}) {
                        SCOPED_TRACE(::testing::Message()
                                     << kernel.m_pName << (bytes == &ff ? ", 0xFF" : ", random")
                                     << ", start " << start << ", offset " << offset << ", " << n);
                        EXPECT_EQ(kernel.m_pCompute(start, bytes->data() + offset, n),
                                  ZlibAdler32(start, bytes->data() + offset, n));
                    }
                }
            }
        }
        // A checksum taken in two pieces is the checksum of the whole.
        for (size_t split : {size_t{0}, size_t{1}, size_t{31}, size_t{5552}, size_t{40000}}) {
            SCOPED_TRACE(::testing::Message() << kernel.m_pName << ", split at " << split);
            const uint32_t first = kernel.m_pCompute(1, data.data(), split);
            EXPECT_EQ(kernel.m_pCompute(first, data.data() + split, data.size() - split),
                      ZlibAdler32(1, data.data(), data.size()));
        }
    }
}

TEST(Adler32, ReadsNothingOutsideTheBuffer) {
    // Buffers that end where their own allocation ends: a kernel reading past the end (or,
    // for its last partial chunk, before the start) is caught by the address sanitizer, and
    // a short buffer's bytes must be exactly its own.
    for (const CAdler32Kernel& kernel : Adler32Kernels()) {
        for (size_t n : {1, 15, 16, 17, 31, 33, 63, 95}) {
            SCOPED_TRACE(::testing::Message() << kernel.m_pName << ", " << n);
            const std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
            for (size_t i = 0; i < n; ++i)
                exact[i] = static_cast<uint8_t>(0xF0 + i);
            EXPECT_EQ(kernel.m_pCompute(1, exact.get(), n), ZlibAdler32(1, exact.get(), n));
        }
    }
}

}  // namespace
}  // namespace vellumine
