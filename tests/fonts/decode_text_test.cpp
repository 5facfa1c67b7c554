// Decoding shown strings: codes from bytes, the code map with its two-unit values, and the
// advances in device pixels that the text is drawn with, seen on the surface's ExtTextOut.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fonts/decode_text.h"
#include "fonts/extraction_fixture.h"
#include "fonts/load_font.h"
#include "fonts/parsed_objects.h"
#include "fonts/truetype_builder.h"

namespace vellumine {
namespace {

using test::CExtraction;
using test::CShown;
using test::FontDocument;
using test::kNoError;
using test::kParse;
using test::kUnitPixels;

using Advances = std::optional<std::vector<int32_t>>;
const Advances kMeasured = std::nullopt;

// A Type0 font with this ToUnicode CMap and these descendant entries; show is the content
// after the font is set at 10 points, one pixel per text-space unit.
std::string Type0(const std::string& cmap, const std::string& descendant, const std::string& show) {
    return FontDocument(
        "/Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /DescendantFonts [<< "
        "/Subtype /CIDFontType2 " +
            descendant + " >>]",
        std::string(kUnitPixels) + "BT /F1 10 Tf " + show + " ET", cmap);
}

// A ToUnicode CMap for two-byte fonts: code 1 gives A, 3 gives e acute and 4 the two units
// "fi"; code 2 lies below the code count without an entry.
const std::string kSomeCodes =
    "3 beginbfchar <0001> <0041> <0003> <00E9> <0004> <00660069> endbfchar";

// A simple font with these entries, shown in the same way.
std::string Simple(const std::string& entries, const std::string& show,
                   std::optional<std::string> cmap = std::nullopt) {
    const std::string font = "/Subtype /Type1 /BaseFont /Helvetica " + entries;
    const std::string content = std::string(kUnitPixels) + "BT /F1 10 Tf " + show + " ET";
    return cmap ? FontDocument(font, content, *cmap) : FontDocument(font, content);
}

std::u16string Units(std::initializer_list<char16_t> units) {
    return std::u16string(units);
}

TEST(DecodeText, CodesBecomeUnitsThroughTheCodeMap) {
    const std::string fi = "2 beginbfchar <0001> <00660069> <0002> <0069> endbfchar";
    const struct {
        const char* name;
        std::string pdf;
        std::u16string text;
        Advances advances;
    } cases[] = {
        {"bytes without a code map", Simple("", "(AB) Tj"), u"AB", kMeasured},
        {"a Latin-1 byte", Simple("", "<E9> Tj"), u"\u00E9", kMeasured},
        {"a zero byte", Simple("", "<410042> Tj"), Units({0x41, 0, 0x42}), kMeasured},
        {"an empty string", Simple("", "() Tj"), u"", kMeasured},
        {"two-byte codes drop an odd last byte",
         Type0("1 beginbfchar <0001> <0058> endbfchar", "", "<004100> Tj"), u"A", kMeasured},
        {"one odd byte gives no code",
         Type0("1 beginbfchar <0001> <0058> endbfchar", "", "<41> Tj"), u"", kMeasured},
        {"two-byte codes through the map",
         Type0("1 beginbfchar <0001> <0058> endbfchar", "", "<00010001> Tj"), u"XX", kMeasured},
        {"a value of two units", Type0(fi, "", "<0001> Tj"), u"fi", kMeasured},
        {"a surrogate pair", Type0("1 beginbfchar <0001> <D83DDE00> endbfchar", "", "<0001> Tj"),
         Units({0xD83D, 0xDE00}), kMeasured},
        // The CMap covers codes 1 to 100: the code count is 101.
        {"codes beyond the code count stand for themselves",
         Type0("1 beginbfrange <0001> <0064> <0041> endbfrange", "", "<000100640065000000C8> Tj"),
         Units({0x41, 0xA4, 0x65, 0x00, 0xC8}), kMeasured},
        {"a glyph name outside the table maps to zero",
         Simple("/Encoding << /Differences [65 /notinthetable] >>", "(AB) Tj"), Units({0, 0x42}),
         kMeasured},
        {"a one-byte CMap in a simple font",
         Simple("", "(AB) Tj", "1 beginbfchar <42> <2026> endbfchar"), u"A\u2026", kMeasured},
    };
    for (const auto& c : cases) {
        CExtraction run(c.pdf);
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        ASSERT_EQ(run.dc.m_shown.size(), 1u) << c.name;
        EXPECT_EQ(run.dc.m_shown[0].text, c.text) << c.name;
        EXPECT_EQ(run.dc.m_shown[0].advances, c.advances) << c.name;
    }
}

TEST(DecodeText, AdvancesAddUpToTheRoundedWidthSoFar) {
    const std::string none = "1 beginbfchar <0000> <0000> endbfchar";
    const std::string spaceWidths = "/W [32 [400] 65 [500] 288 [400]]";
    const std::string quarter = "/FirstChar 65 /LastChar 65 /Widths [250] /FontDescriptor << >>";
    const struct {
        const char* name;
        std::string pdf;
        std::vector<int32_t> advances;
    } cases[] = {
        // 2.5, 5 and 7.5 pixels so far round to 3, 5 and 8.
        {"three codes of 2.5 pixels", Simple(quarter, "(AAA) Tj"), {3, 2, 3}},
        {"widths scale by the font size", Simple(quarter, "/F1 20 Tf (AAA) Tj"), {5, 5, 5}},
        {"widths scale by the text matrix a", Simple(quarter, "4 0 0 1 0 0 Tm (AA) Tj"), {10, 10}},
        {"the text matrix d does not count", Simple(quarter, "1 0 0 4 0 0 Tm (AA) Tj"), {3, 2}},
        // The page's own CTM: 4/3 pixels per unit, so 20/3 pixels for each code.
        {"the CTM a scales the advances",
         FontDocument("/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths "
                      "[500] /FontDescriptor << >>",
                      "BT /F1 10 Tf (AAA) Tj ET"),
         {7, 6, 7}},
        {"a mirrored CTM gives the same advances",
         FontDocument("/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths "
                      "[500] /FontDescriptor << >>",
                      "-1 0 0 1 0 0 cm BT /F1 10 Tf (AAA) Tj ET"),
         {7, 6, 7}},
        {"character spacing for every code", Simple(quarter, "1 Tc (AA) Tj"), {4, 3}},
        {"word spacing for the byte 32",
         Simple("/FirstChar 32 /LastChar 32 /Widths [400] /FontDescriptor << /MissingWidth 500 >>",
                "2 Tw (A A) Tj"),
         {5, 6, 5}},
        // 0x0120 ends in the byte 32 but is not the code 32.
        {"word spacing for the two-byte code 32",
         Type0(none, spaceWidths, "2 Tw <002001200041> Tj"),
         {6, 4, 5}},
        {"both spacings, scaled by the text matrix",
         Type0(none, spaceWidths, "2 0 0 1 0 0 Tm 1 Tc 2 Tw <002001200041> Tj"),
         {14, 10, 12}},
        {"negative widths",
         Simple("/FirstChar 65 /LastChar 66 /Widths [-300 500] /FontDescriptor << >>", "(ABA) Tj"),
         {-3, 5, -3}},
    };
    for (const auto& c : cases) {
        CExtraction run(c.pdf);
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        ASSERT_EQ(run.dc.m_shown.size(), 1u) << c.name;
        EXPECT_EQ(run.dc.m_shown[0].advances, Advances(c.advances)) << c.name;
    }
}

TEST(DecodeText, AValueOfTwoUnitsSplitsItsAdvance) {
    const struct {
        const char* name;
        std::string cmap;
        std::string widths;
        std::string codes;
        std::u16string text;
        std::vector<int32_t> advances;
    } cases[] = {
        // Code 2 maps to i: the second unit gets its advance, the first the rest.
        {"the low half has a code",
         "2 beginbfchar <0001> <00660069> <0002> <0069> endbfchar",
         "/W [1 [900 300]]",
         "<00010002> Tj",
         u"fi",
         {6, 3}},
        {"the lowest code of the low half counts",
         "3 beginbfchar <0003> <0069> <0001> <00660069> <0002> <0069> endbfchar",
         "/W [1 [900 100 300]]",
         "<00010002> Tj",
         u"fi",
         {8, 1}},
        // Codes never stored hold themselves: code 105 stands for i.
        {"a code that holds itself",
         "1 beginbfchar <0070> <00660069> endbfchar",
         "/W [105 [300] 112 [900]]",
         "<00700002> Tj",
         u"fi",
         {6, 3}},
        {"the low half outside the table takes the default width",
         "2 beginbfchar <0001> <00660069> <0005> <0069> endbfchar",
         "/DW 200 /W [1 [900 100]]",
         "<00010002> Tj",
         u"fi",
         {7, 2}},
        // Without a code for the low half, the first unit gets half (rounded down).
        {"no code for the low half",
         "1 beginbfchar <0001> <00660069> endbfchar",
         "/W [1 [900 100]]",
         "<00010002> Tj",
         u"fi",
         {4, 5}},
        {"a negative advance of the low half",
         "2 beginbfchar <0001> <00660069> <0002> <0069> endbfchar",
         "/W [1 [900 -300]]",
         "<00010002> Tj",
         u"fi",
         {4, 5}},
        {"a surrogate pair",
         "1 beginbfchar <0001> <D83DDE00> endbfchar",
         "/W [1 [900 100]]",
         "<00010002> Tj",
         Units({0xD83D, 0xDE00}),
         {4, 5}},
        // Word spacing goes by the code for the whole value (1 here), by the unit for the low
        // half: 0.3 * 10 + 3.
        {"a low half of 32",
         "2 beginbfchar <0001> <00410020> <0002> <0020> endbfchar",
         "/W [1 [900 300]]",
         "3 Tw <00010002> Tj",
         u"A ",
         {3, 6}},
    };
    for (const auto& c : cases) {
        CExtraction run(Type0(c.cmap, c.widths, c.codes));
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        ASSERT_EQ(run.dc.m_shown.size(), 1u) << c.name;
        // The code after the split one keeps its own advance, after both units.
        const CShown& shown = run.dc.m_shown[0];
        ASSERT_GE(shown.text.size(), 2u) << c.name;
        EXPECT_EQ(shown.text.substr(0, 2), c.text) << c.name;
        ASSERT_TRUE(shown.advances.has_value()) << c.name;
        ASSERT_EQ(shown.advances->size(), shown.text.size()) << c.name;
        EXPECT_EQ(std::vector<int32_t>(shown.advances->begin(), shown.advances->begin() + 2),
                  c.advances)
            << c.name;
    }
}

TEST(DecodeText, AZeroDefaultWidthRefusesCodesOutsideTheTable) {
    const struct {
        const char* name;
        std::string pdf;
        std::string error;
    } cases[] = {
        {"simple font without MissingWidth, code inside",
         Simple("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor << >>", "(AA) Tj"),
         kNoError},
        {"simple font without MissingWidth, code outside",
         Simple("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor << >>", "(AB) Tj"),
         kParse},
        {"simple font with MissingWidth 0",
         Simple("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor << /MissingWidth 0 >>",
                "(B) Tj"),
         kParse},
        {"Type0 with DW 0, code outside",
         Type0("1 beginbfchar <0000> <0000> endbfchar", "/DW 0 /W [1 [500 600]]", "<0005> Tj"),
         kParse},
        {"Type0 with DW 0 and no W measures instead",
         Type0("1 beginbfchar <0000> <0000> endbfchar", "/DW 0", "<0005> Tj"), kNoError},
        {"an empty string has no code to refuse",
         Simple("/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor << >>", "() Tj"),
         kNoError},
    };
    const auto endOfText = CPDFObject::MakeText("ET", OBJ_KEYWORD);
    for (const auto& c : cases) {
        CExtraction run(c.pdf);
        EXPECT_EQ(run.DrawAll(), c.error) << c.name;
        if (!c.error.empty()) {
            // Refused before anything is drawn or collected: the end of the text object writes
            // no line.
            EXPECT_TRUE(run.dc.m_shown.empty()) << c.name;
            run.doc.m_content.ExecuteOperator(*endOfText);
            EXPECT_EQ(run.out.m_data, "") << c.name;
        }
    }
}

// On a surface that keeps no text, shows are decoded without advances: each case is run on it
// and on the recording surface, which draws the text with its advances, and the written bytes
// and the failure must be the same.
TEST(DecodeText, TheLineIsTheSameWhetherOrNotTheSurfaceKeepsText) {
    const std::string narrow = "/FirstChar 65 /LastChar 66 /Widths [500 600] /FontDescriptor << >>";
    const std::string highByte = "1 beginbfchar <E9> <2026> endbfchar";
    const struct {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"bytes without a code map", Simple("", "(AB\\205\\377\\000z) Tj")},
        {"every byte", Simple(
                           "", "<" +
                                   [] {
                                       std::string hex;
                                       for (int c = 0; c < 256; ++c) {
                                           static const char* digits = "0123456789ABCDEF";
                                           hex += digits[c >> 4];
                                           hex += digits[c & 15];
                                       }
                                       return hex;
                                   }() +
                                   "> Tj")},
        {"an ellipsis and a minus sign through a CMap",
         Simple("", "(ABCD) Tj", "2 beginbfchar <42> <2026> <43> <2212> endbfchar")},
        {"a code mapped to two units",
         Simple("", "(xAy) Tj", "1 beginbfchar <41> <00660069> endbfchar")},
        {"codes beyond the CMap's codes",
         Simple("", "(AZ\\377) Tj", "1 beginbfrange <41> <43> <0061> endbfrange")},
        {"ASCII codes the CMap changes",
         Simple("", "(ABCD) Tj", "1 beginbfrange <41> <43> <0061> endbfrange")},
        {"a value above one byte", Simple("", "(AB) Tj", "1 beginbfchar <41> <0141> endbfchar")},
        {"Differences",
         Simple("/Encoding << /Differences [65 /bullet /notinthetable] >>", "(ABC) Tj")},
        {"codes inside a table without MissingWidth", Simple(narrow, "(ABAB) Tj")},
        {"a code outside a table without MissingWidth", Simple(narrow, "(ABC) Tj")},
        {"a two-byte font", Type0("1 beginbfchar <0001> <2026> endbfchar", "", "<00010041> Tj")},
        {"several shows on one line",
         Simple("", "(A) Tj [(B) -250 (C)] TJ (D) Tj", "1 beginbfchar <43> <00660069> endbfchar")},
        {"a high byte through a CMap", Simple("", "(ABC\351D) Tj", highByte)},
        {"two-byte codes with and without CMap entries",
         Type0(kSomeCodes, "", "<0001000200030004000500060007000800090001> Tj")},
        {"two-byte codes of two units among others and last",
         Type0(kSomeCodes, "", "<00010004000300010004> Tj <0004> Tj")},
        {"two-byte codes past the map",
         Type0(kSomeCodes, "", "<00010041202622120141FFFF00C8000A0001> Tj")},
        {"two-byte codes with an odd last byte", Type0(kSomeCodes, "", "<000100030001000300> Tj")},
        {"a two-byte string of one byte", Type0(kSomeCodes, "", "<41> Tj () Tj")},
        {"a two-byte CMap without entries",
         Type0("0 beginbfchar endbfchar", "", "<0041202622120041010A> Tj")},
        {"two-byte codes inside a zero-width table",
         Type0(kSomeCodes, "/DW 0 /W [1 [500 600 700 800]]", "<0001000200030004> Tj")},
        {"a two-byte code outside a zero-width table",
         Type0(kSomeCodes, "/DW 0 /W [1 [500 600 700 800]]", "<0001000200030005> Tj")},
    };
    for (const auto& c : cases) {
        CExtraction kept(c.pdf);
        const std::string keptOutcome = kept.DrawAll();
        CExtraction notKept(c.pdf);
        CMemoryDC memory;
        const std::string notKeptOutcome = notKept.DrawPage(0, &memory);
        EXPECT_EQ(notKeptOutcome, keptOutcome) << c.name;
        EXPECT_EQ(notKept.out.m_data, kept.out.m_data) << c.name;
    }
    // The cases are not all empty: the first writes its bytes as they are.
    CExtraction first(cases[0].pdf);
    CMemoryDC memory;
    ASSERT_EQ(first.DrawPage(0, &memory), kNoError);
    EXPECT_EQ(first.out.m_data, std::string("AB\x85\xFF\x00z\r\n", 8));
}

TEST(DecodeText, TwoByteCodesAreWrittenAsTheirUnits) {
    // Codes 1, 3 and 4 have entries (4 holds two units); 2 lies below the code count without one.
    const struct {
        const char* name;
        std::string pdf;
        std::string written;
    } cases[] = {
        {"mapped codes", Type0(kSomeCodes, "", "<00010003000100030001> Tj"),
         "A\xE9"
         "A\xE9"
         "A\r\n"},
        {"a code of two units among others", Type0(kSomeCodes, "", "<0001000400030001> Tj"),
         "Afi\xE9"
         "A\r\n"},
        {"a code without an entry below the code count stands for itself",
         Type0(kSomeCodes, "", "<0002> Tj"), "\x02\r\n"},
        {"codes past the map stand for themselves", Type0(kSomeCodes, "", "<20262212014100C8> Tj"),
         "\x85-A\xC8\r\n"},
        {"a code past the map whose low byte is a line feed", Type0(kSomeCodes, "", "<010A> Tj"),
         "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        CExtraction run(c.pdf);
        CMemoryDC memory;
        ASSERT_EQ(run.DrawPage(0, &memory), kNoError) << c.name;
        EXPECT_EQ(run.out.m_data, c.written) << c.name;
    }
}

// DecodeText called on its own, with records LoadFont builds from font dictionaries written
// as PDF text, and text-state values no content stream can set (there is no operator for the
// horizontal scale).
class DecodeTextAlone : public ::testing::Test {
  protected:
    // The record of a font dictionary with these entries ("/Type /Font" is added), at 10
    // points; with a CMap, the dictionary's ToUnicode entry refers to a stream holding it.
    const CSizeFont& Load(const std::string& entries, const std::string& cmap = "") {
        std::string text = "<< /Type /Font " + entries;
        if (!cmap.empty()) {
            m_resolver.Set(m_nextObject, test::StreamText(cmap));
            text += " /ToUnicode " + std::to_string(m_nextObject++) + " 0 R";
        }
        m_texts.push_back(std::make_unique<std::string>(text + " >>"));
        m_dicts.push_back(test::ParseDict(*m_texts.back(), &m_resolver));
        m_records.push_back(LoadFont(*m_dicts.back(), 100, 0, m_dc, &m_resolver));
        return *m_records.back();
    }
    const CSizeFont& AtHeight(const CSizeFont& data, int32_t height) {
        m_records.push_back(LoadFontAtHeight(data, height, m_dc));
        return *m_records.back();
    }

    // In this order, so that the records go before the dictionaries and texts they refer to.
    test::TestResolver m_resolver;
    CRecordingDC m_dc;
    std::vector<std::unique_ptr<std::string>> m_texts;
    std::vector<std::unique_ptr<CPDFDict>> m_dicts;
    std::vector<std::unique_ptr<CSizeFont>> m_records;
    int32_t m_nextObject = 1;

    std::u16string m_text;
    std::vector<int32_t> m_advances;
};

// A at 500 and B at 600 units; every other code the default width of 250.
const std::string kWidthsAB =
    "/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 600] "
    "/FontDescriptor << /MissingWidth 250 >>";

TEST_F(DecodeTextAlone, AdvancesScaleByEveryValueOfTheTextState) {
    // Each advance is (width x size + character spacing + word spacing for the byte 32) x
    // text matrix a x horizontal scale x |CTM a|, and the advances add up to the rounded sum.
    const CSizeFont& font = Load(kWidthsAB);
    const struct {
        const char* name;
        CTextSpacing spacing;  // size, Tc, Tw, horizontal scale, Tm a, CTM a
        std::string bytes;
        std::vector<int32_t> advances;
    } cases[] = {
        {"the widths at the size", {10, 0, 0, 1, 1, 1}, "AB", {5, 6}},
        {"the size", {20, 0, 0, 1, 1, 1}, "AB", {10, 12}},
        {"the horizontal scale", {10, 0, 0, 2, 1, 1}, "AB", {10, 12}},
        {"a horizontal scale below 1", {10, 2, 0, 0.5f, 1, 1}, "AA", {4, 3}},
        {"the text matrix a", {10, 0, 0, 1, 3, 1}, "AB", {15, 18}},
        {"the magnitude of the CTM a", {10, 0, 0, 1, 1, -2}, "AB", {10, 12}},
        {"character spacing", {10, 1, 0, 1, 1, 1}, "AB", {6, 7}},
        {"word spacing for the byte 32 only", {10, 0, 3, 1, 1, 1}, "A A", {5, 6, 5}},
        {"a code outside the table takes the default width", {10, 0, 0, 1, 1, 1}, "CA", {3, 5}},
    };
    for (const auto& c : cases) {
        DecodeText(font, c.spacing, c.bytes, m_text, m_advances);
        EXPECT_EQ(m_advances, c.advances) << c.name;
        EXPECT_EQ(m_text.size(), c.bytes.size()) << c.name;
    }
}

TEST_F(DecodeTextAlone, WithoutAdvancesTheCodesAreStillChecked) {
    const CTextSpacing spacing{10, 0, 0, 1, 1, 1};
    const CSizeFont& narrow = Load(
        "/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 600] "
        "/FontDescriptor << >>");
    m_advances = {7, 7, 7};
    DecodeText(narrow, spacing, "AB", m_text, m_advances, false);
    EXPECT_EQ(m_text, u"AB");
    EXPECT_TRUE(m_advances.empty());
    // C needs the default width, which is 0: refused with advances or without.
    for (bool withAdvances : {true, false}) {
        EXPECT_EQ(test::ProgramOutcome(
                      [&] { DecodeText(narrow, spacing, "AC", m_text, m_advances, withAdvances); }),
                  test::kParse)
            << withAdvances;
    }
}

TEST_F(DecodeTextAlone, TheBuffersHoldOnlyTheStringJustDecoded) {
    // The interpreter gives every show the same buffers: what a longer string before left in
    // them must not show.
    const CTextSpacing spacing{10, 0, 0, 1, 1, 1};
    const CSizeFont& widths = Load(kWidthsAB, "1 beginbfchar <42> <00660069> endbfchar");
    const CSizeFont& plain = Load("/Subtype /Type1 /BaseFont /Helvetica");
    DecodeText(widths, spacing, "ABABAB", m_text, m_advances);
    EXPECT_EQ(m_text, u"AfiAfiAfi");
    EXPECT_EQ(m_advances.size(), 9u);
    DecodeText(widths, spacing, "BA", m_text, m_advances);
    EXPECT_EQ(m_text, u"fiA");
    EXPECT_EQ(m_advances, (std::vector<int32_t>{3, 3, 5}));
    // A font without widths gives no advances at all.
    DecodeText(plain, spacing, "x", m_text, m_advances);
    EXPECT_EQ(m_text, u"x");
    EXPECT_TRUE(m_advances.empty());
}

TEST_F(DecodeTextAlone, ARecordAtAnotherHeightDecodesWithTheFirstRecordsData) {
    const CTextSpacing spacing{10, 0, 0, 1, 1, 1};
    const CSizeFont& first = Load(kWidthsAB, "1 beginbfchar <41> <0058> endbfchar");
    const CSizeFont& other = AtHeight(first, 240);
    // Its own substitute font, at its own height, of the same face.
    EXPECT_EQ(m_dc.m_log, (std::vector<std::string>{"CreatePointFontIndirect Arial 100 0 0 0x22",
                                                    "CreatePointFontIndirect Arial 240 0 0 0x22"}));
    EXPECT_NE(other.m_hFont, first.m_hFont);
    EXPECT_EQ(&other.Data(), &first);
    DecodeText(other, spacing, "ABC", m_text, m_advances);
    EXPECT_EQ(m_text, u"XBC");
    EXPECT_EQ(m_advances, (std::vector<int32_t>{5, 6, 3}));
}

TEST_F(DecodeTextAlone, AnEmbeddedTrueTypeFontNeedsACodeMap) {
    const std::vector<uint8_t> program = test::TrueTypeBuilder()
                                             .Add("cmap", test::CMapTable({{3, 1, 4}}))
                                             .Add("maxp", test::MaxpTable(10))
                                             .Build();
    const std::string file = test::StreamText(
        std::string_view(reinterpret_cast<const char*>(program.data()), program.size()));
    const std::string embedded =
        "/Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Flags 32 /FontFile2 " + file +
        " >>";
    const CTextSpacing spacing{10, 0, 0, 1, 1, 1};
    const CSizeFont& bare = Load(embedded);
    ASSERT_TRUE(bare.m_nFlags & FONT_EMBEDDED_TT);
    for (bool withAdvances : {true, false}) {
        EXPECT_EQ(test::ProgramOutcome(
                      [&] { DecodeText(bare, spacing, "A", m_text, m_advances, withAdvances); }),
                  test::kUnsupported)
            << withAdvances;
    }
    // With a code map the codes decode through it.
    const CSizeFont& mapped = Load(embedded + " /Encoding << /Differences [65 /s] >>");
    DecodeText(mapped, spacing, "AB", m_text, m_advances);
    EXPECT_EQ(m_text, u"sB");
}

TEST(OutputByteOf, TheLowByteExceptForTheEllipsisAndTheMinusSign) {
    const struct {
        uint32_t unit;
        uint8_t byte;
    } cases[] = {
        {0x41, 0x41},   {0xE9, 0xE9},   {0x2026, 0x85}, {0x2212, '-'},  {0x2013, 0x13},
        {0x4E2D, 0x2D}, {0x010A, 0x0A}, {0, 0},         {0xFFFF, 0xFF}, {0x12026, 0x26},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputByteOf(c.unit), c.byte) << std::hex << c.unit;
}

}  // namespace
}  // namespace vellumine
