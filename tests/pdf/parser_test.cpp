#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "pdf/lexer.h"
#include "pdf/pdf_test_support.h"
#include "pdf/stream.h"

namespace vellumine {
namespace {

using testing::Escape;

using testing::FakeResolver;
using testing::MakeLexer;
using testing::ParseText;
using testing::ThrowsPDF;

// A one-line picture of a parsed object: its kind and its value, containers recursively.
std::string Describe(const CPDFObject* o) {
    if (!o) return "none";
    switch (o->m_nKind) {
        case OBJ_BOOLEAN:
            return o->m_value.i ? "true" : "false";
        case OBJ_INTEGER:
            return "int " + std::to_string(o->m_value.i);
        case OBJ_REAL: {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, o->m_value.f);
            return "real " + std::string(buf, r.ptr);
        }
        case OBJ_STRING:
            return "str " + Escape(o->m_text);
        case OBJ_NAME:
            return "name " + Escape(o->m_text);
        case OBJ_KEYWORD:
            return "kw " + Escape(o->m_text);
        case OBJ_REF:
            return "ref " + std::to_string(o->m_value.i) + " " +
                   std::to_string(static_cast<const CPDFRef*>(o)->m_nGen);
        case OBJ_ARRAY: {
            const auto& a = static_cast<const CPDFArray&>(*o);
            std::string out = "[";
            for (int32_t i = 0; i < a.GetSize(); ++i)
                out += (i ? ", " : "") + Describe(a.GetAt(i));
            return out + "]";
        }
        case OBJ_DICT: {
            const auto& d = static_cast<const CPDFDict&>(*o);
            std::vector<std::string> entries;
            if (d.m_pEntries)
                for (const auto& [key, value] : *d.m_pEntries)
                    entries.push_back(Escape(key) + ": " + Describe(value.get()));
            std::sort(entries.begin(), entries.end());
            std::string out = "<<";
            for (size_t i = 0; i < entries.size(); ++i)
                out += (i ? ", " : "") + entries[i];
            return out + ">>";
        }
        case OBJ_STREAM:
            return "stream " + Describe(static_cast<const CPDFStream*>(o)->m_pDict.get());
    }
    return "kind " + std::to_string(o->m_nKind);
}

// Parses objects until the data ends, as the content loop does, and describes them.
std::string ParseAll(std::string_view text, bool content, CPDFResolver* doc = nullptr) {
    CPDFStream source;
    CPDFLexer lexer = MakeLexer(text, content ? &source : nullptr);
    std::string out;
    while (lexer.SkipWhite()) {
        auto obj = ParseObject(lexer, doc);
        out += (out.empty() ? "" : " | ") + Describe(obj.get());
    }
    return out;
}

constexpr bool kFile = false;
constexpr bool kContent = true;

struct Case {
    std::string input;
    bool content;
    std::string expected;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << Escape(c.input) << (c.content ? " (content)" : ""));
        EXPECT_EQ(ParseAll(c.input, c.content), c.expected);
    }
}

TEST(Parser, References) {
    RunCases({
        {"[1 0 R 2 0 R]", kFile, "[ref 1 0, ref 2 0]"},
        {"[1 0 R 2 0 R]", kContent, "[int 1, int 0, kw R, int 2, int 0, kw R]"},
        {"12 0 R", kFile, "ref 12 0"},
        {"12 0 obj", kFile, "int 12 | int 0 | kw obj"},
        {"-1 0 R", kFile, "int -1 | int 0 | kw R"},
        {"+1 0 R", kFile, "kw +1 | int 0 | kw R"},
        {"1.0 0 R", kFile, "real 1 | int 0 | kw R"},
        {"1\r\n0\n\tR", kFile, "ref 1 0"},
        {"3 5 R", kFile, "ref 3 5"},
        {"99999999999 0 R", kFile, "ref 2147483647 0"},
        {"1 0 RG", kFile, "int 1 | int 0 | kw RG"},
        {"1 0 R/N", kFile, "ref 1 0 | name N"},
        {"<</P 4 0 R/Q 5>>", kFile, "<<P: ref 4 0, Q: int 5>>"},
        // Objects that end exactly at the end of the data survive the look-ahead.
        {"5", kFile, "int 5"},
        {"1 0", kFile, "int 1 | int 0"},
        {"[1 2]", kFile, "[int 1, int 2]"},
        {"<</A 1>>", kFile, "<<A: int 1>>"},
        {"<</A 1>> 7", kFile, "<<A: int 1>> | int 7"},
        {"BT", kContent, "kw BT"},
        {"0 0 m", kContent, "int 0 | int 0 | kw m"},
    });
}

TEST(Parser, ReferenceLookAhead) {
    CPDFLexer lexer = MakeLexer("7 1 R x");
    EXPECT_TRUE(ParseReference(lexer, nullptr));
    EXPECT_EQ(lexer.Pos(), 0);
    CPDFRef ref;
    EXPECT_TRUE(ParseReference(lexer, &ref));
    EXPECT_EQ(ref.m_nKind, OBJ_REF);
    EXPECT_EQ(ref.m_value.i, 7);
    EXPECT_EQ(ref.m_nGen, 1);
    EXPECT_EQ(lexer.Pos(), 5);

    // A failed look-ahead at the end of the data restores the position and the flag.
    CPDFLexer shortLexer = MakeLexer("7 1");
    EXPECT_FALSE(ParseReference(shortLexer, &ref));
    EXPECT_EQ(shortLexer.Pos(), 0);
    EXPECT_FALSE(shortLexer.AtEnd());
    // So does one that read a number and a generation but no R.
    CPDFLexer noR = MakeLexer("7 1 RG");
    EXPECT_FALSE(ParseReference(noR, &ref));
    EXPECT_EQ(noR.Pos(), 0);

    CPDFStream source;
    CPDFLexer content = MakeLexer("7 1 R", &source);
    EXPECT_FALSE(ParseReference(content, nullptr));
    EXPECT_EQ(content.Pos(), 0);
}

