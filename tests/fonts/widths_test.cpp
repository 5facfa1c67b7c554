// Widths tables: the two passes over the W array of a Type0 descendant font, and Widths with
// FirstChar, LastChar and MissingWidth of simple fonts. The widths are seen as the advances
// the shown text is drawn with: at 10 points with one pixel per unit, a width of 500 is an
// advance of 5 pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fonts/extraction_fixture.h"

namespace vellumine {
namespace {

using test::CExtraction;
using test::CLoadedFont;
using test::FontDocument;
using test::kNoError;
using test::kParse;
using test::kRangecheck;
using test::kUndefined;
using test::kUnitPixels;

using Advances = std::optional<std::vector<int32_t>>;
const Advances kMeasured = std::nullopt;  // no widths table: the surface measures the text

// A Type0 font whose descendant has these entries, showing the two-byte codes at 10 points.
// The codes are hex digits, spaced for reading; the spaces are dropped, since a hex string
// may not hold them.
std::string Type0Document(const std::string& descendantEntries, std::string codes) {
    std::erase(codes, ' ');
    // With Identity-H each group of four hex digits is one code, used unchanged to look up W. The
    // CMap maps code 0 to 0, so it alters no code.
    return FontDocument(
        "/Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /DescendantFonts [<< /Type "
        "/Font /Subtype /CIDFontType2 /BaseFont /Helvetica " +
            descendantEntries + " >>]",
        std::string(kUnitPixels) + "BT /F1 10 Tf <" + codes + "> Tj ET",
        "1 beginbfchar <0000> <0000> endbfchar");
}

// What drawing the document's only page gave: the failure and the advances of the last show.
struct Shown {
    std::string error;
    // Also kMeasured when nothing was shown, so a test has to check error before relying on this
    // value.
    Advances advances;
};

Shown Show(const std::string& pdf) {
    CExtraction run(pdf);
    // Drawing fills run.dc.m_shown, so DrawAll has to run before the lookup below. The advances
    // stay kMeasured when a failure comes before any text is shown.
    Shown shown{run.DrawAll(), kMeasured};
    if (!run.dc.m_shown.empty()) shown.advances = run.dc.m_shown.back().advances;
    return shown;
}

// W mixes two forms: a first code with an array of widths for it and the codes after it, or a
// first code, a last code and one width for all of them. In the first case codes 1 and 2 get 500
// and 600, codes 10 to 20 get 300, and 3, 9 and 21 fall back to DW 700. The codes to show are in
// hexadecimal, those in W in decimal, so 0014 is code 20.
TEST(CIDWidths, WGivesTheWidthOfEachCode) {
    // When W names a single code no table is made and its width is not read. That is why the real
    // width in [1 [250.5]] passes here, while MalformedW expects an error for [1 [250.5 300]].
    const struct {
        const char* name;
        std::string entries;
        std::string codes;
        Advances advances;
    } cases[] = {
        {"arrays and ranges", "/DW 700 /W [1 [500 600] 10 20 300]",
         "0001 0002 0003 0009 000A 0014 0015", std::vector{5, 6, 7, 7, 3, 3, 7}},
        {"DW absent is 1000", "/W [1 [500 600]]", "0001 0002 0003", std::vector{5, 6, 10}},
        {"a later range wins", "/DW 700 /W [0 100 500 50 60 700]", "0031 0032 003C 003D",
         std::vector{5, 7, 7, 5}},
        {"a later range wins over an array", "/DW 700 /W [0 [100 200 300] 1 1 900]",
         "0000 0001 0002", std::vector{1, 9, 3}},
        {"an earlier range loses", "/DW 700 /W [50 60 700 0 100 500]", "0032", std::vector{5}},
        {"a range that ends before it starts sets nothing", "/DW 700 /W [10 5 900 1 [100 200]]",
         "0001 0002 0003 000A", std::vector{1, 2, 7, 7}},
        {"a negative first code", "/DW 700 /W [-5 10 400]", "0000 000A 000B", std::vector{4, 4, 7}},
        {"one code: no table", "/DW 700 /W [5 [250]]", "0005", kMeasured},
        {"one code as a range: no table", "/DW 700 /W [7 7 300]", "0007", kMeasured},
        {"empty W: no table", "/DW 700 /W []", "0001", kMeasured},
        {"no W: no table", "/DW 700", "0001", kMeasured},
        // The last code is stored in 16 bits: 40000 becomes negative and no code is inside.
        {"highest code beyond 32767", "/DW 700 /W [0 [100] 40000 [200]]", "0000 9C40 0001",
         std::vector{7, 7, 7}},
        {"highest code 65535", "/DW 700 /W [0 [100 200] 65535 [300]]", "0000 0001 FFFF",
         std::vector{7, 7, 7}},
        {"highest code 32767", "/DW 700 /W [0 [100 200] 32767 [300]]", "0000 0001 7FFF",
         std::vector{1, 2, 3}},
        {"the width after a range is not a code", "/DW 700 /W [1 2 300 4 [800]]",
         "0001 0002 0003 0004", std::vector{3, 3, 7, 8}},
        {"a real width in a single-code array is never read", "/DW 700 /W [1 [250.5]]", "0001",
         kMeasured},
    };
    for (const auto& c : cases) {
        const Shown shown = Show(Type0Document(c.entries, c.codes));
        ASSERT_EQ(shown.error, kNoError) << c.name;
        EXPECT_EQ(shown.advances, c.advances) << c.name;
    }
}

TEST(CIDWidths, TheTableCoversTheLowestToTheHighestCode) {
    // The range 10 to 20 comes before the array for codes 1 and 2, so the first code has to be the
    // smallest of all entries, not the first one read.
    const CLoadedFont ranges(Type0Document("/DW 700 /W [10 20 300 1 [500 600]]", "0001"));
    ASSERT_EQ(ranges.error, kNoError);
    const CSizeFont& record = *ranges.record;
    EXPECT_TRUE(record.m_bHasWidths);
    EXPECT_EQ(record.m_nFirstCode, 1);
    EXPECT_EQ(record.m_nLastCode, 20);
    EXPECT_FLOAT_EQ(record.m_fDefaultWidth, 0.7f);

    const CLoadedFont beyond(Type0Document("/W [0 [100] 40000 [200]]", "0001"));
    ASSERT_EQ(beyond.error, kNoError);
    EXPECT_TRUE(beyond.record->m_bHasWidths);
    EXPECT_EQ(beyond.record->m_nFirstCode, 0);
    // 40000 does not fit in a signed 16-bit number and becomes -25536, below the first code 0. The
    // table still exists but no code lies inside it, so the default width applies instead of a
    // measured one.
    EXPECT_EQ(beyond.record->m_nLastCode, 40000 - 65536);
}

// An element of the wrong type gives kUndefined, an array that ends in the middle of an entry
// gives kRangecheck, and a W that is not an array gives kParse.
TEST(CIDWidths, MalformedW) {
    const struct {
        const char* name;
        std::string w;
        std::string error;
    } cases[] = {
        {"a real width in an array", "[1 [250.5 300]]", kUndefined},
        {"a real width for a range", "[1 2 250.5]", kUndefined},
        {"a name width for a range", "[1 2 /w]", kUndefined},
        {"a name in a width array", "[1 [500 /w]]", kUndefined},
        {"a real first code", "[1.5 [500 600]]", kUndefined},
        {"a string first code", "[(a) [500 600]]", kUndefined},
        {"a name after the first code", "[1 /w 300]", kUndefined},
        {"a dictionary after the first code", "[1 << >> 300]", kUndefined},
        {"null after the first code", "[1 null 300]", kUndefined},
        // A malformed hex string ("<4 ") leaves an element the parser could not make.
        {"an unmade first code", "[<4 [500 600]]", kUndefined},
        {"an unmade element after the first code", "[1 <4 300]", kUndefined},
        {"an unmade width", "[1 [500 <4 ]]", kUndefined},
        {"an unmade range width", "[1 2 <4 ]", kUndefined},
        {"a first code alone", "[1]", kRangecheck},
        {"a last first code alone", "[1 [500] 3]", kRangecheck},
        {"a range without its width", "[1 2]", kRangecheck},
        {"a range without its width after others", "[0 [100 200] 5 9]", kRangecheck},
        {"W a dictionary", "<< >>", kParse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(Type0Document("/W " + c.w, "0001")).error, c.error) << c.name;
    }
    // The font has no W here, so DW is checked even when no table can follow from it.
    EXPECT_EQ(Show(Type0Document("/DW 500.5", "0001")).error, kParse);
}

TEST(CIDWidths, HugeRangesCostNoMoreThanTheCodesTheyReach) {
    std::string manyRanges = "[";
    // Each of these ranges covers 1000001 codes, with widths from 100 to 899. Storing them code by
    // code would take about 20 billion writes.
    for (int i = 0; i < 20000; ++i)
        manyRanges += "0 1000000 " + std::to_string(100 + i % 800) + " ";
    // This range comes last, so its 500 wins for code 5 and gives the advance 5. The highest code
    // 1000000 becomes 16960 in 16 bits (1000000 - 15 * 65536), which keeps code 5 inside the
    // table.
    manyRanges += "0 1000000 500]";
    const struct {
        const char* name;
        std::string w;
        // In the first two cases the highest code 2147483647 becomes -1 in 16 bits, so code 5 lies
        // above the table and gets DW 700.
        Advances advances;
    } cases[] = {
        // 2^32 codes between the lowest and the highest; none of them can be shown.
        {"the whole 32-bit range", "[-2147483648 [1] 2147483647 [1]]", std::vector{7}},
        {"one range over the whole 32-bit range", "[-2147483648 2147483647 900 0 [100]]",
         std::vector{7}},
        {"twenty thousand ranges of a million codes", manyRanges, std::vector{5}},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Shown shown = Show(Type0Document("/DW 700 /W " + c.w, "0005"));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(shown.error, kNoError) << c.name;
        EXPECT_EQ(shown.advances, c.advances) << c.name;
        EXPECT_LT(elapsed, std::chrono::seconds(2)) << c.name;
        const CLoadedFont loaded(Type0Document("/DW 700 /W " + c.w, "0005"));
        ASSERT_EQ(loaded.error, kNoError) << c.name;
        // A two-byte code has 65536 possible values, so a larger table would hold widths that no
        // shown code can reach.
        EXPECT_LE(loaded.record->m_widths.size(), 65536u) << c.name;
    }
}

// With the references resolved, W is [1 [500 300] 10 20 300] and DW is 700, so codes 1, 2, 3 and
// 20 advance by 5, 3, 7 and 3.
TEST(CIDWidths, ReferencesAreFollowedEverywhere) {
    test::PdfBuilder b;
    const int width = b.Add("300");
    const int widths = b.Add("[500 " + test::Ref(width) + "]");
    const int last = b.Add("20");
    // The element after a first code is a reference here, so it has to be resolved before the
    // reader can tell an array of widths from a last code.
    const int w =
        b.Add("[1 " + test::Ref(widths) + " 10 " + test::Ref(last) + " " + test::Ref(width) + "]");
    const int dw = b.Add("700");
    const int descendant =
        b.Add("<< /Subtype /CIDFontType2 /DW " + test::Ref(dw) + " /W " + test::Ref(w) + " >>");
    const int cmap = b.AddStream("", "1 beginbfchar <0000> <0000> endbfchar");
    const int font = b.Add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
        "/DescendantFonts [" +
        test::Ref(descendant) + "] /ToUnicode " + test::Ref(cmap) + " >>");
    b.AddPages({std::string(kUnitPixels) + "BT /F1 10 Tf <0001000200030014> Tj ET"},
               test::FontResources("F1", test::Ref(font)));
    const Shown shown = Show(b.BuildClassic());
    ASSERT_EQ(shown.error, kNoError);
    EXPECT_EQ(shown.advances, Advances(std::vector{5, 3, 7, 3}));
}

// A simple font with these entries shown at 10 points, one pixel per unit.
std::string SimpleDocument(const std::string& entries, const std::string& text) {
    // The text goes into a literal string, so the caller has to escape backslashes and unbalanced
    // parentheses.
    return FontDocument("/Subtype /TrueType /BaseFont /Arial " + entries,
                        std::string(kUnitPixels) + "BT /F1 10 Tf (" + text + ") Tj ET");
}

// The first element of Widths belongs to FirstChar. In "@ABCD" the codes 64 and 68 lie outside 65
// to 67 and get MissingWidth 300. Unlike W, a table for a single code is used.
TEST(SimpleWidths, WidthsCoverFirstCharToLastChar) {
    const std::string descriptor = " /FontDescriptor << /Flags 32 /MissingWidth 300 >>";
    const struct {
        const char* name;
        std::string entries;
        std::string text;
        // An advance is the distance between two rounded positions, not a rounded width. With
        // MissingWidth 250 the characters of BBAB end at 2.5, 5, 10 and 12.5, rounded to 3, 5, 10
        // and 13, which gives 3, 2, 5 and 3. Rounding errors therefore do not add up along the
        // text.
        Advances advances;
    } cases[] = {
        {"inside and outside the table",
         "/FirstChar 65 /LastChar 67 /Widths [500 600 700]" + descriptor, "@ABCD",
         std::vector{3, 5, 6, 7, 3}},
        {"elements after LastChar are ignored",
         "/FirstChar 65 /LastChar 66 /Widths [500 600 700 800]" + descriptor, "ABC",
         std::vector{5, 6, 3}},
        {"real widths", "/FirstChar 65 /LastChar 66 /Widths [500.0 612.5]" + descriptor, "AB",
         std::vector{5, 6}},  // 5 + 6.125 rounds to 11
        {"MissingWidth a real",
         "/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor << /MissingWidth 250.0 >>",
         "BBAB", std::vector{3, 2, 5, 3}},  // 2.5, 5, 10, 12.5
        {"one code", "/FirstChar 65 /LastChar 65 /Widths [800]" + descriptor, "A", std::vector{8}},
        // LastChar is stored in 16 bits: 65601 is 65.
        {"LastChar beyond 16 bits", "/FirstChar 65 /LastChar 65601 /Widths [800]" + descriptor,
         "AB", std::vector{8, 3}},
        {"no Widths", "/FirstChar 65 /LastChar 65" + descriptor, "A", kMeasured},
    };
    for (const auto& c : cases) {
        const Shown shown = Show(SimpleDocument(c.entries, c.text));
        ASSERT_EQ(shown.error, kNoError) << c.name;
        EXPECT_EQ(shown.advances, c.advances) << c.name;
    }
}

// Missing or wrongly typed font entries give kParse, as does a LastChar below FirstChar. Too few
// elements for the codes give kRangecheck, and an element that is not a number gives kUndefined.
// Real widths are accepted here, while W refuses them.
TEST(SimpleWidths, MalformedWidths) {
    // Empty but present: a font with Widths and no descriptor fails with kParse, which would hide
    // the error the other cases look for.
    const std::string descriptor = " /FontDescriptor << >>";
    const struct {
        const char* name;
        std::string entries;
        std::string error;
    } cases[] = {
        {"LastChar below FirstChar", "/FirstChar 66 /LastChar 65 /Widths [500]" + descriptor,
         kParse},
        {"no FontDescriptor", "/FirstChar 65 /LastChar 65 /Widths [500]", kParse},
        {"no FirstChar", "/LastChar 65 /Widths [500]" + descriptor, kParse},
        {"no LastChar", "/FirstChar 65 /Widths [500]" + descriptor, kParse},
        {"FirstChar a real", "/FirstChar 65.0 /LastChar 65 /Widths [500]" + descriptor, kParse},
        {"MissingWidth a name",
         "/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor << /MissingWidth /w >>", kParse},
        {"Widths shorter", "/FirstChar 65 /LastChar 67 /Widths [500 600]" + descriptor,
         kRangecheck},
        {"Widths empty", "/FirstChar 65 /LastChar 65 /Widths []" + descriptor, kRangecheck},
        {"a name in Widths", "/FirstChar 65 /LastChar 66 /Widths [500 /w]" + descriptor,
         kUndefined},
        {"null in Widths", "/FirstChar 65 /LastChar 66 /Widths [null 500]" + descriptor,
         kUndefined},
        {"an unmade element in Widths", "/FirstChar 65 /LastChar 66 /Widths [500 <4 ]" + descriptor,
         kUndefined},
        {"Widths a dictionary", "/FirstChar 65 /LastChar 65 /Widths << >>" + descriptor, kParse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(SimpleDocument(c.entries, "A")).error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace vellumine
