#include "pdf/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "pdf/object.h"
#include "support/mapping_seam.h"

namespace vellumine {
namespace {

constexpr size_t kMax = limits::kMaxPooledBlock;

struct CBlock {
    uint8_t* p;
    size_t size;
    uint8_t fill;
};

// A pool of the test's own, whose slabs go back when the test ends.
class BlockPool : public ::testing::Test {
  protected:
    void TearDown() override {
        m_pool.Release();
        m_other.Release();
    }
    CBlock Take(size_t size, uint8_t fill) {
        auto* p = static_cast<uint8_t*>(m_pool.Allocate(size));
        std::memset(p, fill, CBlockPool::BlockSize(size));
        return {p, size, fill};
    }
    // Every byte of every block still holds its own fill: no two blocks overlap.
    static void ExpectIntact(const std::vector<CBlock>& blocks) {
        for (const CBlock& b : blocks) {
            const size_t n = CBlockPool::BlockSize(b.size);
            ASSERT_EQ(std::count(b.p, b.p + n, b.fill), static_cast<std::ptrdiff_t>(n))
                << "block of " << b.size << " bytes was overwritten";
        }
    }
    // Frees every block to pool and takes as many of kMax bytes again: the same blocks serve,
    // with no slab added.
    static void ExpectFreedBlocksServeAgain(CBlockPool& pool, const std::vector<CBlock>& blocks) {
        const size_t slabs = pool.SlabCount();
        std::set<void*> first;
        for (const CBlock& b : blocks) {
            first.insert(b.p);
            pool.Free(b.p, b.size);
        }
        std::set<void*> second;
        for (size_t i = 0; i < blocks.size(); ++i)
            second.insert(pool.Allocate(kMax));
        EXPECT_EQ(second, first);
        EXPECT_EQ(pool.SlabCount(), slabs);
    }
    CBlockPool m_pool;
    CBlockPool m_other;
};

TEST_F(BlockPool, FreedBlockIsTheNextOfItsClassAndOnlyOfItsClass) {
    void* a = m_pool.Allocate(48);
    void* b = m_pool.Allocate(48);
    EXPECT_NE(a, b);
    m_pool.Free(a, 48);
    EXPECT_EQ(m_pool.FreeBlocks(48), 1u);
    // 41 to 48 bytes share a class; 49 bytes and up do not.
    EXPECT_NE(m_pool.Allocate(49), a);
    EXPECT_EQ(m_pool.Allocate(41), a);
    EXPECT_EQ(m_pool.FreeBlocks(48), 0u);
    m_pool.Free(b, 48);
    m_pool.Free(a, 48);
    // Last freed, first handed out.
    EXPECT_EQ(m_pool.Allocate(48), a);
    EXPECT_EQ(m_pool.Allocate(48), b);
}

TEST_F(BlockPool, LiveBlocksOfEverySizeAreAlignedAndDisjoint) {
    std::vector<CBlock> blocks;
    for (size_t size = 1; size <= kMax; ++size) {
        for (int k = 0; k < 3; ++k) {
            blocks.push_back(Take(size, static_cast<uint8_t>(blocks.size() % 251 + 1)));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back().p) % CBlockPool::kGranule, 0u);
        }
    }
    ExpectIntact(blocks);
    std::sort(blocks.begin(), blocks.end(),
              [](const CBlock& x, const CBlock& y) { return x.p < y.p; });
    for (size_t i = 1; i < blocks.size(); ++i)
        ASSERT_LE(blocks[i - 1].p + CBlockPool::BlockSize(blocks[i - 1].size), blocks[i].p);
    EXPECT_GT(m_pool.SlabCount(), 1u);
}

TEST_F(BlockPool, MixedAllocationsAndFreesAcrossManySlabsNeverOverlap) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> sizeOf(1, kMax);
    std::vector<CBlock> live;
    for (int step = 0; step < 40000; ++step) {
        if (!live.empty() && rng() % 3 == 0) {
            const size_t i = rng() % live.size();
            m_pool.Free(live[i].p, live[i].size);
            live[i] = live.back();
            live.pop_back();
        } else {
            live.push_back(Take(sizeOf(rng), static_cast<uint8_t>(step % 253 + 1)));
        }
    }
    ExpectIntact(live);
    // The blocks span the ordinary slabs and more than one huge region.
    EXPECT_GE(m_pool.MappedSlabCount(), 2u);
}

