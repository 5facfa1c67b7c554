/*
 * Checks how a font record's code map is filled, directly through SetCodeMapping and from an
 * encoding dictionary through ApplyDifferences. The map is a dense array indexed by character
 * code, so a store past its end grows it and the gaps must read as their own codes. Array tests
 * parse PDF text into a dictionary, apply it to a fresh CSizeFont and compare the whole map
 * through ExpectMap. GlyphNameValue is checked by itself because its values are what the array
 * tests expect to find stored. Where a test sets font flags, it does so before the first store.
 */
#include "fonts/code_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "fonts/parsed_objects.h"
#include "platform/exceptions.h"
#include "program_limits.h"
#include "support/outcome.h"

namespace vellumine {
namespace {

using test::ParseDict;
using test::TestResolver;

// Reads the stored element itself, so any remapping has to have happened by the time of the store.
// The cast keeps values with the top bit set, such as 0xFFFFFFFF, comparable with unsigned
// literals.
uint32_t Entry(const CSizeFont& record, size_t code) {
    return static_cast<uint32_t>(record.m_codeMap.at(code));
}

// Every entry of the map: the listed codes hold their values, every other one its own code.
void ExpectMap(const CSizeFont& record, size_t size, const std::map<size_t, uint32_t>& stored,
               const std::string& what) {
    // The size comes first because the loop reads each code below it. A fatal failure here leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(record.m_codeMap.size(), size) << what;
    for (size_t c = 0; c < size; ++c) {
        auto it = stored.find(c);
        const uint32_t expected = it == stored.end() ? static_cast<uint32_t>(c) : it->second;
        // Stops at the first wrong entry, so a shifted map of thousands of codes reports one
        // failure rather than one for each code.
        if (Entry(record, c) != expected) {
            ADD_FAILURE() << what << ": code " << c << " holds " << Entry(record, c) << ", not "
                          << expected;
            return;
        }
    }
}

TEST(CodeMap, FirstStoreCreatesTheMapAndGrowthFillsOwnCodes) {
    CSizeFont record;
    EXPECT_EQ(record.CodeCount(), 0);
    SetCodeMapping(record, 65, 0x2022);
    ExpectMap(record, 66, {{65, 0x2022}}, "first store");

    // Code 255 grows the map from 66 to 256 entries and 300 grows it to 301. Codes 66 to 254 and
    // 256 to 299 were never stored, so they must hold themselves.
    SetCodeMapping(record, 255, 0x41);
    SetCodeMapping(record, 300, 0x42);
    ExpectMap(record, 301, {{65, 0x2022}, {255, 0x41}, {300, 0x42}}, "grown to 301");

    // A lower code replaces its value and the map keeps its size.
    SetCodeMapping(record, 65, 0x20);
    SetCodeMapping(record, 0, 0x30);
    ExpectMap(record, 301, {{0, 0x30}, {65, 0x20}, {255, 0x41}, {300, 0x42}}, "replaced");
}

TEST(CodeMap, ValuesAreKeptAsThirtyTwoBits) {
    CSizeFont record;
    // The first unit sits in the high 16 bits and the second in the low 16, so an entry cut to 16
    // bits would lose the first one.
    SetCodeMapping(record, 1, 0x00660069);  // two units: f i
    SetCodeMapping(record, 2, 0xD83DDE00);  // a surrogate pair
    SetCodeMapping(record, 3, 0xFFFFFFFF);
    EXPECT_EQ(Entry(record, 1), 0x00660069u);
    EXPECT_EQ(Entry(record, 2), 0xD83DDE00u);
    EXPECT_EQ(Entry(record, 3), 0xFFFFFFFFu);
}

TEST(CodeMap, StoresOutsideTheCodeRangeAreIgnored) {
    CSizeFont record;
    // The codes are 64 bits wide so that a narrowing before the range check would show: 1 << 32
    // cut to 32 bits is 0, which would create an entry. All of them go to one record, which must
    // stay empty throughout.
    for (int64_t code : {int64_t{-1}, int64_t{INT32_MIN}, int64_t{limits::kMaxCode} + 1,
                         int64_t{65535}, int64_t{INT32_MAX}, int64_t{1} << 32}) {
        SetCodeMapping(record, code, 0x41);
        EXPECT_TRUE(record.m_codeMap.empty()) << code;
    }
    SetCodeMapping(record, limits::kMaxCode, 0x41);
    ExpectMap(record, limits::kMaxCode + 1, {{limits::kMaxCode, 0x41}}, "highest code");
    // With a map already present, a refused code must neither grow it nor change an entry.
    SetCodeMapping(record, limits::kMaxCode + 1, 0x42);
    SetCodeMapping(record, -1, 0x42);
    ExpectMap(record, limits::kMaxCode + 1, {{limits::kMaxCode, 0x41}}, "after ignored stores");
}

TEST(CodeMap, SuitRemapAppliesOnlyWithTheFlag) {
    const struct {
        uint32_t value;
        uint32_t remapped;
    } cases[] = {
        {0x2663, 0xA7},                         // club
        {0x2666, 0xA8},                         // diamond
        {0x2665, 0xA9},                         // heart
        {0x2660, 0xAA},                         // spade
        {0x2664, 0x2664},                       // white spade: not a suit of the table
        {0x2667, 0x2667},                       // white club
        {0xA7, 0xA7},                           // already a Symbol code
        {0x00002660 | 0x00410000, 0x00412660},  // a suit in the second unit is left alone
    };
    // The remap compares the whole 32-bit value. 0x2660 becomes 0xAA, but 0x00412660, whose low
    // unit is the same spade, stays as it is.
    for (const auto& c : cases) {
        CSizeFont plain;
        CSizeFont symbol;
        symbol.m_nFlags = FONT_SUIT_REMAP;
        SetCodeMapping(plain, 7, c.value);
        SetCodeMapping(symbol, 7, c.value);
        EXPECT_EQ(Entry(plain, 7), c.value) << std::hex << c.value;
        EXPECT_EQ(Entry(symbol, 7), c.remapped) << std::hex << c.value;
    }
}

TEST(CodeMap, GlyphNameTable) {
    const struct {
        const char* name;
        uint32_t value;
    } cases[] = {
        {"club", 0xA7},
        {"diamond", 0xA8},
        {"heart", 0xA9},
        {"spade", 0xAA},
        {"space", 0x20},
        {"underscore", 0x5F},
        {"s", 0x73},
        {"h", 0x68},
        {"d", 0x64},
        {"c", 0x63},
        {"minus", 0x8A},
        {"emdash", 0x97},
        {"multiply", 0xD7},
        // Exact, case-sensitive, whole names only.
        {"Club", 0},
        {"spades", 0},
        {"exclam", 0},
        {"", 0},
        {"S", 0},
        {"space ", 0},
        {"ss", 0},
    };
    // Zero is the answer for an unknown name, and it is a value like any other: in the next test
    // /exclam at code 33 stores 0, not 33.
    for (const auto& c : cases)
        EXPECT_EQ(GlyphNameValue(c.name), c.value) << c.name;
}

// The array is walked with a running code that starts at 0. An integer sets it, and a name stores
// its value there and moves it on by one. So [10 /c 20 /d /h] stores at 10, 20 and 21, which makes
// 22 entries. A real number does not set the code, which is why [65.0 /s] stores at 0.
TEST(CodeMap, DifferencesFillTheMap) {
    const struct {
        const char* differences;
        size_t size;  // 0: no code map
        std::map<size_t, uint32_t> stored;
    } cases[] = {
        {"[128 /club /spade]", 130, {{128, 0xA7}, {129, 0xAA}}},
        {"[32 /space /exclam]", 34, {{32, 0x20}, {33, 0}}},
        {"[/s /h]", 2, {{0, 0x73}, {1, 0x68}}},
        {"[65 /Club]", 66, {{65, 0}}},
        {"[1 2 3]", 0, {}},
        {"[]", 0, {}},
        {"[10 /c 20 /d /h]", 22, {{10, 0x63}, {20, 0x64}, {21, 0x68}}},
        {"[65 /minus 65 /emdash]", 66, {{65, 0x97}}},
        // Other kinds leave the code where it is.
        {"[65 (str) 1.5 true null [66] << /A 1 >> /s]", 66, {{65, 0x73}}},
        {"[65.0 /s]", 1, {{0, 0x73}}},
        // A malformed hex string becomes a null element, skipped like any other kind.
        {"[65 <4 /s]", 66, {{65, 0x73}}},
        // Codes the map cannot hold are skipped; the names still count.
        {"[32766 /s /h]", 32767, {{32766, 0x73}}},
        {"[32767 /s /h 5 /d]", 6, {{5, 0x64}}},
        {"[2147483647 /s /h]", 0, {}},
        {"[-2147483648 /s]", 0, {}},
        {"[-1 /s /h]", 1, {{0, 0x68}}},
    };
    // The running code also advances over names that cannot be stored: in [-1 /s /h] the s is
    // dropped at -1 and the h lands on 0. After 2147483647 the step for the next name must not
    // wrap round to a code the map accepts.
    for (const auto& c : cases) {
        const std::string text =
            std::string("<< /Type /Encoding /Differences ") + c.differences + " >>";
        auto encoding = ParseDict(text, nullptr);
        ASSERT_NE(encoding, nullptr) << c.differences;
        CSizeFont record;
        ApplyDifferences(*encoding, record);
        if (c.size == 0)
            EXPECT_TRUE(record.m_codeMap.empty()) << c.differences;
        else
            ExpectMap(record, c.size, c.stored, c.differences);
    }
}

TEST(CodeMap, DifferencesWithTheSuitRemapKeepSymbolCodes) {
    auto encoding = ParseDict("<< /Differences [1 /club /heart /s] >>", nullptr);
    CSizeFont record;
    record.m_nFlags = FONT_SUIT_REMAP;
    ApplyDifferences(*encoding, record);
    // The names already give 0xA7 and 0xA9, which the remap leaves alone, so the flag changes
    // nothing here.
    ExpectMap(record, 4, {{1, 0xA7}, {2, 0xA9}, {3, 0x73}}, "suits");
}

TEST(CodeMap, DifferencesResolveReferencesThroughTheDocument) {
    TestResolver doc;
    doc.Set(1, "70");
    doc.Set(2, "/d");
    doc.Set(3, "4 0 R");  // a reference to a reference
    doc.Set(4, "/heart");
    doc.Set(5, "[100 /s]");
    doc.Set(6, "(not a name)");
    // 9 0 R resolves to nothing and is skipped.
    auto encoding = ParseDict("<< /Differences [1 0 R /s 2 0 R 9 0 R 3 0 R 6 0 R /h] >>", &doc);
    ASSERT_NE(encoding, nullptr);
    CSizeFont record;
    ApplyDifferences(*encoding, record);
    // Object 1 sets the code to 70, s goes there and d to 71. The missing object 9 uses up no
    // code, heart is reached through two references at 72, the string is skipped and h ends at 73.
    ExpectMap(record, 74, {{70, 0x73}, {71, 0x64}, {72, 0xA9}, {73, 0x68}}, "elements");

    auto indirect = ParseDict("<< /Differences 5 0 R >>", &doc);
    CSizeFont other;
    ApplyDifferences(*indirect, other);
    ExpectMap(other, 101, {{100, 0x73}}, "indirect array");
}

// A reference to nothing is an error in place of the array itself, though the same thing as an
// element is skipped.
TEST(CodeMap, DifferencesErrors) {
    TestResolver doc;
    doc.Set(7, "7 0 R");  // a reference to itself
    const struct {
        const char* encoding;
        int code;
    } cases[] = {
        {"<< /Type /Encoding >>", PDF_PARSE},
        {"<< /Differences 5 >>", PDF_PARSE},
        {"<< /Differences /WinAnsiEncoding >>", PDF_PARSE},
        {"<< /Differences 8 0 R >>", PDF_PARSE},       // resolves to nothing
        {"<< /Differences [7 0 R /s] >>", PDF_PARSE},  // a reference loop ends in an error
    };
    for (const auto& c : cases) {
        auto encoding = ParseDict(c.encoding, &doc);
        // The dictionary must parse, so that the failure expected below comes from
        // ApplyDifferences.
        ASSERT_NE(encoding, nullptr) << c.encoding;
        CSizeFont record;
        EXPECT_EQ(test::ProgramOutcome([&] { ApplyDifferences(*encoding, record); }),
                  test::PdfFailure(c.code))
            << c.encoding;
    }
}

}  // namespace
}  // namespace vellumine