// Where the lexer stands and whether it reached the end of the data: " @<pos>[ eof]".
std::string Where(const CPDFLexer& lexer) {
    return " @" + std::to_string(lexer.Pos()) + (lexer.AtEnd() ? " eof" : "");
}

// How a failed parse ended: "PDF <code> (<reason>)".
std::string Failure(const CPDFException& e) {
    return test::Because(test::PdfFailure(e.m_nCode), e.Reason());
}

// The first object parsed from the file, with where the lexer stands after it, or how the
// parse failed.
std::string FirstObject(std::string_view text, bool content) {
    CPDFStream source;
    CPDFLexer lexer = MakeLexer(text, content ? &source : nullptr);
    std::string out;
    try {
        auto obj = ParseObject(lexer, nullptr);
        out = Describe(obj.get());
    } catch (const CPDFException& e) {
        out = Failure(e);
    }
    return out + Where(lexer);
}

// What the token path gives for the first object: the reference when ParseReference finds
// one, otherwise the object of the first token, as a lexer without the look-ahead reads it.
std::string FirstObjectByTokens(std::string_view text) {
    CPDFLexer lexer = MakeLexer(text);
    CPDFRef ref;
    if (ParseReference(lexer, &ref)) return Describe(&ref) + Where(lexer);
    return FirstObject(text, kContent);
}

TEST(Parser, ReferenceLookAheadFromBytesMatchesTheTokenPath) {
    const std::string d127(127, '9'), d128(128, '1'), d200(200, '7');
    // Past 18 digits, leading zeros keep a small number and 2^64 + 5 wraps to 5.
    const std::vector<std::string> numbers = {
        "0",
        "12",
        "007",
        "2147483648",
        "99999999999",
        d127,
        d127 + "x",
        d128,
        d200,
        "1.5",
        "-1",
        "+1",
        "12x",
        "4e",
        "0000000000000000000042",
        "18446744073709551621",
        "4294967301",
    };
    const std::vector<std::string> gaps = {"", " ", "\r\n\t\x0c", std::string(" \0", 2)};
    const std::vector<std::string> generations = {"0",  "65535", d127, d127 + "x",
                                                  d128, "0.0",   "-0", ""};
    const std::vector<std::string> tails = {
        "R", "RG", "R/N", "R]", "R ", "obj", "", "(a)", "/R", "R\x80", "R" + d200, "]",
    };
    int references = 0;
    for (const auto& num : numbers)
        for (const auto& gap1 : gaps)
            for (const auto& gen : generations)
                for (const auto& gap2 : gaps)
                    for (const auto& tail : tails) {
                        const std::string text = num + gap1 + gen + gap2 + tail;
                        const std::string expected = FirstObjectByTokens(text);
                        ASSERT_EQ(FirstObject(text, kFile), expected) << Escape(text);
                        references += expected.rfind("ref ", 0) == 0;
                    }
    // The grid holds references of every shape, and they end the look-ahead at the R.
    EXPECT_GT(references, 100);
    EXPECT_EQ(FirstObject("12 0 R", kFile), "ref 12 0 @6 eof");
    EXPECT_EQ(FirstObject(" 12\n0\rR ", kFile), "ref 12 0 @7");
    EXPECT_EQ(FirstObject(d128 + " 0 R", kFile),
              "ref 2147483647 0 @" + std::to_string(d128.size() + 4) + " eof");
    EXPECT_EQ(FirstObject("12 0 R7", kFile), "int 12 @2");
    EXPECT_EQ(FirstObject("12[", kFile), "int 12 @2");
    EXPECT_EQ(FirstObject("12", kFile), "int 12 @2 eof");
}

// The look-ahead judges the tokens as the token buffer holds them: a token of 127 digits and
// more bytes is cut to its 127 digits, which make an object or generation number.
TEST(Parser, CutTokenOfDigitsStartsAReference) {
    const std::string d127(127, '7');
    RunCases({
        {d127 + "x 0 R", kFile, "ref 2147483647 0"},
        {d127 + ".5 3 R", kFile, "ref 2147483647 3"},
        {"4 " + d127 + "x R", kFile, "ref 4 2147483647"},
        {"[" + d127 + "x 0 R]", kFile, "[ref 2147483647 0]"},
    });
    // As a dictionary value the reference is the whole value, not an integer followed by a
    // stray "0" where a key should stand.
    const std::string dict = "<</A " + d127 + "x 0 R>>";
    EXPECT_EQ(FirstObject(dict, kFile), "<<A: ref 2147483647 0>> @" + std::to_string(dict.size()));
}

