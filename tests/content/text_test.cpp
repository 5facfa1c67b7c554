// Showing text with Tj and TJ: operands, the font selected for the show and restored after
// it, where the text is drawn, and how the text matrix moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/content_runner.h"
#include "content/matrix.h"
#include "fonts/extraction_fixture.h"

namespace vellumine {
namespace {

using test::CExtraction;
using test::CShown;
using test::FontDocument;
using test::kNoError;
using test::kPage;
using test::kParse;
using test::kUndefined;
using test::kUnsupported;

constexpr std::string_view kHelvetica = "/Subtype /Type1 /BaseFont /Helvetica";
// Helvetica with the width 500 for A and B, so that shows carry their own advances.
constexpr std::string_view kWideAB =
    "/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 500] "
    "/FontDescriptor << >>";

TEST(ShowText, OperandsOfTjAndTJ) {
    const struct {
        const char* name;
        std::string content;
        std::string error;
        std::string text;
    } cases[] = {
        {"Tj with a string", "BT /F1 12 Tf (abc) Tj ET", kNoError, "abc"},
        {"Tj with a name shows its bytes", "BT /F1 12 Tf /abc Tj ET", kNoError, "abc"},
        {"Tj with a number", "BT /F1 12 Tf 5 Tj ET", kUndefined, ""},
        {"Tj with an array", "BT /F1 12 Tf [(abc)] Tj ET", kUndefined, ""},
        {"Tj without an operand", "BT /F1 12 Tf Tj ET", kParse, ""},
        // The operand is taken before the font is loaded.
        {"Tj with a number before any Tf", "BT 5 Tj ET", kUndefined, ""},
        {"Tj before any Tf", "BT (abc) Tj ET", kParse, ""},
        {"TJ with strings and numbers", "BT /F1 12 Tf [(a) 100 (b) -50.5 (c)] TJ ET", kNoError,
         "abc"},
        {"TJ with a name", "BT /F1 12 Tf [(a) /b] TJ ET", kParse, ""},
        {"TJ with a nested array", "BT /F1 12 Tf [(a) [(b)]] TJ ET", kParse, ""},
        {"TJ with a dictionary", "BT /F1 12 Tf [<< >>] TJ ET", kParse, ""},
        {"TJ with null", "BT /F1 12 Tf [null] TJ ET", kParse, ""},
        {"TJ with an unmade element", "BT /F1 12 Tf [(a) <4 ] TJ ET", kParse, ""},
        // Content streams hold no references: "1 0 R" is two integers and the keyword R.
        {"TJ with the text of a reference", "BT /F1 12 Tf [(a) 1 0 R] TJ ET", kParse, ""},
        {"TJ with a string", "BT /F1 12 Tf (abc) TJ ET", kParse, ""},
        {"TJ with a number first", "BT /F1 12 Tf 5 [(abc)] TJ ET", kParse, ""},
        {"TJ with the array first", "BT /F1 12 Tf [(abc)] 5 TJ ET", kNoError, "abc"},
        {"TJ without an operand", "BT /F1 12 Tf TJ ET", kParse, ""},
        {"TJ before any Tf", "BT [(abc)] TJ ET", kParse, ""},
    };
    for (const auto& c : cases) {
        CExtraction run(FontDocument(kHelvetica, c.content));
        EXPECT_EQ(run.DrawAll(), c.error) << c.name;
        EXPECT_EQ(run.out.m_data, c.text.empty() ? "" : c.text + "\r\n") << c.name;
    }
}

TEST(ShowText, TJLoadsTheFontBeforeLookingAtItsOperandAndTjAfter) {
    // A font that cannot be loaded tells which check came first.
    const std::string refused =
        "/Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-V /DescendantFonts []";
    const struct {
        const char* name;
        std::string content;
        std::string error;
    } cases[] = {
        {"TJ without an array", "BT /F1 12 Tf (abc) TJ ET", kUnsupported},
        {"TJ without an operand", "BT /F1 12 Tf TJ ET", kUnsupported},
        {"Tj with a number", "BT /F1 12 Tf 5 Tj ET", kUndefined},
        {"Tj without an operand", "BT /F1 12 Tf Tj ET", kParse},
    };
    for (const auto& c : cases) {
        CExtraction run(FontDocument(refused, c.content));
        EXPECT_EQ(run.DrawAll(), c.error) << c.name;
    }
}

TEST(ShowText, EveryShowSelectsItsFontAndRestoresTheOneBefore) {
    const struct {
        const char* name;
        std::string content;
        size_t drawn;  // ExtTextOut calls
        int shows;     // Tj and TJ operators
    } cases[] = {
        {"Tj", "BT /F1 12 Tf (a) Tj ET", 1, 1},
        {"Tj of an empty string", "BT /F1 12 Tf () Tj ET", 1, 1},
        {"TJ of two strings", "BT /F1 12 Tf [(a) -20 (b)] TJ ET", 2, 1},
        {"TJ with an empty array", "BT /F1 12 Tf [] TJ ET", 0, 1},
        {"TJ with numbers only", "BT /F1 12 Tf [-20 30] TJ ET", 0, 1},
        {"two shows", "BT /F1 12 Tf (a) Tj [(b)] TJ ET", 2, 2},
    };
    for (const auto& c : cases) {
        CExtraction run(FontDocument(kHelvetica, c.content));
        // The surface has a font of its own before the page, the first object it made.
        const HGDIOBJ own = run.dc.CreatePointFontIndirect(LOGFONT{});
        run.dc.SelectObject(own);
        run.dc.Clear();
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        ASSERT_EQ(run.dc.Calls("CreatePointFontIndirect").size(), 1u) << c.name;
        // The record's font is the next object the surface made.
        const HGDIOBJ record = own + 1;
        // For each show, one selection for it and one to put the surface's font back.
        std::vector<std::string> selections;
        for (int k = 0; k < c.shows; ++k) {
            selections.push_back("SelectObject " + std::to_string(record));
            selections.push_back("SelectObject " + std::to_string(own));
        }
        EXPECT_EQ(run.dc.Calls("SelectObject"), selections) << c.name;
        EXPECT_EQ(run.dc.m_shown.size(), c.drawn) << c.name;
    }
}

TEST(ShowText, TheFontOfASecondShowIsSelectedAgain) {
    CExtraction run(FontDocument(kHelvetica, "BT /F1 12 Tf (a) Tj (b) Tj ET"));
    ASSERT_EQ(run.DrawAll(), kNoError);
    ASSERT_EQ(run.dc.Calls("CreatePointFontIndirect").size(), 1u);
    // The record's font is the first object the surface made. The surface had no font, so the
    // first show leaves the record's font selected; the second show replaces it with itself
    // and then puts it back.
    const std::string select = "SelectObject 1";
    EXPECT_EQ(run.dc.Calls("SelectObject"), (std::vector<std::string>{select, select, select}));
}

TEST(ShowText, EachPageShowsAsItsOwnSurfaceAsks) {
    // Whether text is drawn, and for which device kind fonts are made, is the surface's: a page
    // drawn on one that keeps no text between two drawn on one that does is extracted alike,
    // and only the other two draw their text.
    CExtraction run(FontDocument(kHelvetica, "BT /F1 12 Tf (a) Tj [(b)] TJ ET"));
    ASSERT_EQ(run.DrawPage(0), kNoError);
    const std::vector<std::string> drawn = run.dc.Calls("ExtTextOut");
    EXPECT_EQ(drawn.size(), 2u);
    CMemoryDC memory;
    ASSERT_EQ(run.DrawPage(0, &memory), kNoError);
    EXPECT_EQ(run.dc.Calls("ExtTextOut"), drawn);
    test::CPrintingDC printer;
    ASSERT_EQ(run.DrawPage(0, &printer), kNoError);
    EXPECT_EQ(printer.Calls("ExtTextOut").size(), 2u);
    EXPECT_EQ(printer.Calls("CreatePointFontIndirect").size(), 1u);
    ASSERT_EQ(run.DrawPage(0), kNoError);
    EXPECT_EQ(run.dc.Calls("ExtTextOut").size(), 4u);
    EXPECT_EQ(run.out.m_data, "ab\r\nab\r\nab\r\nab\r\n");
}

TEST(ShowText, TextIsDrawnAtTheOriginOfTheTextRenderingMatrix) {
    const struct {
        const char* name;
        std::string content;
        int32_t x, y;
    } cases[] = {
        // The page maps 72 units to 96 pixels and flips y: y = 1056 - 4/3 * f.
        {"text matrix", "BT /F1 12 Tf 1 0 0 1 100 200 Tm (A) Tj ET", 133, 789},
        {"text line offset", "BT /F1 12 Tf 30 60 Td (A) Tj ET", 40, 976},
        {"CTM translation", "1 0 0 1 30 60 cm BT /F1 12 Tf (A) Tj ET", 40, 976},
        {"scaled text matrix", "BT /F1 12 Tf 2 0 0 2 50 50 Tm (A) Tj ET", 67, 989},
    };
    for (const auto& c : cases) {
        CExtraction run(FontDocument(kHelvetica, c.content));
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        ASSERT_EQ(run.dc.m_shown.size(), 1u) << c.name;
        EXPECT_EQ(run.dc.m_shown[0].x, c.x) << c.name;
        EXPECT_EQ(run.dc.m_shown[0].y, c.y) << c.name;
    }
}

// Where the text matrix stands after content shows: a show after it, with the transformation
// scaled by 1000 so that a thousandth of a unit is more than a pixel, is drawn at the origin
// (e, f) of the text matrix mapped through that transformation.
TEST(ShowText, ShowsAndTJNumbersMoveTheTextMatrix) {
    const struct {
        const char* name;
        std::string_view font;
        std::string content;
        float e, f;           // the text matrix translation after the text object
        CMatrix ctm = kPage;  // the transformation the content leaves
    } cases[] = {
        {"TJ 1000 at 12 points", kHelvetica, "BT /F1 12 Tf [1000] TJ ET", -12, 0},
        {"TJ -250 at 10 points", kHelvetica, "BT /F1 10 Tf [-250] TJ ET", 2.5f, 0},
        {"TJ numbers add up", kHelvetica, "BT /F1 10 Tf [-250 500 -250] TJ ET", 0, 0},
        {"TJ moves along a scaled text matrix", kHelvetica,
         "BT /F1 12 Tf 2 0 0 1 0 0 Tm [1000] TJ ET", -24, 0},
        {"an empty string", kHelvetica, "BT /F1 12 Tf 1 0 0 1 50 60 Tm () Tj ET", 50, 60},
        {"an empty string with widths", kWideAB, "BT /F1 12 Tf 1 0 0 1 50 60 Tm () Tj ET", 50, 60},
        // 5 units are 6.67 pixels, drawn as 7, which are 5.25 units.
        {"advances of the font", kWideAB, "BT /F1 10 Tf (A) Tj ET", 5.25f, 0},
        // 13.33 pixels drawn as 13, 4.875 units of the text matrix, 9.75 on the page.
        {"divided by the text matrix a", kWideAB, "BT /F1 10 Tf 2 0 0 1 100 0 Tm (A) Tj ET",
         109.75f, 0},
        {"divided by the magnitude of the CTM a", kWideAB, "-1 0 0 1 0 0 cm BT /F1 10 Tf (A) Tj ET",
         5.25f, 0, Multiply(CMatrix{-1, 0, 0, 1, 0, 0}, kPage)},
        {"text mirrored by the text matrix", kWideAB, "BT /F1 10 Tf -1 0 0 1 100 0 Tm (A) Tj ET",
         94.75f, 0},
        // The surface makes each unit half the font's 13 pixels high: 13 pixels for two.
        {"width measured by the surface", kHelvetica, "BT /F1 10 Tf (AB) Tj ET", 9.75f, 0},
        {"shows follow each other", kWideAB, "BT /F1 10 Tf (A) Tj (B) Tj ET", 10.5f, 0},
        // A show never moves the line start that T* starts from.
        {"T* starts from the line, not the show", kWideAB,
         "BT /F1 10 Tf 14 TL 1 0 0 1 100 700 Tm (AB) Tj T* ET", 100, 686},
    };
    const CMatrix magnify{1000, 0, 0, 1000, 0, 0};
    for (const auto& c : cases) {
        CExtraction run(FontDocument(c.font, c.content + " 1000 0 0 1000 0 0 cm (A) Tj"));
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        ASSERT_FALSE(run.dc.m_shown.empty()) << c.name;
        const CShown& probe = run.dc.m_shown.back();
        const CPoint origin = ToDevice(Multiply(magnify, c.ctm), c.e, c.f);
        EXPECT_EQ(probe.x, origin.x) << c.name;
        EXPECT_EQ(probe.y, origin.y) << c.name;
    }
}

TEST(ShowText, RotatedTextIsExtracted) {
    // Text whose line has no horizontal extent on the device cannot advance: every show stays
    // where the one before began, and only a TJ number moves it, along the rotated line.
    const struct {
        const char* name;
        std::string_view font;
        std::string content;
        std::vector<std::string> shown;
    } cases[] = {
        {"text matrix a of 0, measured",
         kHelvetica,
         "BT /F1 12 Tf 0 1 -1 0 100 100 Tm (AB) Tj (BA) Tj [(A) -500 (B)] TJ ET",
         {"ExtTextOut 133 923 AB", "ExtTextOut 133 923 BA", "ExtTextOut 133 923 A",
          "ExtTextOut 133 915 B"}},
        {"text matrix a of 0, with widths",
         kWideAB,
         "BT /F1 12 Tf 0 1 -1 0 100 100 Tm (AB) Tj (BA) Tj [(A) -500 (B)] TJ ET",
         {"ExtTextOut 133 923 AB [0,0]", "ExtTextOut 133 923 BA [0,0]", "ExtTextOut 133 923 A [0]",
          "ExtTextOut 133 915 B [0]"}},
        {"CTM a of 0",
         kWideAB,
         "0 1 -1 0 300 0 cm BT /F1 12 Tf (AB) Tj (BA) Tj [(A) -500 (B)] TJ ET",
         {"ExtTextOut 400 1056 AB [0,0]", "ExtTextOut 400 1056 BA [0,0]",
          "ExtTextOut 400 1056 A [0]", "ExtTextOut 400 1048 B [0]"}},
        {"everything 0",
         kWideAB,
         "0 0 0 0 0 0 cm BT /F1 12 Tf 0 0 0 0 0 0 Tm (AB) Tj (BA) Tj [(A) -500 (B)] TJ ET",
         {"ExtTextOut 0 1056 AB [0,0]", "ExtTextOut 0 1056 BA [0,0]", "ExtTextOut 0 1056 A [0]",
          "ExtTextOut 0 1056 B [0]"}},
    };
    for (const auto& c : cases) {
        CExtraction run(FontDocument(c.font, c.content));
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        EXPECT_EQ(run.out.m_data, "ABBAAB\r\n") << c.name;
        EXPECT_EQ(run.dc.Calls("ExtTextOut"), c.shown) << c.name;
    }
}

TEST(ShowText, TextIsExtractedHowEverItIsPainted) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"rendering mode 7", "BT 7 Tr /F1 12 Tf (Hidden) Tj ET"},
        {"rendering mode 7, then 0", "BT 7 Tr /F1 12 Tf (Hid) Tj 0 Tr (den) Tj ET"},
        {"white", "1 1 1 rg BT /F1 12 Tf (Hidden) Tj ET"},
        {"white grey", "1 g BT /F1 12 Tf (Hidden) Tj ET"},
        {"under a filled rectangle", "BT /F1 12 Tf (Hidden) Tj ET 0 0 612 792 re f"},
    };
    for (const auto& c : cases) {
        CExtraction run(FontDocument(kHelvetica, c.content));
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        EXPECT_EQ(run.out.m_data, "Hidden\r\n") << c.name;
    }
}