TEST_F(BlockPool, FreeingEverythingLetsTheSameBlocksServeAgain) {
    // Enough blocks for several slabs.
    const size_t n = 4 * limits::kBlockSlabSize / 56;
    std::vector<void*> first;
    for (size_t i = 0; i < n; ++i)
        first.push_back(m_pool.Allocate(56));
    const size_t slabs = m_pool.SlabCount();
    for (void* p : first)
        m_pool.Free(p, 56);
    EXPECT_EQ(m_pool.FreeBlocks(56), n);

    std::vector<void*> second;
    for (size_t i = 0; i < n; ++i)
        second.push_back(m_pool.Allocate(56));
    EXPECT_EQ(m_pool.SlabCount(), slabs);
    EXPECT_EQ(std::set<void*>(first.begin(), first.end()),
              std::set<void*>(second.begin(), second.end()));
}

TEST_F(BlockPool, RoomLeftAtTheEndOfASlabIsHandedOutLater) {
    // Blocks of the largest class until a second slab is taken: the end of the first slab,
    // too short for another one, waits on the list of its size.
    std::vector<CBlock> blocks;
    while (m_pool.SlabCount() < 2)
        blocks.push_back(Take(kMax, 0x5A));
    const size_t rest = (limits::kBlockSlabSize - CBlockPool::kSlabHeader) % kMax;
    ASSERT_GT(rest, 0u);
    EXPECT_EQ(m_pool.FreeBlocks(rest), 1u);
    blocks.push_back(Take(rest, 0xA5));
    EXPECT_EQ(m_pool.SlabCount(), 2u);
    ExpectIntact(blocks);
}

TEST_F(BlockPool, MergedPoolServesTheFreedBlocksAndTakesTheRestBack) {
    std::vector<void*> used;
    for (int i = 0; i < 1000; ++i)
        used.push_back(m_pool.Allocate(72));
    for (int i = 0; i < 500; ++i)
        m_pool.Free(used[i], 72);
    void* spare = m_other.Allocate(72);
    m_other.Free(spare, 72);
    const size_t slabs = m_pool.SlabCount() + m_other.SlabCount();

    m_pool.MergeInto(m_other);
    EXPECT_EQ(m_pool.SlabCount(), 0u);
    EXPECT_EQ(m_pool.FreeBlocks(72), 0u);
    EXPECT_EQ(m_other.SlabCount(), slabs);
    EXPECT_EQ(m_other.FreeBlocks(72), 501u);
    // Blocks still in use from the merged pool are freed to the one it merged into.
    for (int i = 500; i < 1000; ++i)
        m_other.Free(used[i], 72);
    std::set<void*> served;
    for (int i = 0; i < 1001; ++i)
        served.insert(m_other.Allocate(72));
    EXPECT_EQ(served.size(), 1001u);
    EXPECT_TRUE(served.count(spare));
    for (void* p : used)
        EXPECT_TRUE(served.count(p));
    EXPECT_EQ(m_other.SlabCount(), slabs);
}

// Handing a pool over cuts only the smaller of the two uncut rooms into free blocks: the
// larger goes on being cut where it was, page by page as blocks are asked for.
TEST_F(BlockPool, MergingKeepsTheLargerUncutRoomWhole) {
    // This pool's fresh slab has nearly all its room; the other pool has none.
    auto* first = static_cast<uint8_t*>(m_pool.Allocate(kMax));
    m_pool.MergeInto(m_other);
    EXPECT_EQ(m_other.FreeBlocks(kMax), 0u);
    EXPECT_EQ(m_other.Allocate(kMax), first + kMax);
    EXPECT_EQ(m_other.SlabCount(), 1u);

    // The other way round: the receiving pool's room is the larger, and the rest of this
    // pool's second slab, two blocks in, goes to the free lists.
    CBlockPool giver;
    CBlockPool taker;
    auto* theirs = static_cast<uint8_t*>(taker.Allocate(64));
    while (giver.SlabCount() < 2)
        giver.Allocate(kMax);
    giver.Allocate(kMax);
    const size_t rest = limits::kBlockSlabSize - CBlockPool::kSlabHeader - 2 * kMax;
    ASSERT_GT(rest / kMax, 0u);
    giver.MergeInto(taker);
    EXPECT_EQ(taker.FreeBlocks(kMax), rest / kMax);
    EXPECT_EQ(taker.Allocate(1), theirs + 64);
    taker.Release();
}