// The file reader looks ahead for references and stream bodies, and puts the lexer back where
// it stood when they are not there; the content reader does not look. Without references or
// stream bodies the two must agree on the object, on where the lexer stops and on the
// end-of-data flag, also for every prefix of the text (the data ending inside a token, a key
// or a container).
TEST(Parser, ObjectsReadAlikeFromTheFileAndFromContent) {
    const std::string n126(126, 'n'), n127(127, 'n'), n128(128, 'n'), n200(200, 'n');
    const std::string d126(126, '1'), d127(127, '2'), d130(130, '3');
    const std::vector<std::string> texts = {
        "/Type/Page",
        "/Type /Page",
        " \r\n/Type",
        "/ Page",
        "/",
        "/(",
        "/<<",
        "/>>x",
        "/[",
        "/" + n126,
        "/" + n127 + " ",
        "/" + n128,
        "/" + n200 + "/x",
        "/A#20B",
        "/N\x80",
        "/N\xFF",
        std::string("/N\0", 3),
        "612.5",
        "-1",
        "-.5",
        ".5",
        "5.",
        "-",
        ".",
        "1e3",
        "1.2.3",
        "--1",
        "12x",
        "4294967301",
        "-" + d126,
        "-" + d127,
        "." + d130,
        d126 + ".5",
        "0." + d127,
        "2147483648 ",
        "<<>>",
        "<< >>",
        "< <",
        "<",
        "<</A/B>>",
        "<</ A 1>>",
        "<</A>>",
        "<<//A>>",
        "<</A 612.5/B -3/C[1 2]>>",
        "<</" + n127 + " 1>>",
        "<</" + n128 + " 1/" + n200 + " 2>>",
        "<</Type/Page/MediaBox[0 0 612 792]>> x",
        "<</A<</B .5>>>>",
        "[",
        "[]",
        "[ ]",
        "[/A/B]",
        "[1.5 -2 3]",
        "[[ ]]",
        "[/" + n200 + "]",
        "[-" + d130 + "]",
        "true",
        "null",
        "(a)",
    };
    for (const std::string& text : texts)
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            const std::string prefix = text.substr(0, cut);
            ASSERT_EQ(FirstObject(prefix, kFile), FirstObject(prefix, kContent)) << Escape(prefix);
        }
}

// The keywords around stream data are passed over as GetToken passes them.
TEST(Parser, StreamKeywordsEndWhereTheirTokensEnd) {
    const std::string body = "<</Length 2>>";
    EXPECT_EQ(FirstObject(body + "stream\nab\nendstream", kFile),
              "stream <<Length: int 2>> @" + std::to_string(body.size() + 19) + " eof");
    EXPECT_EQ(FirstObject(body + " \r\nstream\r\nab endstream x", kFile),
              "stream <<Length: int 2>> @" + std::to_string(body.size() + 23));
    EXPECT_EQ(FirstObject(body + "stream\nab\nendstream/x", kFile),
              "stream <<Length: int 2>> @" + std::to_string(body.size() + 19));
    EXPECT_EQ(FirstObject(body + "streamer", kFile),
              "<<Length: int 2>> @" + std::to_string(body.size()));
    const std::string noEnd = test::Because(test::kParse, "stream: no endstream");
    EXPECT_EQ(FirstObject(body + "stream\nab\nendstreams", kFile),
              noEnd + " @" + std::to_string(body.size() + 20) + " eof");
    EXPECT_EQ(FirstObject(body + "stream\nab\nendstrea", kFile),
              noEnd + " @" + std::to_string(body.size() + 18) + " eof");
}

TEST(Parser, LiteralStrings) {
    RunCases({
        {"(abc)", kFile, "str abc"},
        {"()", kFile, "str "},
        {"(a\\)b)", kFile, "str a)b"},
        {"(a(b)c)", kFile, "str a(b)c"},
        {"(())", kFile, "str ()"},
        {"(\\101)", kFile, "str A"},
        {"(\\1014)", kFile, "str A4"},
        {"(\\7)", kFile, "str \\x07"},
        {"(\\08)", kFile, "str \\x008"},
        {"(\\777)", kFile, "str \\xFF"},
        // Every byte is kept, zero bytes included, whether escaped or written directly.
        {"(\\0a)", kFile, "str \\x00a"},
        {std::string("(a\0b)", 5), kFile, "str a\\x00b"},
        {"(\\q)", kFile, "str q"},
        {"(\\\\)", kFile, "str \\x5C"},
        {"(\\()", kFile, "str ("},
        {"(\\n\\r\\t\\b\\f)", kFile, "str \\x0A\\x0D\\x09\\x08\\x0C"},
        // No line continuation and no normalisation of line ends.
        {"(a\\\r\nb)", kFile, "str a\\x0D\\x0Ab"},
        {"(a\\\nb)", kFile, "str a\\x0Ab"},
        {"(a\rb)", kFile, "str a\\x0Db"},
        {"(%not a comment)", kFile, "str %not a comment"},
    });
}

TEST(Parser, HexStrings) {
    RunCases({
        {"<48656C6C6F>", kFile, "str Hello"},
        {"<4a4B>", kFile, "str JK"},
        {"<414>", kFile, "str A@"},
        {"<>", kFile, "str "},
        {"<004100>", kFile, "str \\x00A\\x00"},
        // A malformed hex string is no object: absent in a dictionary, null in an array.
        {"<</A <z/B 1>>", kFile, "<<A: none, B: int 1>>"},
        {"[<z 5]", kFile, "[none, int 5]"},
        {"<z", kFile, "none"},
        {"<4", kFile, "none"},
        {"<", kFile, "none"},
    });

    // Whitespace inside is not allowed; parsing goes on after the byte that was refused.
    CPDFLexer lexer = MakeLexer("<41 42>");
    EXPECT_EQ(ParseObject(lexer, nullptr), nullptr);
    EXPECT_EQ(lexer.Pos(), 4);
    auto next = ParseObject(lexer, nullptr);
    EXPECT_EQ(Describe(next.get()), "int 42");
}

