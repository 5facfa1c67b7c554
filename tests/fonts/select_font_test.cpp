// Font selection and loading: the height of the substitute font, which shows share a font
// record (and so one substitute font), the substitution table, and the font dictionaries that
// loading accepts and refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/extraction_fixture.h"
#include "fonts/load_font.h"
#include "fonts/truetype_builder.h"

namespace vellumine {
namespace {

using test::CExtraction;
using test::CMapTable;
using test::CPrintingDC;
using test::FontDocument;
using test::FontResources;
using test::kBadFont;
using test::kNoError;
using test::kParse;
using test::kRangecheck;
using test::kUndefined;
using test::kUnsupported;
using test::MaxpTable;
using test::OnePage;
using test::PdfBuilder;
using test::Ref;
using test::TrueTypeBuilder;

// These entries have no encoding, ToUnicode, widths or descriptor, so the character codes come out
// unchanged. Tests add the entry they are about.
constexpr std::string_view kHelvetica = "/Subtype /Type1 /BaseFont /Helvetica";

// The log line of the substitute font for Helvetica (Arial, weight 0, roman, swiss) at height.
std::string ArialAt(int32_t height) {
    return "CreatePointFontIndirect Arial " + std::to_string(height) + " 0 0 0x22";
}

TEST(SelectFont, HeightIsTenthsOfAPointOnTheDevice) {
    const struct {
        const char* name;
        std::string content;
        float scale;
        int32_t height;
    } cases[] = {
        {"Tf 12 with the identity text matrix", "BT /F1 12 Tf (x) Tj ET", 1, 120},
        {"text matrix scales y", "BT /F1 12 Tf 1 0 0 2 0 0 Tm (x) Tj ET", 1, 240},
        {"text matrix x scale does not count", "BT /F1 12 Tf 3 0 0 1 0 0 Tm (x) Tj ET", 1, 120},
        {"CTM scales y", "0.75 0 0 0.75 0 0 cm BT /F1 12 Tf (x) Tj ET", 1, 90},
        {"mirrored text gives a negative height", "BT /F1 12 Tf 1 0 0 -1 0 0 Tm (x) Tj ET", 1,
         -120},
        {"a half rounds up", "BT /F1 0.25 Tf (x) Tj ET", 1, 3},
        {"a negative half rounds up too", "BT /F1 0.25 Tf 1 0 0 -1 0 0 Tm (x) Tj ET", 1, -2},
        {"5000 points keep all 32 bits", "BT /F1 5000 Tf (x) Tj ET", 1, 50000},
        // The CTM carries the scale factor and the height multiplies by it once more.
        {"scale factor 2", "BT /F1 12 Tf (x) Tj ET", 2, 480},
    };
    for (const auto& c : cases) {
        CExtraction run(FontDocument(kHelvetica, c.content));
        // The scale is a field of the document and has to be set before the page is drawn, because
        // the height is worked out while drawing.
        run.doc.m_fScale = c.scale;
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        // Comparing the whole list also checks that the page made exactly one font.
        EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect"), std::vector{ArialAt(c.height)})
            << c.name;
        // The size, the mirroring and the scale do not reach the extracted text; the line end
        // closes the page.
        EXPECT_EQ(run.out.m_data, "x\r\n") << c.name;
    }
}

// A page with two resource names, F1 and F2, for one font dictionary.
std::string TwoNamesForOneFont(const std::string& content) {
    // Both names refer to one object, so a record shared by dictionary and height alone would show
    // up as a single font. The "two names" case below expects two: the name is part of what
    // identifies a record.
    PdfBuilder b;
    const int font = b.Add("<< /Type /Font " + std::string(kHelvetica) + " >>");
    b.AddPages({content}, "<< /Font << /F1 " + Ref(font) + " /F2 " + Ref(font) + " >> >>");
    return b.BuildClassic();
}

// A record is found again by its resource name, its height and the font behind the name. A show
// that finds one makes no new font, so the list of fonts made tells which shows shared: 12, 10 and
// 12 points again give only 120 and 100.
TEST(SelectFont, ARecordServesEveryShowOfItsNameAndHeight) {
    const struct {
        const char* name;
        std::string content;
        // Only the computed height counts, not the size that led to it: size 6 under a doubled
        // text matrix is 6 * 2 * 10 = 120, the same as size 12, and 12.0001 also rounds to 120.
        // For the 16-bit case, 50000 - 65536 = -15536, so a height cut to 16 bits would confuse
        // the two.
        std::vector<int32_t> heights;  // the fonts created, in order
    } cases[] = {
        {"same font and size in two text objects",
         "BT /F1 12 Tf (a) Tj (b) Tj ET BT /F1 12 Tf (c) Tj ET",
         {120}},
        {"the strings of one TJ", "BT /F1 12 Tf [(a) -100 (b) (c)] TJ ET", {120}},
        {"12, 10, then 12 again",
         "BT /F1 12 Tf (a) Tj /F1 10 Tf (b) Tj /F1 12 Tf (c) Tj ET",
         {120, 100}},
        {"another size at the same height",
         "BT /F1 12 Tf (a) Tj /F1 6 Tf 1 0 0 2 0 0 Tm (b) Tj ET",
         {120}},
        {"5000 points twice", "BT /F1 5000 Tf (a) Tj ET BT /F1 5000 Tf (b) Tj ET", {50000}},
        // 50000 and -15536 have the same low 16 bits.
        {"heights equal in 16 bits",
         "BT /F1 5000 Tf (a) Tj /F1 -1553.6 Tf (b) Tj ET",
         {50000, -15536}},
        {"two names for one font dictionary",
         "BT /F1 12 Tf (a) Tj /F2 12 Tf (b) Tj ET",
         {120, 120}},
        // Each value the height is computed from, changed alone between two shows of one
        // name and size, and changed back.
        {"the text matrix's vertical scale",
         "BT /F1 12 Tf (a) Tj 1 0 0 2 0 0 Tm (b) Tj 1 0 0 1 0 0 Tm (c) Tj ET",
         {120, 240}},
        {"the text matrix mirrored", "BT /F1 12 Tf (a) Tj 1 0 0 -1 0 0 Tm (b) Tj ET", {120, -120}},
        {"the text matrix moved and widened only",
         "BT /F1 12 Tf (a) Tj 3 0 0 1 50 50 Tm (b) Tj ET",
         {120}},
        {"the transformation between text objects",
         "BT /F1 12 Tf (a) Tj ET 1 0 0 2 0 0 cm BT /F1 12 Tf (b) Tj ET",
         {120, 240}},
        {"the transformation restored",
         "q 1 0 0 2 0 0 cm BT /F1 12 Tf (a) Tj ET Q BT /F1 12 Tf (b) Tj ET",
         {240, 120}},
        {"a size of other bits at the same height",
         "BT /F1 12 Tf (a) Tj /F1 12.0001 Tf (b) Tj ET",
         {120}},
    };
    for (const auto& c : cases) {
        CExtraction run(TwoNamesForOneFont(c.content));
        ASSERT_EQ(run.DrawAll(), kNoError) << c.name;
        std::vector<std::string> expected;
        for (int32_t h : c.heights)
            expected.push_back(ArialAt(h));
        // The order matters as well as the number, since fonts are listed as they were made.
        EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect"), expected) << c.name;
    }
}

// One document is drawn three times at scales 1, 2 and 1. Records outlive a page, so the third
// drawing finds the one at 120 again and only two fonts are made.
TEST(SelectFont, ThePageScaleChangesTheHeightOfTheSameShow) {
    CExtraction run(FontDocument(kHelvetica, "BT /F1 12 Tf (a) Tj ET"));
    ASSERT_EQ(run.DrawPage(0), kNoError);
    run.doc.m_fScale = 2;
    ASSERT_EQ(run.DrawPage(0), kNoError);
    run.doc.m_fScale = 1;
    ASSERT_EQ(run.DrawPage(0), kNoError);
    EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect"), (std::vector{ArialAt(120), ArialAt(480)}));
    // Each drawing appends its text to the same output, also when no font had to be made.
    EXPECT_EQ(run.out.m_data, "a\r\na\r\na\r\n");
}

// The kind of device is part of what identifies a record. The heights are equal here, so without
// it the printer would be given the record made for the screen.
TEST(SelectFont, APrinterGetsItsOwnRecords) {
    CExtraction run(FontDocument(kHelvetica, "BT /F1 12 Tf (a) Tj ET"));
    CPrintingDC printer;
    ASSERT_EQ(run.DrawPage(0), kNoError);
    ASSERT_EQ(run.DrawPage(0, &printer), kNoError);
    // Back on the first surface the earlier record is still found: the printer's record was added
    // beside it, not in its place.
    ASSERT_EQ(run.DrawPage(0), kNoError);
    EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect"), std::vector{ArialAt(120)});
    EXPECT_EQ(printer.Calls("CreatePointFontIndirect"), std::vector{ArialAt(120)});
    EXPECT_EQ(run.out.m_data, "a\r\na\r\na\r\n");
}

// Adds two pages to b, each with its own resources and content, and builds the file.
std::string TwoPages(PdfBuilder& b, const std::string& resources1, const std::string& resources2,
                     const std::string& content1, const std::string& content2) {
    // The two numbers are reserved first because each page names its parent before the page tree
    // can be written; the tree in turn needs the pages' numbers. The builder comes in by
    // reference, so the resources can refer to fonts that the caller has already added to it.
    const int catalog = b.Reserve(), pages = b.Reserve();
    const int c1 = b.AddStream("", content1);
    const int c2 = b.AddStream("", content2);
    const int p1 = b.Add("<< /Type /Page /Parent " + Ref(pages) + " /Resources " + resources1 +
                         " /Contents " + Ref(c1) + " >>");
    const int p2 = b.Add("<< /Type /Page /Parent " + Ref(pages) + " /Resources " + resources2 +
                         " /Contents " + Ref(c2) + " >>");
    b.Set(pages, "<< /Type /Pages /Kids [" + Ref(p1) + " " + Ref(p2) + "] /Count 2 >>");
    b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
    b.SetRoot(catalog);
    return b.BuildClassic();
}

// Two pages that both call their font F1; the fonts differ in how they decode the byte 41.
std::string SameNameOnTwoPages(bool sharedFont) {
    PdfBuilder b;
    // The map turns byte 41 (A) into 0058 (X), so the extracted letter tells which font decoded
    // it: X for the mapped font, A for the plain one.
    const int cmap = b.AddStream("", "1 beginbfchar <41> <0058> endbfchar");
    const int mapped =
        b.Add("<< /Type /Font " + std::string(kHelvetica) + " /ToUnicode " + Ref(cmap) + " >>");
    // When shared, both pages refer to the same object number; their resource dictionaries are
    // still separate.
    const int plain =
        sharedFont ? mapped : b.Add("<< /Type /Font " + std::string(kHelvetica) + " >>");
    const std::string show = "BT /F1 12 Tf (A) Tj ET";
    return TwoPages(b, FontResources("F1", Ref(mapped)), FontResources("F1", Ref(plain)), show,
                    show);
}

// Both pages ask for F1 at 12 points, so the name and the height cannot tell the fonts apart.
// Using the first page's record on the second would give X twice.
TEST(SelectFont, EachPageDecodesWithItsOwnFontOfTheSameName) {
    CExtraction run(SameNameOnTwoPages(false));
    ASSERT_EQ(run.DrawAll(), kNoError);
    EXPECT_EQ(run.out.m_data, "X\r\nA\r\n");
    EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect").size(), 2u);
}

// What has to match is the font dictionary the name leads to, not the resource dictionary that
// holds the name: the pages have different ones here and still use a single record.
TEST(SelectFont, PagesSharingAFontDictionaryShareItsRecord) {
    CExtraction run(SameNameOnTwoPages(true));
    ASSERT_EQ(run.DrawAll(), kNoError);
    EXPECT_EQ(run.out.m_data, "X\r\nX\r\n");
    EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect").size(), 1u);
}

TEST(SelectFont, NamesOfOneLengthNameTheirOwnFonts) {
    // F1 writes A as it is, G1 as s and F2 as h: each show must use the font its name gives,
    // also right after a show with a name of the same length.
    PdfBuilder b;
    const int plain = b.Add("<< /Type /Font " + std::string(kHelvetica) + " >>");
    // The Differences array puts the glyph name at code 65, so the byte A comes out as that letter
    // and the text shows which font was in use at each show.
    const auto remapped = [&](const char* glyph) {
        return b.Add("<< /Type /Font " + std::string(kHelvetica) +
                     " /Encoding << /Differences [65 /" + glyph + "] >> >>");
    };
    const int g1 = remapped("s");
    const int f2 = remapped("h");
    b.AddPages({"BT /F1 10 Tf (A) Tj /G1 10 Tf (A) Tj /F1 10 Tf (A) Tj /F2 10 Tf (A) Tj "
                "/G1 10 Tf [(A)] TJ ET"},
               "<< /Font << /F1 " + Ref(plain) + " /G1 " + Ref(g1) + " /F2 " + Ref(f2) + " >> >>");
    const std::string pdf = b.BuildClassic();
    CExtraction run(pdf);
    ASSERT_EQ(run.DrawAll(), kNoError);
    // One letter for each show in order: F1 A, G1 s, F1 A, F2 h, and G1 again s. The last goes
    // through TJ, so both operators are covered.
    EXPECT_EQ(run.out.m_data, "AsAhs\r\n");
    // The same on a surface that keeps no text, where the fonts are not selected again.
    CExtraction notKept(pdf);
    CMemoryDC memory;
    ASSERT_EQ(notKept.DrawPage(0, &memory), kNoError);
    EXPECT_EQ(notKept.out.m_data, "AsAhs\r\n");
}

// Each page turns between two names, which asks for a record other than the one last used at every
// step. The second page and the run over heights then change one part at a time: first the font
// behind a name, then the height.
TEST(SelectFont, TwoFontsInTurnSelectTheirOwnRecords) {
    // A page that turns from one font to another and back finds each again; the record found
    // must be the one of the name, height and resources of the show.
    PdfBuilder b;
    const int plain = b.Add("<< /Type /Font " + std::string(kHelvetica) + " >>");
    const auto remapped = [&](const char* glyph) {
        return b.Add("<< /Type /Font " + std::string(kHelvetica) +
                     " /Encoding << /Differences [65 /" + glyph + "] >> >>");
    };
    const int s = remapped("s");
    const int h = remapped("h");
    // The second page gives the names the other fonts.
    const std::string show = "BT /F1 12 Tf (A) Tj /F2 12 Tf (A) Tj /F1 12 Tf (A) Tj ET";
    // The second page swaps what the names stand for and begins with F2, whose record on the first
    // page wrote s. Dropping the first three characters of show removes its "BT ", so the added
    // show joins the same text object: F2, F1, F2, F1 give A, h, A, h.
    CExtraction run(TwoPages(b, "<< /Font << /F1 " + Ref(plain) + " /F2 " + Ref(s) + " >> >>",
                             "<< /Font << /F1 " + Ref(h) + " /F2 " + Ref(plain) + " >> >>", show,
                             "BT /F2 12 Tf (A) Tj " + show.substr(3)));
    ASSERT_EQ(run.DrawAll(), kNoError);
    EXPECT_EQ(run.out.m_data, "AsA\r\nAhAh\r\n");

    // Heights: each name at 12 and 10 in turn; each show selects the font made for its own
    // name and height (handles in the order they were made: F1 12, F2 12, F1 10, F2 10).
    CExtraction heights(
        TwoNamesForOneFont("BT /F1 12 Tf (a) Tj /F2 12 Tf (b) Tj /F1 10 Tf (c) Tj "
                           "/F2 12 Tf (d) Tj /F1 12 Tf (e) Tj /F2 10 Tf (f) Tj "
                           "/F1 10 Tf (g) Tj /F2 10 Tf (h) Tj ET"));
    ASSERT_EQ(heights.DrawAll(), kNoError);
    // Eight shows need four fonts; the other four shows must find theirs among those already made.
    EXPECT_EQ(heights.dc.Calls("CreatePointFontIndirect"),
              (std::vector{ArialAt(120), ArialAt(120), ArialAt(100), ArialAt(100)}));
    // Each string shown, with the handle selected last before it.
    std::string shown;
    std::string selected;
    for (const std::string& call : heights.dc.m_log) {
        // "SelectObject " has 13 characters, so the rest of the line is the handle. It is
        // remembered until the next selection, because a show with the font already selected need
        // not select it again.
        if (call.rfind("SelectObject ", 0) == 0) selected = call.substr(13);
        // The text is the last word of its log line. This works because the strings shown here
        // contain no spaces.
        if (call.rfind("ExtTextOut ", 0) == 0)
            shown += call.substr(call.rfind(' ') + 1) + selected + " ";
    }
    // d returns to handle 2 and e to handle 1 after F1 at 10 points was used, so neither the last
    // record of a name nor the last record of a height may be taken for the right one.
    EXPECT_EQ(shown, "a1 b2 c3 d2 e1 f4 g3 h4 ");
}

// Pages in order, each with its resources and content.
std::string PagesOf(PdfBuilder& b,
                    const std::vector<std::pair<std::string, std::string>>& resourcesAndContent) {
    // The numbers of the catalog and the page tree are reserved for the same reason as in
    // TwoPages. The kids are listed in the order given, which is the order the pages are drawn in.
    const int catalog = b.Reserve(), pages = b.Reserve();
    std::string kids;
    for (const auto& [resources, content] : resourcesAndContent) {
        const int c = b.AddStream("", content);
        const int page = b.Add("<< /Type /Page /Parent " + Ref(pages) + " /Resources " + resources +
                               " /Contents " + Ref(c) + " >>");
        kids += Ref(page) + " ";
    }
    b.Set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                     std::to_string(resourcesAndContent.size()) + " >>");
    b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
    b.SetRoot(catalog);
    return b.BuildClassic();
}

TEST(SelectFont, APageWhoseResourcesLackTheFontUsesTheFirstRecordOfItsName) {
    // Page 1 builds F1 at 12 points from a font that maps the byte 41 to X. A later page whose
    // resources do not name F1 shows with the first record built for F1 at that height and
    // device kind; at a height no record has, the font is built from the page's resources and
    // fails there.
    PdfBuilder b;
    const int cmap = b.AddStream("", "1 beginbfchar <41> <0058> endbfchar");
    const int mapped =
        b.Add("<< /Type /Font " + std::string(kHelvetica) + " /ToUnicode " + Ref(cmap) + " >>");
    // This font has no ToUnicode, so a page that really uses it shows A, while a page that falls
    // back on the first page's record shows X.
    const int plain = b.Add("<< /Type /Font " + std::string(kHelvetica) + " >>");
    const std::string show12 = "BT /F1 12 Tf (A) Tj ET";
    // Every case begins with this page, so a record for F1 at height 120 exists before the pages
    // under test are drawn.
    const std::pair<std::string, std::string> first{FontResources("F1", Ref(mapped)), show12};
    // In the last case F1 has two records at the same height, one mapped and one plain. The third
    // page has no fonts of its own and gets the one built first, hence X and not the A of the page
    // just before it.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> later;
        std::string error;
        std::string text;
    } cases[] = {
        {"resources naming another font",
         {{FontResources("F2", Ref(plain)), show12 + " " + show12}},
         kNoError,
         "X\r\nX\r\nX\r\n"},
        {"resources without fonts", {{"<< >>", show12}}, kNoError, "X\r\nX\r\n"},
        {"a height with no record", {{"<< >>", "BT /F1 10 Tf (A) Tj ET"}}, kParse, "X\r\n"},
        {"a height with no record after one with a record",
         {{"<< >>", show12 + " BT /F1 10 Tf (A) Tj ET"}},
         kParse,
         "X\r\nX\r\n"},
        {"the first record of two for the name",
         {{FontResources("F1", Ref(plain)), show12}, {"<< >>", show12}},
         kNoError,
         "X\r\nA\r\nX\r\n"},
    };
    for (const auto& c : cases) {
        // The pages are added to a copy, so that each case starts from the same two fonts and does
        // not carry the objects of the case before.
        PdfBuilder copy = b;
        std::vector<std::pair<std::string, std::string>> pages{first};
        pages.insert(pages.end(), c.later.begin(), c.later.end());
        CExtraction run(PagesOf(copy, pages));
        EXPECT_EQ(run.DrawAll(), c.error) << c.name;
        // Text shown before a failure stays in the output, so the failing cases still give the
        // lines of the shows that succeeded.
        EXPECT_EQ(run.out.m_data, c.text) << c.name;
    }
}

