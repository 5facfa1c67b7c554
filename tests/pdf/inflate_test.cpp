// InflateData takes two ways: streams with a small size hint go through the per-thread scratch
// buffer and are copied out, the others into a heap block that doubles. Both must give the
// same bytes and the same failures, also where a small stream outgrows the scratch buffer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdf/pdf_test_support.h"
#include "pdf/stream.h"
#include "program_limits.h"
#include "support/mapping_seam.h"

namespace vellumine {
namespace {

using testing::Pattern;

using testing::ThrowsPDF;

std::string Deflate(std::string_view data) {
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    const int r = compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                            reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
    EXPECT_EQ(r, Z_OK);
    out.resize(n);
    return out;
}

std::string Inflate(const std::string& packed, size_t hint) {
    CHeapBuffer out = InflateData(testing::Bytes(packed), packed.size(), hint);
    EXPECT_EQ(out.size() == 0, out.data() == nullptr);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

constexpr size_t kScratch = limits::kInflateScratchSize;
constexpr size_t kSmallHint = limits::kSmallInflateHint;
constexpr size_t kBlock = limits::kMinInflateBlock;

TEST(Inflate, EveryHintGivesTheSameBytesAroundTheScratchAndBlockBounds) {
    const size_t sizes[] = {0,
                            1,
                            45,
                            kSmallHint,
                            kScratch - 1,
                            kScratch,
                            kScratch + 1,
                            2 * kScratch,
                            2 * kScratch + 1,
                            kBlock - 1,
                            kBlock,
                            kBlock + 1,
                            2 * kBlock + 1,
                            5 * kScratch + 17};
    const size_t hints[] = {0,        1,          kSmallHint - 1, kSmallHint, kSmallHint + 1, 8192,
                            kScratch, kBlock - 1, kBlock,         kBlock + 1, 4 * kScratch};
    for (size_t size : sizes) {
        const std::string plain = Pattern(size, static_cast<uint32_t>(size) + 3);
        const std::string packed = Deflate(plain);
        for (size_t hint : hints) {
            SCOPED_TRACE(::testing::Message() << size << " bytes, hint " << hint);
            const std::string got = Inflate(packed, hint);
            ASSERT_EQ(got.size(), size);
            EXPECT_TRUE(got == plain);
        }
    }
}

// A small stream's bytes are its own: decoding the next stream, which reuses the scratch
// buffer, leaves them as they were.
TEST(Inflate, SmallResultsDoNotShareTheScratchBuffer) {
    const std::string plain[] = {Pattern(300, 1), Pattern(kScratch, 2), Pattern(200, 3)};
    std::vector<CHeapBuffer> results;
    for (const std::string& p : plain) {
        const std::string packed = Deflate(p);
        results.push_back(InflateData(testing::Bytes(packed), packed.size(), 0));
    }
    EXPECT_NE(results[0].data(), results[2].data());
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(results[i].size(), plain[i].size()) << i;
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(results[i].data()),
                                results[i].size()) == plain[i])
            << i;
    }
}

// A stream that decodes to several huge pages lands in a mapped region whatever its hint:
// from the scratch buffer through a heap block that doubles into a region, straight into a
// region that shrinks at the end, or on the heap when no region can be mapped.
TEST(Inflate, LargeResultsAreMappedFromEveryHint) {
    const size_t size = 2 * limits::kMinMappedBuffer + 12345;
    const std::string plain = Pattern(size, 77);
    const std::string packed = Deflate(plain);
    for (bool refuse : {false, true}) {
        test::MappingSeam seam(refuse);
        for (size_t hint : {size_t{0}, packed.size() * 4, size, size + 1}) {
            SCOPED_TRACE(::testing::Message() << "hint " << hint << (refuse ? ", refused" : ""));
            CHeapBuffer out = InflateData(testing::Bytes(packed), packed.size(), hint);
            ASSERT_EQ(out.size(), size);
            EXPECT_EQ(out.IsMapped(), kMapLargeBuffers && !refuse);
            EXPECT_EQ(std::memcmp(out.data(), plain.data(), size), 0);
        }
        EXPECT_TRUE(seam.AllUnmapped());
    }
}

TEST(Inflate, CorruptDataFailsTheSameWayWithEveryHint) {
    // One within the scratch buffer, one that outgrows it before the damage shows.
    for (size_t size : {size_t{2000}, 3 * kScratch}) {
        const std::string packed = Deflate(Pattern(size, 9));
        std::string badAdler = packed;
        badAdler.back() ^= 0x01;
        const std::string cases[] = {packed.substr(0, packed.size() - 3), badAdler,
                                     packed.substr(2)};
        for (const std::string& data : cases) {
            for (size_t hint : {size_t{0}, kSmallHint + 1, 4 * kScratch}) {
                SCOPED_TRACE(::testing::Message() << size << " bytes, hint " << hint);
                EXPECT_TRUE(ThrowsPDF(PDF_CORRUPT, [&] { Inflate(data, hint); }));
            }
        }
        // The session recovers: the intact data decodes after the failures.
        EXPECT_EQ(Inflate(packed, 0).size(), size);
    }
}

}  // namespace
}  // namespace vellumine
