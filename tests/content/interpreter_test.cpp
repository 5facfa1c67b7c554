// The operator table, the operand checks of every operator and the operators' effects on the
// content state, driven through the page loop, or step by step through the interpreter's
// public calls, on documents built with the test builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "content/content.h"
#include "content/content_runner.h"
#include "fonts/extraction_fixture.h"

namespace vellumine {
namespace {

using test::CDrawnDocument;
using test::CSteppedPage;
using test::FontResources;
using test::MultiPage;
using test::OnePage;
using test::Only;
using test::PdfBuilder;
using test::ReasonOf;
using test::Ref;
using test::RunPage;
using test::StreamPages;

using test::kOk;
using test::kParse;
using test::kUndefined;
using test::kUnitPixels;
using test::kUnsupported;
using test::kWideABFont;

using Calls = std::vector<std::string>;

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The table in index order, written out independently of the interpreter's own copy.
const std::vector<std::string> kTableNames = {
    "gs", "BT",  "ET",  "Tc", "Tw", "Tf", "Td", "TD", "TL", "Tm",  //
    "T*", "Tj",  "TJ",  "sc", "SC", "m",  "l",  "re", "s",  "S",   //
    "F",  "f",   "f*",  "w",  "cs", "CS", "j",  "J",  "M",  "d",   //
    "i",  "q",   "Q",   "RG", "rg", "Do", "h",  "n",  "Tr", "W",   //
    "W*", "BMC", "EMC", "cm", "g",  "G",  "c",  "v",  "y",  "b"};

TEST(OperatorTable, EveryNameHasItsIndexAndNothingElseIsKnown) {
    ASSERT_EQ(kTableNames.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(LookupOperator(kTableNames[i]), i) << kTableNames[i];

    // Names are exact, case-sensitive bytes: near misses, prefixes, extensions and names with
    // a zero byte are not operators.
    const std::string unknown[] = {"",
                                   "T",
                                   "Rg",
                                   "rG",
                                   "BM",
                                   "BMCX",
                                   "f**",
                                   "W**",
                                   "k",
                                   "K",
                                   "'",
                                   "\"",
                                   "Tz",
                                   "Ts",
                                   "BDC",
                                   "scn",
                                   "SCN",
                                   "B",
                                   "B*",
                                   "b*",
                                   "d0",
                                   "d1",
                                   "sh",
                                   "BI",
                                   "ID",
                                   "EI",
                                   "MP",
                                   "DP",
                                   "BX",
                                   "EX",
                                   "gsx",
                                   "cm ",
                                   std::string("f\0", 2),
                                   std::string("\0f", 2)};
    for (const std::string& name : unknown)
        EXPECT_EQ(LookupOperator(name), OP_UNKNOWN) << name;
}

TEST(OperatorTable, EveryNameWithOneByteChangedAddedOrCutIsFoundOnlyWhenItIsAName) {
    // The index a name has in the table, 50 for a name outside it.
    const auto expected = [](const std::string& name) {
        const auto it = std::find(kTableNames.begin(), kTableNames.end(), name);
        return static_cast<int>(it - kTableNames.begin());
    };
    const auto check = [&](const std::string& name) {
        EXPECT_EQ(LookupOperator(name), expected(name))
            << "name of " << name.size() << " bytes: " << name;
    };
    for (const std::string& name : kTableNames) {
        for (size_t i = 0; i <= name.size(); ++i) {
            for (int b = 0; b < 256; ++b) {
                const char byte = static_cast<char>(b);
                if (i < name.size()) {
                    std::string changed = name;
                    changed[i] = byte;
                    check(changed);
                }
                std::string added = name;
                added.insert(added.begin() + static_cast<std::ptrdiff_t>(i), byte);
                check(added);
            }
            if (i < name.size()) {
                std::string cut = name;
                cut.erase(i, 1);
                check(cut);
            }
        }
    }
    // Names longer than any in the table, however they begin, and the empty name.
    for (const std::string& name : kTableNames) {
        check(name + name);
        check(name + std::string(200, name.back()));
    }
    check("");
    check(std::string(1, '\0'));
    check(std::string(3, '\0'));
    check(std::string(4096, 'T'));
}

// The objects and resources every case of the operand table can refer to.
std::string OperandDocument(const std::string& content, char resources) {
    PdfBuilder b;
    const int image = b.AddStream("/Type /XObject /Subtype /Image", "img");
    const int untyped = b.AddStream("/Subtype /Image", "img");
    const int wrongType = b.AddStream("/Type /Pattern /Subtype /Image", "img");
    const int noSubtype = b.AddStream("/Type /XObject", "img");
    const int numberSubtype = b.AddStream("/Type /XObject /Subtype 5", "img");
    std::string res = "<< >>";
    if (resources == 'R')
        res =
            "<< /ExtGState << /G1 << /LW 2 >> /G2 5 >> /ColorSpace << /CS0 /DeviceRGB >>"
            " /XObject << /Im1 " +
            Ref(image) + " /Im2 " + Ref(untyped) + " /Bad " + Ref(wrongType) + " /NoSub " +
            Ref(noSubtype) + " /NumSub " + Ref(numberSubtype) +
            " /Dict << /Subtype /Image >> >> >>";
    else if (resources == 'C')
        res = "<< /ColorSpace 5 >>";
    b.AddPages({content}, res);
    return b.BuildClassic();
}

TEST(Operands, CountsAndKindsAreCheckedInTheOrderTheOperandsAreRead) {
    // resources: 'R' all the named resources, 'E' an empty dictionary, 'C' a ColorSpace entry
    // that is not a dictionary.
    struct Case {
        std::string content;
        char resources;
        std::string expected;
    };
    std::vector<Case> cases = {
        // gs: name, then ExtGState (dictionary, required) and the name in it (dictionary).
        {"gs", 'R', kParse},
        {"5 gs", 'R', kUndefined},
        {"/G1 gs", 'R', kOk},
        {"/G2 gs", 'R', kParse},
        {"/G9 gs", 'R', kParse},
        {"/G1 gs", 'E', kParse},
        // Operators without operands ignore whatever is there.
        {"BT ET", 'R', kOk},
        {"1 (x) BT /n ET", 'R', kOk},
        {"(x) T*", 'R', kOk},
        {"5 h 5 S 5 s 5 F 5 f 5 f* 5 b 5 n 5 W 5 W* 5 q 5 Q", 'R', kOk},
        // Tf: font name first, then the size; the font is not loaded.
        {"Tf", 'R', kParse},
        {"12 Tf", 'R', kUndefined},
        {"/F1 Tf", 'R', kParse},
        {"/F1 /x Tf", 'R', kUndefined},
        {"/NoSuchFont 12 Tf", 'E', kOk},
        // Td checks operand 1 before it counts operand 2; TD reads operand 2 first.
        {"1 Td", 'R', kParse},
        {"(a) Td", 'R', kUndefined},
        {"(a) 2 Td", 'R', kUndefined},
        {"1 (b) Td", 'R', kUndefined},
        {"1 2 Td", 'R', kOk},
        {"(a) TD", 'R', kParse},
        {"1 TD", 'R', kParse},
        {"(a) 2 TD", 'R', kUndefined},
        {"1 (b) TD", 'R', kUndefined},
        {"1 2 TD", 'R', kOk},
        // Tm and cm: six numbers, each checked as it is read.
        {"1 0 0 1 0 Tm", 'R', kParse},
        {"(a) 0 Tm", 'R', kUndefined},
        {"1 0 0 1 0 (f) Tm", 'R', kUndefined},
        {"1 0 0 1 0 0 Tm", 'R', kOk},
        {"1 0 0 1 0 cm", 'R', kParse},
        {"(a) 0 cm", 'R', kUndefined},
        {"1 0 0 1 0 (f) cm", 'R', kUndefined},
        {"1 0 0 1 0 0 cm", 'R', kOk},
        // g and G: one number.
        {"g", 'R', kParse},
        {"/x g", 'R', kUndefined},
        {"0.5 g", 'R', kOk},
        {"G", 'R', kParse},
        {"(x) G", 'R', kUndefined},
        {"1 G", 'R', kOk},
        // The curve operators count all their operands first, then check the kinds.
        {"1 2 3 (x) c", 'R', kParse},
        {"(a) c", 'R', kParse},
        {"(a) 2 3 4 5 6 c", 'R', kUndefined},
        {"1 2 3 4 5 (f) c", 'R', kUndefined},
        {"1 2 3 4 5 6 c", 'R', kOk},
        {"1 2 (x) v", 'R', kParse},
        {"(a) 2 3 4 v", 'R', kUndefined},
        {"1 2 3 4 v", 'R', kOk},
        {"/a y", 'R', kParse},
        {"(a) 2 3 4 y", 'R', kUndefined},
        {"1 2 3 4 y", 'R', kOk},
        // re: four numbers, in order.
        {"1 2 3 re", 'R', kParse},
        {"(a) 2 re", 'R', kUndefined},
        {"1 2 3 (h) re", 'R', kUndefined},
        {"1 2 3 4 re", 'R', kOk},
        // j and J: an integer 0, 1 or 2.
        {"0 j 1 j 2 j", 'R', kOk},
        {"3 j", 'R', kParse},
        {"-1 j", 'R', kParse},
        {"1.0 j", 'R', kUndefined},
        {"j", 'R', kParse},
        {"/a j", 'R', kUndefined},
        {"0 J 1 J 2 J", 'R', kOk},
        {"3 J", 'R', kParse},
        {"-1 J", 'R', kParse},
        {"2.0 J", 'R', kUndefined},
        {"J", 'R', kParse},
        // M and i: one number.
        {"M", 'R', kParse},
        {"(a) M", 'R', kUndefined},
        {"4 M 4.5 M", 'R', kOk},
        {"i", 'R', kParse},
        {"(a) i", 'R', kUndefined},
        {"1 i 0.5 i", 'R', kOk},
        // d: two operands, the second an integer; the first is not examined.
        {"[3] 1.5 d", 'R', kUndefined},
        {"[3] 1 d", 'R', kOk},
        {"(x) 0 d", 'R', kOk},
        {"[3] d", 'R', kParse},
        {"d", 'R', kParse},
        {"0 [3] d", 'R', kUndefined},
        // cs and CS: a name; other than DeviceRGB it is looked up in an optional ColorSpace.
        {"cs", 'R', kParse},
        {"5 cs", 'R', kUndefined},
        {"/DeviceRGB cs /DeviceRGB CS", 'C', kOk},
        {"/CS0 cs /CS9 CS", 'R', kOk},
        {"/CS0 cs", 'E', kOk},
        {"/CS0 cs", 'C', kParse},
        {"/CS0 CS", 'C', kParse},
        {"(x) CS", 'R', kUndefined},
        // q and Q.
        {"q Q q q Q Q", 'R', kOk},
        {"Q", 'R', kParse},
        {"q Q Q", 'R', kParse},
        // Do: XObject (dictionary, required), the name in it (stream, required), Type (name,
        // optional) must be XObject, Subtype (name, required).
        {"Do", 'R', kParse},
        {"5 Do", 'R', kUndefined},
        {"/Im1 Do", 'R', kOk},
        {"/Im2 Do", 'R', kOk},
        {"/Bad Do", 'R', kParse},
        {"/NoSub Do", 'R', kParse},
        {"/NumSub Do", 'R', kParse},
        {"/Dict Do", 'R', kParse},
        {"/Im9 Do", 'R', kParse},
        {"/Im1 Do", 'E', kParse},
        // Tr: 0 and 7 are kept, 1 to 6 are unsupported, anything else is a parse error.
        {"0 Tr", 'R', kOk},
        {"7 Tr", 'R', kOk},
        {"1 Tr", 'R', kUnsupported},
        {"3 Tr", 'R', kUnsupported},
        {"6 Tr", 'R', kUnsupported},
        {"8 Tr", 'R', kParse},
        {"-1 Tr", 'R', kParse},
        {"1.0 Tr", 'R', kUndefined},
        {"0.0 Tr", 'R', kUndefined},
        {"Tr", 'R', kParse},
        // BMC and EMC examine nothing.
        {"/Tag BMC EMC", 'R', kOk},
        {"BMC EMC", 'R', kOk},
        // Operators outside the table are ignored with their operands.
        {"0 0 0 1 k 1 0 0 0 K", 'R', kOk},
        {"(x) ' 1 2 (y) \"", 'R', kOk},
        {"/P << /MCID 0 >> BDC EMC /Tag MP /Tag /P DP", 'R', kOk},
        {"100 Tz 5 Ts /Sh1 sh 1 0 0 scn 1 SCN B B* b* BX EX 0 0 d0", 'R', kOk},
        {"/Im1 Do () Xyz", 'R', kOk},
    };
    // The one-number operators and the colour operators share their checks.
    for (const char* op : {"Tc", "Tw", "TL", "w"}) {
        cases.push_back({op, 'R', kParse});
        cases.push_back({std::string("/a ") + op, 'R', kUndefined});
        cases.push_back({std::string("-1.5 ") + op + " 2 " + op, 'R', kOk});
    }
    for (const char* op : {"m", "l"}) {
        cases.push_back({std::string("1 ") + op, 'R', kParse});
        cases.push_back({std::string("(x) ") + op, 'R', kUndefined});
        cases.push_back({std::string("1 (y) ") + op, 'R', kUndefined});
        cases.push_back({std::string("1 2 ") + op, 'R', kOk});
    }
    for (const char* op : {"sc", "rg", "SC", "RG"}) {
        cases.push_back({std::string("1 0 ") + op, 'R', kParse});
        cases.push_back({std::string("(r) 0 ") + op, 'R', kUndefined});
        cases.push_back({std::string("1 0 (b) ") + op, 'R', kUndefined});
        cases.push_back({std::string("1 0 0.5 ") + op, 'R', kOk});
    }
    for (const Case& c : cases) {
        CDrawnDocument d(OperandDocument(c.content, c.resources));
        EXPECT_EQ(d.DrawOutcome(), c.expected) << c.content << " (" << c.resources << ")";
    }
}

TEST(Operands, AKeywordIsTheOnlyObjectThatCanBeExecuted) {
    CDrawnDocument d(OnePage(""));
    d.DrawAll();
    const auto integer = CPDFObject::MakeInteger(1);
    const auto name = CPDFObject::MakeText("rg", OBJ_NAME);
    const auto keyword = CPDFObject::MakeText("BT", OBJ_KEYWORD);
    EXPECT_EQ(test::Outcome([&] { d.Content().ExecuteOperator(*integer); }), kUndefined);
    EXPECT_EQ(test::Outcome([&] { d.Content().ExecuteOperator(*name); }), kUndefined);
    EXPECT_EQ(test::Outcome([&] { d.Content().ExecuteOperator(*keyword); }), kOk);
}

TEST(Operands, ContentWithoutResourcesCannotBeRead) {
    // No Resources on the page or its ancestors.
    CDrawnDocument d(OnePage("", ""));
    EXPECT_EQ(d.DrawOutcome(), kParse);
    EXPECT_EQ(ReasonOf([&] { d.DrawAll(); }), "content: no resources");
}

TEST(Operands, TheStackIsClearedAfterEveryOperatorKnownOrNot) {
    EXPECT_EQ(RunPage("0 0 1 BT rg"), kParse);
    EXPECT_EQ(RunPage("0 0 1 k rg"), kParse);
    EXPECT_EQ(RunPage("0 0 1 Xyz rg"), kParse);
    EXPECT_EQ(RunPage("0 0 1 Xyz 0 0 1 rg"), kOk);
}

TEST(Operands, AFailedOperatorKeepsWhatItDidBeforeTheFailure) {
    // TD stores the leading from operand 2 before it finds operand 1 of the wrong kind, and
    // moves nothing: T* then moves down by 5 from the line start (one pixel per unit).
    CSteppedPage td(OnePage("", FontResources()));
    ASSERT_EQ(td.Run(std::string(kUnitPixels) + "BT /F1 10 Tf"), kOk);
    EXPECT_EQ(td.Run("(a) 5 TD"), kUndefined);
    ASSERT_EQ(td.Run("T* (x) Tj"), kOk);
    EXPECT_EQ(Only(td.dc.m_log, {"ExtTextOut"}), (Calls{"ExtTextOut 0 1051 x"}));

    // Tf stores the font name before it finds its size missing: the next show uses F7, at the
    // size the page started with (1 point, 10 tenths).
    CSteppedPage tf(OnePage("", FontResources("F7")));
    EXPECT_EQ(tf.Run("/F7 Tf"), kParse);
    ASSERT_EQ(tf.Run("BT (x) Tj ET"), kOk);
    EXPECT_EQ(Only(tf.dc.m_log, {"CreatePointFontIndirect"}),
              (Calls{"CreatePointFontIndirect Arial 10 0 0 0x22"}));
    EXPECT_EQ(tf.out.m_data, "x\r\n");
}

TEST(Operands, LeftOverOperandsAreUsedByTheNextOperatorInALaterStreamOrPage) {
    // Across the content streams of one page.
    CDrawnDocument streams(StreamPages({{"0 0", "1 rg"}}));
    ASSERT_EQ(streams.DrawOutcome(), kOk);
    EXPECT_EQ(streams.PageCalls(0), (std::vector<std::string>{"SetTextColor 0x00ff0000"}));

    // Across pages: page 1 leaves its operands, page 2 executes the operator.
    CDrawnDocument pages(MultiPage({"1 0", "0 rg"}));
    ASSERT_EQ(pages.DrawOutcome(), kOk);
    EXPECT_TRUE(pages.PageCalls(0).empty());
    EXPECT_EQ(pages.PageCalls(1), (std::vector<std::string>{"SetTextColor 0x000000ff"}));

    // Extra operands left over go to the next operator too; it takes the first ones.
    CDrawnDocument extra(MultiPage({"0.5", "0 0 1 sc"}));
    ASSERT_EQ(extra.DrawOutcome(), kOk);
    EXPECT_EQ(extra.PageCalls(1), (std::vector<std::string>{"SetTextColor 0x00000080"}));
}

TEST(Operands, AStreamEndingRightAfterItsLastOperatorRunsIt) {
    // The stream data ends with the operator's last byte, no white space after it.
    for (bool flate : {false, true}) {
        PdfBuilder b;
        const int stream = b.AddStream("", "0 0 1 rg", flate);
        const int pages = b.Reserve();
        const int page = b.Add("<< /Type /Page /Parent " + Ref(pages) +
                               " /Resources << >> /Contents " + Ref(stream) + " >>");
        b.Set(pages, "<< /Type /Pages /Kids [" + Ref(page) + "] /Count 1 >>");
        b.SetRoot(b.Add("<< /Type /Catalog /Pages " + Ref(pages) + " >>"));
        CDrawnDocument d(b.BuildClassic());
        ASSERT_EQ(d.DrawOutcome(), kOk) << flate;
        EXPECT_EQ(d.PageCalls(), (std::vector<std::string>{"SetTextColor 0x00ff0000"})) << flate;
    }
    // The same with an operator that takes no operands, and with one that fails.
    CDrawnDocument q(OnePage("q"));
    ASSERT_EQ(q.DrawOutcome(), kOk);
    EXPECT_EQ(q.PageCalls(), (std::vector<std::string>{"SaveDC 1"}));
    CDrawnDocument tr(OnePage("1 Tr"));
    EXPECT_EQ(tr.DrawOutcome(), kUnsupported);
}

TEST(Colours, ComponentsAreRoundedAndKeepTheirLowEightBits) {
    struct Case {
        const char* content;
        const char* call;
    };
    const Case cases[] = {
        // Fill colours are the surface's text colour.
        {"0 0 1 rg", "SetTextColor 0x00ff0000"},
        {"1 0 0 rg", "SetTextColor 0x000000ff"},
        {"0.5 g", "SetTextColor 0x00808080"},
        {"0.2 0.4 0.6 rg", "SetTextColor 0x00996633"},
        {"1.5 0 0 rg", "SetTextColor 0x0000007f"},  // floor(383) = 383, low 8 bits 127
        {"-1 0 0 rg", "SetTextColor 0x00000001"},   // -255, low 8 bits 1
        {"0 2 0 rg", "SetTextColor 0x0000fe00"},    // 510, low 8 bits 254
        {"1 0 0 0 sc", "SetTextColor 0x000000ff"},  // the fourth operand is ignored
        {"0 1 0 sc", "SetTextColor 0x0000ff00"},
        // Stroke colours are the pen's colour at the next stroke.
        {"0 0 1 RG 0 0 m 1 0 l S", "ExtCreatePen 65536 1 0x00ff0000"},
        {"0.5 G 0 0 m 1 0 l S", "ExtCreatePen 65536 1 0x00808080"},
        {"1 0 0 0 SC 0 0 m 1 0 l S", "ExtCreatePen 65536 1 0x000000ff"},
        {"1.5 0 0 RG 0 0 m 1 0 l S", "ExtCreatePen 65536 1 0x0000007f"},
        {"0 0 0 1 k 0 0 m 1 0 l S", "ExtCreatePen 65536 1 0x00000000"},
    };
    for (const Case& c : cases) {
        CDrawnDocument d(OnePage(c.content));
        ASSERT_EQ(d.DrawOutcome(), kOk) << c.content;
        EXPECT_TRUE(Contains(d.PageCalls(), c.call)) << c.content;
    }
    // A fill colour never changes the stroke colour, nor the other way round.
    CDrawnDocument d(OnePage("1 0 0 RG 0 1 0 rg 0 0 m 1 0 l b"));
    ASSERT_EQ(d.DrawOutcome(), kOk);
    EXPECT_EQ(
        Only(d.PageCalls(), {"SetTextColor", "ExtCreatePen", "CreateSolidBrush"}),
        (std::vector<std::string>{"SetTextColor 0x0000ff00", "ExtCreatePen 65536 1 0x000000ff",
                                  "CreateSolidBrush 0x0000ff00"}));
}

TEST(PenStyle, JoinAndCapReplaceTheirOwnBits) {
    struct Case {
        const char* ops;
        uint32_t style;
    };
    const Case cases[] = {
        {"", 0x10000},
        {"0 j", 0x12000},
        {"1 j", 0x10000},
        {"2 j", 0x11000},
        {"0 J", 0x10200},
        {"1 J", 0x10000},
        {"2 J", 0x10100},
        {"0 j 2 J", 0x12100},
        {"2 J 0 j 1 j 0 J", 0x10200},  // a later value replaces an earlier one
        {"0 j 2 j", 0x11000},
    };
    for (const Case& c : cases) {
        CDrawnDocument d(OnePage(std::string(c.ops) + " 0 0 m 1 0 l S"));
        ASSERT_EQ(d.DrawOutcome(), kOk) << c.ops;
        EXPECT_TRUE(
            Contains(d.PageCalls(), "ExtCreatePen " + std::to_string(c.style) + " 1 0x00000000"))
            << c.ops;
    }
}

TEST(TextState, PositioningOperatorsComposeWithTheLineMatrix) {
    // One pixel per unit with y flipped: text at the text-space origin (e, f) is drawn at
    // (e, 1056 - f). Helvetica has no widths, so the shows are drawn without advances.
    const struct {
        const char* name;
        std::string content;
        Calls shown;
    } cases[] = {
        // Td: Tm := [1 0 0 1 10 20] x Tlm, so the move is scaled by Tlm, and T* moves from the
        // new line start by the leading, scaled the same way.
        {"Td after Tm",
         "2 0 0 2 100 100 Tm 10 20 Td (A) Tj 3 TL T* (B) Tj",
         {"ExtTextOut 120 916 A", "ExtTextOut 120 922 B"}},
        // TD sets the leading to -ty, and T* moves down by it from the line start.
        {"TD then T*", "5 -14 TD (A) Tj T* (B) Tj", {"ExtTextOut 5 1070 A", "ExtTextOut 5 1084 B"}},
        {"TL then T*", "7 TL T* T* (A) Tj", {"ExtTextOut 0 1070 A"}},
        // Tm replaces both matrices; it does not compose with the one before.
        {"Tm after Td", "30 30 Td 1 0 0 1 5 6 Tm (A) Tj", {"ExtTextOut 5 1050 A"}},
        // BT starts from the identity again; the leading stays.
        {"BT resets both matrices", "3 TL 1 0 0 1 5 5 Tm ET BT T* (A) Tj", {"ExtTextOut 0 1059 A"}},
    };
    for (const auto& c : cases) {
        CDrawnDocument d(OnePage(std::string(kUnitPixels) + "BT /F1 10 Tf " + c.content + " ET",
                                 FontResources()));
        ASSERT_EQ(d.DrawOutcome(), kOk) << c.name;
        EXPECT_EQ(Only(d.PageCalls(), {"ExtTextOut"}), c.shown) << c.name;
    }

    // TL, Tc, Tw and Tf store their values for a later text object: the show is drawn at the
    // leading below the origin, with the font at its size (10 points, 75 tenths at this scale)
    // and advances that hold both spacings: A 5 + 1, the space 2.5 + 1 - 2, B 5 + 1, which
    // add up to 6, 7.5 and 13.5 and round to 6, 8 and 14.
    CDrawnDocument st(
        OnePage(std::string(kUnitPixels) +
                    "BT 3 TL 1 Tc -2 Tw /F2 10 Tf 1 0 0 1 5 5 Tm ET BT T* (A B) Tj ET",
                FontResources("F2", kWideABFont)));
    ASSERT_EQ(st.DrawOutcome(), kOk);
    EXPECT_EQ(
        Only(st.PageCalls(), {"CreatePointFontIndirect", "ExtTextOut"}),
        (Calls{"CreatePointFontIndirect Arial 75 0 0 0x22", "ExtTextOut 0 1059 A B [6,2,6]"}));
}

// A page whose resources name the fonts F1, F2, G1, F12, aB and Ab, each writing the code of A
// as a letter of its own: a, b, g, c, d and e.
std::string LetterFontsDocument() {
    PdfBuilder b;
    std::string fonts;
    const std::pair<const char*, const char*> named[] = {{"F1", "61"},  {"F2", "62"}, {"G1", "67"},
                                                         {"F12", "63"}, {"aB", "64"}, {"Ab", "65"}};
    for (const auto& [name, letter] : named) {
        const int cmap =
            b.AddStream("", std::string("1 beginbfchar <41> <00") + letter + "> endbfchar");
        const int font = b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                               Ref(cmap) + " >>");
        fonts += std::string(" /") + name + " " + Ref(font);
    }
    b.AddPages({""}, "<< /Font <<" + fonts + " >> >>");
    return b.BuildClassic();
}

TEST(TextState, TfReplacesTheFontNameWithTheLastOneGiven) {
    // Names that differ in one byte, in length, or are a prefix of the one before; a Tf
    // whose size is missing has stored its name already. The show after the case tells the
    // font by the letter it writes.
    const struct {
        const char* content;
        std::string outcome;
        const char* letter;
    } cases[] = {
        {"/F1 1 Tf /F1 2 Tf", kOk, "a"},  {"/F1 1 Tf /F2 2 Tf", kOk, "b"},
        {"/F1 1 Tf /G1 2 Tf", kOk, "g"},  {"/F12 1 Tf /F1 2 Tf", kOk, "a"},
        {"/F1 1 Tf /F12 2 Tf", kOk, "c"}, {"/Ab 1 Tf /aB 2 Tf", kOk, "d"},
        {"/aB 1 Tf /Ab 2 Tf", kOk, "e"},  {"/F1 1 Tf /F2 Tf", kParse, "b"},
        {"/F1 1 Tf /F1 Tf", kParse, "a"}, {"/F1 1 Tf (F2) 2 Tf", kUndefined, "a"},
    };
    for (const auto& c : cases) {
        CSteppedPage page(LetterFontsDocument());
        EXPECT_EQ(page.Run(c.content), c.outcome) << c.content;
        ASSERT_EQ(page.Run("BT (A) Tj ET"), kOk) << c.content;
        EXPECT_EQ(page.out.m_data, std::string(c.letter) + "\r\n") << c.content;
    }
}

TEST(Transform, CmMultipliesOntoTheCurrentMatrix) {
    // A translation then a scale: points are scaled first, then translated (CTM := M x CTM).
    // (5, 0) -> (10, 0) -> (20, 0) in page space -> 26.67 pixels; (5, 6) -> (20, 12); the
    // text origin (0, 0) -> (10, 0) -> 13.33 pixels.
    CDrawnDocument d(OnePage("1 0 0 1 10 0 cm 2 0 0 2 0 0 cm 5 0 m 5 6 l S BT /F1 10 Tf (x) Tj ET",
                             FontResources()));
    ASSERT_EQ(d.DrawOutcome(), kOk);
    // The font height is the CTM's vertical scale over the page's: cm changes only the first,
    // so 10 points are drawn twice as high.
    EXPECT_EQ(Only(d.PageCalls(), {"MoveToEx", "LineTo", "CreatePointFontIndirect", "ExtTextOut"}),
              (Calls{"MoveToEx 27 1056", "LineTo 27 1040",
                     "CreatePointFontIndirect Arial 200 0 0 0x22", "ExtTextOut 13 1056 x"}));
}

TEST(SavedStates, QPushesACopyAndQRestoresStateAndSurface) {
    CDrawnDocument d(
        OnePage("q 5 w 1 0 0 RG 0 j 2 0 0 2 0 0 cm 0 0 1 rg "
                "q 9 w Q "
                "0 0 m 1 0 l S Q 0 0 m 30 0 l 30 30 l b"));
    ASSERT_EQ(d.DrawOutcome(), kOk);
    EXPECT_EQ(Only(d.PageCalls(), {"SaveDC", "RestoreDC", "ExtCreatePen", "CreateSolidBrush",
                                   "SetTextColor", "MoveToEx", "LineTo"}),
              (Calls{"SaveDC 1", "SetTextColor 0x00ff0000", "SaveDC 2", "RestoreDC 2",
                     // Inside the outer q: the CTM scaled by 2 (1 unit is 2.67 pixels), width
                     // 5 x 8/3 = 13.3, red, miter join.
                     "MoveToEx 0 1056", "LineTo 3 1056", "ExtCreatePen 73728 13 0x000000ff",
                     "RestoreDC 1",
                     // After Q: the page's state again, and the fill colour of the surface.
                     "MoveToEx 0 1056", "LineTo 40 1056", "LineTo 40 1016",
                     "ExtCreatePen 65536 1 0x00000000", "CreateSolidBrush 0x00000000"}));

    // The font name set inside q goes with the state.
    CDrawnDocument font(OnePage("q /F1 7 Tf Q BT (x) Tj ET", FontResources()));
    EXPECT_EQ(ReasonOf([&] { font.DrawAll(); }), "font: no Tf");
}

TEST(SavedStates, EachQRestoresTheSurfaceLevelItsQSaved) {
    CDrawnDocument d(OnePage("q q Q Q q Q"));
    ASSERT_EQ(d.DrawOutcome(), kOk);
    EXPECT_EQ(d.PageCalls(), (Calls{"SaveDC 1", "SaveDC 2", "RestoreDC 2", "RestoreDC 1",
                                    "SaveDC 1", "RestoreDC 1"}));
}

TEST(SavedStates, APageWithUnbalancedQStartsTheNextPageWithOneState) {
    CDrawnDocument d(MultiPage({"q q q 3 w", "Q"}));
    EXPECT_EQ(ReasonOf([&] { d.DrawAll(); }), "Q: no saved state");
    EXPECT_EQ(d.doc.m_nCurPage, 1);

    CDrawnDocument ok(MultiPage({"q q 3 w", "0 0 m 1 0 l S"}));
    ASSERT_EQ(ok.DrawOutcome(), kOk);
    EXPECT_TRUE(Contains(ok.PageCalls(1), "ExtCreatePen 65536 1 0x00000000"));
}

TEST(TextState, FontNameAndTextMatricesCarryAcrossPages) {
    // Page 1 sets the font, the text matrices, the leading and the character spacing; page 3
    // shows without BT: at page 1's text matrix (50, 60), that is (66.7, 976), with F1 at the
    // size a page starts with, 1 point, and with a new page's leading and spacing, 0. Each A
    // is half a unit wide, 0.67 pixels: the sums so far, 0.67 and 1.33, round to 1 and 1.
    CDrawnDocument d(
        MultiPage({std::string(kUnitPixels) + "BT /F1 12 Tf 1 0 0 1 50 60 Tm 4 TL 2 Tc ET", "",
                   "(AB) Tj T* (A) Tj ET"},
                  FontResources("F1", kWideABFont)));
    ASSERT_EQ(d.DrawOutcome(), kOk);
    EXPECT_EQ(Only(d.PageCalls(2), {"CreatePointFontIndirect", "ExtTextOut"}),
              (Calls{"CreatePointFontIndirect Arial 10 0 0 0x22", "ExtTextOut 67 976 AB [1,0]",
                     "ExtTextOut 67 976 A [1]"}));
    EXPECT_EQ(d.out.m_data, "ABA\r\n");

    // Without any Tf since the document was opened, showing text fails.
    CDrawnDocument none(MultiPage({"", "BT (x) Tj ET"}, FontResources()));
    EXPECT_EQ(ReasonOf([&] { none.DrawAll(); }), "font: no Tf");
}

TEST(TextState, UnhandledTextOperatorsContributeNothing) {
    CDrawnDocument d(
        OnePage("BT /F1 12 Tf (shown) Tj (apostrophe) ' 1 2 (quote) \" ET", FontResources()));
    ASSERT_EQ(d.DrawOutcome(), kOk);
    EXPECT_EQ(d.out.m_data, "shown\r\n");
}

TEST(TextState, RenderingModeSevenIsKeptAndZeroEndsIt) {
    // In mode 7, ET clips to the open path; in mode 0 it leaves the path to a painting
    // operator.
    const Calls clipped = {"BeginPath", "EndPath", "SelectClipPath 1"};
    CSteppedPage zero(OnePage(""));
    ASSERT_EQ(zero.Run("BT 7 Tr ET 0 Tr"), kOk);
    zero.ClearLog();
    ASSERT_EQ(zero.Run("0 0 m 10 0 l BT ET"), kOk);
    EXPECT_EQ(zero.dc.m_log, (Calls{"BeginPath"}));

    CSteppedPage seven(OnePage(""));
    ASSERT_EQ(seven.Run("7 Tr"), kOk);
    ASSERT_EQ(seven.Run("0 0 m 10 0 l ET"), kOk);
    EXPECT_EQ(Only(seven.dc.m_log, {"BeginPath", "EndPath", "SelectClipPath"}), clipped);

    // A refused mode leaves the stored one.
    CSteppedPage refused(OnePage(""));
    EXPECT_EQ(refused.Run("7 Tr 3 Tr"), kUnsupported);
    ASSERT_EQ(refused.Run("ET"), kOk);
    EXPECT_EQ(Only(refused.dc.m_log, {"BeginPath", "EndPath", "SelectClipPath"}), clipped);
}

}  // namespace
}  // namespace vellumine
