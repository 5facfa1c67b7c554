/*
 * Checks how a TrueType program is read, with programs assembled table by table in memory.
 * SetProgram hands the bytes over, Load copies the tables into a directory, FindTable searches
 * that directory and ReadCMap parses the cmap found there. GetTableData instead works from the
 * program's own bytes, so it answers before Load and also after Load has refused. Load reports a
 * refusal by returning false, while a missing required table or an unusable cmap is thrown as a
 * font error, so the two kinds of failure are checked in different ways.
 */
#include "fonts/font_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fonts/truetype_builder.h"
#include "platform/exceptions.h"
#include "program_limits.h"
#include "support/outcome.h"

namespace vellumine {
namespace {

using test::CMapRecord;
using test::CMapTable;
using test::GdiTag;
using test::MaxpTable;
using test::Tag;
using test::TrueTypeBuilder;
using test::TypicalFont;

// The reset lets one reader be loaded several times without tables of the last program showing
// through. An empty vector goes in as a null pointer with size 0, because data() of an empty
// vector may or may not be null and the no-program case must not depend on that.
bool LoadProgram(CFontFile& font, const std::vector<uint8_t>& program) {
    font.Reset();
    font.SetProgram(program.empty() ? nullptr : program.data(),
                    static_cast<uint32_t>(program.size()));
    return font.Load();
}

// The font-level error every cmap problem reports.
void ExpectFontError(const std::function<void()>& f, const std::string& what) {
    // Comparing the outcome fails the test both when f returns normally and when it throws one of
    // the program's other errors.
    EXPECT_EQ(test::ProgramOutcome(f), test::kBadFont) << what;
}

TEST(FontFile, LoadCopiesEveryTableAndEndsTheDirectoryWithASentinel) {
    const std::vector<uint8_t> program = TypicalFont().Build();
    CFontFile font;
    ASSERT_TRUE(LoadProgram(font, program));
    EXPECT_TRUE(font.m_bLoaded);
    // 321 is 0x0141; maxp stores it high byte first at offset 4, so a reader that swapped the
    // bytes would give 0x4101.
    EXPECT_EQ(font.m_nGlyphs, 321);

    // The tags stand in ascending order, as the directory does, so that index i names both the
    // entry in m_directory and record i of the file.
    const char tags[][5] = {"cmap", "glyf", "head", "maxp", "post"};
    // Five tables and the sentinel.
    ASSERT_EQ(font.m_directory.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        const CFontFile::CDirEntry& e = font.m_directory[i];
        const uint32_t tag = Tag(tags[i]);
        EXPECT_EQ(e.m_nTag, tag) << tags[i];
        // The copy is the reader's own and holds the table's bytes.
        const uint8_t* record = program.data() + 12 + 16 * i;
        // A record is 16 bytes and the first follows the 12-byte offset table, so record 3 (maxp)
        // starts at 12 + 48 = 60. Its bytes 8 to 11 hold the table's offset, high byte first.
        const uint32_t offset =
            (record[8] << 24) | (record[9] << 16) | (record[10] << 8) | record[11];
        // This stops the test on null, because the vector below is built from the pointer.
        ASSERT_NE(e.m_pBytes, nullptr);
        EXPECT_NE(e.m_pBytes.get(), program.data() + offset);
        EXPECT_EQ(
            std::vector<uint8_t>(e.m_pBytes.get(), e.m_pBytes.get() + e.m_nLength),
            std::vector<uint8_t>(program.begin() + offset, program.begin() + offset + e.m_nLength))
            << tags[i];
    }
    // The cmap has a 4-byte header, one 8-byte encoding record and a 6-byte subtable: 18 bytes.
    // The length kept is the one in the record, without the padding that brings a table to a
    // multiple of four.
    EXPECT_EQ(font.m_directory[0].m_nLength, 4u + 8 + 6);
    EXPECT_EQ(font.m_directory[3].m_nLength, 6u);
    // The sentinel's tag is the greatest 32-bit value, so adding it at the end keeps the directory
    // in ascending order for the binary search.
    EXPECT_EQ(font.m_directory[5].m_nTag, 0xFFFFFFFFu);
    EXPECT_EQ(font.m_directory[5].m_nLength, 0u);
    EXPECT_EQ(font.m_directory[5].m_pBytes, nullptr);
}

// Each program goes to a reader of its own. Several cases come in pairs on either side of a limit:
// 100 and 101 tables, a table ending at the end and one byte beyond it, a maxp of 6 and of 5
// bytes.
TEST(FontFile, LoadAcceptsOrRefusesPrograms) {
    // The total is one more than fillers, because maxp is added too: 99 fillers make the 100
    // tables that still load. The filler tags differ only in their low byte and sort before maxp.
    auto withFillers = [](int fillers) {
        TrueTypeBuilder b;
        b.Add("maxp", MaxpTable(1));
        for (int i = 0; i < fillers; ++i)
            b.AddTag(0x41414100 + i, {1, 2, 3, 4});
        return b.Build();
    };
    // The program is taken by value, so cutting it leaves maxpOnly whole.
    auto truncated = [](std::vector<uint8_t> p, size_t n) {
        p.resize(n);
        return p;
    };
    const std::vector<uint8_t> maxpOnly = TrueTypeBuilder().Add("maxp", MaxpTable(1)).Build();
    // The 6 bytes of maxp are padded to 8, so the table starts at 28 and the file ends at 36. The
    // cases below rely on this: length 8 ends exactly at 36, length 9 at 37, and a directory
    // claiming two tables would need 12 + 32 = 44 bytes.
    ASSERT_EQ(maxpOnly.size(), 12u + 16 + 8);

    const struct {
        const char* name;
        std::vector<uint8_t> program;
        bool loads;
    } cases[] = {
        {"typical", TypicalFont().Build(), true},
        {"no program", {}, false},
        {"11 bytes", truncated(maxpOnly, 11), false},
        {"offset table only, no tables", TrueTypeBuilder().Build(), false},
        {"version 2.0", TrueTypeBuilder().Add("maxp", MaxpTable(1)).Version(0x00020000).Build(),
         false},
        {"version 'true'", TrueTypeBuilder().Add("maxp", MaxpTable(1)).Version(0x74727565).Build(),
         false},
        {"version 'OTTO'", TrueTypeBuilder().Add("maxp", MaxpTable(1)).Version(0x4F54544F).Build(),
         false},
        {"100 tables", withFillers(99), true},
        {"101 tables", withFillers(100), false},
        {"directory beyond the end",
         TrueTypeBuilder().Add("maxp", MaxpTable(1)).NumTables(2).Build(), false},
        {"table ending exactly at the end",
         TrueTypeBuilder().Add("maxp", MaxpTable(1)).Length("maxp", 8).Build(), true},
        {"table one byte beyond the end",
         TrueTypeBuilder().Add("maxp", MaxpTable(1)).Length("maxp", 9).Build(), false},
        {"unpadded last table ending at the end",
         TrueTypeBuilder().Add("maxp", MaxpTable(1)).NoTrailingPad().Build(), true},
        {"table at offset 0", TrueTypeBuilder().Add("maxp", MaxpTable(1)).Offset("maxp", 0).Build(),
         false},
        // In 32 bits the end of this table wraps to 2 and would pass a careless bound test.
        {"table offset wrapping past 2^32",
         TrueTypeBuilder().Add("maxp", MaxpTable(1)).Offset("maxp", 0xFFFFFFFC).Build(), false},
        {"table length of 4 GiB",
         TrueTypeBuilder()
             .Add("maxp", MaxpTable(1))
             .Add("glyf", {1})
             .Length("glyf", 0xFFFFFFFF)
             .Build(),
         false},
        {"zero-length table", TrueTypeBuilder().Add("maxp", MaxpTable(1)).Add("post", {}).Build(),
         true},
        // A table without bytes is never copied, so its offset is not looked at.
        {"zero-length table at offset 0",
         TrueTypeBuilder().Add("maxp", MaxpTable(1)).Add("post", {}).Offset("post", 0).Build(),
         true},
        {"no maxp", TrueTypeBuilder().Add("head", {1, 2, 3, 4, 5, 6}).Build(), false},
        {"maxp of 5 bytes", TrueTypeBuilder().Add("maxp", {0, 0, 0x50, 0, 0}).Build(), false},
        {"maxp of 6 bytes", TrueTypeBuilder().Add("maxp", {0, 0, 0x50, 0, 0, 1}).Build(), true},
        {"zero-length maxp", TrueTypeBuilder().Add("maxp", {}).Build(), false},
        {"sorted directory",
         TrueTypeBuilder().Add("zzzz", {1}).Add("maxp", MaxpTable(1)).Add("aaaa", {2}).Build(),
         true},
        // The binary search misses maxp in this order, so the program does not load.
        {"unsorted directory",
         TrueTypeBuilder()
             .Add("zzzz", {1})
             .Add("maxp", MaxpTable(1))
             .Add("aaaa", {2})
             .KeepOrder()
             .Build(),
         false},
    };
    for (const auto& c : cases) {
        CFontFile font;
        EXPECT_EQ(LoadProgram(font, c.program), c.loads) << c.name;
        // The flag must agree with the returned value, also after a refusal.
        EXPECT_EQ(font.m_bLoaded, c.loads) << c.name;
    }
}

TEST(FontFile, DirectoryMayEndExactlyAtTheEndOfTheProgram) {
    // One record and no table data: 28 bytes. The directory is read (and the empty maxp then
    // refused); one byte less and the directory is not read at all.
    const std::vector<uint8_t> program = TrueTypeBuilder().Add("maxp", {}).Build();
    ASSERT_EQ(program.size(), 28u);
    CFontFile font;
    EXPECT_FALSE(LoadProgram(font, program));
    // The entry for maxp and the sentinel remain although Load returned false, so a filled
    // directory does not mean that the font loaded.
    EXPECT_EQ(font.m_directory.size(), 2u);
    EXPECT_FALSE(LoadProgram(font, std::vector<uint8_t>(program.begin(), program.end() - 1)));
    // With 27 bytes the record no longer fits. LoadProgram resets first, so the two entries of the
    // call before cannot linger and hide a mistake here.
    EXPECT_TRUE(font.m_directory.empty());
}

TEST(FontFile, ZeroLengthTableKeepsAnEntryWithoutBytes) {
    // The empty post sorts between maxp and prep, so prep shows whether a table without bytes
    // disturbs the one after it.
    const std::vector<uint8_t> program =
        TrueTypeBuilder().Add("maxp", MaxpTable(7)).Add("post", {}).Add("prep", {5, 6}).Build();
    CFontFile font;
    ASSERT_TRUE(LoadProgram(font, program));
    const CFontFile::CDirEntry* post = font.FindTable(Tag("post"), false);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->m_nLength, 0u);
    // An entry that is found may still have no bytes; a caller has to look at the length before
    // reading through the pointer.
    EXPECT_EQ(post->m_pBytes, nullptr);
    const CFontFile::CDirEntry* prep = font.FindTable(Tag("prep"), false);
    ASSERT_NE(prep, nullptr);
    ASSERT_EQ(prep->m_nLength, 2u);
    EXPECT_EQ(prep->m_pBytes[1], 6);
    EXPECT_EQ(font.m_nGlyphs, 7);
}

TEST(FontFile, FindTableFindsEveryTableOfASortedDirectoryOfAnySize) {
    // With maxp the directory holds fillers + 1 tables, so the sizes run from 1 up to the greatest
    // number accepted.
    for (int fillers = 0; fillers < limits::kMaxFontTables; ++fillers) {
        TrueTypeBuilder b;
        b.Add("maxp", MaxpTable(1));
        std::vector<uint32_t> tags = {Tag("maxp")};
        for (int i = 0; i < fillers; ++i) {
            // Spread below and above 'maxp' so that it sits anywhere in the directory.
            const uint32_t tag = 0x40000000u + 0x01000000u * static_cast<uint32_t>(i % 60) + i;
            b.AddTag(tag, {uint8_t(i)});
            tags.push_back(tag);
        }
        CFontFile font;
        ASSERT_TRUE(LoadProgram(font, b.Build())) << fillers;
        for (uint32_t tag : tags) {
            const CFontFile::CDirEntry* e = font.FindTable(tag, true);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->m_nTag, tag) << fillers;
            // The low bytes in use are below 0x80, so adding 0x80 gives a tag that is not in the
            // directory but lies between those that are: maxp becomes 0x6D6178F0. The search must
            // end there without a match.
            EXPECT_EQ(font.FindTable(tag + 0x80, false), nullptr) << fillers << " " << tag;
        }
        // These two lie before the first tag and just below the sentinel's, so the search runs out
        // at either end of the directory.
        EXPECT_EQ(font.FindTable(0, false), nullptr);
        EXPECT_EQ(font.FindTable(0xFFFFFFFE, false), nullptr);
    }
}

