// The content loop reads operands where they stand in the stream's data, into stack slots it
// keeps from one operator to the next. Each case here runs one page twice: through the page
// loop, and through a loop that parses every object afresh and hands it to the interpreter's
// public steps. Both must give the same text and calls and end the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_runner.h"
#include "document/document.h"
#include "pdf/lexer.h"
#include "platform/output.h"
#include "platform/surface.h"
#include "support/outcome.h"
#include "support/pdf_builder.h"

namespace vellumine {
namespace {

using test::CDrawnDocument;
using test::OnePage;
using test::Outcome;
using test::StreamPages;

// A font name of 127 bytes, the most a token holds: a longer name is cut to it.
const std::string kLongFontName = "F" + std::string(126, 'x');

const std::string kResources = "<< /Font << /F1 " + test::HelveticaFont() + " /" + kLongFontName +
                               " " + test::HelveticaFont() + " >> >>";

// Both readings of the page on both surfaces must end alike, with the same text and calls.
void ExpectAlike(const std::string& name, const std::string& content) {
    const std::string pdf = OnePage(content, kResources);
    const test::CPageRun looped = test::ThroughPageLoop<CMemoryDC>(pdf);
    const test::CPageRun fresh = test::ObjectByObject<CMemoryDC>(pdf);
    EXPECT_EQ(looped.outcome, fresh.outcome) << name;
    EXPECT_EQ(looped.text, fresh.text) << name;
    const test::CPageRun drawn = test::ThroughPageLoop<CRecordingDC>(pdf);
    const test::CPageRun drawnFresh = test::ObjectByObject<CRecordingDC>(pdf);
    EXPECT_EQ(drawn.outcome, drawnFresh.outcome) << name;
    EXPECT_EQ(drawn.text, drawnFresh.text) << name;
    EXPECT_EQ(drawn.calls, drawnFresh.calls) << name;
}

TEST(InterpretStream, OperandsReadInPlaceAreTheObjectsTheParserMakes) {
    // Objects of every kind follow objects of every other kind, so that each is read into a
    // slot that held something else: numbers after strings, strings after keywords, shorter
    // texts after longer ones, booleans after names, arrays after strings; slots that took a
    // long string or array are given back. Operands past the ones an operator can read are
    // dropped.
    std::string manyOperands = "BT /F1 12 Tf (kept)";
    for (int i = 0; i < 1100; ++i)
        manyOperands += " 7";
    manyOperands += " Tj ET";
    std::string manyNumbers = "BT /F1 12 Tf";
    for (int i = 0; i < 1100; ++i)
        manyNumbers += " 7";
    manyNumbers += " (dropped) Tj ET";
    std::string longArray;
    for (int i = 0; i < 1500; ++i)
        longArray += i % 3 ? " (e\\)) -5" : " 2.5";
    std::string manyStrings = "BT /F1 12 Tf";
    for (int i = 0; i < 1100; ++i)
        manyStrings += i % 2 ? " (s)" : " <74>";
    manyStrings += " Tj ET";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"plain text", "BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n"},
        {"operands left at the end", "BT /F1 12 Tf (x) Tj ET (y) 1 2"},
        {"operators against delimiters", "BT/F1 12 Tf(a)Tj[(b)-250(c)]TJ()Tj ET"},
        {"numbers of every form after strings",
         "BT /F1 12 Tf (a) Tj -1 .5 Td (b) Tj 3. -.25 Td (c) Tj 0.0 -0 Td (n) Tj ET"},
        {"integers and reals in one place", "BT /F1 12 Tf 1 2 Td 1.5 2.5 Td 3 4 Td (n) Tj ET"},
        {"a malformed number", "BT /F1 12 Tf 1.2.3 0 Td (n) Tj ET"},
        {"Tr after reals", "BT /F1 12 Tf 1.5 2.5 Td 0 Tr 7 Tr 0 Tr (n) Tj ET"},
        {"a real where Tr takes an integer", "BT /F1 12 Tf 1 2 Td 7.0 Tr (n) Tj ET"},
        {"an unknown operator drops its operands", "BT /F1 12 Tf (a) Tjx (b) Tj ET"},
        {"booleans are operands", "BT /F1 12 Tf (a) true Tj ET"},
        {"a boolean before a show", "BT /F1 12 Tf false (a) Tj ET"},
        {"words that start like booleans", "BT /F1 12 Tf (a) truex (b) falsey (c) Tj ET"},
        {"a name after a boolean", "BT /F1 12 Tf true /F1 12 Tf (a) Tj ET"},
        {"TJ arrays growing and shrinking",
         "BT /F1 12 Tf [(a) -250 (b) (c) (d)] TJ [(e)] TJ [] TJ [(f) 100 (g) 2.5 (h)] TJ ET"},
        {"strings and arrays in turn in one place",
         "BT /F1 12 Tf (s) Tj [(t)] TJ (u) Tj [(v) (w)] TJ (x) Tj ET"},
        {"a long string after short ones",
         "BT /F1 12 Tf (a) Tj (" + std::string(300, 'L') + ") Tj (b) Tj ET"},
        {"short strings after a long one",
         "BT /F1 12 Tf (" + std::string(300, 'L') + ") Tj (b) Tj () Tj (cd) Tj ET"},
        {"a long name after short ones",
         "BT /F1 12 Tf /" + kLongFontName + " 12 Tf (a) Tj /F1 12 Tf (b) Tj ET"},
        {"strings holding zero bytes", "BT /F1 12 Tf (a\\000b) Tj <00> Tj (c) Tj ET"},
        {"an array inside a TJ array", "BT /F1 12 Tf [(a) [(b)]] TJ ET"},
        {"a dictionary inside a TJ array", "BT /F1 12 Tf [(a) << /K 1 >>] TJ ET"},
        {"a malformed hex string inside a TJ array", "BT /F1 12 Tf [(a) <zz> (b)] TJ ET"},
        {"a malformed hex string as an operand", "BT /F1 12 Tf (x) Tj <zz> (a) Tj ET"},
        {"hex strings after literal ones", "BT /F1 12 Tf (abc) Tj <48656c6c6f> Tj <4> Tj <> Tj ET"},
        {"a dictionary operand", "BT /F1 12 Tf << /A 1 >> (a) Tj ET"},
        {"a name operand shown", "BT /F1 12 Tf /Name Tj ET"},
        {"a keyword's object shown as a string", "BT /F1 12 Tf BMC (a) Tj EMC (b) Tj ET"},
        {"an array where a string is shown", "BT /F1 12 Tf [(a)] Tj ET"},
        {"a string where an array is shown", "BT /F1 12 Tf (a) TJ ET"},
        {"a string where a number is taken", "BT /F1 12 Tf (1) 2 Td (a) Tj ET"},
        {"a number slot then a string slot", "BT /F1 12 Tf 5 Tr (a) Tj 5 (b) Tj ET"},
        {"an unterminated array", "BT /F1 12 Tf [(a) (b)"},
        {"an unterminated string", "BT /F1 12 Tf (abc"},
        {"a stray delimiter", "BT /F1 12 Tf (a) Tj ) ET"},
        {"a show failing after others", "BT /F1 12 Tf (a) Tj /F9 12 Tf (b) Tj ET"},
        {"operands past the kept ones", manyOperands},
        {"numbers past the kept ones", manyNumbers},
        {"strings past the kept operands", manyOperands + " BT /F1 12 Tf (a) Tj ET"},
        {"strings as the operands past the kept ones", manyStrings},
        {"escaped strings longer than a slot keeps",
         "BT /F1 12 Tf (a\\(" + std::string(5000, 'L') + ") (b) Tj (c\\)) Tj ET"},
        {"a hex string longer than a slot keeps",
         "BT /F1 12 Tf <" + std::string(10000, '4') + "> Tj <41> Tj ET"},
        {"TJ arrays longer than a slot keeps", "BT /F1 12 Tf [" + longArray + "] TJ [(a)] TJ ET"},
        {"a long array then a long string in its slot",
         "BT /F1 12 Tf [" + longArray + "] (x\\" + std::string(5000, 'y') + ") Tj ET"},
        {"nesting past the limit",
         "BT /F1 12 Tf " + std::string(300, '[') + std::string(300, ']') + " TJ ET"},
    };
    for (const auto& c : cases)
        ExpectAlike(c.name, c.content);
}