TEST(Parser, NamesNumbersAndKeywords) {
    const std::string letters(200, 'w');
    RunCases({
        {"/Type/Page", kFile, "name Type | name Page"},
        {"/ Page", kFile, "name Page"},
        {"/A#20B", kFile, "name A#20B"},
        {"/", kFile, "name "},
        {"/Type(x)", kFile, "name Type | str x"},
        // Names are cut where other tokens are: 127 bytes are kept.
        {"/" + std::string(127, 'n') + " 5", kFile, "name " + std::string(127, 'n') + " | int 5"},
        {"/" + std::string(128, 'n') + " 5", kFile, "name " + std::string(127, 'n') + " | int 5"},
        {"/" + letters + "/x", kContent, "name " + std::string(127, 'w') + " | name x"},
        {"/-5.5 6", kContent, "name -5.5 | int 6"},
        {"/\x80", kFile, "name \\x80"},
        {"/\x0D\x0A Name", kContent, "name Name"},
        {"5", kFile, "int 5"},
        {"007", kFile, "int 7"},
        {"-17", kFile, "int -17"},
        {"5.", kFile, "real 5"},
        {".5", kFile, "real 0.5"},
        {"-.5", kFile, "real -0.5"},
        {"-1.5", kFile, "real -1.5"},
        {"3.25", kFile, "real 3.25"},
        {".", kFile, "real 0"},
        {"-", kFile, "int 0"},
        {"+5", kFile, "kw +5"},
        // The integer part wraps as 32-bit arithmetic does.
        {"2147483647", kFile, "int 2147483647"},
        {"2147483648", kFile, "int -2147483648"},
        {"-2147483648", kFile, "int -2147483648"},
        {"4294967301", kFile, "int 5"},
        {"true false", kFile, "true | false"},
        {"True", kFile, "kw True"},
        {"null", kFile, "kw null"},
        {"{ }", kFile, "kw { | kw }"},
        {"{}", kContent, "kw { | kw }"},
        {"abc/d", kContent, "kw abc | name d"},
        {std::string("q\0Q", 3), kContent, "kw q | kw Q"},
        {letters + " 5", kFile, "kw " + std::string(127, 'w') + " | int 5"},
        {"[]", kFile, "[]"},
        {"[ ]", kFile, "[]"},
        {"[[1][/a 2.5]]", kFile, "[[int 1], [name a, real 2.5]]"},
        {"<<>>", kFile, "<<>>"},
        {"<</A 1/A 2>>", kFile, "<<A: int 2>>"},
        {"<</A<</B[true]>>>>", kFile, "<<A: <<B: [true]>>>>"},
        {"<</A 1>>stream", kContent, "<<A: int 1>> | kw stream"},
    });
}

// A key is the token after the slash, cut to 127 bytes like any token; a key met again takes
// the later value.
TEST(Parser, DictionaryKeysAndEnd) {
    const std::string k126(126, 'k'), k127(127, 'k'), k200(200, 'k');
    RunCases({
        {"<</" + k126 + " 1>>", kFile, "<<" + k126 + ": int 1>>"},
        {"<</" + k127 + " 1>>", kFile, "<<" + k127 + ": int 1>>"},
        {"<</" + k200 + " 1/" + k200 + "x 2>>", kFile, "<<" + k127 + ": int 2>>"},
        {"<</" + k127 + "/" + k126 + "k>>", kFile, "<<" + k127 + ": name " + k127 + ">>"},
        {"<</ A\n1 /\rB 2>>", kFile, "<<A: int 1, B: int 2>>"},
        {"<<//A>>", kFile, "<</: kw A>>"},
        {"<</A(x)/B<</C 1>>>>", kFile, "<<A: str x, B: <<C: int 1>>>>"},
        {"<</A 1>>streamer", kFile, "<<A: int 1>> | kw streamer"},
        {"<</A 1>>stream", kContent, "<<A: int 1>> | kw stream"},
        // A page dictionary spaced as producers space them.
        {"<</Type /Page /MediaBox\n[0 0 612 792] /Resources  2 0 R /Contents\r3 0 R /Kids[] "
         "/ABCDEFGHIJKLMNOPQ 1 /Length(x)/Filter/FlateDecode /Root<</Pages 7 0 R>>>>",
         kFile,
         "<<ABCDEFGHIJKLMNOPQ: int 1, Contents: ref 3 0, Filter: name FlateDecode, Kids: [], "
         "Length: str x, MediaBox: [int 0, int 0, int 612, int 792], Resources: ref 2 0, "
         "Root: <<Pages: ref 7 0>>, Type: name Page>>"},
    });
}

