#include "pdf/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/pdf_test_support.h"

namespace vellumine {
namespace {

using testing::MakeLexer;
using testing::ThrowsPDF;

// Collects tokens until GetToken returns null. They are stored as owning strings, since the lexer
// moves on with each call and is gone when the function returns.
std::vector<std::string> Tokens(std::string_view text) {
    CPDFLexer lexer = MakeLexer(text);
    std::vector<std::string> tokens;
    while (lexer.GetToken())
        tokens.emplace_back(lexer.Token());
    return tokens;
}

TEST(Lexer, CharacterClasses) {
    const std::string delimiters = "%()/<>[]{}\x80\xff";
    // The length is given because the first byte is NUL; without it the string would end up empty
    // and no byte would be expected to be white.
    const std::string white("\x00\t\n\x0c\r ", 6);
    const std::string numberStarts = "-.0123456789";
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // The cast makes values from 128 up compare equal to the chars in the strings above, also
        // where char is signed.
        const char ch = static_cast<char>(c);
        EXPECT_EQ(IsPDFDelimiter(c), delimiters.find(ch) != std::string::npos);
        EXPECT_EQ(IsPDFWhite(c), white.find(ch) != std::string::npos);
        EXPECT_EQ(IsPDFNumberStart(c), numberStarts.find(ch) != std::string::npos);
    }
    // The end of data reads as 0xFF, a delimiter.
    EXPECT_TRUE(IsPDFDelimiter(-1));
    EXPECT_FALSE(IsPDFWhite(-1));
    // The plus sign and the vertical tab are ordinary token bytes.
    EXPECT_FALSE(IsPDFNumberStart('+') || IsPDFDelimiter('+') || IsPDFWhite('+'));
    EXPECT_FALSE(IsPDFWhite('\v'));
}

TEST(Lexer, TokenSequences) {
    using V = std::vector<std::string>;
    // Longer than the 127 bytes a token keeps. The two rows that use it show that the other 73
    // letters are consumed and dropped: the next token is the word or delimiter after them, not a
    // second run of letters.
    const std::string longWord(200, 'a');
    const struct {
        // A std::string with an explicit length, because one input has a NUL between c and d that
        // must separate tokens, not end the text.
        std::string input;
        V tokens;
    } cases[] = {
        {"<<>>", {"<<", ">>"}},
        {"< <", {"<", "<"}},
        {"<>", {"<", ">"}},
        {">>>", {">>", ">"}},
        {"<<<", {"<<", "<"}},
        {"/Name/Other", {"/", "Name", "/", "Other"}},
        {"abc(def)", {"abc", "(", "def", ")"}},
        {"{}[]", {"{", "}", "[", "]"}},
        {"12%x", {"12", "%", "x"}},
        {"+-5.5e", {"+-5.5e"}},
        {"a\x80"
         "b\xff"
         "c",
         {"a", "\x80", "b", "\xff", "c"}},
        {std::string("a\tb\x0c"
                     "c\x00"
                     "d\re\nf g",
                     13),
         {"a", "b", "c", "d", "e", "f", "g"}},
        {"a\vb", {"a\vb"}},
        {"  \r\n ", {}},
        {"", {}},
        {longWord + " next", {std::string(127, 'a'), "next"}},
        {longWord + "/", {std::string(127, 'a'), "/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Tokens(c.input), c.tokens);
    }
}

// Every byte value between two words: white space separates them, a delimiter is a token of
// its own between them, any other byte joins them into one token.
TEST(Lexer, EveryByteEndsATokenOrBelongsToIt) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const char ch = static_cast<char>(c);
        // "<" and ">" doubled make one token.
        if (ch == '<' || ch == '>') continue;
        const std::string text = std::string("ab") + ch + "cd";
        std::vector<std::string> expected;
        if (IsPDFWhite(c))
            expected = {"ab", "cd"};
        else if (IsPDFDelimiter(c))
            expected = {"ab", std::string(1, ch), "cd"};
        else
            expected = {text};
        EXPECT_EQ(Tokens(text), expected);
        EXPECT_EQ(EndsPDFToken(static_cast<uint8_t>(c)), IsPDFWhite(c) || IsPDFDelimiter(c));
    }
}

TEST(Lexer, EndOfDataIsStickyAndKeepsTheLastToken) {
    CPDFLexer lexer = MakeLexer("word ");
    ASSERT_TRUE(lexer.GetToken());
    EXPECT_EQ(lexer.Token(), "word");
    EXPECT_FALSE(lexer.AtEnd());
    EXPECT_FALSE(lexer.GetToken());
    EXPECT_TRUE(lexer.AtEnd());
    EXPECT_EQ(lexer.Token(), "word");
    EXPECT_FALSE(lexer.SkipWhite());
    EXPECT_EQ(lexer.GetChar(), -1);
    EXPECT_EQ(lexer.GetChar(), -1);

    // Stepping back does not clear the flag.
    lexer.UngetChar();
    EXPECT_TRUE(lexer.AtEnd());
    EXPECT_EQ(lexer.Pos(), 4);
    EXPECT_EQ(lexer.GetChar(), -1);
    EXPECT_FALSE(lexer.GetToken());
}

// Where the lexer stands after the first token of the data, and whether reading it byte by byte
// read past the end: a regular token, "<" and ">" look at the byte after them, which finds the
// end when there is none; another delimiter, and a doubled bracket, end without a look.
TEST(Lexer, PositionAndEndAfterTheFirstToken) {
    const struct {
        std::string text;
        std::string token;
        int32_t pos;
        bool atEnd;
    } cases[] = {
        {"  end", "end", 5, true},
        {"end ", "end", 3, false},
        {"end/", "end", 3, false},
        {"<", "<", 1, true},
        {"<<", "<<", 2, false},
        {"<a", "<", 1, false},
        {">>", ">>", 2, false},
        {">", ">", 1, true},
        {"/", "/", 1, false},
        {"[", "[", 1, false},
        {"(", "(", 1, false},
        {" \r\n%", "%", 4, false},
        {std::string(300, 'x'), std::string(127, 'x'), 300, true},
        {std::string(300, 'x') + " ", std::string(127, 'x'), 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Escape(c.text));
        CPDFLexer lexer = MakeLexer(c.text);
        ASSERT_TRUE(lexer.GetToken());
        EXPECT_EQ(lexer.Token(), c.token);
        EXPECT_EQ(lexer.Pos(), c.pos);
        EXPECT_EQ(lexer.AtEnd(), c.atEnd);
    }
}

TEST(Lexer, TokenStandsInTheData) {
    const std::string text = "  Resources << /Font 5 >>";
    CPDFLexer lexer = MakeLexer(text);
    ASSERT_TRUE(lexer.GetToken());
    EXPECT_EQ(lexer.Token().data(), text.data() + 2);
    ASSERT_TRUE(lexer.GetToken());
    EXPECT_EQ(lexer.Token().data(), text.data() + 12);
    EXPECT_EQ(lexer.Token(), "<<");
}

TEST(Lexer, SkipWhiteStopsBeforeTheNextByte) {
    CPDFLexer lexer = MakeLexer(" \r\n\tx");
    EXPECT_TRUE(lexer.SkipWhite());
    EXPECT_EQ(lexer.Pos(), 4);
    EXPECT_EQ(lexer.Peek(), 'x');
    EXPECT_FALSE(lexer.AtEnd());
    EXPECT_EQ(lexer.GetChar(), 'x');
    EXPECT_FALSE(lexer.SkipWhite());
    EXPECT_TRUE(lexer.AtEnd());
}

TEST(Lexer, ReadsNoFurtherThanItsLength) {
    const std::string buffer = "abc def";
    CPDFLexer lexer(testing::Bytes(buffer), 5);
    ASSERT_TRUE(lexer.GetToken());
    EXPECT_EQ(lexer.Token(), "abc");
    ASSERT_TRUE(lexer.GetToken());
    EXPECT_EQ(lexer.Token(), "d");
    EXPECT_FALSE(lexer.GetToken());
    EXPECT_EQ(lexer.Pos(), 5);

    // A lexer over nothing, or with a negative length, reads nothing.
    CPDFLexer none;
    EXPECT_EQ(none.GetChar(), -1);
    EXPECT_TRUE(none.AtEnd());
    CPDFLexer negative(testing::Bytes(buffer), -1);
    EXPECT_FALSE(negative.GetToken());
    EXPECT_EQ(negative.GetChar(), -1);
}

TEST(Lexer, MoveToSetsTheEndOnlyWhereReadingLookedPastIt) {
    const std::string text = "abc";
    CPDFLexer lexer = MakeLexer(text);
    lexer.MoveTo(2, true);
    EXPECT_EQ(lexer.Pos(), 2);
    EXPECT_FALSE(lexer.AtEnd());
    EXPECT_EQ(lexer.GetChar(), 'c');
    // Reading the last byte does not find the end; asking for the byte after it does.
    lexer.MoveTo(3, false);
    EXPECT_FALSE(lexer.AtEnd());
    lexer.MoveTo(3, true);
    EXPECT_TRUE(lexer.AtEnd());
    // Moving back, as reading cannot, leaves the flag as reading to the end left it.
    lexer.MoveTo(0, true);
    EXPECT_TRUE(lexer.AtEnd());
    EXPECT_EQ(lexer.GetChar(), -1);
}

// A mark puts back the position and the end-of-data flag of the moment it was made, unless it
// is kept; Restore puts them back at once and may be called again.
TEST(Lexer, MarkRestoresPositionAndEndUnlessKept) {
    const std::string text = "one two";
    CPDFLexer lexer = MakeLexer(text);
    ASSERT_TRUE(lexer.GetToken());
    {
        CPDFLexer::CMark mark(lexer);
        ASSERT_TRUE(lexer.GetToken());
        EXPECT_FALSE(lexer.GetToken());
        EXPECT_TRUE(lexer.AtEnd());
    }
    EXPECT_EQ(lexer.Pos(), 3);
    EXPECT_FALSE(lexer.AtEnd());
    {
        CPDFLexer::CMark mark(lexer);
        ASSERT_TRUE(lexer.GetToken());
        EXPECT_EQ(lexer.Token(), "two");
        mark.Restore();
        EXPECT_EQ(lexer.Pos(), 3);
        EXPECT_FALSE(lexer.AtEnd());
        ASSERT_TRUE(lexer.GetToken());
        EXPECT_TRUE(lexer.AtEnd());
        mark.Keep();
    }
    EXPECT_EQ(lexer.Pos(), 7);
    EXPECT_TRUE(lexer.AtEnd());
    {
        // A mark made at the end puts the end back.
        CPDFLexer::CMark mark(lexer);
        lexer.UngetChar();
    }
    EXPECT_EQ(lexer.Pos(), 7);
    EXPECT_TRUE(lexer.AtEnd());
}

TEST(Lexer, NullBufferWithBytesToReadThrows) {
    CPDFLexer lexer(nullptr, 4);
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, "lexer: no data", [&] { lexer.GetChar(); }));
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, "lexer: no data", [&] { lexer.SkipWhite(); }));
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, "lexer: no data", [&] { lexer.GetToken(); }));
}

