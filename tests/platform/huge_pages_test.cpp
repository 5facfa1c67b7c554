// Regions for huge pages: aligned, zeroed and writable; resizing keeps the bytes both sizes
// have and gives back what is no longer held; a refused mapping leaves the caller's region as
// it was.
#include "platform/huge_pages.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/stream.h"
#include "platform/sanitizers.h"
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

// How many of the kernel's mappings (lines of /proc/self/maps) hold a byte of [p, p + size).
size_t MappingsOver(const void* p, size_t size) {
    std::ifstream maps("/proc/self/maps");
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p), end = begin + size;
    size_t count = 0;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && from < end && begin < to) ++count;
    }
    return count;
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
            // One mapping, which the next growth can move whole.
            EXPECT_EQ(MappingsOver(q, Pages(next)), 1u);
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

// With no new region to be had, a region held still grows (its pages moved where the new
// size fits) and shrinks in place, keeping its bytes and its advice.
TEST(HugePages, RefusedMappingStillLetsARegionHeldGrowAndShrink) {
    test::MappingSeam seam(false);
    const size_t size = kHuge + 5 * kPage + 3;
    void* p = MapHugeRegion(size);
    ASSERT_NE(p, nullptr);
    Fill(p, size);
    seam.Refuse(true);
    EXPECT_EQ(MapHugeRegion(kPage), nullptr);
    void* grown = ResizeHugeRegion(p, size, 4 * size);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(seam.Refused(), 2u);
    EXPECT_EQ(FirstWrongByte(grown, size), size);
    std::memset(static_cast<uint8_t*>(grown) + size, 0x5A, 3 * size);  // the new part is usable
    EXPECT_NE(MappingFlags(grown).find(" hg "), std::string::npos) << MappingFlags(grown);
    // Shrinking needs no new mapping.
    EXPECT_EQ(ResizeHugeRegion(grown, 4 * size, kPage), grown);
    EXPECT_EQ(FirstWrongByte(grown, kPage), kPage);
    UnmapHugeRegion(grown, kPage);
    EXPECT_TRUE(test::MappingSeam::IsUnmapped(grown, 4 * size));
    EXPECT_TRUE(seam.AllUnmapped());
}

// Growing a region needs address space for the new size, not for the old and the new one at
// once: a process limited to a little more than the new size still grows it. Run in a child,
// whose limit ends with it.
TEST(HugePages, GrowingNeedsRoomForTheNewSizeOnly) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
    constexpr size_t kOld = 64u << 20, kNew = 128u << 20;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto* p = static_cast<uint8_t*>(MapHugeRegion(kOld));
        if (!p) ::_exit(2);
        p[0] = 1;
        p[kOld - 1] = 2;
        // The address space the child uses now, plus the growth and a little room.
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        if (!(statm >> pages)) ::_exit(3);
        const rlim_t limit = pages * kPage + (kNew - kOld) + (16u << 20);
        const rlimit both{limit, limit};
        if (::setrlimit(RLIMIT_AS, &both) != 0) ::_exit(4);
        auto* q = static_cast<uint8_t*>(ResizeHugeRegion(p, kOld, kNew));
        if (!q) ::_exit(5);
        q[kNew - 1] = 3;
        ::_exit(q[0] == 1 && q[kOld - 1] == 2 ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
