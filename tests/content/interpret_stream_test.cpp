// The content loop reads operators and numbers in place and parses other objects over the
// objects of earlier operands. Each case here runs one page twice: through the page loop, and
// through a loop that parses every object afresh with ParseObject and pushes it, the plain
// form of the same reading. Both must give the same text and end the same way.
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

// A font name of 127 bytes, the most the token buffer holds: a longer name is cut to it.
const std::string kLongFontName = "F" + std::string(126, 'x');

const std::string kResources = "<< /Font << /F1 " + test::HelveticaFont() + " /" + kLongFontName +
                               " " + test::HelveticaFont() + " >> >>";

struct PageRun {
    std::string outcome;
    std::string text;
    std::vector<std::string> calls;  // what a surface that keeps text was asked to draw
    std::string reader;              // where the reader stands after a failure (ReaderState)
};

// The position and end-of-data flag of the stream's reader, which stays open when a stream
// fails; "closed" once the stream has ended.
std::string ReaderState(const CPDFContent& content) {
    const CPDFLexer* reader = content.m_pReader;
    if (!reader) return "closed";
    return std::to_string(reader->m_nPos) + (reader->m_bEOF ? " at the end" : "");
}

// The calls a surface made, or none for one that logs none.
std::vector<std::string> CallsOf(const CMemoryDC&) {
    return {};
}
std::vector<std::string> CallsOf(const CRecordingDC& dc) {
    return dc.m_log;
}

// The page loop of the program, on a surface of type DC: one that keeps no text as the program
// draws on, or one that draws it and logs where.
template <class DC>
PageRun ThroughPageLoop(const std::string& pdf) {
    CPDFDoc doc;
    doc.OpenFromMemory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
    CMemoryOutput out;
    DC dc;
    doc.m_content.m_pOutput = &out;
    const std::string outcome = Outcome([&] {
        doc.m_nCurPage = 0;
        doc.DrawPage(dc);
    });
    return {outcome, out.m_data, CallsOf(dc), ReaderState(doc.m_content)};
}

// The same page read object by object, each made anew.
template <class DC>
PageRun ObjectByObject(const std::string& pdf) {
    CPDFDoc doc;
    doc.OpenFromMemory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
    CMemoryOutput out;
    DC dc;
    CPDFContent& content = doc.m_content;
    content.m_pOutput = &out;
    const std::string outcome = Outcome([&] {
        auto* root = static_cast<CPDFDict*>(doc.m_trailers[0]->Lookup("Root", OBJ_DICT, true));
        auto* pages = static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
        CPDFDict* page = doc.FindPage(0, pages, 0);
        auto* resources = static_cast<CPDFDict*>(page->Lookup("Resources", OBJ_DICT, true));
        auto* stream = static_cast<CPDFStream*>(page->Lookup("Contents", OBJ_STREAM, true));
        const CSize size = content.PageSetup(page, &dc, doc.m_fScale);
        // The page loop fills the background first: the logs compare from the same start.
        dc.FillSolidRect(0, 0, size.cx, size.cy, GetSysColor(COLOR_WINDOW));
        content.BeginContentStream(stream, resources);
        CPDFLexer& reader = *content.m_pReader;
        while (reader.SkipWhite()) {
            std::unique_ptr<CPDFObject> obj = ParseObject(reader, &doc);
            if (!obj) continue;
            if (obj->m_nKind == OBJ_KEYWORD) {
                content.ExecuteOperator(*obj);
                content.ClearOperands();
            } else {
                content.PushOperand(std::move(obj));
            }
        }
        content.EndContentStream();
    });
    return {outcome, out.m_data, CallsOf(dc), ReaderState(content)};
}