// Told how far its work has come, the pool takes a huge-page region only when the work left,
// at the rate the work done took slabs, would fill enough of one: from its second slab on once
// a page is done, past its first slabs when none is.
TEST_F(BlockPool, ProgressDecidesBetweenRegionsAndOrdinarySlabs) {
    // One slab of 64 KiB taken: a region needs eight times that to come.
    static_assert(limits::kBlockSlabSize * 8 == limits::kMinOutlookForHugeSlab);
    static_assert(limits::kSmallSlabCount == 4);
    struct Case {
        size_t done, total;
        size_t regionAt;  // the first slab (counted from 1) that is a region; 0: none
    } const cases[] = {
        {0, 0, 5},    // nothing known: regions past the first slabs, as without progress
        {0, 100, 5},  // no page done yet: nothing to go by
        {1, 100, 2},  // 99 times the first slab to come
        {1, 10, 2},   // nine times
        {1, 8, 3},    // seven times one slab; with the second taken, fourteen times
        {1, 3, 5},    // twice the first four slabs to come: just enough
        {1, 2, 0},    // as much again to come: never enough for a region
        {9, 10, 0},   // a ninth more
        {10, 10, 0},  // done: what comes now is the last of it
        {12, 10, 0},  // past the end, as a caller's count may run
    };
    for (const Case& c : cases) {
        test::MappingSeam seam(false);
        CBlockPool pool;
        pool.SetProgress(c.done, c.total);
        size_t firstRegion = 0;
        while (pool.SlabCount() < limits::kSmallSlabCount + 1) {
            pool.Allocate(kMax);
            if (!firstRegion && pool.MappedSlabCount() == 1) firstRegion = pool.SlabCount();
        }
        EXPECT_EQ(firstRegion, c.regionAt) << c.done << " of " << c.total;
        EXPECT_EQ(seam.Regions().size(), pool.MappedSlabCount()) << c.done << " of " << c.total;
        pool.Release();
    }

    // The outlook is judged again at each slab: once the rest of the work looks larger, the
    // next slab is a region.
    test::MappingSeam seam(false);
    m_pool.SetProgress(9, 10);
    while (m_pool.SlabCount() < limits::kSmallSlabCount + 2)
        m_pool.Allocate(kMax);
    EXPECT_EQ(m_pool.MappedSlabCount(), 0u);
    m_pool.SetProgress(1, 10);
    while (m_pool.SlabCount() < limits::kSmallSlabCount + 3)
        m_pool.Allocate(kMax);
    EXPECT_EQ(m_pool.MappedSlabCount(), 1u);
    EXPECT_EQ(seam.Regions().size(), 1u);
}

// The first slabs come from the global allocator, the later ones are regions for huge
// pages: blocks are cut from both without overlapping, are freed and handed out again across
// the switch, and every region goes back on Release.
TEST_F(BlockPool, LaterSlabsAreHugeRegionsAndGoBackOnRelease) {
    test::MappingSeam seam(false);
    // Blocks of the largest class only: the room left at a slab's end is of another class,
    // so blocks come in the order their slabs were taken.
    std::vector<CBlock> blocks;
    while (m_pool.SlabCount() < limits::kSmallSlabCount + 3)
        blocks.push_back(Take(kMax, static_cast<uint8_t>(blocks.size() % 253 + 1)));
    EXPECT_EQ(m_pool.MappedSlabCount(), 3u);
    ASSERT_EQ(seam.Regions().size(), 3u);
    const size_t perSlab = (limits::kBlockSlabSize - CBlockPool::kSlabHeader) / kMax;
    const size_t small = limits::kSmallSlabCount * perSlab;
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(seam.InAnyRegion(blocks[i].p), i >= small) << "block " << i;
    ExpectIntact(blocks);

    EXPECT_EQ(m_pool.SlabCount(), limits::kSmallSlabCount + 3);
    ExpectFreedBlocksServeAgain(m_pool, blocks);

    m_pool.Release();
    EXPECT_EQ(m_pool.SlabCount(), 0u);
    EXPECT_TRUE(seam.AllUnmapped());
}