// A surface on which no font can be made.
class CNoFontsDC : public test::CShowRecordingDC {
  public:
    // The base class logs the call and hands out a handle, after which m_nextHandle is one past
    // it. Deleting m_nextHandle - 1 therefore removes the font just made, so no live object is
    // left behind when 0 is returned.
    HGDIOBJ CreatePointFontIndirect(const LOGFONT& font) override {
        CShowRecordingDC::CreatePointFontIndirect(font);  // logged, then refused
        DeleteObject(m_nextHandle - 1);
        return 0;
    }
};

// Drawing goes on without a substitute font and the text is still extracted, through Tj as well as
// TJ. The second operator finds the cached record and does not ask the surface for a font again.
TEST(SelectFont, AFontTheSurfaceCannotMakeIsNoError) {
    CExtraction run(FontDocument(kHelvetica, "BT /F1 12 Tf (ab) Tj [(c)] TJ ET"));
    CNoFontsDC surface;
    ASSERT_EQ(run.DrawPage(0, &surface), kNoError);
    EXPECT_EQ(run.out.m_data, "abc\r\n");
    // The record is cached without a font and nothing is ever selected.
    EXPECT_EQ(surface.Calls("CreatePointFontIndirect").size(), 1u);
    EXPECT_TRUE(surface.Calls("SelectObject").empty());
}