// Both readings of the page on both surfaces must end alike, with the same text and calls.
void ExpectAlike(const std::string& name, const std::string& content) {
    const std::string pdf = OnePage(content, kResources);
    const PageRun fast = ThroughPageLoop<CMemoryDC>(pdf);
    const PageRun plain = ObjectByObject<CMemoryDC>(pdf);
    EXPECT_EQ(fast.outcome, plain.outcome) << name;
    EXPECT_EQ(fast.text, plain.text) << name;
    EXPECT_EQ(fast.reader, plain.reader) << name;
    const PageRun drawn = ThroughPageLoop<CRecordingDC>(pdf);
    const PageRun drawnPlain = ObjectByObject<CRecordingDC>(pdf);
    EXPECT_EQ(drawn.outcome, drawnPlain.outcome) << name;
    EXPECT_EQ(drawn.text, drawnPlain.text) << name;
    EXPECT_EQ(drawn.calls, drawnPlain.calls) << name;
    EXPECT_EQ(drawn.reader, drawnPlain.reader) << name;
}

TEST(InterpretStream, ReadsEveryObjectAsTheObjectParserDoes) {
    // 127 bytes are kept of a token: 0.5 in 127 bytes, and 0 with ".5" cut off.
    const std::string justHeld = std::string(124, '0') + "0.5";
    const std::string cut = std::string(127, '0') + ".5";
    const std::string digits128(128, '1');
    std::string manyOperands = "BT /F1 12 Tf (kept)";
    for (int i = 0; i < 1100; ++i)
        manyOperands += " 7";
    manyOperands += " Tj ET";
    std::string manyNumbers = "BT /F1 12 Tf";
    for (int i = 0; i < 1100; ++i)
        manyNumbers += " 7";
    manyNumbers += " (dropped) Tj ET";
    std::string manyStrings = "BT /F1 12 Tf";
    for (int i = 0; i < 1100; ++i)
        manyStrings += i % 2 ? " (s)" : " <74>";
    manyStrings += " Tj ET";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"plain text", "BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n"},
        {"an operator at the very end", "BT /F1 12 Tf (end) Tj ET"},
        {"a number at the very end", "BT /F1 12 Tf (x) Tj ET 5"},
        {"operands left at the end", "BT /F1 12 Tf (x) Tj ET (y) 1 2"},
        {"operators against delimiters", "BT/F1 12 Tf(a)Tj[(b)-250(c)]TJ()Tj ET"},
        {"numbers of every form", "BT /F1 12 Tf -1 .5 Td 3. -.25 Td 0.0 -0 Td (n) Tj ET"},
        {"a number with two points", "BT /F1 12 Tf 1.2.3 0 Td (n) Tj ET"},
        {"a number with letters", "BT /F1 12 Tf 12abc 0 Td (n) Tj ET"},
        {"a sign alone", "BT /F1 12 Tf - 0 Td (n) Tj ET"},
        // Tr refuses every integer but 0 and 7 (and 1 to 6 as unsupported): the values show.
        {"integers that are 0", "BT /F1 12 Tf -0 Tr 000000000 Tr 0000000000 Tr (n) Tj ET"},
        {"an integer that wraps to 0", "BT /F1 12 Tf 4294967296 Tr (n) Tj ET"},
        {"nine digits", "BT /F1 12 Tf 999999999 Tr (n) Tj ET"},
        {"a negative integer", "BT /F1 12 Tf -7 Tr (n) Tj ET"},
        {"two signs", "BT /F1 12 Tf --5 Tr (n) Tj ET"},
        {"a sign after the digits", "BT /F1 12 Tf 5- Tr (n) Tj ET"},
        // Tr takes an integer: a real refuses it, so the kind the cut leaves shows.
        {"a number the token buffer just holds", "BT /F1 12 Tf " + justHeld + " Tr (n) Tj ET"},
        {"a number the token buffer cuts", "BT /F1 12 Tf " + cut + " Tr (n) Tj ET"},
        {"an operator the token buffer cuts", "BT /F1 12 Tf (a) Tj Tj" + digits128 + " (b) Tj ET"},
        {"an unknown operator drops its operands", "BT /F1 12 Tf (a) Tjx (b) Tj ET"},
        {"booleans are operands", "BT /F1 12 Tf (a) true Tj ET"},
        {"a boolean before a show", "BT /F1 12 Tf false (a) Tj ET"},
        {"words that start like booleans", "BT /F1 12 Tf (a) truex (b) falsey (c) Tj ET"},
        {"TJ arrays growing and shrinking",
         "BT /F1 12 Tf [(a) -250 (b) (c) (d)] TJ [(e)] TJ [] TJ [(f) 100 (g) 2.5 (h)] TJ ET"},
        {"strings and arrays in turn in one place",
         "BT /F1 12 Tf (s) Tj [(t)] TJ (u) Tj [(v) (w)] TJ (x) Tj ET"},
        {"a long string after short ones",
         "BT /F1 12 Tf (a) Tj (" + std::string(300, 'L') + ") Tj (b) Tj ET"},
        {"an array inside a TJ array", "BT /F1 12 Tf [(a) [(b)]] TJ ET"},
        {"a dictionary inside a TJ array", "BT /F1 12 Tf [(a) << /K 1 >>] TJ ET"},
        {"a malformed hex string inside a TJ array", "BT /F1 12 Tf [(a) <zz> (b)] TJ ET"},
        {"a malformed hex string as an operand", "BT /F1 12 Tf <zz> (a) Tj ET"},
        {"hex strings", "BT /F1 12 Tf <48656c6c6f> Tj <4> Tj <> Tj ET"},
        {"a dictionary operand", "BT /F1 12 Tf << /A 1 >> (a) Tj ET"},
        {"a name operand shown", "BT /F1 12 Tf /Name Tj ET"},
        {"an array where a string is shown", "BT /F1 12 Tf [(a)] Tj ET"},
        {"a string where an array is shown", "BT /F1 12 Tf (a) TJ ET"},
        {"an unterminated array", "BT /F1 12 Tf [(a) (b)"},
        {"an unterminated string", "BT /F1 12 Tf (abc"},
        {"a stray delimiter", "BT /F1 12 Tf (a) Tj ) ET"},
        {"operands past the kept ones", manyOperands},
        {"numbers past the kept ones", manyNumbers},
        // Names are read in place when their bytes follow the slash at once and the token
        // buffer would hold them; Tf takes the name and Tj fails without a font of that name.
        {"a name against delimiters", "BT/F1 12 Tf/F1 12 Tf(a)Tj/F1[(b)]TJ ET"},
        {"a slash alone", "BT /F1 12 Tf / 12 Tf (a) Tj ET"},
        {"a slash before white space and a name", "BT / F1 12 Tf (a) Tj ET"},
        {"a slash before a delimiter", "BT /(F1) 12 Tf (a) Tj ET"},
        {"two slashes", "BT //F1 12 Tf (a) Tj ET"},
        {"a name with number signs", "BT /F#31 12 Tf (a) Tj ET"},
        {"a name with a byte above 0x7F", "BT /F\xE9 12 Tf (a) Tj ET"},
        {"a name at the very end", "BT /F1 12 Tf (a) Tj ET /F1"},
        {"a slash at the very end", "BT /F1 12 Tf (a) Tj ET /"},
        {"a name the token buffer just holds", "BT /" + kLongFontName + " 12 Tf (a) Tj ET"},
        {"a name the token buffer cuts", "BT /" + kLongFontName + "y 12 Tf (a) Tj ET"},
        {"a long name ending at the very end", "BT /F1 12 Tf (a) Tj ET /" + kLongFontName + "y"},
        // Operators are packed as they are read: names of one to three bytes and just past.
        {"operators of every length", "BT /F1 12 Tf (a) Tj (b) Tjx (c) TJx (d) BMC EMC (e) Tj ET"},
        {"operators against delimiters", "BT/F1 12 Tf(a)Tj(b)T*(c)Tj[(d)]TJ ET"},
        {"an operator at the very end of two bytes", "BT /F1 12 Tf (a) Tj ET (b) Tj"},
        {"an operator at the very end of three bytes", "BT /F1 12 Tf (a) Tj ET BMC"},
        {"an operator at the very end of four bytes", "BT /F1 12 Tf (a) Tj ET BMCX"},
        {"operators with high bytes", "BT /F1 12 Tf (a) T\xEA (b) Tj \xC3 ET"},
        {"a keyword the token buffer cuts to an operator's prefix",
         "BT /F1 12 Tf (a) Tj" + std::string(130, 'j') + " (b) Tj ET"},
        // Integers are read as their digits are scanned: nine digits, ten, and digits followed
        // by other bytes.
        {"ten digits", "BT /F1 12 Tf 1000000000 Tr (n) Tj ET"},
        {"digits then a point", "BT /F1 12 Tf 7. Tr (n) Tj ET"},
        {"digits then a letter", "BT /F1 12 Tf 7x Tr (n) Tj ET"},
        {"a number at the very end of a sign", "BT /F1 12 Tf (n) Tj ET -"},
        {"a number against a delimiter", "BT /F1 12 Tf 0(n)Tj 7[(m)]TJ ET"},
        // White space is skipped up to the next byte or the end of the data.
        {"white space only", " \t\r\n\f "},
        {"white space of every kind between tokens",
         std::string("BT\0/F1\t12\fTf\r(a)\nTj \r\n ET", 25)},
        {"white space at the very end", "BT /F1 12 Tf (a) Tj ET \n\n\t"},
        // A token followed by one white byte is read on from past that byte: the byte the last
        // of the data, runs of white space after each kind of token, and failures just before.
        {"a number and one white byte at the very end", "BT /F1 12 Tf (a) Tj ET 5 "},
        {"a name and one white byte at the very end", "BT /F1 12 Tf (a) Tj ET /F1\n"},
        {"an operator and one white byte at the very end", "BT /F1 12 Tf (a) Tj ET\r"},
        {"two white bytes after every token", "BT  /F1\r\n12 \tTf\n\n(a)  Tj\f\0ET  "},
        {"a white byte then a delimiter", "BT /F1 12 Tf 7 (a)Tj 7 [(b)]TJ /F1 (c)Tj ET"},
        {"an operator failing before a white byte", "BT /F1 12 Tf -7 Tr\n(n) Tj ET"},
        {"a show failing before a white byte", "BT /F9 12 Tf (a) Tj ET"},
        {"a show failing before the last white byte", "BT /F9 12 Tf (a) Tj\n"},
        // Strings are read by the string readers called from the loop, in arrays too.
        {"strings against operators and names",
         "BT/F1 12 Tf(a)Tj<62>Tj/F1(c)Tj<64>Tj[(e)<66>]TJ ET"},
        {"a literal string opening at the very end", "BT /F1 12 Tf (a) Tj ET ("},
        {"a hex string opening at the very end", "BT /F1 12 Tf (a) Tj ET <"},
        {"a hex string cut at the very end", "BT /F1 12 Tf (a) Tj ET <6"},
        {"a hex string with white space inside", "BT /F1 12 Tf <48 65> Tj (a) Tj ET"},
        {"a dictionary right after strings", "BT /F1 12 Tf (a) <62> << /K (v) >> Tj ET"},
        {"a string with escapes and nesting", "BT /F1 12 Tf (a\\(b\\) (c) \\101) Tj ET"},
        {"a string holding a line feed", "BT /F1 12 Tf (one\ntwo) Tj (three\\n) Tj ET"},
        {"strings past the kept operands", manyOperands + " BT /F1 12 Tf (a) Tj ET"},
        {"strings as the operands past the kept ones", manyStrings},
        {"a string where a number is taken", "BT /F1 12 Tf (1) 2 Td (a) Tj ET"},
        {"a number slot then a string slot", "BT /F1 12 Tf 5 Tr (a) Tj 5 (b) Tj ET"},
        {"an array ending in an open string", "BT /F1 12 Tf [(a) (b"},
        {"an array of strings against each other", "BT /F1 12 Tf [(a)(b)<63>(d)-5(e)]TJ ET"},
        {"an array with a string after a dictionary", "BT /F1 12 Tf [<< /K 1 >> (a)] TJ ET"},
        {"a string inside an array inside a TJ array", "BT /F1 12 Tf [(a) [(b) (c)] (d)] TJ ET"},
        // A first operand that is an array of literal strings and numbers is read in place;
        // any other element, or an array after another operand, is left to the parser.
        {"an array of every element read in place",
         "BT /F1 12 Tf [(plain) (a (nested) one) (esc\\)aped\\101) -250 2.5 -.5 - . 7. () "
         "<4142> <4> <> (\\\\) 999999999 1000000000 -0] TJ ET"},
        {"an array of strings that hold escapes only", "BT /F1 12 Tf [(\\() (\\)) (\\n)] TJ ET"},
        {"an array after another operand", "BT /F1 12 Tf (x) [(a) (b)] TJ [(c)] TJ ET"},
        {"two arrays", "BT /F1 12 Tf [(a)] [(b)] TJ [(c)] TJ ET"},
        {"an array shown by Tj", "BT /F1 12 Tf [(a) (b)] Tj ET"},
        {"an array read for another operator", "BT /F1 12 Tf [3 2] 0 d (a) Tj ET"},
        {"an array with a name", "BT /F1 12 Tf [(a) /N (b)] TJ ET"},
        {"an array with a keyword", "BT /F1 12 Tf [(a) R (b)] TJ ET"},
        {"an array with a boolean", "BT /F1 12 Tf [(a) true (b)] TJ ET"},
        {"an array with a malformed number", "BT /F1 12 Tf [(a) 1.2.3 (b)] TJ ET"},
        {"an array with a malformed number at the very end", "BT /F1 12 Tf [(a) (b\\)) 1.2.3"},
        {"an array with a number the token buffer cuts",
         "BT /F1 12 Tf [(a) " + cut + " (b)] TJ ET"},
        {"an array with a number the token buffer just holds",
         "BT /F1 12 Tf [(a) " + justHeld + " (b)] TJ ET"},
        {"an array with a number against a string", "BT /F1 12 Tf [(a)-250(b)5(c)]TJ ET"},
        {"an array ending in a number", "BT /F1 12 Tf [(a) -250"},
        {"an array ending after its bracket", "BT /F1 12 Tf [(a) -250 ]"},
        {"an array ending in white space", "BT /F1 12 Tf [(a) \n"},
        {"an array ending in an escaped string", "BT /F1 12 Tf [(a) (b\\)c"},
        {"an array ending in a hex string", "BT /F1 12 Tf [(a) <41"},
        {"an array ending in a hex string's digit pair", "BT /F1 12 Tf [(a) <4142"},
        {"an array ending in an escape", "BT /F1 12 Tf [(a) (b\\"},
        {"an array with a hex string holding white space", "BT /F1 12 Tf [(a) <41 42> (b)] TJ ET"},
        {"an array with a dictionary opening", "BT /F1 12 Tf [(a) <</K 1>> (b)] TJ ET"},
        {"arrays left for the parser and read in place in turn",
         "BT /F1 12 Tf [(a) /N] Tj [(b) 5 (c)] TJ (x) [(d)] TJ [(e) (f)] TJ ET"},
        {"a string with nesting read in place", "BT /F1 12 Tf (a (b) c) Tj () Tj ET"},
        {"a string escaped after nesting", "BT /F1 12 Tf (a (b) \\) c) Tj ET"},
        {"nesting past the limit",
         "BT /F1 12 Tf " + std::string(300, '[') + std::string(300, ']') + " TJ ET"},
    };
    for (const auto& c : cases)
        ExpectAlike(c.name, c.content);
}