// The whole text must be a number: white space may lead but not follow. A value out of range still
// succeeds and is clamped, so 2147483648 gives INT32_MAX.
TEST(Lexer, ParseLong) {
    const struct {
        std::string_view text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"12", true, 12},
        {" \t12", true, 12},
        {"+7", true, 7},
        {"-7", true, -7},
        {"2147483647", true, INT32_MAX},
        {"2147483648", true, INT32_MAX},
        {"99999999999999999999999", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"-99999999999999999999999", true, INT32_MIN},
        {"", false, 0},
        {"-", false, 0},
        {"12x", false, 0},
        {"12 ", false, 0},
        {"x12", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A value no row expects; after a failed parse it must still be there, which shows that
        // the output is left alone.
        int32_t value = -12345;
        EXPECT_EQ(ParseLong(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -12345);
    }
}

// A minus sign wraps modulo 2^32, so -1 gives 0xFFFFFFFF, but a magnitude too large gives
// 0xFFFFFFFF with either sign. The position moves past the number, so repeated calls walk a list:
// "12 34" gives 12 and stops at 2, then 34 and stops at 5.
TEST(Lexer, ReadUnsigned) {
    const struct {
        std::string_view text;
        size_t start;
        uint32_t value;
        size_t end;
    } cases[] = {
        {"12 34", 0, 12, 2},
        {"12 34", 2, 34, 5},
        {"\n\r 7x", 0, 7, 4},
        {"+9", 0, 9, 2},
        {"-1", 0, 0xFFFFFFFFu, 2},
        {"4294967295", 0, 0xFFFFFFFFu, 10},
        {"4294967296", 0, 0xFFFFFFFFu, 10},
        {"-99999999999", 0, 0xFFFFFFFFu, 12},
        // No digits: 0 and the position stays.
        {"x", 0, 0, 0},
        {"  ", 0, 0, 0},
        {" -", 0, 0, 0},
        {"12", 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " from " << c.start);
        size_t pos = c.start;
        EXPECT_EQ(ReadUnsigned(c.text, pos), c.value);
        EXPECT_EQ(pos, c.end);
    }
    // The number ends where the text ends, not at the bytes that follow it in memory.
    const std::string_view buffer = "12345";
    size_t pos = 0;
    EXPECT_EQ(ReadUnsigned(buffer.substr(0, 2), pos), 12u);
    EXPECT_EQ(pos, 2u);
}

// Unlike ParseLong, takes the number at the front and ignores what follows, so 12abc gives 12.
// Text without digits gives 0, which a caller cannot tell from a real zero.
TEST(Lexer, AtoI) {
    const struct {
        std::string_view text;
        int32_t value;
    } cases[] = {
        {"12abc", 12},
        {" -7 ", -7},
        {"+3", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtoI(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vellumine
