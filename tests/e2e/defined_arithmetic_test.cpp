// Small documents whose numbers sit at the edges of what their fields hold: counts near
// 2^31, width and code ranges over the whole 32-bit range, offsets near the 32-bit limits,
// numbers that wrap as they are read and reals that are not finite. Each is extracted in
// this process, so that the sanitizer build stops at any undefined operation; each must end
// quickly with the text and message it always gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "driver/driver.h"
#include "e2e/hostile_support.h"
#include "e2e/run_tool.h"
#include "fonts/load_font.h"
#include "fonts/truetype_builder.h"
#include "platform/output.h"
#include "platform/surface.h"
#include "support/outcome.h"
#include "support/pdf_builder.h"
#include "support/scratch_files.h"

// The sanitizer build lets some checks report and carry on (float-to-integer conversions
// among them); in this test program every report ends the run, so that no case passes with
// one.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

namespace vellumine {
namespace {

// One test writes its file to disk to run the program on it.
class DefinedArithmetic : public test::ScratchFiles {
  protected:
    DefinedArithmetic() : ScratchFiles("defined-arithmetic-") {}
};

using test::FontResources;
using test::InProcessBaseline;
using test::OnePage;
using test::PdfBuilder;
using test::ProgramBaseline;
using test::Ref;
using test::SecondsSince;

using test::kBadFont;
using test::kOk;
using test::kParse;
using test::kRangecheck;
using test::kUndefined;
using test::kUnsupported;

struct Extraction {
    std::string text;
    std::string outcome;  // how the run ended: "ok" or the program's exception
    double seconds = 0;
    size_t largestTable = 0;  // entries of the largest code map or widths table of its fonts
};

// The entries of the largest code map or widths table among the fonts of the resources the
// last page drawn used, each built again as a record at 12 points. A font that cannot be
// built counts nothing: the run has already said how it ended.
size_t LargestFontTable(CPDFDoc& doc) {
    size_t largest = 0;
    if (!doc.m_pPageResources) return largest;
    const auto* fonts =
        static_cast<const CPDFDict*>(doc.m_pPageResources->Lookup("Font", OBJ_DICT, false));
    if (!fonts || !fonts->m_pEntries) return largest;
    CMemoryDC dc;
    for (const auto& [name, value] : *fonts->m_pEntries) {
        try {
            CPDFObject* font = value.get();
            doc.ResolveInPlace(font);
            if (!font || !font->Is(OBJ_DICT)) continue;
            const std::unique_ptr<CSizeFont> record =
                LoadFont(*static_cast<CPDFDict*>(font), 120, 0, dc, &doc);
            largest = std::max(
                {largest, record->Data().m_codeMap.size(), record->Data().m_widths.size()});
        } catch (const CException&) {
        }
    }
    return largest;
}

Extraction Extract(const std::string& pdf) {
    Extraction o;
    const auto start = std::chrono::steady_clock::now();
    CPDFDoc doc;
    CMemoryOutput out;
    o.outcome = test::ProgramOutcome([&] {
        doc.OpenFromMemory(pdf);
        ExtractText(doc, out);
    });
    o.seconds = SecondsSince(start);
    o.text = out.m_data;
    o.largestTable = LargestFontTable(doc);
    return o;
}

struct Case {
    std::string name;
    std::string pdf;
    std::string text;
    std::string outcome;
};

void ExpectOutcomes(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Extraction o = Extract(c.pdf);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.outcome, c.outcome);
        // A small file: a table or loop as large as one of its numbers would take far longer.
        EXPECT_LT(o.seconds, 10 * InProcessBaseline());
        // No table beyond what a 16-bit code can reach.
        EXPECT_LE(o.largestTable, 65536u);
    }
}

std::string Page(const std::string& content, const std::string& resources = FontResources()) {
    return OnePage(content, resources);
}

// A one-page file showing <0041> in a Type0 font with Identity-H whose descendant has this
// W array; the ToUnicode map gives code 0x41 the character A.
std::string Type0WithW(const std::string& w) {
    PdfBuilder b;
    const int map = b.AddStream("", "1 beginbfchar <0041> <0041> endbfchar");
    const int font = b.Add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /ToUnicode " +
        Ref(map) + " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /W " + w + " >>] >>");
    b.AddPages({"BT /F1 12 Tf <0041> Tj ET"}, "<< /Font << /F1 " + Ref(font) + " >> >>");
    return b.BuildClassic();
}