// Past CPDFDictEntries::kIndexedSize keys a dictionary finds its keys through an index; on
// both sides of that bound, and with keys cut to 127 bytes, the entries keep the order their
// keys first appeared in, and a key met again takes the last value.
TEST(Parser, DictionaryEntriesKeepTheirOrderPastTheIndexBound) {
    const std::string longA(200, 'a'), longB(150, 'b');
    auto longKey = [](const std::string& k) { return k.substr(0, limits::kTokenCapacity - 1); };
    struct Shape {
        const char* name;
        std::vector<std::string> keys;  // in the order they are written
    };
    std::vector<Shape> shapes;
    for (int n : {1, 15, 16, 17, 40}) {
        Shape s{"distinct", {}};
        for (int i = 0; i < n; ++i)
            s.keys.push_back("K" + std::to_string(i));
        shapes.push_back(s);
    }
    {
        // Keys met again before the index is made, then before and after the seventeenth new
        // key.
        Shape s{"repeated", {}};
        for (int i = 0; i < 40; ++i)
            s.keys.push_back("K" + std::to_string(i % 10 + (i >= 20 ? 10 : 0)));
        shapes.push_back(s);
        for (int i = 0; i < 40; ++i)
            s.keys.push_back("K" + std::to_string(i % 25));
        shapes.push_back(s);
    }
    // Keys of other lengths and first bytes, met again.
    shapes.push_back({"page keys repeated",
                      {"Type", "Parent", "MediaBox", "Type", "Contents", "Parent", "Type"}});
    shapes.push_back({"long first", {longA, "A", "B", longB, "A", longA}});
    shapes.push_back({"long later", {"A", "B", "C", longA, "B", longB, "D", longA, "E"}});
    {
        Shape s{"long past the bound", {}};
        for (int i = 0; i < 18; ++i)
            s.keys.push_back("K" + std::to_string(i));
        s.keys.push_back(longA);
        s.keys.push_back("K3");
        s.keys.push_back(longB);
        shapes.push_back(s);
    }
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape.name << ", " << shape.keys.size() << " keys");
        std::string text = "<<";
        std::vector<std::pair<std::string, int>> expected;
        for (size_t i = 0; i < shape.keys.size(); ++i) {
            text += "/" + shape.keys[i] + " " + std::to_string(i);
            const std::string key = longKey(shape.keys[i]);
            auto at = std::find_if(expected.begin(), expected.end(),
                                   [&](const auto& e) { return e.first == key; });
            if (at == expected.end())
                expected.emplace_back(key, static_cast<int>(i));
            else
                at->second = static_cast<int>(i);
        }
        text += ">>";
        auto dict = testing::As<CPDFDict>(ParseText(text));
        ASSERT_NE(dict, nullptr);
        ASSERT_NE(dict->m_pEntries, nullptr);
        ASSERT_EQ(dict->m_pEntries->Size(), expected.size());
        size_t i = 0;
        for (const auto& [key, value] : *dict->m_pEntries) {
            EXPECT_EQ(key, expected[i].first) << i;
            EXPECT_EQ(value->GetInt(), expected[i].second) << i;
            ++i;
        }
        for (const auto& [key, value] : expected)
            EXPECT_EQ(dict->Lookup(key, OBJ_INTEGER, true)->GetInt(), value);
    }
}

// Moves lexer to where other stands, with other's end-of-data flag.
void Follow(CPDFLexer& lexer, const CPDFLexer& other) {
    lexer.MoveTo(other.Pos(), other.AtEnd());
}

// The elements of an array read one by one as the token path reads them: the look-ahead for
// "num gen R" first, else the object of the next token as the content reader reads it from the
// same place. How the reading ends is part of it.
std::string ArrayByTokens(std::string_view text) {
    CPDFStream source;
    CPDFLexer lexer = MakeLexer(text);
    std::string out = "[";
    try {
        lexer.SkipWhite();
        if (lexer.GetChar() != '[') return "not an array";
        for (bool first = true;; first = false) {
            if (lexer.SkipWhite() && lexer.Peek() == ']') {
                lexer.GetChar();
                break;
            }
            CPDFRef ref;
            std::string element;
            if (ParseReference(lexer, &ref)) {
                element = Describe(&ref);
            } else {
                // The content reader reads the one token without looking ahead; the array
                // goes on from where it stops, or fails there.
                CPDFLexer content(lexer.Data(), lexer.Length(), &source);
                content.MoveTo(lexer.Pos(), lexer.AtEnd());
                std::unique_ptr<CPDFObject> obj;
                try {
                    obj = ParseObject(content, nullptr);
                } catch (const CPDFException&) {
                    Follow(lexer, content);
                    throw;
                }
                Follow(lexer, content);
                element = Describe(obj.get());
            }
            out += (first ? "" : ", ") + element;
        }
        out += "]";
    } catch (const CPDFException& e) {
        out = Failure(e);
    }
    return out + Where(lexer);
}