// Where no region can be mapped, the pool goes on with ordinary slabs, and takes regions
// again once it can; a pool of both kinds merges into another and is released from there.
TEST_F(BlockPool, RefusedRegionsFallBackToOrdinarySlabsThatMixWithRegions) {
    test::MappingSeam seam(true);
    const size_t perSlab = (limits::kBlockSlabSize - CBlockPool::kSlabHeader) / kMax;
    std::vector<CBlock> blocks;
    while (m_pool.SlabCount() < limits::kSmallSlabCount + 2)
        blocks.push_back(Take(kMax, static_cast<uint8_t>(blocks.size() % 251 + 1)));
    EXPECT_EQ(m_pool.MappedSlabCount(), 0u);
    EXPECT_EQ(seam.Refused(), 2u);
    // Every slab so far is an ordinary one: the last block opened the last slab.
    EXPECT_EQ(blocks.size(), (limits::kSmallSlabCount + 1) * perSlab + 1);

    seam.Refuse(false);
    while (m_pool.SlabCount() < limits::kSmallSlabCount + 4)
        blocks.push_back(Take(kMax, static_cast<uint8_t>(blocks.size() % 251 + 1)));
    EXPECT_EQ(m_pool.MappedSlabCount(), 2u);
    ExpectIntact(blocks);

    // The other pool has an ordinary slab of its own, with blocks in use.
    for (int i = 0; i < 100; ++i)
        m_other.Allocate(64);
    const size_t slabs = m_pool.SlabCount() + m_other.SlabCount();
    m_pool.MergeInto(m_other);
    EXPECT_EQ(m_other.SlabCount(), slabs);
    EXPECT_EQ(m_other.MappedSlabCount(), 2u);
    EXPECT_EQ(m_pool.MappedSlabCount(), 0u);
    ExpectFreedBlocksServeAgain(m_other, blocks);

    m_other.Release();
    EXPECT_TRUE(seam.AllUnmapped());
}

TEST(ObjectBlocks, LargeRequestsAndEveryPooledSizeWorkThroughTheThreadPool) {
    std::vector<std::pair<void*, size_t>> blocks;
    for (size_t size : {size_t{1}, size_t{48}, kMax, kMax + 1, size_t{100000}}) {
        void* p = AllocateObjectBlock(size);
        std::memset(p, 0x33, size);
        blocks.emplace_back(p, size);
    }
    for (auto [p, size] : blocks)
        FreeObjectBlock(p, size);
    FreeObjectBlock(nullptr, 48);
}

// Objects made on one thread and destroyed on another keep their values; the blocks of a
// thread that ended are used again by the next thread that needs blocks.
TEST(ObjectBlocks, BlocksOutliveTheirThreadAndAreReusedAfterIt) {
    std::vector<std::unique_ptr<CPDFObject>> made;
    std::thread maker([&] {
        for (int i = 0; i < 5000; ++i)
            made.push_back(
                CPDFObject::MakeText(std::string(40, static_cast<char>('a' + i % 26)), OBJ_STRING));
    });
    maker.join();
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(made[i]->GetText(), std::string(40, static_cast<char>('a' + i % 26)));
    std::thread destroyer([&] { made.clear(); });
    destroyer.join();
    if (!kPoolObjectBlocks) GTEST_SKIP() << "objects use the global allocator in this build";

    // A thread that makes and frees many objects leaves them for the next thread.
    const auto churn = [] {
        std::vector<std::unique_ptr<CPDFObject>> objects;
        for (int i = 0; i < 20000; ++i)
            objects.push_back(CPDFObject::MakeInteger(i));
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(objects[i]->GetInt(), i);
    };
    std::thread first(churn);
    first.join();
    const size_t slabs = ObjectBlockSlabs();
    for (int round = 0; round < 3; ++round) {
        std::thread next(churn);
        next.join();
    }
    EXPECT_EQ(ObjectBlockSlabs(), slabs);
}

}  // namespace
}  // namespace vellumine