// A one-page file showing (ABC) in Helvetica with this ToUnicode map.
std::string ToUnicodePage(const std::string& cmap) {
    PdfBuilder b;
    const int map = b.AddStream("", cmap);
    const int font =
        b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + Ref(map) + " >>");
    b.AddPages({"BT /F1 12 Tf (ABC) Tj ET"}, "<< /Font << /F1 " + Ref(font) + " >> >>");
    return b.BuildClassic();
}

// A page tree written node by node: SetNode gives a Pages node its Count and kids (the root,
// without a parent, holds the fonts); each leaf made by Leaf shows its letter.
struct Tree {
    PdfBuilder b;
    int catalog = 0, root = 0;
    Tree() {
        catalog = b.Reserve();
        root = b.Reserve();
    }
    int Leaf(const std::string& letter, int parent) {
        const int content = b.AddStream("", "BT /F1 12 Tf (" + letter + ") Tj ET");
        return b.Add("<< /Type /Page /Parent " + Ref(parent) + " /Contents " + Ref(content) +
                     " >>");
    }
    void SetNode(int num, const std::string& count, const std::vector<int>& kids, int parent) {
        std::string list;
        for (int kid : kids)
            list += Ref(kid) + " ";
        b.Set(num, "<< /Type /Pages /Count " + count + " /Kids [" + list + "]" +
                       (parent ? " /Parent " + Ref(parent) : " /Resources " + FontResources()) +
                       " >>");
    }
    std::string Build() {
        b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(root) + " >>");
        b.SetRoot(catalog);
        return b.BuildClassic();
    }
};

TEST_F(DefinedArithmetic, PageCountsNear2To31) {
    std::vector<Case> cases;
    {
        // Each inner node claims 2147483647 pages over one leaf: the walk finds A for index 0;
        // every later index falls inside the first node's claim and finds nothing.
        Tree t;
        const int a = t.b.Reserve(), bNode = t.b.Reserve();
        t.SetNode(a, "2147483647", {t.Leaf("A", a)}, t.root);
        t.SetNode(bNode, "2147483647", {t.Leaf("B", bNode)}, t.root);
        t.SetNode(t.root, "2147483647", {a, bNode}, 0);
        cases.push_back({"kids of Count 2147483647 each", t.Build(), "A\r\n", kOk});
    }
    {
        // A leaf, a node of Count -2147483648, a leaf: the running counts are 1, 1 - 2^31 and
        // 2 - 2^31, so no index past 0 finds a kid.
        Tree t;
        const int inner = t.b.Reserve();
        const int first = t.Leaf("A", t.root);
        t.SetNode(inner, "-2147483648", {t.Leaf("X", inner)}, t.root);
        const int last = t.Leaf("C", t.root);
        t.SetNode(t.root, "2147483647", {first, inner, last}, 0);
        cases.push_back({"negative Count inside", t.Build(), "A\r\n", kOk});
    }
    {
        // 99999999999 is read as 32 bits, wrapping to 1215752191 pages.
        Tree t;
        t.SetNode(t.root, "99999999999", {t.Leaf("A", t.root)}, 0);
        cases.push_back({"Count 99999999999", t.Build(), "A\r\n", kOk});
    }
    {
        // -99999999999 wraps to -1215752191: no page is processed.
        Tree t;
        t.SetNode(t.root, "-99999999999", {t.Leaf("A", t.root)}, 0);
        cases.push_back({"Count -99999999999", t.Build(), "", kOk});
    }
    ExpectOutcomes(cases);
}

// Through the program: a root Count of 2147483647 over two leaves gives their two pages and
// exit code 0, without a walk for each of the other indices.
TEST_F(DefinedArithmetic, RootCountOf2To31Over2LeavesRunsTwoPages) {
    Tree t;
    t.SetNode(t.root, "2147483647", {t.Leaf("A", t.root), t.Leaf("B", t.root)}, 0);
    const std::string path = Write("count.pdf", t.Build());
    const double baseline = ProgramBaseline();
    test::ToolRun run;
    // A walk for each index would take hours, and even an empty loop over them seconds; two
    // pages take no longer than a plain document. The bound is twice that document, and the
    // fastest of a few runs counts, as for the baseline: under Wine on a busy machine starting
    // the program is most of both times, and the two come within a few percent of each other.
    EXPECT_LT(test::FastestOf(3, [&] { run = test::RunTool(path); }), 2 * baseline);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "A\r\nB\r\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(DefinedArithmetic, WidthRangesOverTheWhole32BitRange) {
    ExpectOutcomes({
        {"W [-2147483648 [1] 2147483647 [1]]", Type0WithW("[-2147483648 [1] 2147483647 [1]]"),
         "A\r\n", kOk},
        {"range over every code", Type0WithW("[-2147483648 2147483647 500]"), "A\r\n", kOk},
        {"range from 0 to 2147483647", Type0WithW("[0 2147483647 500]"), "A\r\n", kOk},
        {"array starting at 2147483647", Type0WithW("[2147483647 [1 2 3]]"), "A\r\n", kOk},
        {"range ending at 2147483647", Type0WithW("[2147483646 2147483647 500]"), "A\r\n", kOk},
        {"widths for code 0x41 after a huge range",
         Type0WithW("[-2147483648 2147483647 500 65 [700]]"), "A\r\n", kOk},
        // The passes check the whole array as before: a first code without its widths, and an
        // element of the wrong kind, in either pass, after a huge range.
        {"missing width after a huge range", Type0WithW("[-2147483648 2147483647 500 7]"), "",
         kRangecheck},
        {"missing last code after a huge range", Type0WithW("[0 2147483647 500 7 8]"), "",
         kRangecheck},
        {"name after a first code", Type0WithW("[2147483647 /x]"), "", kUndefined},
        {"name inside a widths array", Type0WithW("[-2147483648 2147483647 500 0 [1 /x]]"), "",
         kUndefined},
        {"name as a range width", Type0WithW("[0 2147483647 /x]"), "", kUndefined},
    });
}