// The name after the first "+" is looked up exactly as written. A name not in the table becomes
// Arial with weight 400, which can be told from a real Helvetica entry by its weight of 0.
// "AB+CD+Times-Roman" is looked up as "CD+Times-Roman" and "Times-Roman+Extra" as "Extra", so both
// end as Arial.
TEST(SelectFont, BaseFontChoosesTheSubstituteFont) {
    const struct {
        std::string baseFont;
        std::string font;  // face, weight, italic, family as logged
        bool suitRemap;
    } cases[] = {
        {"ABCDEF+Times-Bold", "Times New Roman 120 700 0 0x12", false},
        {"Times-Roman", "Times New Roman 120 400 0 0x12", false},
        {"Times-Italic", "Times New Roman 120 0 1 0x12", false},
        {"TimesNewRoman,Bold", "Times New Roman 120 700 0 0x12", false},
        {"TimesNewRomanItalic", "Times New Roman 120 0 1 0x12", false},
        {"Arial-BoldMT", "Arial 120 400 0 0x22", false},  // not in the table
        {"Arial,BoldItalic", "Arial 120 700 1 0x22", false},
        {"Helvetica", "Arial 120 0 0 0x22", false},
        {"Helvetica-BoldOblique", "Arial 120 700 1 0x22", false},
        {"helvetica", "Arial 120 400 0 0x22", false},  // case matters
        {"HelveticaNeue-LightCond", "Arial Narrow 120 100 0 0x22", false},
        {"HelveticaNeue-BoldCond", "Arial Narrow 120 700 0 0x22", false},
        {"Symbol", "Symbol 120 400 0 0x22", true},
        {"XYZ+Symbol", "Symbol 120 400 0 0x22", true},
        {"Courier", "Courier New 120 0 0 0x22", false},
        {"Courier-BoldOblique", "Courier New 120 700 1 0x22", false},
        {"+Helvetica-Bold", "Arial 120 700 0 0x22", false},    // an empty prefix
        {"AB+CD+Times-Roman", "Arial 120 400 0 0x22", false},  // only the first "+" counts
        {"Times-Roman+Extra", "Arial 120 400 0 0x22", false},
    };
    for (const auto& c : cases) {
        // The one file is used twice: drawn, to see the font asked of the surface, and loaded on
        // its own, to see the flags of the record.
        const std::string pdf =
            FontDocument("/Subtype /TrueType /BaseFont /" + c.baseFont, "BT /F1 12 Tf (a) Tj ET");
        CExtraction run(pdf);
        ASSERT_EQ(run.DrawAll(), kNoError) << c.baseFont;
        EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect"),
                  std::vector{"CreatePointFontIndirect " + c.font})
            << c.baseFont;
        const test::CLoadedFont loaded(pdf, 120);
        ASSERT_NE(loaded.record, nullptr) << c.baseFont;
        // Only the names that lead to the Symbol font set this flag, with or without a prefix; the
        // next test shows its effect on the text.
        EXPECT_EQ((loaded.record->m_nFlags & FONT_SUIT_REMAP) != 0, c.suitRemap) << c.baseFont;
    }
}

