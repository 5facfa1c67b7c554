// Regions for huge pages: aligned, zeroed and writable; resizing keeps the bytes both sizes
// have and gives back what is no longer held; a refused mapping leaves the caller's region as
// it was.
#include "platform/huge_pages.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/stream.h"
#include "program_limits.h"
#include "support/mapping_seam.h"

namespace vellumine {
namespace {

constexpr size_t kHuge = limits::kHugePageSize;
const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

uint8_t ByteAt(size_t i) {
    return static_cast<uint8_t>(i * 131 + i / 4099 + 5);
}
void Fill(void* p, size_t n) {
    auto* b = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = ByteAt(i);
}
// The first byte of p[0, n) that does not hold ByteAt, or n.
size_t FirstWrongByte(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != ByteAt(i)) return i;
    return n;
}
bool Aligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % kHuge == 0;
}
size_t Pages(size_t n) {
    return (n + kPage - 1) / kPage * kPage;
}

TEST(HugePages, RegionsAreAlignedZeroedAndGoBackWhole) {
    test::MappingSeam seam(false);
    for (size_t size : {size_t{1}, kPage + 1, kHuge, kHuge + 3 * kPage + 7, 3 * kHuge}) {
        SCOPED_TRACE(size);
        void* p = MapHugeRegion(size);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Aligned(p));
        const test::MappingSeam::CRegion& r = seam.Regions().back();
        ASSERT_EQ(r.begin, p) << "not the aligned part of the mapping";
        const auto* b = static_cast<const uint8_t*>(p);
        // Zeroed to the end of its last page; nothing of the mapping is left around it.
        EXPECT_EQ(std::count(b, b + Pages(size), 0), static_cast<std::ptrdiff_t>(Pages(size)));
        const uint8_t* end = b + Pages(size);
        EXPECT_TRUE(test::MappingSeam::IsUnmapped(r.mappedBegin, b - r.mappedBegin));
        EXPECT_TRUE(test::MappingSeam::IsUnmapped(end, r.mappedBegin + r.mappedSize - end));
        Fill(p, size);
        EXPECT_EQ(FirstWrongByte(p, size), size);
        UnmapHugeRegion(p, size);
        EXPECT_TRUE(test::MappingSeam::IsUnmapped(p, Pages(size)));
    }
    EXPECT_TRUE(seam.AllUnmapped());
}

TEST(HugePages, ResizingKeepsTheCommonBytesAndGivesBackTheRest) {
    test::MappingSeam seam(false);
    // size -> new size: within a page, shrinking across pages, growing into new regions.
    const size_t steps[] = {kHuge + 100,    kHuge + 200,   kHuge - kPage, 5 * kHuge + 11,
                            5 * kHuge + 12, 2 * kPage + 1, 3 * kHuge};
    size_t size = 3 * kPage + 9;
    uint8_t* p = static_cast<uint8_t*>(MapHugeRegion(size));
    ASSERT_NE(p, nullptr);
    Fill(p, size);
    for (size_t next : steps) {
        SCOPED_TRACE(::testing::Message() << size << " -> " << next);
        uint8_t* q = static_cast<uint8_t*>(ResizeHugeRegion(p, size, next));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(Aligned(q));
        ASSERT_EQ(FirstWrongByte(q, std::min(size, next)), std::min(size, next));
        if (Pages(next) <= Pages(size)) {
            EXPECT_EQ(q, p) << "a region shrinks in place";
            EXPECT_TRUE(test::MappingSeam::IsUnmapped(q + Pages(next), Pages(size) - Pages(next)));
        } else {
            EXPECT_TRUE(test::MappingSeam::IsUnmapped(p, Pages(size))) << "old pages still mapped";
            // The bytes past the old size are fresh.
            EXPECT_EQ(std::count(q + Pages(size), q + Pages(next), 0),
                      static_cast<std::ptrdiff_t>(Pages(next) - Pages(size)));
        }
        Fill(q, next);
        p = q;
        size = next;
    }
    UnmapHugeRegion(p, size);
    EXPECT_TRUE(seam.AllUnmapped());
}

TEST(HugePages, RefusedMappingLeavesTheRegionAsItWas) {
    test::MappingSeam seam(false);
    const size_t size = kHuge + 5 * kPage + 3;
    void* p = MapHugeRegion(size);
    ASSERT_NE(p, nullptr);
    Fill(p, size);
    seam.Refuse(true);
    EXPECT_EQ(MapHugeRegion(kPage), nullptr);
    EXPECT_EQ(ResizeHugeRegion(p, size, 2 * size), nullptr);
    EXPECT_EQ(seam.Refused(), 2u);
    EXPECT_EQ(FirstWrongByte(p, size), size);
    // Shrinking needs no new mapping.
    EXPECT_EQ(ResizeHugeRegion(p, size, kPage), p);
    EXPECT_EQ(FirstWrongByte(p, kPage), kPage);
    UnmapHugeRegion(p, kPage);
    EXPECT_TRUE(seam.AllUnmapped());
}

// The flags the kernel lists for the mapping that holds p ("hg": advised for huge pages), or
// an empty string when no mapping holds it.
std::string MappingFlags(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > 8) {
            inside = begin <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return "";
}

TEST(HugePages, TheHeapIsAdvisedAsItGrows) {
    if (!kMapLargeBuffers) GTEST_SKIP() << "the heap is the sanitizer's own in this build";
    AdviseHeapGrowth();
    // Blocks from the heap until one lies past what the data segment held before.
    const auto* start = static_cast<const uint8_t*>(::sbrk(0));
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    const uint8_t* last = nullptr;
    while (blocks.size() < 4096 && !(last >= start && last < start + 64 * kHuge)) {
        blocks.push_back(std::make_unique<uint8_t[]>(16 * 1024));
        last = blocks.back().get();
    }
    ASSERT_GE(last, start) << "the blocks do not come from the data segment";
    AdviseHeapGrowth();
    EXPECT_NE(MappingFlags(last).find(" hg "), std::string::npos) << MappingFlags(last);
    // Growing no further changes nothing.
    AdviseHeapGrowth();
    EXPECT_NE(MappingFlags(last).find(" hg "), std::string::npos);
}

TEST(HugePages, TheMapFunctionCanBePutBack) {
    const auto refuse = [](size_t) -> void* { return nullptr; };
    const AnonymousMapFunction system = SetAnonymousMapFunction(refuse);
    EXPECT_EQ(MapHugeRegion(kPage), nullptr);
    EXPECT_EQ(SetAnonymousMapFunction(nullptr), +refuse);
    EXPECT_EQ(SetAnonymousMapFunction(nullptr), system);
    void* p = MapHugeRegion(kPage);
    ASSERT_NE(p, nullptr);
    UnmapHugeRegion(p, kPage);
}

}  // namespace
}  // namespace vellumine
