#include "pdf/strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_test_support.h"
#include "support/step_readers.h"

namespace vellumine {
namespace {

using testing::Escape;

using test::StepHexString;
using test::StepHexValue;
using test::StepLiteralString;

// A buffer of exactly these bytes on the heap, so that the sanitizer build sees a read one
// byte past the end (a std::string would have its terminating zero there).
class ExactBuffer {
  public:
    explicit ExactBuffer(std::string_view bytes)
        : m_size(bytes.size()), m_bytes(new uint8_t[bytes.size() ? bytes.size() : 1]) {
        std::copy(bytes.begin(), bytes.end(), m_bytes.get());
    }
    CPDFLexer Lexer(int32_t pos) const {
        CPDFLexer lexer(m_bytes.get(), static_cast<int32_t>(m_size));
        lexer.MoveTo(pos, false);
        return lexer;
    }

  private:
    size_t m_size;
    std::unique_ptr<uint8_t[]> m_bytes;
};

// How one reader ends on data from pos (support/step_readers.h).
using Ending = test::CStringReading;

template <class Reader>
Ending Run(Reader read, const ExactBuffer& buffer, int32_t pos) {
    return test::ReadStringWith(read, buffer.Lexer(pos));
}

Ending ReadLiteral(const ExactBuffer& buffer, int32_t pos) {
    return Run(ParseLiteralString, buffer, pos);
}
Ending StepLiteral(const ExactBuffer& buffer, int32_t pos) {
    return Run(StepLiteralString, buffer, pos);
}
Ending ReadHex(const ExactBuffer& buffer, int32_t pos) {
    return Run(ParseHexString, buffer, pos);
}
Ending StepHex(const ExactBuffer& buffer, int32_t pos) {
    return Run(StepHexString, buffer, pos);
}

std::string RunLiteral(const ExactBuffer& buffer, int32_t pos) {
    return ReadLiteral(buffer, pos).Text();
}
std::string RunHex(const ExactBuffer& buffer, int32_t pos) {
    return ReadHex(buffer, pos).Text();
}

// The inputs on which the reader left the end-of-data flag otherwise than the step reader,
// gathered over a test so that one report names them.
class FlagDifferences {
  public:
    void Add(const std::string& input, const Ending& actual, const Ending& expected) {
        const auto cut = [](const std::string& text) {
            return text.size() <= 60 ? text : text.substr(0, 60) + "...";
        };
        if (m_nCount++ < 5)
            m_examples += "\n  " + cut(input) + ": " + cut(actual.Text()) + ", expected " +
                          cut(expected.Text());
    }
    ~FlagDifferences() {
        EXPECT_EQ(m_nCount, 0) << "inputs on which the end-of-data flag differs from the step "
                                  "reader's, the first of them:"
                               << m_examples;
    }