TEST(SelectFont, TheSymbolFontTurnsUnicodeSuitsIntoItsOwnCodes) {
    // The CMap maps A to the spade and B to the heart.
    const std::string cmap = "2 beginbfchar <41> <2660> <42> <2665> endbfchar";
    // The two documents differ only in BaseFont and use the same CMap, so the different bytes come
    // from the substitute font alone: AA and A9 for Symbol, and the low bytes of 2660 and 2665 for
    // Helvetica.
    EXPECT_EQ(test::ExtractedText(FontDocument("/Subtype /Type1 /BaseFont /Symbol",
                                               "BT /F1 12 Tf (AB) Tj ET", cmap)),
              "\xAA\xA9\r\n");
    // Another font keeps the code points, which come out as their low bytes.
    EXPECT_EQ(test::ExtractedText(FontDocument(kHelvetica, "BT /F1 12 Tf (AB) Tj ET", cmap)),
              "\x60\x65\r\n");
}

// Each case leaves out or spoils one entry, and the error tells at which check loading stopped.
// For a Type0 font Encoding is checked first, then ToUnicode, then DescendantFonts; cases with two
// things wrong pin down that order, such as an empty DescendantFonts array that is reported as a
// missing ToUnicode.
TEST(SelectFont, FontsThatCannotBeLoaded) {
    const std::string show = "BT /F1 12 Tf (a) Tj ET";
    // Encoding and DescendantFonts are left out on purpose, so that each case adds just the ones
    // it needs.
    const std::string type0 = "/Subtype /Type0 /BaseFont /Helvetica ";
    const std::string cmap = "1 beginbfchar <0001> <0041> endbfchar";
    // A descendant that loads. It is also placed after a bad first entry, which shows that only
    // the first one is looked at.
    const std::string descendant = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica >>";
    const struct {
        const char* name;
        std::string pdf;
        std::string error;
    } cases[] = {
        {"no Tf since the document was opened", FontDocument(kHelvetica, "BT (a) Tj ET"), kParse},
        {"no Font in the resources", OnePage(show, "<< >>"), kParse},
        {"Font is not a dictionary", OnePage(show, "<< /Font 5 >>"), kParse},
        {"the name is not in Font", OnePage("BT /F2 12 Tf (a) Tj ET", FontResources()), kParse},
        {"the font is not a dictionary", OnePage(show, "<< /Font << /F1 /Helvetica >> >>"), kParse},
        {"no BaseFont", FontDocument("/Subtype /Type1", show), kParse},
        {"BaseFont is a string", FontDocument("/Subtype /Type1 /BaseFont (Helvetica)", show),
         kParse},
        {"no Subtype", FontDocument("/BaseFont /Helvetica", show), kParse},
        {"Type3 without BaseFont", FontDocument("/Subtype /Type3", show), kParse},
        {"Type0 without Encoding",
         FontDocument(type0 + "/DescendantFonts [" + descendant + "]", show, cmap), kParse},
        {"Type0 with Identity-V",
         FontDocument(type0 + "/Encoding /Identity-V /DescendantFonts [" + descendant + "]", show,
                      cmap),
         kUnsupported},
        {"Type0 with another CMap name",
         FontDocument(type0 + "/Encoding /UniJIS-UCS2-H", show, cmap), kUnsupported},
        {"Type0 without Encoding or ToUnicode: Encoding comes first",
         FontDocument(type0 + "/DescendantFonts []", show), kParse},
        {"Type0 without ToUnicode",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts [" + descendant + "]", show),
         kUnsupported},
        {"Type0 without ToUnicode, checked before DescendantFonts",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts []", show), kUnsupported},
        {"Type0 without DescendantFonts", FontDocument(type0 + "/Encoding /Identity-H", show, cmap),
         kParse},
        {"DescendantFonts empty",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts []", show, cmap),
         kRangecheck},
        {"first descendant a number",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts [5]", show, cmap),
         kUndefined},
        {"first descendant a name",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts [/F " + descendant + "]",
                      show, cmap),
         kUndefined},
        {"first descendant null",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts [null]", show, cmap),
         kUndefined},
        {"first descendant unmade",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts [<4 ]", show, cmap),
         kUndefined},
        {"later descendants are not read",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts [" + descendant + " 5]", show,
                      cmap),
         kNoError},
        {"DW a real",
         FontDocument(type0 + "/Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 "
                              "/DW 500.5 >>]",
                      show, cmap),
         kParse},
        {"encoding dictionary without Differences",
         FontDocument(std::string(kHelvetica) + " /Encoding << /BaseEncoding /WinAnsiEncoding >>",
                      show),
         kParse},
        {"Encoding a number", FontDocument(std::string(kHelvetica) + " /Encoding 5", show), kParse},
        {"FontDescriptor not a dictionary",
         FontDocument(std::string(kHelvetica) + " /FontDescriptor /None", show), kParse},
        {"a descriptor without Flags is fine without a font program",
         FontDocument(std::string(kHelvetica) + " /FontDescriptor << /FontName /Helvetica >>",
                      show),
         kNoError},
    };
    for (const auto& c : cases) {
        CExtraction run(c.pdf);
        EXPECT_EQ(run.DrawAll(), c.error) << c.name;
        // A failed load must leave no output, not even a line end. The cases that load check only
        // that no error comes.
        if (!c.error.empty()) {
            EXPECT_EQ(run.out.m_data, "") << c.name;
        }
    }
}