TEST(InterpretStream, OperandsCarryOverToTheNextStream) {
    // What the operators of the next stream, or of the next page, read is what was left,
    // though the decoded data it was read from are given back after their stream.
    for (const bool flate : {false, true}) {
        CDrawnDocument d(StreamPages({{"BT /F1 12 Tf (carried) (over) 5", "Tj ET"},
                                      {"BT /F1 12 Tf [(in) -250 (an\\) array) 2.5 <41>]", "TJ ET"},
                                      {"/F1 12"},
                                      {"Tf BT (next page) Tj ET"}},
                                     kResources, flate));
        EXPECT_EQ(d.DrawOutcome(), test::kOk) << flate;
        EXPECT_EQ(d.out.m_data, "carried\r\ninan) arrayA\r\nnext page\r\n") << flate;
    }
}

TEST(InterpretStream, AnOperandLeftOverIsOnlyWhatWasLastReadIntoItsPlace) {
    // The array of the first stream is shown and gone with its stream's data; the string left
    // over from the second, read into the place the array had, is all that is carried over.
    for (const bool flate : {false, true}) {
        CDrawnDocument d(StreamPages({{"BT /F1 12 Tf [(an) (array)] TJ", "(then)", "Tj ET"}},
                                     kResources, flate));
        EXPECT_EQ(d.DrawOutcome(), test::kOk) << flate;
        EXPECT_EQ(d.out.m_data, "anarraythen\r\n") << flate;
    }
}