TEST(FontFile, FindTableOfAnAbsentTagThrowsOnlyWhenRequired) {
    CFontFile font;
    EXPECT_EQ(font.FindTable(Tag("cmap"), false), nullptr);  // empty directory
    // Asking for a required table needs no loaded font: the empty directory reports the same error
    // as a directory that lacks the tag.
    ExpectFontError([&] { font.FindTable(Tag("cmap"), true); }, "empty directory");
    ASSERT_TRUE(LoadProgram(font, TrueTypeBuilder().Add("maxp", MaxpTable(1)).Build()));
    EXPECT_EQ(font.FindTable(Tag("cmap"), false), nullptr);
    ExpectFontError([&] { font.FindTable(Tag("cmap"), true); }, "no cmap");
}

TEST(FontFile, UnsortedDirectoryHidesTablesFromTheSearchButNotFromTableData) {
    const std::vector<uint8_t> program = TrueTypeBuilder()
                                             .Add("zzzz", {1})
                                             .Add("maxp", MaxpTable(3))
                                             .Add("aaaa", {2})
                                             .KeepOrder()
                                             .Build();
    CFontFile font;
    // Load needs the glyph count from maxp and looks the table up by binary search, so the wrong
    // order alone makes it refuse a program whose tables are otherwise in bounds.
    EXPECT_FALSE(LoadProgram(font, program));
    EXPECT_EQ(font.FindTable(Tag("maxp"), false), nullptr);
    // The directory itself was read in full.
    ASSERT_EQ(font.m_directory.size(), 4u);
    EXPECT_EQ(font.m_directory[1].m_nTag, Tag("maxp"));
    // The table-data contract searches the records in file order.
    uint8_t buffer[2] = {};
    // The glyph count is at offset 4 of maxp, as the bytes 00 03. GdiTag gives the tag in the byte
    // order that this call expects, which is not the order FindTable uses.
    EXPECT_EQ(font.GetTableData(GdiTag("maxp"), 4, buffer, 2), 2u);
    EXPECT_EQ(buffer[1], 3);
}