// The dictionary holds something that would show if it were used: Differences for A, a CMap entry
// for B and a width for A. Only BaseFont has an effect, choosing the bold Times substitute.
TEST(SelectFont, Type3FontsGetASubstituteButNoCodeMapOrWidths) {
    CExtraction run(FontDocument(
        "/Subtype /Type3 /BaseFont /Times-Bold /FirstChar 65 /LastChar 65 /Widths [500] "
        "/FontDescriptor << /MissingWidth 100 >> /Encoding << /Differences [65 /club] >>",
        "BT /F1 12 Tf (AB) Tj ET", "1 beginbfchar <42> <0058> endbfchar"));
    ASSERT_EQ(run.DrawAll(), kNoError);
    EXPECT_EQ(run.out.m_data, "AB\r\n");
    EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect"),
              std::vector<std::string>{"CreatePointFontIndirect Times New Roman 120 700 0 0x12"});
    // Neither the Differences nor the CMap changed a code, and the surface measures the text.
    ASSERT_EQ(run.dc.m_shown.size(), 1u);
    // No advances are passed although Widths and MissingWidth are present.
    EXPECT_FALSE(run.dc.m_shown[0].advances.has_value());
}

TEST(SelectFont, AnEncodingNameLeavesDecodingToToUnicode) {
    // A becomes Z and B becomes Y, so text decoded through the CMap cannot be mistaken for the
    // codes themselves.
    const std::string cmap = "2 beginbfchar <41> <005A> <42> <0059> endbfchar";
    const struct {
        const char* name;
        std::string encoding;
        bool toUnicode;
        std::string text;
    } cases[] = {
        {"no Encoding, no ToUnicode", "", false, "AB"},
        {"no Encoding", "", true, "ZY"},
        {"WinAnsiEncoding", "/Encoding /WinAnsiEncoding", true, "ZY"},
        {"MacRomanEncoding", "/Encoding /MacRomanEncoding", true, "ZY"},
        {"WinAnsiEncoding without ToUnicode", "/Encoding /WinAnsiEncoding", false, "AB"},
        // An encoding dictionary replaces ToUnicode: only its Differences map codes.
        {"Differences and ToUnicode", "/Encoding << /Differences [65 /club] >>", true,
         "\xA7"
         "B"},
        {"Differences with a base encoding",
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /space] >>", true, "A "},
    };
    // In the Differences cases one letter changes and the other stays as its code: club comes out
    // as the byte A7 while B remains B, where the CMap would have made it Y.
    for (const auto& c : cases) {
        // The two calls differ in whether ToUnicode is passed at all, because passing an empty
        // text would still give the font a ToUnicode entry with an empty stream.
        const std::string pdf = c.toUnicode
                                    ? FontDocument(std::string(kHelvetica) + " " + c.encoding,
                                                   "BT /F1 12 Tf (AB) Tj ET", cmap)
                                    : FontDocument(std::string(kHelvetica) + " " + c.encoding,
                                                   "BT /F1 12 Tf (AB) Tj ET");
        EXPECT_EQ(test::ExtractedText(pdf), c.text + "\r\n") << c.name;
    }
}

