// The cross-reference table on its own: what a packed entry reads as, the rule that a section
// writes an entry only while its offset is 0, the objects an entry displaces, and the pages
// that are made only where something is written or loaded.
#include "document/xref_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vellumine {
namespace {

// Tests the cross-reference table on entries built in memory, with no PDF read. Single entries are
// checked first, for what each packed form reads back as and what assignment carries over. The
// table tests then write entries with Describe in the order sections are read, newest first,
// attach objects with SetLoaded, and look at the result through Find, Loaded and ForEachLoaded.
// Ownership runs through the whole: the table holds a loaded object until its entry is rewritten,
// then passes it to the vector the caller gave.
TEST(XRefEntry, ReadsAsTheFiveFieldsOfAnUnpackedEntry) {
    // The largest generation, stream number and stream index tried here; offsets are tried up to
    // INT32_MAX instead.
    constexpr int32_t big = CXRefEntry::kMaxField;
    const struct {
        const char* name;
        CXRefEntry entry;
        int32_t offset, gen;
        bool free;
        int32_t stmObj, stmIndex;
        // True when the entry reads like one never written. InFile(0, 0) and Compressed(0, 0)
        // cannot be told from that, while Free(0, 0) can, because being free counts as content.
        bool zero;
    } cases[] = {
        {"never written", CXRefEntry(), 0, 0, false, 0, 0, true},
        {"in the file", CXRefEntry::InFile(1234, 7), 1234, 7, false, 0, 0, false},
        {"in the file, largest fields", CXRefEntry::InFile(INT32_MAX, big), INT32_MAX, big, false,
         0, 0, false},
        {"in the file at offset 0", CXRefEntry::InFile(0, 3), 0, 3, false, 0, 0, false},
        {"in the file, all zero", CXRefEntry::InFile(0, 0), 0, 0, false, 0, 0, true},
        {"free", CXRefEntry::Free(12, 65535), 12, 65535, true, 0, 0, false},
        {"free, largest fields", CXRefEntry::Free(INT32_MAX, big), INT32_MAX, big, true, 0, 0,
         false},
        {"free with next 0 and generation 0", CXRefEntry::Free(0, 0), 0, 0, true, 0, 0, false},
        {"compressed", CXRefEntry::Compressed(40, 3), 0, 0, false, 40, 3, false},
        {"compressed, largest fields", CXRefEntry::Compressed(big, big), 0, 0, false, big, big,
         false},
        {"compressed, index 0", CXRefEntry::Compressed(40, 0), 0, 0, false, 40, 0, false},
        {"compressed in stream 0", CXRefEntry::Compressed(0, 9), 0, 0, false, 0, 9, false},
        {"compressed, all zero", CXRefEntry::Compressed(0, 0), 0, 0, false, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry is read with the flag clear and set, so a flag that spilled into a packed
        // field would show. IsZero must ignore it too: a never written entry that is loading still
        // reads as zero.
        for (bool loading : {false, true}) {
            CXRefEntry e = c.entry;
            e.SetLoading(loading);
            EXPECT_EQ(e.IsLoading(), loading);
            EXPECT_EQ(e.Offset(), c.offset);
            EXPECT_EQ(e.Gen(), c.gen);
            EXPECT_EQ(e.IsFree(), c.free);
            EXPECT_EQ(e.StmObj(), c.stmObj);
            EXPECT_EQ(e.StmIndex(), c.stmIndex);
            EXPECT_EQ(e.IsZero(), c.zero);
        }
    }
}

TEST(XRefEntry, AssignTakesTheFieldsAndKeepsTheLoadingFlag) {
    CXRefEntry loading = CXRefEntry::Compressed(40, 3);
    loading.SetLoading(true);
    // The compressed form gives way entirely, so stream number 40 reads as 0 afterwards, but the
    // flag belongs to the target and survives.
    loading.Assign(CXRefEntry::InFile(500, 2));
    EXPECT_TRUE(loading.IsLoading());
    EXPECT_EQ(loading.Offset(), 500);
    EXPECT_EQ(loading.Gen(), 2);
    EXPECT_EQ(loading.StmObj(), 0);
    loading.SetLoading(false);
    EXPECT_FALSE(loading.IsLoading());
    EXPECT_EQ(loading.Offset(), 500);

    // The opposite case: the flag is set on the source and must not travel with the fields.
    CXRefEntry from = CXRefEntry::Free(8, 1);
    from.SetLoading(true);
    CXRefEntry idle;
    idle.Assign(from);
    EXPECT_FALSE(idle.IsLoading());
    EXPECT_TRUE(idle.IsFree());
    EXPECT_EQ(idle.Offset(), 8);
    EXPECT_EQ(idle.Gen(), 1);
}

TEST(XRefTable, SectionsWriteAnEntryOnlyWhileItsOffsetIsZero) {
    // Each step is a section read after the ones before it (an older one).
    const struct {
        const char* name;
        // Written first and second. A compressed entry reads as offset 0, so stream 30 gives way
        // to 31, whereas Free(12, 1) holds its next-free number as the offset and therefore blocks
        // the second write.
        CXRefEntry newer, older;
        int32_t offset, gen;
        bool free;
        int32_t stmObj;
    } cases[] = {
        {"offset kept", CXRefEntry::InFile(100, 0), CXRefEntry::InFile(200, 1), 100, 0, false, 0},
        {"free with a next-free number kept", CXRefEntry::Free(12, 1), CXRefEntry::InFile(200, 0),
         12, 1, true, 0},
        {"free with next 0 replaced", CXRefEntry::Free(0, 1), CXRefEntry::InFile(200, 0), 200, 0,
         false, 0},
        {"compressed replaced", CXRefEntry::Compressed(30, 2), CXRefEntry::InFile(200, 0), 200, 0,
         false, 0},
        {"compressed replaced by compressed", CXRefEntry::Compressed(30, 2),
         CXRefEntry::Compressed(31, 0), 0, 0, false, 31},
        {"offset 0 replaced by zero", CXRefEntry::InFile(0, 4), CXRefEntry(), 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXRefTable table;
        // Stays empty even where an entry is replaced, since no object was loaded for it.
        std::vector<std::unique_ptr<CPDFObject>> displaced;
        table.Describe(7, c.newer, displaced);
        table.Describe(7, c.older, displaced);
        const CXRefEntry* e = table.Find(7);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Offset(), c.offset);
        EXPECT_EQ(e->Gen(), c.gen);
        EXPECT_EQ(e->IsFree(), c.free);
        EXPECT_EQ(e->StmObj(), c.stmObj);
        EXPECT_TRUE(displaced.empty());
    }
}

TEST(XRefTable, AnEntryWrittenAgainHandsOverItsLoadedObject) {
    CXRefTable table;
    std::vector<std::unique_ptr<CPDFObject>> displaced;
    // Entry 5 is compressed and so still open to an older section; entry 6 has offset 300 and is
    // closed.
    table.Describe(5, CXRefEntry::Compressed(9, 0), displaced);
    table.Describe(6, CXRefEntry::InFile(300, 0), displaced);
    auto five = CPDFObject::MakeInteger(5);
    auto six = CPDFObject::MakeInteger(6);
    // Taken before the moves below empty the owners, so that identity can be compared later.
    CPDFObject* fivePtr = five.get();
    CPDFObject* sixPtr = six.get();
    table.SetLoaded(5, std::move(five));
    table.SetLoaded(6, std::move(six));

    // Entry 6 has an offset: the older section is ignored and its object stays.
    table.Describe(6, CXRefEntry::InFile(400, 0), displaced);
    EXPECT_EQ(table.Loaded(6), sixPtr);
    EXPECT_TRUE(displaced.empty());
    // Entry 5 is written again: its object is no longer the entry's, but it is kept.
    table.Describe(5, CXRefEntry::InFile(200, 0), displaced);
    EXPECT_EQ(table.Loaded(5), nullptr);
    ASSERT_EQ(displaced.size(), 1u);
    // The very same object, now owned by the vector, so pointers to it remain valid while the
    // vector lives.
    EXPECT_EQ(displaced[0].get(), fivePtr);
    EXPECT_EQ(table.Find(5)->Offset(), 200);
}

TEST(XRefTable, PagesAreMadeOnlyWhereSectionsWrite) {
    CXRefTable table;
    std::vector<std::unique_ptr<CPDFObject>> displaced;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.Find(0), nullptr);
    table.Describe(5'000'000, CXRefEntry::InFile(10, 0), displaced);
    // The size is the highest number written plus one, not a count of entries.
    EXPECT_EQ(table.size(), 5'000'001u);
    // Far below, on a page never written: reads as not held.
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(4'000'000), nullptr);
    EXPECT_EQ(table.Loaded(4'000'000), nullptr);
    // On the written page below the entry: held and all zero.
    ASSERT_NE(table.Find(4'999'999), nullptr);
    EXPECT_TRUE(table.Find(4'999'999)->IsZero());
    // On the written page above the highest entry: beyond the table.
    EXPECT_EQ(table.Find(5'000'001), nullptr);
    EXPECT_EQ(table.Loaded(5'000'001), nullptr);
    // Writing through the subscript also extends the table: number 5,000,001 raises the size to
    // 5,000,002.
    table[5'000'001].Assign(CXRefEntry::Free(0, 1));
    EXPECT_EQ(table.size(), 5'000'002u);
    ASSERT_NE(table.Find(5'000'001), nullptr);
    EXPECT_TRUE(table.Find(5'000'001)->IsFree());

    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.Find(5'000'000), nullptr);
}