// In an array the generation that a failed look-ahead read is the next element's first token:
// the file reader must read it again from where the look-ahead started. Runs of numbers,
// references and other tokens in every order must read as the token path reads them,
// whatever sits between them.
TEST(Parser, NumberRunsInArraysMatchTheTokenPath) {
    const std::string d128(128, '4');
    const std::vector<std::string> tokens = {"0", "12", "R", "1.5", "x", "2147483648", d128};
    const std::vector<std::string> gaps = {" ", "\n\r", "/N "};
    int references = 0;
    for (const auto& a : tokens)
        for (const auto& b : tokens)
            for (const auto& c : tokens)
                for (const auto& d : tokens)
                    for (const auto& gap : gaps) {
                        const std::string text = "[" + a + " " + b + gap + c + " " + d + " R]";
                        const std::string expected = ArrayByTokens(text);
                        ASSERT_EQ(FirstObject(text, kFile), expected) << Escape(text);
                        references += expected.find("ref ") != std::string::npos;
                    }
    EXPECT_GT(references, 300);
    EXPECT_EQ(FirstObject("[0 0 612 792]", kFile), "[int 0, int 0, int 612, int 792] @13");
    EXPECT_EQ(FirstObject("[1 2 3 R 4]", kFile), "[int 1, ref 2 3, int 4] @11");
    EXPECT_EQ(FirstObject("[1 2 3 R", kFile),
              test::Because(test::kParse, "parser: object expected") + " @8 eof");
    // Runs that end at every place: inside a token, in the white space after one, after an R,
    // at a token of another kind, and with the data ending anywhere in them.
    const std::string d127(127, '7');
    for (const std::string& text : std::vector<std::string>{
             "[1 2 0 R 3 4 R\n5 6 7 R 8]",
             "[0 0 612 792 1 0 R]",
             "[1 0 R 2 0 R/N 3 0 R 4 5.5 6 R 7]",
             "[1 2 R7 3 4 RG 5 (s) 6 0 R<<>>7 8 R]",
             "[" + d127 + " " + d127 + " R " + d127 + "1 0 R]",
             "[12 -3 4 0 R 007 0042 R]",
             "[1 0 R2 0 R 3 0 RR 4 0 R\x80 5 0 R(s)6 0 R]",
         })
        for (size_t cut = 1; cut <= text.size(); ++cut) {
            const std::string prefix = text.substr(0, cut);
            ASSERT_EQ(FirstObject(prefix, kFile), ArrayByTokens(prefix)) << Escape(prefix);
        }
    EXPECT_EQ(FirstObject("[1 2 0 R 3 4 R\n5 6 7 R 8]", kFile),
              "[int 1, ref 2 0, ref 3 4, int 5, ref 6 7, int 8] @25");
}

// What ReadScalar gives, with where each text stands: "data" in the lexer's data, "buffer" in
// the buffer given.
std::string ReadOne(const std::string& text) {
    CPDFStream source;
    CPDFLexer lexer = MakeLexer(text, &source);
    CPDFScalar scalar;
    CTextBuffer bytes;
    bytes.assign("left over");
    ReadScalar(lexer, scalar, bytes);
    const auto* data = reinterpret_cast<const char*>(lexer.Data());
    const std::string_view t = scalar.m_text;
    std::string where = "none";
    if (!t.empty() && t.data() >= data && t.data() + t.size() <= data + text.size())
        where = "data";
    else if (!t.empty() && t.data() == bytes.data())
        where = "buffer";
    return std::to_string(scalar.m_nKind) + " " + Escape(t) + " in " + where + Where(lexer);
}

TEST(Parser, ScalarsAreReadWhereTheyStand) {
    // Texts stay in the data unless reading them changes their bytes; arrays and dictionaries
    // are read as far as their opening.
    const std::string name = std::to_string(OBJ_NAME);
    const std::string string = std::to_string(OBJ_STRING);
    const std::string keyword = std::to_string(OBJ_KEYWORD);
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"(plain) x", string + " plain in data @7"},
        {"() x", string + "  in none @2"},
        {"(a\\)b) x", string + " a)b in buffer @6"},
        {"(a(b)c) x", string + " a(b)c in buffer @7"},
        {"<414243> x", string + " ABC in buffer @8"},
        {"<> x", string + "  in none @2"},
        {"<4z> x", "0  in none @3"},
        {"/Name x", name + " Name in data @5"},
        {"Tj x", keyword + " Tj in data @2"},
        {"{ x", keyword + " { in data @1"},
        {"true x", std::to_string(OBJ_BOOLEAN) + "  in none @4"},
        {"-1.5 x", std::to_string(OBJ_REAL) + "  in none @4"},
        {"[1 2] x", std::to_string(OBJ_ARRAY) + "  in none @1"},
        {"<< /A 1 >> x", std::to_string(OBJ_DICT) + "  in none @2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadOne(c.text), c.expected) << Escape(c.text);
}

TEST(Parser, DictionaryEndsWhereItsClosingBracketsEnd) {
    // The check for a stream body leaves the lexer where the dictionary ended.
    EXPECT_EQ(FirstObject("<</A 1>>  x", kFile), "<<A: int 1>> @8");
    EXPECT_EQ(FirstObject("<</A 1>>\n", kFile), "<<A: int 1>> @8");
    EXPECT_EQ(FirstObject("<</A 1>>", kFile), "<<A: int 1>> @8");
    EXPECT_EQ(FirstObject("<</A 1>>stream", kFile),
              test::Because(test::kParse, "lookup: missing entry") + " @14 eof");
    const struct {
        const char* text;
        const char* reason;
    } unclosed[] = {
        {"<</A 1> >", "dictionary: key expected"}, {"<</A 1>", "dictionary: key expected"},
        {"<</A 1/", "parser: object expected"},    {"<</A 1 >", "dictionary: key expected"},
        {"<</A 1>x", "dictionary: key expected"},
    };
    for (const auto& c : unclosed) {
        const std::string outcome = FirstObject(c.text, kFile);
        EXPECT_EQ(outcome.substr(0, outcome.find(" @")), test::Because(test::kParse, c.reason))
            << c.text;
    }
}