TEST_F(DefinedArithmetic, CodeRangesOverTheWhole32BitRange) {
    ExpectOutcomes({
        {"bfrange of every 4-byte code",
         ToUnicodePage("1 beginbfrange <00000000> <FFFFFFFF> <0000> endbfrange"), "ABC\r\n", kOk},
        {"bfrange of every 4-byte code, shifted",
         ToUnicodePage("1 beginbfrange <00000000> <FFFFFFFF> <00000020> endbfrange"), "abc\r\n",
         kOk},
        {"bfrange of every 2-byte code",
         ToUnicodePage("1 beginbfrange <0000> <FFFF> <0020> endbfrange"), "abc\r\n", kOk},
        {"bfrange from the top of the range",
         ToUnicodePage("1 beginbfrange <FFFFFFF0> <FFFFFFFF> <0020> endbfrange"), "ABC\r\n", kOk},
        {"bfchar of a 4-byte code", ToUnicodePage("1 beginbfchar <FFFFFFFF> <0020> endbfchar"),
         "ABC\r\n", kOk},
        {"destination near 2^32",
         ToUnicodePage("1 beginbfrange <00000041> <00000043> <FFFFFFFF> endbfrange"),
         std::string("\xFF\xFF\x00\x01\r\n", 6), kOk},
    });
}

// Helvetica, the page's /F1 and object 1, as the first object of an object stream with this
// dictionary and data, read through a cross-reference stream.
std::string FontInObjectStream(const std::string& dict, const std::string& data) {
    PdfBuilder b;
    const int font = b.Reserve();
    b.AddPages({"BT /F1 12 Tf (abc) Tj ET"}, "<< /Font << /F1 " + Ref(font) + " >> >>");
    const int container = b.AddStream(dict, data);
    b.SetCompressed(font, container, 0);
    return b.BuildXRefStream();
}

TEST_F(DefinedArithmetic, ObjectStreamCountsAndOffsetsNear2To31) {
    const std::string font = test::HelveticaFont();
    ExpectOutcomes({
        {"N 2147483647 over one pair",
         FontInObjectStream("/Type /ObjStm /N 2147483647 /First 4", "1 0\n" + font), "abc\r\n",
         kOk},
        {"N 2147483647 and no pair",
         FontInObjectStream("/Type /ObjStm /N 2147483647 /First 0", font), "abc\r\n", kOk},
        {"First 2147483647",
         FontInObjectStream("/Type /ObjStm /N 1 /First 2147483647", "1 0\n" + font), "", kParse},
        {"First 2147483647 and offset 4294967295",
         FontInObjectStream("/Type /ObjStm /N 1 /First 2147483647", "1 4294967295\n" + font), "",
         kParse},
        {"First -2147483648",
         FontInObjectStream("/Type /ObjStm /N 1 /First -2147483648", "1 0\n" + font), "", kParse},
        // -2147483648 + 2147483661 is 13, the length of the pair's line.
        {"First -2147483648 and offset 2147483661",
         FontInObjectStream("/Type /ObjStm /N 1 /First -2147483648", "1 2147483661\n" + font),
         "abc\r\n", kOk},
    });
}