TEST(XRefTable, LoadedObjectsAreVisitedInOrderOfObjectNumber) {
    CXRefTable table;
    std::vector<std::unique_ptr<CPDFObject>> displaced;
    // Deliberately unsorted, so the order of visits cannot come from the order of writing or
    // loading.
    const int32_t numbers[] = {3000, 5, 1500, 1024, 1023, 2047};
    for (int32_t num : numbers)
        table.Describe(static_cast<size_t>(num), CXRefEntry::InFile(num, 0), displaced);
    // Each object's value is its own number, which lets the visitor below record which entries it
    // met.
    for (int32_t num : numbers)
        if (num != 2047) table.SetLoaded(static_cast<size_t>(num), CPDFObject::MakeInteger(num));
    // A null object leaves the entry not loaded.
    table.SetLoaded(2047, nullptr);
    EXPECT_EQ(table.Loaded(2047), nullptr);
    EXPECT_EQ(table.Loaded(1500)->GetInt(), 1500);

    std::vector<int32_t> seen;
    table.ForEachLoaded([&](CPDFObject& obj) { seen.push_back(obj.GetInt()); });
    // Five of the six numbers: 2047 has an entry but no object, so it is passed over.
    EXPECT_EQ(seen, (std::vector<int32_t>{5, 1023, 1024, 1500, 3000}));

    table.clear();
    // The visitor appends, so the earlier five values would otherwise remain and hide the result.
    seen.clear();
    table.ForEachLoaded([&](CPDFObject& obj) { seen.push_back(obj.GetInt()); });
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace vellumine