std::string ProgramText(const std::vector<uint8_t>& program) {
    // Building the string from the range keeps the zero bytes of the program, at which a
    // conversion from a C string would stop.
    return std::string(program.begin(), program.end());
}

// A TrueType program with one usable cmap subtable (Windows, format 4).
std::string UsableProgram() {
    // Both tables are needed: without maxp the program does not load, and without a format 4
    // subtable on platform 3 reading the cmap throws.
    return ProgramText(
        TrueTypeBuilder().Add("cmap", CMapTable({{3, 1, 4}})).Add("maxp", MaxpTable(10)).Build());
}

// A one-page document with a TrueType font whose descriptor holds program as FontFile2.
std::string EmbeddedDocument(const std::string& program, const std::string& content,
                             const std::string& fontExtra = "",
                             const std::string& descriptorExtra = " /Flags 32",
                             const std::string& programKey = "FontFile2") {
    // The defaults describe a font whose program is read. A case passes an empty descriptorExtra
    // to leave out Flags, or another programKey to put the same bytes under a key that is not
    // FontFile2.
    PdfBuilder b;
    const int file = b.AddStream("", program);
    const int font =
        b.Add("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial " + fontExtra +
              " /FontDescriptor << /" + programKey + " " + Ref(file) + descriptorExtra + " >> >>");
    b.AddPages({content}, FontResources("F1", Ref(font)));
    return b.BuildClassic();
}

