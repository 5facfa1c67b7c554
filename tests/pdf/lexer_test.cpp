#include "pdf/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/pdf_test_support.h"

namespace vellumine {
namespace {

using testing::MakeLexer;
using testing::ThrowsPDF;

std::vector<std::string> Tokens(std::string_view text) {
    CPDFLexer lexer = MakeLexer(text);
    std::vector<std::string> tokens;
    while (lexer.GetToken())
        tokens.emplace_back(lexer.Token());
    return tokens;
}

TEST(Lexer, CharacterClasses) {
    const std::string delimiters = "%()/<>[]{}\x80\xff";
    const std::string white("\x00\t\n\x0c\r ", 6);
    const std::string numberStarts = "-.0123456789";
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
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
    const std::string longWord(200, 'a');
    const struct {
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

TEST(Lexer, EndOfDataIsStickyAndKeepsTheLastToken) {
    CPDFLexer lexer = MakeLexer("word ");
    ASSERT_NE(lexer.GetToken(), nullptr);
    EXPECT_EQ(lexer.Token(), "word");
    EXPECT_EQ(lexer.GetToken(), nullptr);
    EXPECT_TRUE(lexer.m_bEOF);
    EXPECT_EQ(lexer.Token(), "word");
    EXPECT_STREQ(lexer.m_szToken, "word");
    EXPECT_FALSE(lexer.SkipWhite());
    EXPECT_EQ(lexer.GetChar(), -1);
    EXPECT_EQ(lexer.GetChar(), -1);

    // Stepping back does not clear the flag.
    lexer.UngetChar();
    EXPECT_TRUE(lexer.m_bEOF);
    EXPECT_EQ(lexer.GetChar(), -1);
}

TEST(Lexer, TokenEndingAtTheEndOfData) {
    CPDFLexer lexer = MakeLexer("  end");
    ASSERT_NE(lexer.GetToken(), nullptr);
    EXPECT_EQ(lexer.Token(), "end");
    EXPECT_EQ(lexer.m_nPos, 5);
    EXPECT_EQ(lexer.GetToken(), nullptr);
}

TEST(Lexer, SkipWhiteStopsBeforeTheNextByte) {
    CPDFLexer lexer = MakeLexer(" \r\n\tx");
    EXPECT_TRUE(lexer.SkipWhite());
    EXPECT_EQ(lexer.m_nPos, 4);
    EXPECT_EQ(lexer.GetChar(), 'x');
    EXPECT_FALSE(lexer.SkipWhite());
}

TEST(Lexer, ReadsNoFurtherThanItsLength) {
    const std::string buffer = "abc def";
    CPDFLexer lexer(testing::Bytes(buffer), 5);
    ASSERT_NE(lexer.GetToken(), nullptr);
    EXPECT_EQ(lexer.Token(), "abc");
    ASSERT_NE(lexer.GetToken(), nullptr);
    EXPECT_EQ(lexer.Token(), "d");
    EXPECT_EQ(lexer.GetToken(), nullptr);

    // A lexer over nothing, or with a negative length, reads nothing.
    CPDFLexer none;
    EXPECT_EQ(none.GetChar(), -1);
    CPDFLexer negative(testing::Bytes(buffer), -1);
    EXPECT_EQ(negative.GetToken(), nullptr);
}

// The word scans against the byte classes they stand for: every byte value at every place of
// the word, after a run of digits or letters and before bytes that provoke carries between
// the word's bytes.
TEST(Lexer, WordScansCountTheLeadingDigitsAndLetters) {
    if (!word_scan::kEnabled) GTEST_SKIP() << "the word scans serve little-endian machines";
    auto isDigit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    auto isLetter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto leading = [](const uint8_t* bytes, auto is) {
        unsigned n = 0;
        while (n < 8 && is(bytes[n]))
            ++n;
        return n;
    };
    for (unsigned at = 0; at < 8; ++at)
        for (int value = 0; value < 256; ++value)
            for (uint8_t fill : {uint8_t{0xFF}, uint8_t{0x00}, uint8_t{'9'}, uint8_t{'z'}}) {
                uint8_t digits[8], letters[8];
                for (unsigned i = 0; i < 8; ++i) {
                    digits[i] = i < at ? static_cast<uint8_t>('0' + i) : fill;
                    letters[i] = i < at ? static_cast<uint8_t>(i % 2 ? 'Z' : 'a') : fill;
                }
                digits[at] = letters[at] = static_cast<uint8_t>(value);
                SCOPED_TRACE(::testing::Message() << "byte " << value << " at " << at);
                EXPECT_EQ(word_scan::LeadingDigits(word_scan::Load(digits)),
                          leading(digits, isDigit));
                EXPECT_EQ(word_scan::LeadingLetters(word_scan::Load(letters)),
                          leading(letters, isLetter));
            }
}

TEST(Lexer, ShortDigitRunsReadTheirValue) {
    if (!word_scan::kEnabled) GTEST_SKIP() << "the word scans serve little-endian machines";
    const struct {
        std::string text;
        int32_t start;
        bool read;
        unsigned count;
        uint32_t value;
    } cases[] = {
        {"0 0 obj\n", 0, true, 1, 0},
        {"7 0 R>> ", 0, true, 1, 7},
        {"612 792]", 0, true, 3, 612},
        {"20003 0 R", 0, true, 5, 20003},
        {"0000042]", 0, true, 7, 42},
        {"9999999/", 0, true, 7, 9999999},
        {"x1234567", 0, true, 0, 0},
        // Eight digits, or fewer than eight bytes left, are left to the byte loop.
        {"12345678", 0, false, 0, 0},
        {"1234567", 0, false, 0, 0},
        {"ab 12 0 R>>", 3, true, 2, 12},
        {"ab 12 0", 3, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned count = 99;
        uint32_t value = 99;
        const bool read = word_scan::ShortDigitRun(
            testing::Bytes(c.text), static_cast<int32_t>(c.text.size()), c.start, count, value);
        ASSERT_EQ(read, c.read);
        if (!read) continue;
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(value, c.value);
    }
}

// A token read in place is the token GetToken reads, wherever its letters, its other regular
// bytes and the end of the data fall against the eight-byte words it is scanned in.
TEST(Lexer, TokensReadInPlaceMatchGetToken) {
    const std::string letters = "ResourcesFlateDecodeMediaBox";
    for (size_t size = 1; size <= 20; ++size)
        for (size_t at = 0; at <= size; ++at)
            for (char other : {'1', '#', '.', '_', '\x7F', '@', '`', '[', '{', ' ', '/', '\xFF'})
                for (const std::string& tail : {std::string(" /Next 1"), std::string()}) {
                    std::string text = letters.substr(0, size) + tail;
                    if (at < size) text[at] = other;
                    SCOPED_TRACE(testing::Escape(text));
                    CPDFLexer inPlace = MakeLexer(text), byToken = MakeLexer(text);
                    std::string_view token;
                    if (!inPlace.ReadRegularInPlace(token)) {
                        // Only a token that starts with white space or a delimiter is refused.
                        EXPECT_TRUE(EndsPDFToken(static_cast<uint8_t>(text[0])));
                        EXPECT_EQ(inPlace.m_nPos, 0);
                        continue;
                    }
                    ASSERT_NE(byToken.GetToken(), nullptr);
                    EXPECT_EQ(token, byToken.Token());
                    EXPECT_EQ(inPlace.m_nPos, byToken.m_nPos);
                    EXPECT_EQ(inPlace.m_bEOF, byToken.m_bEOF);
                }
}

// A key's letters read from two words, with the one space after them, leave the lexer where
// ReadRegularInPlace and SkipWhite leave it, whatever ends the letters, whatever follows the
// space and wherever the data end: refused ones leave it unmoved, for the general path.
TEST(Lexer, LettersReadInPlaceMatchTheRegularTokenAndWhiteSpace) {
    const std::string letters = "ResourcesFlateDecodeMediaBox";
    const std::string enders[] = {
        " ", "\n", "\r\n", "/", "[", "<", "(", "1", "#", "_", "\x80", "\xFF", std::string(1, '\0')};
    const std::string afterSpace[] = {"/", "[", "2", " ", "\t", "\r", "\n", "x"};
    for (size_t size = 0; size <= 17; ++size)
        for (const std::string& ender : enders)
            for (const std::string& next : afterSpace) {
                // Padding on both sides of the 17 bytes the reader needs.
                const std::string full =
                    letters.substr(0, size) + ender + next + " 0 R /Next 1 0 R>>";
                for (size_t cut = 0; cut <= full.size(); ++cut) {
                    const std::string text = full.substr(0, cut);
                    SCOPED_TRACE(testing::Escape(text));
                    CPDFLexer fast = MakeLexer(text), general = MakeLexer(text);
                    std::string_view token, expected;
                    bool atByte = false;
                    if (!fast.ReadLettersInPlace(token, atByte)) {
                        EXPECT_EQ(fast.m_nPos, 0);
                        EXPECT_FALSE(fast.m_bEOF);
                        // Refused only where the letters need more than two words, where the
                        // data end within reach, or where the run is not letters alone.
                        const bool lettersAlone =
                            size >= 1 && size <= 15 && EndsPDFToken(static_cast<uint8_t>(ender[0]));
                        EXPECT_TRUE(!lettersAlone || text.size() < 17);
                        continue;
                    }
                    ASSERT_TRUE(general.ReadRegularInPlace(expected));
                    EXPECT_EQ(token, expected);
                    EXPECT_EQ(token.data(), expected.data());
                    // The space passed over, if any, is what SkipWhite passes; then both agree
                    // on whether a byte follows, on the position and on the end of the data.
                    const int32_t before = fast.m_nPos;
                    const bool more = general.SkipWhiteInData();
                    EXPECT_EQ(atByte, more && general.m_nPos == before);
                    EXPECT_EQ(fast.SkipWhiteInData(), more);
                    EXPECT_EQ(fast.m_nPos, general.m_nPos);
                    EXPECT_EQ(fast.m_bEOF, general.m_bEOF);
                }
            }
    // A lexer at the end of its data reads nothing, even with bytes in reach.
    const std::string text = "Type /Page /Parent 4 0 R";
    CPDFLexer ended = MakeLexer(text);
    ended.m_bEOF = true;
    std::string_view token;
    bool atByte = false;
    EXPECT_FALSE(ended.ReadLettersInPlace(token, atByte));
    EXPECT_EQ(ended.m_nPos, 0);
}

TEST(Lexer, NullBufferWithBytesToReadThrows) {
    CPDFLexer lexer(nullptr, 4);
    EXPECT_TRUE(ThrowsPDF(PDF_PARSE, [&] { lexer.GetChar(); }));
}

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
        int32_t value = -12345;
        EXPECT_EQ(ParseLong(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -12345);
    }
}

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