// A TrueType font whose FontFile2 program is given, showing (abc).
std::string TrueTypePage(const std::vector<uint8_t>& program) {
    PdfBuilder b;
    const int file = b.AddStream("", std::string(program.begin(), program.end()));
    const int font = b.Add(
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Type "
        "/FontDescriptor /Flags 32 /FontFile2 " +
        Ref(file) + " >> >>");
    b.AddPages({"BT /F1 12 Tf (abc) Tj ET"}, "<< /Font << /F1 " + Ref(font) + " >> >>");
    return b.BuildClassic();
}

TEST_F(DefinedArithmetic, TrueTypeOffsetsAndLengthsNear2To32) {
    using test::CMapRecord;
    using test::CMapTable;
    using test::MaxpTable;
    using test::TrueTypeBuilder;
    const std::vector<uint8_t> padding(64, 0);
    // A program that does not load is ignored: the text is decoded without it.
    ExpectOutcomes({
        {"table at offset 0xFFFFFFF0 of length 0x20",
         TrueTypePage(TrueTypeBuilder()
                          .Add("maxp", MaxpTable(3))
                          .Add("zzzz", padding)
                          .Offset("maxp", 0xFFFFFFF0)
                          .Length("maxp", 0x20)
                          .Build()),
         "abc\r\n", kOk},
        {"table at offset 0xFFFFFFFF of length 1",
         TrueTypePage(TrueTypeBuilder()
                          .Add("maxp", MaxpTable(3))
                          .Add("zzzz", padding)
                          .Offset("maxp", 0xFFFFFFFF)
                          .Length("maxp", 1)
                          .Build()),
         "abc\r\n", kOk},
        {"table of length 0xFFFFFFFF",
         TrueTypePage(
             TrueTypeBuilder().Add("maxp", MaxpTable(3)).Length("maxp", 0xFFFFFFFF).Build()),
         "abc\r\n", kOk},
    });
    // A program that loads must have a usable cmap: a subtable offset past the table is a
    // damaged font.
    std::vector<uint8_t> cmap = CMapTable({{3, 1, 4}});
    cmap[8] = cmap[9] = cmap[10] = cmap[11] = 0xFF;  // the record's subtable offset
    ExpectOutcomes({
        {"cmap subtable at offset 0xFFFFFFFF",
         TrueTypePage(TrueTypeBuilder().Add("cmap", cmap).Add("maxp", MaxpTable(3)).Build()), "",
         kBadFont},
    });
}

TEST_F(DefinedArithmetic, NumbersThatWrapAsTheyAreRead) {
    const std::string text = "(abc) Tj ET";
    const std::string forty = "0.1234567890123456789012345678901234567890";
    ExpectOutcomes({
        {"Td 99999999999 -99999999999", Page("BT /F1 12 Tf 99999999999 -99999999999 Td " + text),
         "abc\r\n", kOk},
        {"Tf 99999999999", Page("BT /F1 99999999999 Tf " + text), "abc\r\n", kOk},
        {"Tf -99999999999", Page("BT /F1 -99999999999 Tf " + text), "abc\r\n", kOk},
        {"Tc of 40 fraction digits", Page("BT /F1 12 Tf " + forty + " Tc " + text), "abc\r\n", kOk},
        {"cm of wrapped numbers",
         Page("99999999999 -99999999999 " + forty + " 99999999999 -99999999999 " + forty +
              " cm BT /F1 12 Tf " + text),
         "abc\r\n", kOk},
        {"colour of wrapped numbers",
         Page("99999999999 -99999999999 " + forty + " rg BT /F1 12 Tf " + text), "abc\r\n", kOk},
        {"TJ adjustment 99999999999", Page("BT /F1 12 Tf [(ab) 99999999999 (c)] TJ ET"), "abc\r\n",
         kOk},
        {"MediaBox of wrapped numbers",
         OnePage("BT /F1 12 Tf " + text, FontResources(),
                 "/MediaBox [-99999999999 0 99999999999 " + forty + "]"),
         "abc\r\n", kOk},
        // A Tr operand that wraps to 7 starts a text clip; one that wraps to 4294967297 - 2^32
        // = 1 is an unsupported mode.
        {"Tr 4294967303", Page("BT /F1 12 Tf 4294967303 Tr " + text), "abc\r\n", kOk},
        {"Tr 4294967297", Page("BT /F1 12 Tf 4294967297 Tr " + text), "", kUnsupported},
    });
}

// Reals whose 32 or more fraction digits make the divisor wrap to 0: the fraction is then
// infinite, or NaN for a numerator of 0.
const std::string kInf = "1.00000000000000000000000000000001";
const std::string kMinusInf = "-0.00000000000000000000000000000001";
const std::string kNaN = "0.00000000000000000000000000000000";

