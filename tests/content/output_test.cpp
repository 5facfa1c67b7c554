// The extracted text: one line per text object that showed text, written byte by byte with
// the ellipsis and minus mapped, each line ending in CR LF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "fonts/extraction_fixture.h"

namespace vellumine {
namespace {

using test::CExtraction;
using test::ExtractedText;
using test::FontDocument;
using test::FontResources;
using test::kNoError;
using test::MultiPage;
using test::PdfBuilder;
using test::Ref;

// Font entries for the documents built here. When no code map is given with them, a shown code
// comes out as its own byte.
constexpr std::string_view kHelvetica = "/Subtype /Type1 /BaseFont /Helvetica";

// ET alone ends a line. Positions, leading and TJ numbers add no space or break, so "Left" and
// "Right" on one baseline give two lines while T* and Td inside one text object give none. An ET
// with nothing collected writes nothing, not even CR LF, and BT does not reset the line: "Pre"
// shown ahead of BT comes out as "PreIn".
TEST(LineOutput, EachTextObjectThatShowsTextIsOneLine) {
    const struct {
        const char* name;
        std::string content;
        std::string out;
    } cases[] = {
        {"one text object", "BT /F1 12 Tf (Hello) Tj ET", "Hello\r\n"},
        {"two text objects", "BT /F1 12 Tf (Hello) Tj ET BT (World) Tj ET", "Hello\r\nWorld\r\n"},
        {"two shows in one text object", "BT /F1 12 Tf (Hello) Tj (World) Tj ET", "HelloWorld\r\n"},
        {"TJ adjustments add nothing", "BT /F1 12 Tf [(Hel) -250 (lo)] TJ ET", "Hello\r\n"},
        {"a large TJ gap adds nothing", "BT /F1 12 Tf [(Hello) -5000 (World)] TJ ET",
         "HelloWorld\r\n"},
        {"same baseline, two text objects",
         "BT /F1 12 Tf 1 0 0 1 10 700 Tm (Left) Tj ET BT 1 0 0 1 300 700 Tm (Right) Tj ET",
         "Left\r\nRight\r\n"},
        {"content order, not page order",
         "BT /F1 12 Tf 1 0 0 1 300 700 Tm (B) Tj 1 0 0 1 10 700 Tm (A) Tj ET", "BA\r\n"},
        {"new lines within a text object stay on the line",
         "BT /F1 12 Tf 14 TL (one) Tj T* (two) Tj 0 -20 Td (three) Tj ET", "onetwothree\r\n"},
        {"an empty text object", "BT ET", ""},
        {"a text object that only sets the font", "BT /F1 12 Tf ET", ""},
        {"an empty string", "BT /F1 12 Tf () Tj ET", ""},
        {"an empty TJ", "BT /F1 12 Tf [] TJ ET", ""},
        {"a TJ of empty strings and numbers", "BT /F1 12 Tf [() -100 ()] TJ ET", ""},
        {"empty text objects between others", "BT ET BT /F1 12 Tf (A) Tj ET BT () Tj ET BT ET",
         "A\r\n"},
        {"text shown before BT joins the next text object", "/F1 12 Tf (Pre) Tj BT (In) Tj ET",
         "PreIn\r\n"},
        {"ET without BT writes the line", "/F1 12 Tf (Out) Tj ET", "Out\r\n"},
        {"text after the last ET is not written", "BT /F1 12 Tf (A) Tj ET (B) Tj", "A\r\n"},
    };
    for (const auto& c : cases) {
        // The name goes into the failure message because all the cases share this one assertion.
        EXPECT_EQ(ExtractedText(FontDocument(kHelvetica, c.content)), c.out) << c.name;
    }
}

// Each 16-bit unit gives its low byte, so 4E2D becomes 2D. Two units are mapped first: 2026 to 85
// and 2212 to a hyphen, where the low bytes would be 26 and 12. The CR LF rule looks at the
// resulting byte, not the character, so 010A also gives CR LF.
TEST(LineOutput, UnitsBecomeBytes) {
    const struct {
        const char* name;
        std::string unit;  // the CMap destination of the code 41
        // A std::string and not a char pointer, since a zero byte is a valid result and would end
        // a C string early.
        std::string bytes;
    } cases[] = {
        {"ellipsis", "2026", "\x85"},
        {"minus sign", "2212", "-"},
        {"Latin-1", "00E9", "\xE9"},
        {"ASCII", "0041", "A"},
        {"other characters keep their low byte", "4E2D", "\x2D"},
        {"a low byte of 10 goes out as CR LF", "010A", "\r\n"},
        {"a low byte of 13 stays alone", "010D", "\r"},
        {"a zero unit", "0000", std::string(1, '\0')},
        {"a surrogate pair gives two bytes", "D83DDE00", std::string("\x3D\x00", 2)},
        {"two units of one code", "00660069", "fi"},
        {"a dash that is not the minus sign", "2013", "\x13"},
    };
    for (const auto& c : cases) {
        // Code 41 is the "A" between x and y, the only code the map covers. The unmapped
        // neighbours mark where its bytes begin and end, so a missing zero byte or an extra CR
        // shows up.
        const std::string pdf = FontDocument(kHelvetica, "BT /F1 12 Tf (xAy) Tj ET",
                                             "1 beginbfchar <41> <" + c.unit + "> endbfchar");
        EXPECT_EQ(ExtractedText(pdf), "x" + c.bytes + "y\r\n") << c.name;
    }
    // Without a code map the bytes are the codes.
    EXPECT_EQ(ExtractedText(FontDocument(kHelvetica, "BT /F1 12 Tf <E90A85> Tj ET")),
              "\xE9\r\n\x85\r\n");
}

// The unfinished line outlives its page. "tail" waits through the page end and is written by the
// ET of the next page as "tailtwo"; a page that only paints neither writes nor drops it.
TEST(LineOutput, TextWaitsForTheNextEndOfTextObject) {
    const struct {
        const char* name;
        std::vector<std::string> pages;
        std::string out;
    } cases[] = {
        {"after the last ET of a page",
         {"BT /F1 12 Tf (one) Tj ET (tail) Tj", "BT /F1 12 Tf (two) Tj ET"},
         "one\r\ntailtwo\r\n"},
        {"a text object without ET",
         {"BT /F1 12 Tf (one) Tj", "BT /F1 12 Tf (two) Tj ET"},
         "onetwo\r\n"},
        {"across a page without text",
         {"BT /F1 12 Tf (a) Tj", "0 0 10 10 re f", "BT /F1 12 Tf (b) Tj", "ET"},
         "ab\r\n"},
        {"never written without a later ET",
         {"BT /F1 12 Tf (a) Tj ET", "BT /F1 12 Tf (b) Tj"},
         "a\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractedText(MultiPage(c.pages, FontResources())), c.out) << c.name;
    }
}

// The break between streams does not end the line, and the font set in the first stream still
// serves the later ones, which have no Tf.
TEST(LineOutput, TheLineGoesOnAcrossContentStreams) {
    PdfBuilder b;
    // Both numbers are reserved first because the page names its parent before the parent can list
    // the page in Kids.
    const int catalog = b.Reserve(), pages = b.Reserve();
    const int s1 = b.AddStream("", "BT /F1 12 Tf (A) Tj");
    const int s2 = b.AddStream("", "(B) Tj ET BT (C) Tj");
    const int s3 = b.AddStream("", "ET");
    const int page =
        b.Add("<< /Type /Page /Parent " + Ref(pages) + " /Resources " + FontResources() +
              " /Contents [" + Ref(s1) + " " + Ref(s2) + " " + Ref(s3) + "] >>");
    b.Set(pages, "<< /Type /Pages /Kids [" + Ref(page) + "] /Count 1 >>");
    b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
    b.SetRoot(catalog);
    EXPECT_EQ(ExtractedText(b.BuildClassic()), "AB\r\nC\r\n");
}

// Page 0 ends inside an open text object, so any text collected while detached would come out in
// front of "kept" at the first ET of page 1.
TEST(LineOutput, NothingIsCollectedWhileNoOutputIsAttached) {
    CExtraction run(MultiPage({"BT /F1 12 Tf (lost) Tj ET BT (lost too) Tj",
                               "(kept) Tj ET BT /F1 12 Tf (and this) Tj ET"},
                              FontResources()));
    run.doc.m_content.SetOutput(nullptr);
    // A failed page stops the test here, as the text expected later depends on the state this page
    // leaves.
    ASSERT_EQ(run.DrawPage(0), kNoError);
    run.doc.m_content.SetOutput(&run.out);
    ASSERT_EQ(run.DrawPage(1), kNoError);
    // Nothing of page 1's second line was kept to go before "kept".
    EXPECT_EQ(run.out.m_data, "kept\r\nand this\r\n");
}

// The reverse order of the test above: the text is collected with an output attached, and the ET
// comes while there is none. That ET still empties the line; otherwise the last page would give
// "droppedkept".
TEST(LineOutput, AnEndOfTextObjectWithoutOutputDropsTheLine) {
    CExtraction run(MultiPage({"BT /F1 12 Tf (dropped) Tj", "ET", "BT /F1 12 Tf (kept) Tj ET"},
                              FontResources()));
    ASSERT_EQ(run.DrawPage(0), kNoError);
    run.doc.m_content.SetOutput(nullptr);
    ASSERT_EQ(run.DrawPage(1), kNoError);
    run.doc.m_content.SetOutput(&run.out);
    ASSERT_EQ(run.DrawPage(2), kNoError);
    EXPECT_EQ(run.out.m_data, "kept\r\n");
}

// The empty middle page adds no blank line. The space in "Page two" comes from the string "(
// two)", not from the -300 adjustment.
TEST(LineOutput, TheDriverWritesEveryPageAndClosesTheOutput) {
    const std::string pdf =
        MultiPage({"BT /F1 12 Tf (Page one) Tj ET", "", "BT /F1 12 Tf [(Page) -300 ( two)] TJ ET"},
                  FontResources());
    // Declared after the PDF string, so the bytes outlive the document opened on them.
    CPDFDoc doc;
    doc.OpenFromMemory(pdf);
    CMemoryOutput out;
    EXPECT_TRUE(ExtractText(doc, out));
    EXPECT_EQ(out.m_data, "Page one\r\nPage two\r\n");
    EXPECT_TRUE(out.m_bClosed);
}

}  // namespace
}  // namespace vellumine