// Tag 0 stands for the whole program. A null buffer asks for the length, and so does size 0 with
// tag 0; otherwise the result is the number of bytes copied, or GDI_ERROR.
TEST(FontFile, GetTableDataFollowsTheFontDataContract) {
    const std::vector<uint8_t> program = TypicalFont().Build();
    const uint32_t size = static_cast<uint32_t>(program.size());
    CFontFile font;
    ASSERT_TRUE(LoadProgram(font, program));
    // Where maxp lies, found independently from the directory records.
    size_t maxpAt = 0;
    for (size_t i = 0; i < 5; ++i) {
        const uint8_t* r = program.data() + 12 + 16 * i;
        // Of the five tags only maxp begins with m, so its first letter is enough. If none
        // matched, maxpAt would stay 0 and the assertion below would stop the test.
        if (r[0] == 'm') maxpAt = (r[8] << 24) | (r[9] << 16) | (r[10] << 8) | r[11];
    }
    ASSERT_NE(maxpAt, 0u);
    // Takes bytes by their place in the program, not in a table, so that an expected result can
    // run past the end of maxp: 6 bytes from offset 4 are its last 2 and the 4 that follow it.
    auto bytesAt = [&](size_t at, size_t n) {
        return std::vector<uint8_t>(program.begin() + at, program.begin() + at + n);
    };

    const struct {
        const char* name;
        uint32_t tag;
        uint32_t offset;
        bool withBuffer;
        uint32_t size;
        uint32_t result;
        std::vector<uint8_t> bytes;  // copied bytes, when the call succeeds with a buffer
    } cases[] = {
        {"whole program, length query", 0, 0, false, 0, size, {}},
        {"whole program, size 0", 0, 0, true, 0, size, {}},
        {"whole program, numTables", 0, 4, true, 2, 2, {0, 5}},
        {"whole program copied", 0, 0, true, size, size, program},
        {"whole program plus one", 0, 0, true, size + 1, GDI_ERROR, {}},
        {"past the end of the program", 0, 1, true, size, GDI_ERROR, {}},
        {"offset wrapping past 2^32", 0, 0xFFFFFFFF, true, 2, GDI_ERROR, {}},
        {"maxp length query", GdiTag("maxp"), 0, false, 0, 6, {}},
        {"maxp length query ignores the size", GdiTag("maxp"), 0, false, 100, 6, {}},
        {"maxp numGlyphs", GdiTag("maxp"), 4, true, 2, 2, {0x01, 0x41}},
        {"maxp whole", GdiTag("maxp"), 0, true, 6, 6, MaxpTable(321)},
        {"maxp plus one", GdiTag("maxp"), 0, true, 7, GDI_ERROR, {}},
        // Only the size is held against the table's length; the copy may run on into the
        // bytes after the table while it stays inside the program.
        {"maxp from offset 4, 6 bytes", GdiTag("maxp"), 4, true, 6, 6, bytesAt(maxpAt + 4, 6)},
        {"maxp offset wrapping past 2^32", GdiTag("maxp"), 0xFFFFFFFF, true, 6, GDI_ERROR, {}},
        {"big-endian tag is another tag", Tag("maxp"), 0, false, 0, GDI_ERROR, {}},
        {"absent tag", GdiTag("kern"), 0, false, 0, GDI_ERROR, {}},
    };
    for (const auto& c : cases) {
        // At least one byte is allocated, since the data pointer of an empty vector may be null
        // and would turn "size 0" with a buffer into a plain length query. The 0xCC filling makes
        // a byte that was not copied stand out.
        std::vector<uint8_t> buffer(c.withBuffer ? std::max<uint32_t>(c.size, 1) : 0, 0xCC);
        const uint32_t r =
            font.GetTableData(c.tag, c.offset, c.withBuffer ? buffer.data() : nullptr, c.size);
        EXPECT_EQ(r, c.result) << c.name;
        // Size 0 returns the length and copies nothing, so there are no bytes to compare in that
        // case.
        if (c.withBuffer && r != GDI_ERROR && c.size > 0) {
            buffer.resize(c.size);
            EXPECT_EQ(buffer, c.bytes) << c.name;
        }
    }
}