// A program that does not load is ignored and the text comes out through the substitute font, but
// one that loads and has no usable cmap makes the font fail. Flags is required as soon as there is
// a FontFile2, even if the program is then ignored; under FontFile or FontFile3 it is not missed.
TEST(SelectFont, EmbeddedTrueTypePrograms) {
    const std::string show = "BT /F1 12 Tf (A) Tj ET";
    // Only the version is wrong. The cmap would be usable, so the A in the result shows that the
    // program was dropped as a whole.
    const std::string wrongVersion = ProgramText(TrueTypeBuilder()
                                                     .Version(0x00020000)
                                                     .Add("cmap", CMapTable({{3, 1, 4}}))
                                                     .Add("maxp", MaxpTable(10))
                                                     .Build());
    // This program loads, since it has a maxp, and fails later, when no record of platform 3 and
    // format 4 is found in its cmap.
    const std::string macOnly = ProgramText(
        TrueTypeBuilder().Add("cmap", CMapTable({{1, 0, 0}})).Add("maxp", MaxpTable(10)).Build());
    const std::string noCMap = ProgramText(TrueTypeBuilder().Add("maxp", MaxpTable(10)).Build());
    const struct {
        const char* name;
        std::string pdf;
        std::string error;
        std::string text;
        // In the cases without a code map this is true although drawing fails: the record is built
        // and the error comes only when text is shown, even for an empty string.
        bool embedded;  // the record has the embedded TrueType flag
    } cases[] = {
        {"usable cmap, no code map", EmbeddedDocument(UsableProgram(), show), kUnsupported, "",
         true},
        {"usable cmap, no code map, empty string",
         EmbeddedDocument(UsableProgram(), "BT /F1 12 Tf () Tj ET"), kUnsupported, "", true},
        {"usable cmap with Differences",
         EmbeddedDocument(UsableProgram(), show, "/Encoding << /Differences [65 /s] >>"), kNoError,
         "s", true},
        {"no usable cmap", EmbeddedDocument(macOnly, show), kBadFont, "", false},
        {"no cmap table", EmbeddedDocument(noCMap, show), kBadFont, "", false},
        {"wrong version: ignored", EmbeddedDocument(wrongVersion, show), kNoError, "A", false},
        {"not a font program: ignored", EmbeddedDocument("hello", show), kNoError, "A", false},
        {"empty program: ignored", EmbeddedDocument("", show), kNoError, "A", false},
        {"program without Flags", EmbeddedDocument(UsableProgram(), show, "", ""), kParse, "",
         false},
        {"ignored program without Flags", EmbeddedDocument(wrongVersion, show, "", ""), kParse, "",
         false},
        {"Flags a real", EmbeddedDocument(UsableProgram(), show, "", " /Flags 32.5"), kParse, "",
         false},
        {"FontFile is not read", EmbeddedDocument(macOnly, show, "", "", "FontFile"), kNoError, "A",
         false},
        {"FontFile3 is not read", EmbeddedDocument(macOnly, show, "", "", "FontFile3"), kNoError,
         "A", false},
    };
    for (const auto& c : cases) {
        CExtraction run(c.pdf);
        EXPECT_EQ(run.DrawAll(), c.error) << c.name;
        EXPECT_EQ(run.out.m_data, c.text.empty() ? "" : c.text + "\r\n") << c.name;
        const test::CLoadedFont loaded(c.pdf, 120);
        // The record is null when building threw, so false stands both for a font that failed to
        // build and for one whose program was not used.
        EXPECT_EQ(loaded.record && (loaded.record->m_nFlags & FONT_EMBEDDED_TT), c.embedded)
            << c.name;
    }
}

// With a ToUnicode map the embedded font can show text, unlike the same program without a code map
// above. Only A is in the map; B keeps its own code, which gives XB.
TEST(SelectFont, EmbeddedTrueTypeWithToUnicodeDecodes) {
    PdfBuilder b;
    const int file = b.AddStream("", UsableProgram());
    const int cmap = b.AddStream("", "1 beginbfchar <41> <0058> endbfchar");
    const int font =
        b.Add("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /ToUnicode " + Ref(cmap) +
              " /FontDescriptor << /Flags 4 /FontFile2 " + Ref(file) + " >> >>");
    b.AddPages({"BT /F1 12 Tf (AB) Tj ET"}, FontResources("F1", Ref(font)));
    const std::string pdf = b.BuildClassic();
    CExtraction run(pdf);
    ASSERT_EQ(run.DrawAll(), kNoError);
    EXPECT_EQ(run.out.m_data, "XB\r\n");
    const test::CLoadedFont loaded(pdf, 120);
    ASSERT_NE(loaded.record, nullptr);
    EXPECT_TRUE(loaded.record->m_nFlags & FONT_EMBEDDED_TT);
    ASSERT_NE(loaded.record->m_pFontFile, nullptr);
    // The record still holds the loaded reader after building.
    EXPECT_TRUE(loaded.record->m_pFontFile->m_bLoaded);
}