TEST(Parser, ManyFractionDigitsGiveNonFiniteReals) {
    // 32 fraction digits wrap the divisor to 0.
    for (const std::string& digits :
         {std::string(32, '1'), std::string(32, '0'), std::string(40, '9')}) {
        SCOPED_TRACE(digits);
        auto obj = ParseText("1." + digits);
        ASSERT_EQ(obj->m_nKind, OBJ_REAL);
        EXPECT_FALSE(std::isfinite(obj->m_value.f));
    }
    auto few = ParseText("0.0000000000000000000000000000001");  // 31 digits: finite
    ASSERT_EQ(few->m_nKind, OBJ_REAL);
    EXPECT_TRUE(std::isfinite(few->m_value.f));
}

TEST(Parser, EmptyArrayHasNoElementList) {
    auto obj = ParseText("[]");
    auto array = testing::As<CPDFArray>(std::move(obj));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->m_pElements, nullptr);
}

TEST(Parser, ContainersGetTheDocument) {
    FakeResolver doc;
    auto obj = ParseText("<</A [1]>>", &doc);
    auto dict = testing::As<CPDFDict>(std::move(obj));
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->m_pDoc, &doc);
    auto* array = static_cast<CPDFArray*>(dict->Lookup("A", OBJ_ARRAY, true));
    EXPECT_EQ(array->m_pDoc, &doc);
}

TEST(Parser, MalformedInputThrows) {
    const struct {
        std::string input;
        bool content;
        const char* reason;
    } cases[] = {
        {"", kFile, "parser: object expected"},
        {" \r\n", kContent, "parser: object expected"},
        {"%comment", kFile, "parser: stray delimiter"},
        {"[1 % 2]", kFile, "parser: stray delimiter"},
        {"1 %", kContent, "parser: stray delimiter"},
        {")", kFile, "parser: stray delimiter"},
        {"]", kFile, "parser: stray delimiter"},
        {">", kFile, "parser: stray delimiter"},
        {">>", kFile, "parser: stray delimiter"},
        {"\x80", kFile, "parser: stray delimiter"},
        {"\xff", kFile, "parser: stray delimiter"},
        {"1e3", kFile, "number: malformed"},
        {"1.2.3", kFile, "number: malformed"},
        {"--5", kFile, "number: malformed"},
        {"5-", kFile, "number: malformed"},
        {"1.5x", kFile, "number: malformed"},
        {"12abc", kContent, "number: malformed"},
        {"(abc", kFile, "string: unterminated"},
        {"(abc\\", kFile, "string: unterminated"},
        {"(a(b)", kFile, "string: unterminated"},
        {"(\\12", kFile, "string: unterminated"},
        {"[1 2", kFile, "parser: object expected"},
        {"[<", kFile, "parser: object expected"},
        {"<</A <", kFile, "dictionary: key expected"},
        {"[", kContent, "parser: object expected"},
        {"<</A 1", kFile, "dictionary: key expected"},
        {"<</A", kFile, "parser: object expected"},
        {"<<", kFile, "dictionary: key expected"},
        {"<<1 2>>", kFile, "dictionary: key expected"},
        {"<</A>>", kFile, "parser: stray delimiter"},
        {"<</A 1 B 2>>", kContent, "dictionary: key expected"},
    };
    for (const auto& c : cases) {
        // At least one object is asked for, even where the data hold nothing.
        EXPECT_TRUE(ThrowsPDF(PDF_PARSE, c.reason,
                              [&] {
                                  CPDFStream source;
                                  CPDFLexer lexer =
                                      MakeLexer(c.input, c.content ? &source : nullptr);
                                  do {
                                      ParseObject(lexer, nullptr);
                                  } while (lexer.SkipWhite());
                              }))
            << "input: \"" << Escape(c.input) << '"';
    }
}

std::string Repeat(std::string_view piece, int n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

TEST(Parser, NestingIsBounded) {
    const int limit = limits::kMaxNesting;
    auto deep = ParseText(Repeat("[", limit) + Repeat("]", limit));
    int depth = 0;
    for (const CPDFObject* o = deep.get(); o && o->m_nKind == OBJ_ARRAY; ++depth) {
        const auto& a = static_cast<const CPDFArray&>(*o);
        o = a.GetSize() ? a.GetAt(0) : nullptr;
    }
    EXPECT_EQ(depth, limit);

    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, "parser: nesting too deep",
                          [&] { ParseText(Repeat("[", limit + 1) + Repeat("]", limit + 1)); }));
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, "parser: nesting too deep",
                          [&] { ParseText(Repeat("<</a", limit + 1) + Repeat(">>", limit + 1)); }));

    // Hostile depths end at once instead of exhausting the stack.
    const auto start = std::chrono::steady_clock::now();
    // "<<" after "<<" is no key, which ends the first dictionary at once.
    const struct {
        std::string_view piece;
        const char* reason;
    } hostile[] = {
        {"[", "parser: nesting too deep"},
        {"<<", "dictionary: key expected"},
        {"<</a", "parser: nesting too deep"},
        {"[<</a", "parser: nesting too deep"},
    };
    for (const auto& h : hostile) {
        const std::string text = Repeat(h.piece, 100000);
        EXPECT_TRUE(ThrowsPDF(PDF_PARSE, h.reason, [&] { ParseText(text); })) << h.piece;
        EXPECT_TRUE(ThrowsPDF(PDF_PARSE, h.reason, [&] { ParseAll(text, kContent); })) << h.piece;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(Parser, NestingDepthIsGivenBackAfterEachObject) {
    const std::string one = Repeat("[", 200) + Repeat("]", 200);
    const std::string text = one + " " + one + " <<" + Repeat("/a<<", 199) + Repeat(">>", 200);
    CPDFLexer lexer = MakeLexer(text);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(ParseObject(lexer, nullptr), nullptr);
        EXPECT_EQ(lexer.m_nDepth, 0);
    }
}