TEST(FontFile, GetTableDataRefusesWithoutProgramAndForTablesAtOffsetZero) {
    CFontFile empty;
    uint8_t buffer[4];
    // Without a program even the length query gives the error value, not a length of 0.
    EXPECT_EQ(empty.GetTableData(0, 0, nullptr, 0), GDI_ERROR);
    EXPECT_EQ(empty.GetTableData(GdiTag("maxp"), 0, buffer, 4), GDI_ERROR);

    const std::vector<uint8_t> program =
        TrueTypeBuilder().Add("maxp", MaxpTable(1)).Add("post", {}).Offset("post", 0).Build();
    CFontFile font;
    ASSERT_TRUE(LoadProgram(font, program));
    // Load accepts this table because it has no bytes to copy, but here an offset of 0 makes the
    // call fail even as a length query. The other table of the same program is still served.
    EXPECT_EQ(font.GetTableData(GdiTag("post"), 0, nullptr, 0), GDI_ERROR);
    EXPECT_EQ(font.GetTableData(GdiTag("maxp"), 0, nullptr, 0), 6u);
}

TEST(FontFile, GetTableDataUsesTheFirstRecordOfATag) {
    const std::vector<uint8_t> program = TrueTypeBuilder()
                                             .Add("maxp", MaxpTable(9))
                                             .Add("maxp", {1, 2, 3, 4, 5, 6, 7, 8})
                                             .KeepOrder()
                                             .Build();
    CFontFile font;
    // The program is set without loading, since GetTableData reads the records itself; the answer
    // 6 is the first maxp's length, not the 8 of the second.
    font.SetProgram(program.data(), static_cast<uint32_t>(program.size()));
    EXPECT_EQ(font.GetTableData(GdiTag("maxp"), 0, nullptr, 0), 6u);
    // The second record's copy asks for 8 bytes of the first table, which has only 6.
    EXPECT_FALSE(font.Load());
}