// A font with Widths (advances computed from the text state) as /F1: a, b and c in the
// table, every other code of the missing width.
std::string WidthsResources() {
    return "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 "
           "/LastChar 99 /Widths [500 600 700] /FontDescriptor << /Type /FontDescriptor /Flags "
           "32 /MissingWidth 250 >> >> >> >>";
}

TEST_F(DefinedArithmetic, NonFiniteAndHugeRealsReachNoConversionUnchecked) {
    const std::string abc = "(abc) Tj ET";
    const std::string huge = "2147483647 0 0 2147483647 2147483647 2147483647 cm ";
    std::vector<Case> cases;
    for (const std::string& v : {kInf, kMinusInf, kNaN}) {
        const std::string n = v == kInf ? "inf" : v == kNaN ? "NaN" : "-inf";
        auto add = [&](const std::string& name, const std::string& pdf,
                       const std::string& text = "abc\r\n") {
            cases.push_back({name + " " + n, pdf, text, kOk});
        };
        for (const std::string& resources : {FontResources(), WidthsResources()}) {
            add("Tf", Page("BT /F1 " + v + " Tf " + abc, resources));
            add("Tm", Page("BT /F1 12 Tf " + v + " " + v + " " + v + " " + v + " " + v + " " + v +
                               " Tm " + abc,
                           resources));
            add("Tm scale", Page("BT /F1 12 Tf " + v + " 0 0 1 0 0 Tm " + abc, resources));
            add("cm",
                Page(v + " 0 0 " + v + " " + v + " " + v + " cm BT /F1 12 Tf " + abc, resources));
            add("Td", Page("BT /F1 12 Tf " + v + " " + v + " Td " + abc, resources));
            add("TD", Page("BT /F1 12 Tf " + v + " " + v + " TD T* " + abc, resources));
            add("TL", Page("BT /F1 12 Tf " + v + " TL T* " + abc, resources));
            add("Tc Tw", Page("BT /F1 12 Tf " + v + " Tc " + v + " Tw (a b c) Tj ET", resources),
                "a b c\r\n");
            add("TJ", Page("BT /F1 12 Tf [(a) " + v + " (bc)] TJ ET", resources));
            add("huge cm", Page(huge + huge + huge + "BT /F1 " + v + " Tf " + abc, resources));
        }
        add("MediaBox", OnePage("BT /F1 12 Tf " + abc, FontResources(),
                                "/MediaBox [" + v + " 0 612 " + v + "]"));
        add("colour", Page(v + " " + v + " " + v + " rg " + v + " " + v + " " + v + " RG " + v +
                           " g " + v + " G BT /F1 12 Tf " + abc));
        add("line width", Page(v + " w 0 0 m 10 10 l S 1 w " + v +
                               " 0 0 1 0 0 cm 0 0 m 5 5 l S "
                               "BT /F1 12 Tf " +
                               abc));
        add("path", Page(v + " " + v + " m " + v + " 0 l 0 " + v + " " + v + " 1 2 " + v + " c 1 " +
                         v + " 2 2 v " + v + " 1 1 1 y h " + v + " 0 10 " + v + " re f 0 0 m " + v +
                         " 5 l b " + v + " " + v +
                         " m 1 1 l W n "
                         "BT /F1 12 Tf " +
                         abc));
        add("text clip", Page("BT /F1 12 Tf 7 Tr " + v + " " + v + " Td " + abc));
    }
    {
        // The convention card's squares are looked for among the path's coordinates.
        PdfBuilder b;
        const int info = b.Add("<< /Title (ss1 convention card) >>");
        b.AddPages({kInf + " " + kNaN + " m " + kMinusInf + " 6.1 l 6.1 " + kInf +
                    " l f 0 0 m 6.1 0 l 6.1 6.1 l 0 6.1 l f BT /F1 12 Tf (abc) Tj ET"},
                   FontResources());
        cases.push_back({"convention card squares",
                         b.BuildClassic({.extraTrailer = "/Info " + Ref(info)}), "abc\r\n", kOk});
    }
    // The largest float, as a token: its integer part is read as 32 bits and wraps to 0.
    cases.push_back({"Tf 340282346638528859811704183484516925440.0",
                     Page("BT /F1 340282346638528859811704183484516925440.0 Tf " + abc), "abc\r\n",
                     kOk});
    // Heights and positions far beyond 32 bits, from products of large numbers.
    cases.push_back({"Tf 2147483647 in a huge matrix",
                     Page(huge + huge +
                          "BT /F1 2147483647 Tf 2147483647 0 0 2147483647 "
                          "2147483647 2147483647 Tm " +
                          abc),
                     "abc\r\n", kOk});
    ExpectOutcomes(cases);
}

}  // namespace
}  // namespace vellumine