// Stream bodies: the data start after the end of line that follows the keyword.
TEST(Parser, StreamDataStartAfterTheEndOfLine) {
    // body: the bytes between "stream" and the line end before "endstream".
    const struct {
        std::string body;
        int length;
        std::string data;
    } cases[] = {
        {"\nhello", 5, "hello"},
        {"\r\nhello", 5, "hello"},
        {"\rhello", 5, "hello"},
        {"\n\rhello", 6, "\rhello"},        // a line feed ends the line end
        {"\r\n\r\nhello", 7, "\r\nhello"},  // only one line end is skipped
        {" hello", 6, " hello"},            // a space is data
        {"\r\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Escape(c.body));
        const std::string tail = "\nendstream";
        const std::string text =
            "<</Length " + std::to_string(c.length) + ">>stream" + c.body + tail;
        auto stream = testing::As<CPDFStream>(ParseText(text));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->m_pRaw, testing::Bytes(text) + text.size() - tail.size() - c.data.size());
        // Nothing is decoded while parsing.
        EXPECT_EQ(stream->m_pData, nullptr);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetDataLength()),
            c.data);
    }
}

TEST(Parser, StreamKinds) {
    const std::string plain = "<</Length 0>>stream\n\nendstream";
    auto s = ParseText(plain);
    EXPECT_EQ(s->m_nKind, OBJ_STREAM);
    EXPECT_EQ(dynamic_cast<CPDFObjStm*>(s.get()), nullptr);
    EXPECT_EQ(Describe(s.get()), "stream <<Length: int 0>>");

    const std::string objstm = "<</Type/ObjStm/Length 0>>stream\n\nendstream";
    auto o = ParseText(objstm);
    EXPECT_NE(dynamic_cast<CPDFObjStm*>(o.get()), nullptr);

    // Parsing continues after "endstream".
    EXPECT_EQ(ParseAll(plain + " endobj", kFile), "stream <<Length: int 0>> | kw endobj");
    // Length, not the position of "endstream", says where the data end.
    EXPECT_EQ(ParseAll("<</Length 10>>stream\nendstream\nendstream", kFile),
              "stream <<Length: int 10>>");
}

TEST(Parser, IndirectLengthIsResolvedWhileParsing) {
    FakeResolver doc;
    doc.Add(9, CPDFObject::MakeInteger(5));
    const std::string text = "<</Length 9 0 R>>stream\nhello\nendstream";
    auto stream = testing::As<CPDFStream>(ParseText(text, &doc));
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(doc.m_nCalls, 1);
    EXPECT_EQ(stream->GetDataLength(), 5);
}

TEST(Parser, MalformedStreamsThrow) {
    FakeResolver doc;
    doc.Add(9, CPDFObject::MakeReal(5.0f));
    const char* missing = "lookup: missing entry";
    const char* wrongKind = "lookup: wrong kind";
    const char* noEnd = "stream: no endstream";
    const struct {
        const char* what;
        std::string text;
        CPDFResolver* doc;
        const char* reason;
    } cases[] = {
        {"Length missing", "<<>>stream\nhello\nendstream", nullptr, missing},
        {"Length real", "<</Length 5.0>>stream\nhello\nendstream", nullptr, wrongKind},
        {"Length string", "<</Length (5)>>stream\nhello\nendstream", nullptr, wrongKind},
        {"Length indirect without document", "<</Length 9 0 R>>stream\nhello\nendstream", nullptr,
         wrongKind},
        {"Length indirect to a real", "<</Length 9 0 R>>stream\nhello\nendstream", &doc, wrongKind},
        {"Length indirect to nothing", "<</Length 8 0 R>>stream\nhello\nendstream", &doc, missing},
        {"Length too short", "<</Length 4>>stream\nhello\nendstream", nullptr, noEnd},
        {"Length too long", "<</Length 7>>stream\nhello\nendstream", nullptr, noEnd},
        {"Length beyond the data", "<</Length 500>>stream\nhello\nendstream", nullptr, noEnd},
        {"Length huge", "<</Length 2147483647>>stream\nhello\nendstream", nullptr, noEnd},
        {"endstream missing", "<</Length 5>>stream\nhello", nullptr, noEnd},
        {"endstream misspelt", "<</Length 5>>stream\nhello\nendstreamx", nullptr, noEnd},
        {"nothing after stream", "<</Length 0>>stream", nullptr, noEnd},
        {"Type not a name", "<</Type 5/Length 0>>stream\n\nendstream", nullptr, wrongKind},
        {"Type a string", "<</Type (ObjStm)/Length 0>>stream\n\nendstream", nullptr, wrongKind},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ThrowsPDF(PDF_PARSE, c.reason, [&] { ParseText(c.text, c.doc); })) << c.what;
    }
}

TEST(Parser, NegativeLengthSkipsNothing) {
    const std::string text = "<</Length -5>>stream\nendstream";
    auto stream = testing::As<CPDFStream>(ParseText(text));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetDataLength(), 0);
}

}  // namespace
}  // namespace vellumine