// An object as text: its kind and value, an array's elements in brackets.
std::string Describe(const CPDFObject* obj) {
    if (!obj) return "null";
    switch (obj->m_nKind) {
        case OBJ_INTEGER:
            return "int " + std::to_string(obj->m_value.i);
        case OBJ_REAL:
            return "real " + std::to_string(obj->m_value.f);
        case OBJ_STRING:
            return "string " + std::string(obj->m_text);
        case OBJ_ARRAY: {
            const auto& array = static_cast<const CPDFArray&>(*obj);
            std::string out = "[";
            for (int32_t i = 0; i < array.GetSize(); ++i)
                out += " " + Describe(array.GetAt(i));
            return out + " ]";
        }
        default:
            return "kind " + std::to_string(obj->m_nKind) + " " + std::string(obj->m_text);
    }
}

TEST(InterpretStream, OperandsLeftAtTheEndOfAStreamAreObjectsOfTheirOwn) {
    // Strings and arrays are read where they stand in the stream's data, which need not outlive
    // the stream: the operands left when it ends are made objects holding what they viewed, the
    // objects the parser makes of them.
    const std::string operands =
        "[(in) -250 (an\\) array) 2.5 <41> ()] (carried (over)) 7 (esc\\101ped) [(second)]";
    const std::string pdf = OnePage(operands, kResources);
    CPDFDoc doc;
    doc.OpenFromMemory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
    CMemoryDC dc;
    CPDFContent& content = doc.m_content;
    auto* root = static_cast<CPDFDict*>(doc.m_trailers[0]->Lookup("Root", OBJ_DICT, true));
    auto* pages = static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
    CPDFDict* page = doc.FindPage(0, pages, 0);
    content.PageSetup(page, &dc, doc.m_fScale);
    content.BeginContentStream(static_cast<CPDFStream*>(page->Lookup("Contents", OBJ_STREAM, true)),
                               static_cast<CPDFDict*>(page->Lookup("Resources", OBJ_DICT, true)));
    content.InterpretStream(&doc);
    content.EndContentStream();

    CPDFLexer lexer(reinterpret_cast<const uint8_t*>(operands.data()),
                    static_cast<int32_t>(operands.size()));
    std::vector<std::string> expected;
    while (lexer.SkipWhite())
        expected.push_back(Describe(ParseObject(lexer, &doc).get()));
    std::vector<std::string> left;
    for (size_t k = 1; k <= content.m_nOperands; ++k)
        left.push_back(Describe(&content.Operand(k, ~0u)));
    EXPECT_EQ(left, expected);
}