// The chosen record is the first with platform 3 and format 4. The encoding does not decide, so
// (3,0) wins when it stands before (3,1), and a table without such a record is an error.
TEST(FontFile, ReadCMapScansTheEncodingRecords) {
    const struct {
        const char* name;
        std::vector<CMapRecord> records;
        int chosen;  // index of the chosen record, -1 when ReadCMap must fail
    } cases[] = {
        {"(3,1) format 4 and (1,0) format 0", {{3, 1, 4}, {1, 0, 0}}, 0},
        {"(1,0) format 0 first", {{1, 0, 0}, {3, 1, 4}}, 1},
        {"only (1,0) format 0", {{1, 0, 0}}, -1},
        {"(3,0) then (3,1), both format 4", {{3, 0, 4}, {3, 1, 4}}, 0},
        {"platform 3 with format 6", {{3, 1, 6}}, -1},
        {"format 4 on platform 0", {{0, 3, 4}}, -1},
        {"no records", {}, -1},
    };
    for (const auto& c : cases) {
        CFontFile font;
        ASSERT_TRUE(LoadProgram(
            font,
            TrueTypeBuilder().Add("maxp", MaxpTable(1)).Add("cmap", CMapTable(c.records)).Build()))
            << c.name;
        if (c.chosen < 0) {
            ExpectFontError([&] { font.ReadCMap(); }, c.name);
            continue;
        }
        font.ReadCMap();
        // Every record is kept, also those that cannot be chosen.
        ASSERT_EQ(font.m_cmaps.size(), c.records.size()) << c.name;
        const CFontFile::CDirEntry* cmap = font.FindTable(Tag("cmap"), true);
        for (size_t i = 0; i < c.records.size(); ++i) {
            const CFontFile::CCMapDesc& d = font.m_cmaps[i];
            EXPECT_EQ(d.m_nPlatformID, c.records[i].platform) << c.name;
            EXPECT_EQ(d.m_nEncodingID, c.records[i].encoding) << c.name;
            EXPECT_EQ(d.m_nFormat, c.records[i].format) << c.name;
            // Subtables point into the reader's own copy of the table.
            EXPECT_EQ(d.m_pSubtable, cmap->m_pBytes.get() + 4 + 8 * c.records.size() + 6 * i)
                << c.name;
        }
        EXPECT_EQ(font.m_pChosenCMap, font.m_cmaps[c.chosen].m_pSubtable) << c.name;
    }
}