  private:
    int m_nCount = 0;
    std::string m_examples;
};

// The body (after the opening byte) at the start of the data and after other bytes, followed
// by a tail, and also cut at every length up to the body's end (or, for a long body, only just
// before its end): both readers must end alike, the one under test reading no byte outside the
// data. A difference in the end-of-data flag alone is gathered in flags; any other ends the
// body's comparison.
template <class Fast, class Step>
void ExpectAlike(Fast fast, Step step, const std::string& body, const std::string& tail,
                 FlagDifferences& flags, bool everyCut = true) {
    for (size_t prefix : {0, 1, 5}) {
        const std::string whole = std::string(prefix, 'p') + body + tail;
        std::vector<size_t> cuts = {prefix + body.size() - 1, prefix + body.size(), whole.size()};
        if (everyCut)
            for (size_t cut = prefix; cut < prefix + body.size(); ++cut)
                cuts.push_back(cut);
        for (size_t cut : cuts) {
            const ExactBuffer buffer(std::string_view(whole).substr(0, cut));
            const auto pos = static_cast<int32_t>(prefix);
            const Ending expected = step(buffer, pos);
            const Ending actual = fast(buffer, pos);
            const std::string where = "body " + Escape(body) + " after " + std::to_string(prefix) +
                                      " bytes, cut at " + std::to_string(cut);
            if (actual.WithoutFlag() != expected.WithoutFlag()) {
                ADD_FAILURE() << where << ": " << actual.Text() << ", expected " << expected.Text();
                return;
            }
            if (actual.atEnd != expected.atEnd) flags.Add(where, actual, expected);
        }
    }
}

std::string Repeat(std::string_view unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

TEST(LiteralString, AgreesWithTheStepByStepReader) {
    const std::vector<std::string> bodies = {
        ")",
        "abc)",
        // Every escape: named, octal of one to three digits (and a fourth digit after them),
        // values past 255, a non-octal digit, line ends after the backslash, unknown ones.
        "\\n\\r\\t\\b\\f)",
        "\\(\\)\\\\)",
        "\\1\\12\\123\\1234\\8\\08\\400\\777\\0)",
        "a\\7)",
        "\\\r\\\n\\\r\nx)",
        "\\q\\ \\\x80\\\xff\\\x00)",
        std::string("\\\x00z)", 4),
        // Raw line ends, zero bytes and bytes from 128 on are kept as they stand.
        std::string("a\rb\nc\r\nd\0e\x80\xfe\xff)", 14),
        // Nesting, balanced and not.
        "a(b)c)",
        "((()))x)",
        "((a)",
        "(\\))",
        "\\())",
        // Parentheses and backslashes at every distance from each other.
        "0123456789abcdef(0123456789abcde)0123456789abcdefg\\)h)",
        "x(y" + std::string(15, 'z') + "\\)" + std::string(16, 'w') + ")" + std::string(17, 'v') +
            ")",
        std::string(40, 'a') + ")",
    };
    FlagDifferences flags;
    for (const std::string& body : bodies) {
        ExpectAlike(ReadLiteral, StepLiteral, body, " Tj ET", flags);
    }
}

TEST(LiteralString, LongStringsAreReadWhole) {
    // A text grows as it is read: a long plain run, and escapes and nesting throughout.
    FlagDifferences flags;
    const std::string plain(5000, 'q');
    ExpectAlike(ReadLiteral, StepLiteral, plain + ")", " Tj", flags, false);
    std::string mixed, expected;
    for (int i = 0; i < 300; ++i) {
        const std::string run(static_cast<size_t>(i % 19), static_cast<char>('a' + i % 26));
        mixed += run + "\\" + std::to_string(i % 8) + "(" + run + "\\)";
        expected += run + static_cast<char>(i % 8) + "(" + run + ")";
    }
    // Each "(" above nests a level, closed here after the string's own.
    mixed += std::string(301, ')');
    expected += std::string(300, ')');
    ExpectAlike(ReadLiteral, StepLiteral, mixed, "x", flags, false);
    const ExactBuffer buffer(mixed);
    EXPECT_EQ(RunLiteral(buffer, 0),
              "ok @" + std::to_string(mixed.size()) + " " + Escape(expected));
}

TEST(LiteralString, EndsAtTheClosingParenthesis) {
    // Pinned outcomes, where they matter most: the position after ")", the end-of-data flag
    // only when the string runs out, and what was read.
    const ExactBuffer buffer("(a\\(b\\)c) Tj");
    EXPECT_EQ(RunLiteral(buffer, 1), "ok @9 a(b)c");
    const ExactBuffer atEnd("(a(b)c)");
    EXPECT_EQ(RunLiteral(atEnd, 1), "ok @7 a(b)c");
    const std::string unterminated = test::Because(test::kParse, "string: unterminated");
    const ExactBuffer open("(a(b)c");
    EXPECT_EQ(RunLiteral(open, 1), unterminated + " @6 eof");
    const ExactBuffer escapeAtEnd("(ab\\");
    EXPECT_EQ(RunLiteral(escapeAtEnd, 1), unterminated + " @4 eof");
    const ExactBuffer octalAtEnd("(\\12");
    EXPECT_EQ(RunLiteral(octalAtEnd, 1), unterminated + " @4 eof");
    const ExactBuffer octal("(\\0123\\400\\9)");
    EXPECT_EQ(RunLiteral(octal, 1), "ok @13 \\x0A3\\x009");
}

TEST(LiteralString, LexerWithNothingToRead) {
    // A lexer whose flag says it reached the end, or one over nothing: the string is
    // unterminated. Without a buffer while bytes are said to remain, the read fails as GetChar
    // fails.
    const ExactBuffer buffer("(abc)");
    // Read to the end and stepped back: the flag stays set with a byte left.
    CPDFLexer ended = buffer.Lexer(5);
    EXPECT_EQ(ended.GetChar(), -1);
    ended.UngetChar();
    ASSERT_TRUE(ended.AtEnd());
    CTextBuffer bytes;
    EXPECT_TRUE(testing::ThrowsPDF(PDF_PARSE, "string: unterminated",
                                   [&] { ParseLiteralString(ended, bytes); }));
    EXPECT_EQ(ended.Pos(), 4);
    CPDFLexer noBuffer(nullptr, 5);
    EXPECT_TRUE(testing::ThrowsPDF(PDF_PARSE, "lexer: no data",
                                   [&] { ParseLiteralString(noBuffer, bytes); }));
    EXPECT_FALSE(noBuffer.AtEnd());
    CPDFLexer empty(nullptr, 0);
    EXPECT_TRUE(testing::ThrowsPDF(PDF_PARSE, "string: unterminated",
                                   [&] { ParseLiteralString(empty, bytes); }));
    EXPECT_TRUE(empty.AtEnd());
}

TEST(HexString, AgreesWithTheStepByStepReader) {
    const std::string digits = "0123456789abcdefABCDEF";
    std::vector<std::string> bodies = {
        ">",
        "41>",
        "414>",
        "4a4B>",
        "00ff00>",
        digits + ">",
        digits + "0>",
        Repeat(digits, 5) + ">",
        Repeat(digits, 5) + "1>",
        // Malformed: white space, a bad byte, a second ">" needed, digits to the end.
        "41 42>",
        "4 1>",
        "41\n>",
        "4g>",
        "<",
        std::string(33, '7'),
    };
    // Runs of every length up to 48 digits, even and odd, ended well and badly.
    for (size_t n = 0; n <= 48; ++n) {
        std::string run;
        for (size_t i = 0; i < n; ++i)
            run += digits[(i * 7) % digits.size()];
        bodies.push_back(run + ">");
        bodies.push_back(run + "x>");
        bodies.push_back(run + " >");
    }
    FlagDifferences flags;
    for (const std::string& body : bodies) {
        ExpectAlike(ReadHex, StepHex, body, " Tj ET", flags);
    }
}

TEST(HexString, EveryByteIsJudgedAtEveryPlace) {
    // Each byte value in place of the first or the second digit of a pair, and in place of the
    // closing bracket: only the digits of both cases, and ">" where a pair may end, are taken.
    const std::string body = "0a1B> Tj";
    for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at <= 4; ++at) {
            std::string text = "<" + body;
            text[1 + at] = static_cast<char>(c);
            const ExactBuffer buffer(text);
            const std::string expected = StepHex(buffer, 1).Text();
            const std::string actual = ReadHex(buffer, 1).Text();
            if (actual != expected) {
                ADD_FAILURE() << "byte " << c << " at " << at << ": " << actual << ", expected "
                              << expected;
                return;
            }
        }
    }
    // The table holds both outcomes for every place.
    EXPECT_EQ(RunHex(ExactBuffer("<0a1B> Tj"), 1), "ok @6 \\x0A\\x1B");
    EXPECT_EQ(RunHex(ExactBuffer("<0a1G> Tj"), 1), "ok false @5");
}

TEST(HexString, PinnedOutcomes) {
    const ExactBuffer hello("<48656C6C6F> Tj");
    EXPECT_EQ(RunHex(hello, 1), "ok @12 Hello");
    const ExactBuffer odd("<414>");
    EXPECT_EQ(RunHex(odd, 1), "ok @5 A@");
    const ExactBuffer empty("<>");
    EXPECT_EQ(RunHex(empty, 1), "ok @2 ");
    // Failures stand after the byte that was refused, or at the end with the flag set.
    const ExactBuffer spaced("<41 42>");
    EXPECT_EQ(RunHex(spaced, 1), "ok false @4");
    const ExactBuffer cut("<4142");
    EXPECT_EQ(RunHex(cut, 1), "ok false @5 eof");
    const ExactBuffer wide("<000102030405060708090A0B0C0D0E0F10fF>");
    EXPECT_EQ(RunHex(wide, 1),
              "ok @38 \\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0A\\x0B\\x0C\\x0D"
              "\\x0E\\x0F\\x10\\xFF");
}

TEST(HexString, LongStringsAreReadWhole) {
    // Ended evenly, oddly and badly far into the string.
    std::string run, bytes;
    for (int i = 0; i < 3000; ++i) {
        const char pair[] = {"0123456789ABCDEF"[i % 16], "fedcba9876543210"[(i / 16) % 16], 0};
        run += pair;
        bytes += static_cast<char>(StepHexValue(pair[0]) * 16 + StepHexValue(pair[1]));
    }
    const ExactBuffer even("<" + run + ">");
    EXPECT_EQ(RunHex(even, 1), "ok @" + std::to_string(run.size() + 2) + " " + Escape(bytes));
    for (const std::string& end : {std::string("7>"), std::string(" >"), std::string("")}) {
        const ExactBuffer buffer("<" + run + end);
        EXPECT_EQ(RunHex(buffer, 1), StepHex(buffer, 1).Text()) << Escape(end);
    }
}

TEST(HexString, LexerWithNothingToRead) {
    const ExactBuffer buffer("<41>");
    // Read to the end and stepped back: the flag stays set with a byte left.
    CPDFLexer ended = buffer.Lexer(4);
    EXPECT_EQ(ended.GetChar(), -1);
    ended.UngetChar();
    ASSERT_TRUE(ended.AtEnd());
    CTextBuffer bytes;
    EXPECT_FALSE(ParseHexString(ended, bytes));
    EXPECT_EQ(ended.Pos(), 3);
    CPDFLexer noBuffer(nullptr, 5);
    EXPECT_TRUE(
        testing::ThrowsPDF(PDF_PARSE, "lexer: no data", [&] { ParseHexString(noBuffer, bytes); }));
    CPDFLexer empty(nullptr, 0);
    EXPECT_FALSE(ParseHexString(empty, bytes));
    EXPECT_TRUE(empty.AtEnd());
}

}  // namespace
}  // namespace vellumine