TEST(InterpretStream, OperandsCarryOverToTheNextStream) {
    // What the operators of the next stream read is what was left.
    CDrawnDocument d(StreamPages({{"BT /F1 12 Tf (carried (over)) 5", "Tj ET"},
                                  {"BT /F1 12 Tf [(in) -250 (an\\) array) 2.5 <41>]", "TJ ET"}},
                                 kResources));
    EXPECT_EQ(d.DrawOutcome(), test::kOk);
    EXPECT_EQ(d.out.m_data, "carried (over)\r\ninan) arrayA\r\n");
}

TEST(InterpretStream, ShowsTheTextOfTheCasesAbove) {
    // The comparison above holds only if the plain loop sees real text: a few cases spelled out.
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
        {"a number the token buffer just holds",
         "BT /F1 12 Tf " + std::string(124, '0') + "0.5 Tr (n) Tj ET", test::kUndefined, ""},
        {"a number the token buffer cuts",
         "BT /F1 12 Tf " + std::string(127, '0') + ".5 Tr (n) Tj ET", test::kOk, "n\r\n"},
        {"a name the token buffer just holds", "BT /" + kLongFontName + " 12 Tf (a) Tj ET",
         test::kOk, "a\r\n"},
        {"a name the token buffer cuts", "BT /" + kLongFontName + "y 12 Tf (a) Tj ET", test::kOk,
         "a\r\n"},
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
    };
    for (const auto& c : cases) {
        const PageRun fast = ThroughPageLoop<CMemoryDC>(OnePage(c.content, kResources));
        EXPECT_EQ(fast.outcome, c.outcome) << c.name;
        EXPECT_EQ(fast.text, c.text) << c.name;
    }
}

}  // namespace
}  // namespace vellumine