TEST(InterpretStream, ShowsWhatTheContentSays) {
    // The comparison above holds only if the fresh loop sees real text: cases spelled out, with
    // how tokens that are not plain operands and operators read in content.
    const struct {
        const char* name;
        std::string content;
        std::string outcome;
        std::string text;
    } cases[] = {
        {"plain text", "BT /F1 12 Tf 72 720 Td (Hello) Tj ET", test::kOk, "Hello\r\n"},
        {"TJ arrays growing and shrinking",
         "BT /F1 12 Tf [(a) -250 (b) (c)] TJ [(e)] TJ [] TJ [(f) 100 (g)] TJ ET", test::kOk,
         "abcefg\r\n"},
        {"strings and arrays in turn", "BT /F1 12 Tf (s) Tj [(t)] TJ (u) Tj ET", test::kOk,
         "stu\r\n"},
        {"an operator at the very end", "BT /F1 12 Tf (end) Tj ET", test::kOk, "end\r\n"},
        {"an unknown operator drops its operands", "BT /F1 12 Tf (a) Tjx (b) Tj ET", test::kOk,
         "b\r\n"},
        {"an array inside a TJ array", "BT /F1 12 Tf [(a) [(b)]] TJ ET", test::kParse, ""},
        {"a number with two points", "BT /F1 12 Tf 1.2.3 0 Td (n) Tj ET", test::kParse, ""},
        {"an integer that wraps to 0", "BT /F1 12 Tf 4294967296 Tr (n) Tj ET", test::kOk, "n\r\n"},
        {"a negative integer", "BT /F1 12 Tf -7 Tr (n) Tj ET", test::kParse, ""},
        {"a number of 127 bytes", "BT /F1 12 Tf " + std::string(124, '0') + "0.5 Tr (n) Tj ET",
         test::kUndefined, ""},
        {"a number of 129 bytes is cut to 127",
         "BT /F1 12 Tf " + std::string(127, '0') + ".5 Tr (n) Tj ET", test::kOk, "n\r\n"},
        {"a name of 127 bytes", "BT /" + kLongFontName + " 12 Tf (a) Tj ET", test::kOk, "a\r\n"},
        {"a name of 128 bytes is cut to 127", "BT /" + kLongFontName + "y 12 Tf (a) Tj ET",
         test::kOk, "a\r\n"},
        {"a name with number signs", "BT /F#31 12 Tf (a) Tj ET", test::kParse, ""},
        {"operators of every length", "BT /F1 12 Tf (a) Tj (b) Tjx (c) TJx (d) BMC EMC (e) Tj ET",
         test::kOk, "ae\r\n"},
        {"ten digits", "BT /F1 12 Tf 1000000000 Tr (n) Tj ET", test::kParse, ""},
        {"digits then a point", "BT /F1 12 Tf 7. Tr (n) Tj ET", test::kUndefined, ""},
        {"white space of every kind between tokens",
         std::string("BT\0/F1\t12\fTf\r(a)\nTj \r\n ET", 25), test::kOk, "a\r\n"},
        // Tj shows its first operand: the name before (c).
        {"strings against operators and names",
         "BT/F1 12 Tf(a)Tj<62>Tj/F1(c)Tj<64>Tj[(e)<66>]TJ ET", test::kOk, "abF1def\r\n"},
        {"a string holding a line feed", "BT /F1 12 Tf (one\\ntwo) Tj ET", test::kOk,
         "one\r\ntwo\r\n"},
        // A name is the token after its slash, with white space between or not, and a
        // delimiter is a token of its own: "//F1" is the name "/" and the keyword F1.
        {"a slash before white space and a name", "BT / F1 12 Tf (a) Tj ET", test::kOk, "a\r\n"},
        {"two slashes", "BT //F1 12 Tf (a) Tj ET", test::kUndefined, ""},
        {"a slash before a delimiter", "BT /(F1) 12 Tf (a) Tj ET", test::kParse, ""},
        // The end of the data inside an object.
        {"a name at the very end", "BT /F1 12 Tf (a) Tj ET /F1", test::kOk, "a\r\n"},
        {"a literal string opening at the very end", "BT /F1 12 Tf (a) Tj ET (", test::kParse,
         "a\r\n"},
        {"a hex string cut at the very end", "BT /F1 12 Tf (a) Tj ET <6", test::kOk, "a\r\n"},
        {"an array ending in a number", "BT /F1 12 Tf [(a) -250", test::kParse, ""},
    };
    for (const auto& c : cases) {
        const test::CPageRun run = test::ThroughPageLoop<CMemoryDC>(OnePage(c.content, kResources));
        EXPECT_EQ(run.outcome, c.outcome) << c.name;
        EXPECT_EQ(run.text, c.text) << c.name;
    }
}

}  // namespace
}  // namespace vellumine