// A cmap table of the given length with one (3, 1) record whose subtable is at offset;
// a format 4 header is written there when it fits.
std::vector<uint8_t> OneRecordCMap(uint32_t offset, size_t length, uint16_t numTables = 1) {
    std::vector<uint8_t> t;
    test::PutU16(t, 0);
    // The count may claim more records than the one written. With numTables 2 the second record
    // takes bytes 12 to 19, whatever stands there, so the table must have at least 20 bytes.
    test::PutU16(t, numTables);
    test::PutU16(t, 3);
    test::PutU16(t, 1);
    test::PutU32(t, offset);
    t.resize(length, 0);
    // The format is two bytes, high byte first, so the 4 goes into the second. For offset
    // 0xFFFFFFFC the sum is 0xFFFFFFFE, which is beyond the length, and nothing is written.
    if (offset + 2 <= length) t[offset + 1] = 4;
    return t;
}

// A subtable header needs 6 bytes: in a table of 24 an offset of 18 just fits and 19 does not. In
// the 20-byte case the second record overlaps the subtable and reads as platform 4 with offset 0,
// which is in bounds but not chosen.
TEST(FontFile, ReadCMapBoundsEveryRecordAndSubtableHeader) {
    const struct {
        const char* name;
        std::vector<uint8_t> cmap;
        bool passes;
    } cases[] = {
        {"subtable 6 bytes before the end", OneRecordCMap(18, 24), true},
        {"subtable 5 bytes before the end", OneRecordCMap(19, 24), false},
        // 0xFFFFFFFC + 6 wraps to 2 in 32 bits.
        {"subtable offset wrapping past 2^32", OneRecordCMap(0xFFFFFFFC, 24), false},
        {"second record beyond the end", OneRecordCMap(12, 18, 2), false},
        {"second record ending exactly at the end", OneRecordCMap(12, 20, 2), true},
        {"3 bytes", {0, 0, 0}, false},
        {"4 bytes, no records", {0, 0, 0, 0}, false},
        {"4 bytes claiming a record", {0, 0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        CFontFile font;
        ASSERT_TRUE(LoadProgram(
            font, TrueTypeBuilder().Add("maxp", MaxpTable(1)).Add("cmap", c.cmap).Build()))
            << c.name;
        if (c.passes) {
            EXPECT_NO_THROW(font.ReadCMap()) << c.name;
            EXPECT_NE(font.m_pChosenCMap, nullptr) << c.name;
        } else {
            ExpectFontError([&] { font.ReadCMap(); }, c.name);
        }
    }
}

TEST(FontFile, ReadCMapNeedsACMapTable) {
    const struct {
        const char* name;
        std::vector<uint8_t> program;
    } cases[] = {
        {"no cmap", TrueTypeBuilder().Add("maxp", MaxpTable(1)).Build()},
        {"zero-length cmap", TrueTypeBuilder().Add("maxp", MaxpTable(1)).Add("cmap", {}).Build()},
        {"never loaded", {}},
    };
    for (const auto& c : cases) {
        CFontFile font;
        // The result is left unchecked because the cases differ: the first two programs load and
        // the empty one does not, yet ReadCMap must report the same error for each.
        LoadProgram(font, c.program);
        ExpectFontError([&] { font.ReadCMap(); }, c.name);
    }
}

TEST(FontFile, ResetForgetsTheEarlierProgram) {
    const std::vector<uint8_t> good = TypicalFont().Build();
    CFontFile font;
    ASSERT_TRUE(LoadProgram(font, good));
    // Reading the cmap first gives Reset the descriptions and the chosen pointer to clear; that
    // pointer leads into the copied table, which goes away with the directory.
    font.ReadCMap();
    ASSERT_NE(font.m_pChosenCMap, nullptr);

    font.Reset();
    EXPECT_FALSE(font.m_bLoaded);
    EXPECT_TRUE(font.m_directory.empty());
    EXPECT_TRUE(font.m_cmaps.empty());
    EXPECT_EQ(font.m_pChosenCMap, nullptr);
    EXPECT_EQ(font.m_nGlyphs, 0);
    EXPECT_EQ(font.GetTableData(0, 0, nullptr, 0), GDI_ERROR);

    std::vector<uint8_t> bad = good;
    // Only the top byte of the version changes, so the tables are as good as before and a maxp
    // found below could only come from a directory that should not be there.
    bad[0] = 0x4F;  // version no longer 1.0
    font.SetProgram(bad.data(), static_cast<uint32_t>(bad.size()));
    EXPECT_FALSE(font.Load());
    EXPECT_EQ(font.FindTable(Tag("maxp"), false), nullptr);
}

}  // namespace
}  // namespace vellumine