TEST(ShowText, ModeSevenTextGoesIntoThePath) {
    CExtraction run(FontDocument(kHelvetica, "BT 7 Tr /F1 12 Tf (Hidden) Tj ET"));
    ASSERT_EQ(run.DrawAll(), kNoError);
    const std::vector<std::string>& log = run.dc.m_log;
    const auto begin = std::find(log.begin(), log.end(), "BeginPath");
    const auto text = std::find_if(
        log.begin(), log.end(), [](const std::string& l) { return l.starts_with("ExtTextOut"); });
    ASSERT_NE(begin, log.end());
    ASSERT_NE(text, log.end());
    EXPECT_LT(begin, text);
    EXPECT_EQ(std::find(log.begin(), text, "EndPath"), text);  // still open while drawing
}

TEST(ShowText, HugeAndNonFiniteNumbersChangeNoText) {
    // 32 fraction digits make the parser's divisor wrap to 0: NaN for a zero numerator,
    // infinity otherwise.
    const std::string nan = "0." + std::string(32, '0');
    const std::string inf = "1." + std::string(31, '0') + "1";
    const std::string big = "2147483647";
    const std::string fiCMap = "2 beginbfchar <0001> <00660069> <0002> <0069> endbfchar";
    const std::string type0 =
        "/Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /DescendantFonts [<< "
        "/Subtype /CIDFontType2 /DW " +
        big + " /W [1 [" + big + " -" + big + "]] >>]";
    const std::vector<std::string> contents = {
        "BT /F1 " + nan + " Tf (AB) Tj [(A) -100 (B)] TJ ET",
        "BT /F1 " + inf + " Tf (AB) Tj [(A) -100 (B)] TJ ET",
        "BT /F1 -" + inf + " Tf (AB) Tj [(A) -100 (B)] TJ ET",
        "BT /F1 " + big + " Tf " + big + " 0 0 " + big + " " + big + " " + big +
            " Tm (AB) Tj [(A) -" + big + " (B)] TJ ET",
        "BT /F1 12 Tf " + inf + " Tc " + nan + " Tw (A B) Tj ET",
        "BT /F1 12 Tf [" + nan + " (AB) " + inf + " (AB)] TJ ET",
        big + " 0 0 " + big + " " + big + " " + big + " cm BT /F1 " + big + " Tf (AB) Tj ET",
        inf + " 0 0 " + inf + " 0 0 cm BT /F1 12 Tf (AB) Tj ET",
        nan + " 0 0 " + nan + " 0 0 cm BT /F1 12 Tf (AB) Tj ET",
    };
    const std::string wide =
        "/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths [500 " + big +
        "] /FontDescriptor << /MissingWidth 500 >>";
    const std::string fonts[] = {std::string(kHelvetica), wide,
                                 wide + " /Encoding << /Differences [65 /s] >>"};
    for (const std::string& content : contents) {
        for (const std::string& font : fonts) {
            CExtraction run(FontDocument(font, content));
            EXPECT_EQ(run.DrawAll(), kNoError) << content;
            EXPECT_FALSE(run.out.m_data.empty()) << content;
        }
        // Two-byte codes whose value splits, with the largest widths there are.
        std::string codes = content;
        for (const char* from : {"(AB)", "(A B)", "(A)", "(B)"}) {
            for (size_t at; (at = codes.find(from)) != std::string::npos;)
                codes.replace(at, std::string_view(from).size(), "<00010002>");
        }
        CExtraction run(FontDocument(type0, codes, fiCMap));
        EXPECT_EQ(run.DrawAll(), kNoError) << codes;
        EXPECT_NE(run.out.m_data.find("fii"), std::string::npos) << codes;
    }
}

}  // namespace
}  // namespace vellumine