TEST(SelectFont, AStreamThatIsBothContentAndFontProgramServesBoth) {
    // The font's FontFile2 is the content stream of both pages, inflated: reading it as content
    // and giving its bytes to the font reader leave each other's use of it alone. It is no
    // TrueType program, so the font reader ignores it.
    PdfBuilder b;
    // The page tree and the font are written last, but the pages and the tree refer to them by
    // number, so both numbers are reserved at the start.
    const int root = b.Reserve();
    const int font = b.Reserve();
    // The spaces after ET draw nothing, so the padded stream still shows a single A on each page.
    const std::string content = "BT /F1 12 Tf (A) Tj ET" + std::string(100000, ' ');
    const int stream = b.AddStream("", content, true);
    b.Set(font,
          "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Flags 32 "
          "/FontFile2 " +
              Ref(stream) + " >> >>");
    std::vector<int> kids;
    // The pages have no Resources of their own and take them from the page tree's node, so both
    // reach the same font.
    for (int i = 0; i < 2; ++i)
        kids.push_back(
            b.Add("<< /Type /Page /Parent " + Ref(root) + " /Contents " + Ref(stream) + " >>"));
    b.Set(root, "<< /Type /Pages /Kids [" + Ref(kids[0]) + " " + Ref(kids[1]) +
                    "] /Count 2 /Resources " + FontResources("F1", Ref(font)) + " >>");
    b.SetRoot(b.Add("<< /Type /Catalog /Pages " + Ref(root) + " >>"));
    CExtraction run(b.BuildClassic());
    ASSERT_EQ(run.DrawAll(), kNoError);
    EXPECT_EQ(run.out.m_data, "A\r\nA\r\n");
    // Both pages use one font dictionary at one height, so the record and the stream's use as a
    // font program belong to the first page alone.
    EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect").size(), 1u);
}

// Both fonts fail after the substitute font has been made, so there is something to give back when
// building throws: Identity-V is refused, and codes 65 to 70 need six widths where one is given.
TEST(SelectFont, ARecordThatFailsToBuildIsNotCached) {
    const struct {
        const char* name;
        std::string fontEntries;
    } cases[] = {
        {"refused encoding",
         "/Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-V /DescendantFonts []"},
        {"Widths too short",
         "/Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 70 /Widths [500] "
         "/FontDescriptor << >>"},
    };
    for (const auto& c : cases) {
        CExtraction run(FontDocument(c.fontEntries, "BT /F1 12 Tf (A) Tj ET"));
        const std::string first = run.DrawPage(0);
        ASSERT_NE(first, kNoError) << c.name;
        // A font left alive here would leak once for every show that fails, as each show builds
        // anew.
        EXPECT_EQ(run.dc.LiveObjects(), 0u) << c.name;  // the substitute font went with it
        // The next show builds the record again from the start and fails the same way.
        EXPECT_EQ(run.DrawPage(0), first) << c.name;
        // Two drawings give two fonts made and two deleted. A count of one would mean that the
        // failed record had been kept.
        EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect").size(), 2u) << c.name;
        EXPECT_EQ(run.dc.Calls("DeleteObject").size(), 2u) << c.name;
        // The failure comes before anything reaches the surface: no font is selected and no text
        // is drawn.
        EXPECT_TRUE(run.dc.Calls("SelectObject").empty()) << c.name;
        EXPECT_TRUE(run.dc.m_shown.empty()) << c.name;
    }
}

TEST(SelectFont, RecordsAtFurtherHeightsShareTheFirstRecordsData) {
    // A ToUnicode range over every code a map can hold, shown at 2,000 sizes: the map is built
    // once, not once per height, or memory and time would grow by a full map per size.
    std::string content = "BT ";
    std::string expected;
    // The sizes 1 to 2000 give the heights 10 to 20000, all different, so each show needs a record
    // of its own. The map sends each code to the next one, hence 41 to 42 and a B for every A.
    for (int i = 1; i <= 2000; ++i) {
        content += "/F1 " + std::to_string(i) + " Tf (A) Tj ";
        expected += "B";
    }
    content += "ET";
    const std::string pdf = FontDocument("/Subtype /Type1 /BaseFont /Helvetica", content,
                                         "beginbfrange <0000> <7FFE> <0001> endbfrange");
    const auto start = std::chrono::steady_clock::now();
    CExtraction run(pdf);
    ASSERT_EQ(run.DrawAll(), kNoError);
    // The time includes opening the file. Filling a map of 32767 codes for each of the 2000 sizes
    // would mean some 65 million entries, against one map when the data is shared.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(run.out.m_data, expected + "\r\n");
    // The sharing covers the decoded data only: each height still gets its own substitute font.
    EXPECT_EQ(run.dc.Calls("CreatePointFontIndirect").size(), 2000u);

    // A record built at a further height has a substitute font of its own and the first
    // record's code map and widths, which it holds no copy of.
    test::CLoadedFont first(pdf);
    ASSERT_NE(first.record, nullptr);
    // The range 0000 to 7FFE includes both ends, which makes 0x7FFE + 1 = 32767 codes.
    EXPECT_EQ(first.record->CodeCount(), 32767);
    // Only the first record and the surface are passed, no font dictionary, so nothing is parsed
    // again. The new record refers to the first one, which must therefore outlive it; declared
    // later, it is destroyed first.
    const std::unique_ptr<CSizeFont> further = LoadFontAtHeight(*first.record, 240, first.dc);
    EXPECT_EQ(first.dc.Calls("CreatePointFontIndirect"), (std::vector{ArialAt(100), ArialAt(240)}));
    // Code that needs the map or the widths has to go through Data(), which leads to the first
    // record; the further record's own map is empty, as the next line checks.
    EXPECT_EQ(&further->Data(), first.record.get());
    EXPECT_TRUE(further->m_codeMap.empty());
}

}  // namespace
}  // namespace vellumine
