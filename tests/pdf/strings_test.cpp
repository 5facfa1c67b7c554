#include "pdf/strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_test_support.h"

namespace vellumine {
namespace {

using testing::Escape;

// The readers step by step, one GetChar at a time, as the rules for the two string forms say:
// the references the fast readers must agree with on every input.
void StepLiteralString(CPDFLexer& lexer, CTextBuffer& bytes) {
    bytes.clear();
    int depth = 1;
    bool escape = false;
    for (;;) {
        int c = lexer.GetChar();
        if (c < 0) ThrowPDFException(PDF_PARSE);
        if (escape) {
            escape = false;
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int k = 0; k < 2; ++k) {
                    int d = lexer.GetChar();
                    if (d >= '0' && d <= '7') {
                        value = value * 8 + (d - '0');
                    } else {
                        if (d >= 0) lexer.UngetChar();
                        break;
                    }
                }
                bytes.push_back(static_cast<char>(value & 0xFF));
            } else {
                const std::string named = "n\nr\rt\tb\bf\f";
                const size_t at = named.find(static_cast<char>(c));
                bytes.push_back(at != std::string::npos && at % 2 == 0 ? named[at + 1]
                                                                       : static_cast<char>(c));
            }
            continue;
        }
        if (c == '\\') {
            escape = true;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return;
        }
        bytes.push_back(static_cast<char>(c));
    }
}

int StepHexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StepHexString(CPDFLexer& lexer, CTextBuffer& bytes) {
    bytes.clear();
    int c = lexer.GetChar();
    if (c == '>') return true;
    for (;;) {
        const int high = StepHexValue(c);
        if (high < 0) return false;
        c = lexer.GetChar();
        if (c == '>') {
            bytes.push_back(static_cast<char>(high * 16));
            return true;
        }
        const int low = StepHexValue(c);
        if (low < 0) return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
        c = lexer.GetChar();
        if (c == '>') return true;
    }
}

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
        lexer.m_nPos = pos;
        return lexer;
    }

  private:
    size_t m_size;
    std::unique_ptr<uint8_t[]> m_bytes;
};

// How one reader ends on data from pos: its outcome, the position and end-of-data flag it
// leaves, and the bytes it read (only when it read a string: after a failure they are
// unspecified). bytes starts out holding other bytes, which the reader must drop.
template <class Reader>
std::string Run(Reader read, const ExactBuffer& buffer, int32_t pos) {
    CPDFLexer lexer = buffer.Lexer(pos);
    CTextBuffer bytes("left over");
    bool ok = true;
    const std::string outcome = test::ProgramOutcome([&] { ok = read(lexer, bytes); });
    std::string out = outcome + (ok ? "" : " false") + " @" + std::to_string(lexer.m_nPos) +
                      (lexer.m_bEOF ? " eof" : "");
    if (outcome == test::kOk && ok) out += " " + Escape(bytes);
    return out;
}

std::string RunLiteral(const ExactBuffer& buffer, int32_t pos) {
    return Run(
        [](CPDFLexer& l, CTextBuffer& b) {
            ParseLiteralString(l, b);
            return true;
        },
        buffer, pos);
}
std::string StepLiteral(const ExactBuffer& buffer, int32_t pos) {
    return Run(
        [](CPDFLexer& l, CTextBuffer& b) {
            StepLiteralString(l, b);
            return true;
        },
        buffer, pos);
}
std::string RunHex(const ExactBuffer& buffer, int32_t pos) {
    return Run(ParseHexString, buffer, pos);
}
std::string StepHex(const ExactBuffer& buffer, int32_t pos) {
    return Run(StepHexString, buffer, pos);
}

// The body (after the opening byte) after a prefix of each length from 0 to 31, so that it
// starts at every offset of a 16-byte vector and crosses their boundaries, followed by a tail,
// and also cut at every length (or, for a long body, only just before its end): both readers
// must end alike, the fast one reading no byte outside the data.
template <class Fast, class Step>
void ExpectAlike(Fast fast, Step step, const std::string& body, const std::string& tail,
                 bool everyCut = true) {
    for (size_t prefix = 0; prefix < 32; ++prefix) {
        const std::string whole = std::string(prefix, 'p') + body + tail;
        std::vector<size_t> cuts = {prefix + body.size() - 1, whole.size()};
        if (everyCut)
            for (size_t cut = prefix; cut < prefix + body.size(); ++cut)
                cuts.push_back(cut);
        for (size_t cut : cuts) {
            const ExactBuffer buffer(std::string_view(whole).substr(0, cut));
            const auto pos = static_cast<int32_t>(prefix);
            const std::string expected = step(buffer, pos);
            const std::string actual = fast(buffer, pos);
            if (actual != expected) {
                ADD_FAILURE() << "body " << Escape(body) << " after " << prefix << " bytes, cut at "
                              << cut << ": " << actual << ", expected " << expected;
                return;
            }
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
    for (const std::string& body : bodies) {
        ExpectAlike(RunLiteral, StepLiteral, body, " Tj ET");
    }
}

// The bodies of the table above, which PlainLiteralLength must judge as the step reader reads
// them: a string it measures reads as its bytes as they stand, ending just after them; any
// other holds a backslash where the step reader reads it, or runs to the end.
const std::vector<std::string> kLiteralBodies = {
    ")",
    "abc)",
    "\\n\\r)",
    "a(b)c)",
    "((()))x)",
    "((a)",
    "(\\))",
    "\\())",
    "a(b)\\)c)",
    "0123456789abcdef(0123456789abcde)0123456789abcdefg\\)h)",
    "x(y" + std::string(15, 'z') + ")" + std::string(16, 'w') + ")",
    std::string("a\rb\nc\0d\x80\xff)", 11),
    std::string(40, 'a') + ")",
    std::string(40, 'a') + "\\)",
    // Stops past the widest step, in its second half and at its last byte.
    std::string(70, 'a') + "(" + std::string(20, 'b') + ")" + std::string(30, 'c') + ")",
    std::string(95, 'a') + "\\)" + std::string(33, 'd') + ")",
    std::string(63, 'a') + ")",
};

TEST(LiteralString, PlainLengthAgreesWithTheStepByStepReader) {
    ASSERT_STREQ(LiteralKernels().front().m_pName, "portable");
    for (const std::string& body : kLiteralBodies) {
        for (size_t prefix = 0; prefix < 32; ++prefix) {
            const std::string whole = std::string(prefix, 'p') + body + " Tj";
            for (size_t cut = prefix; cut <= whole.size(); ++cut) {
                const ExactBuffer buffer(std::string_view(whole).substr(0, cut));
                const auto pos = static_cast<int32_t>(prefix);
                CPDFLexer lexer = buffer.Lexer(pos);
                const std::string step = StepLiteral(buffer, pos);
                const std::string where = "body " + Escape(body) + " after " +
                                          std::to_string(prefix) + ", cut at " +
                                          std::to_string(cut);
                // Every kernel this processor runs gives the length PlainLiteralLength gives.
                const int32_t n = PlainLiteralLength(lexer.m_pData, pos, lexer.m_nLength);
                for (const CLiteralKernel& kernel : LiteralKernels())
                    EXPECT_EQ(kernel.m_pLength(lexer.m_pData, pos, lexer.m_nLength), n)
                        << kernel.m_pName << ", " << where;
                if (n >= 0) {
                    const std::string bytes = whole.substr(prefix, static_cast<size_t>(n));
                    EXPECT_EQ(step, "ok @" + std::to_string(pos + n + 1) + " " + Escape(bytes))
                        << where;
                    EXPECT_EQ(bytes.find('\\'), std::string::npos) << where;
                } else if (step.rfind(test::kOk, 0) == 0) {
                    // A string the step reader reads whole holds a backslash on its way; one
                    // that runs to the end fails there.
                    const auto stop = static_cast<size_t>(std::stoi(step.substr(4)));
                    EXPECT_NE(whole.substr(prefix, stop - prefix).find('\\'), std::string::npos)
                        << where << ": " << step;
                }
            }
        }
    }
}

TEST(LiteralString, AppendingKeepsTheBytesBefore) {
    // The appending readers add the string's bytes to what is there, as the reading ones
    // give them.
    const ExactBuffer literal("(a\\(b\\)c) Tj");
    CPDFLexer l1 = literal.Lexer(1);
    CTextBuffer bytes("kept");
    AppendLiteralString(l1, bytes);
    EXPECT_EQ(bytes, "kepta(b)c");
    EXPECT_EQ(l1.m_nPos, 9);
    // The last past the reader's own chunk.
    for (const std::string& hex : {std::string("<4142>"), std::string("<414>"), std::string("<>"),
                                   "<" + Repeat("4a", 600) + ">"}) {
        const ExactBuffer buffer(hex);
        CPDFLexer read = buffer.Lexer(1);
        CTextBuffer alone;
        ASSERT_TRUE(ParseHexString(read, alone)) << hex;
        CPDFLexer appended = buffer.Lexer(1);
        CTextBuffer more("kept");
        EXPECT_TRUE(AppendHexString(appended, more)) << hex;
        EXPECT_EQ(more, "kept" + std::string(alone)) << hex;
        EXPECT_EQ(appended.m_nPos, read.m_nPos) << hex;
    }
}

TEST(LiteralString, LongStringsAreReadWhole) {
    // Past the reader's own chunk: a plain run, and escapes and nesting throughout.
    const std::string plain(5000, 'q');
    ExpectAlike(RunLiteral, StepLiteral, plain + ")", " Tj", false);
    std::string mixed, expected;
    for (int i = 0; i < 300; ++i) {
        const std::string run(static_cast<size_t>(i % 19), static_cast<char>('a' + i % 26));
        mixed += run + "\\" + std::to_string(i % 8) + "(" + run + "\\)";
        expected += run + static_cast<char>(i % 8) + "(" + run + ")";
    }
    // Each "(" above nests a level, closed here after the string's own.
    mixed += std::string(301, ')');
    expected += std::string(300, ')');
    ExpectAlike(RunLiteral, StepLiteral, mixed, "x", false);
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
    const ExactBuffer open("(a(b)c");
    EXPECT_EQ(RunLiteral(open, 1), test::kParse + " @6 eof");
    const ExactBuffer escapeAtEnd("(ab\\");
    EXPECT_EQ(RunLiteral(escapeAtEnd, 1), test::kParse + " @4 eof");
    const ExactBuffer octalAtEnd("(\\12");
    EXPECT_EQ(RunLiteral(octalAtEnd, 1), test::kParse + " @4 eof");
    const ExactBuffer octal("(\\0123\\400\\9)");
    EXPECT_EQ(RunLiteral(octal, 1), "ok @13 \\x0A3\\x009");
}

TEST(LiteralString, LexerWithNothingToRead) {
    // A lexer already at its end, or whose flag says so, or without a buffer while bytes are
    // said to remain: the string is unterminated, as GetChar says.
    const ExactBuffer buffer("(abc)");
    CPDFLexer ended = buffer.Lexer(1);
    ended.m_bEOF = true;
    CTextBuffer bytes;
    EXPECT_TRUE(testing::ThrowsPDF(PDF_PARSE, [&] { ParseLiteralString(ended, bytes); }));
    EXPECT_EQ(ended.m_nPos, 1);
    CPDFLexer noBuffer(nullptr, 5);
    EXPECT_TRUE(testing::ThrowsPDF(PDF_PARSE, [&] { ParseLiteralString(noBuffer, bytes); }));
    EXPECT_FALSE(noBuffer.m_bEOF);
    CPDFLexer empty(nullptr, 0);
    EXPECT_TRUE(testing::ThrowsPDF(PDF_PARSE, [&] { ParseLiteralString(empty, bytes); }));
    EXPECT_TRUE(empty.m_bEOF);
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
    // Runs of every length up to three vectors, even and odd, ended well and badly.
    for (size_t n = 0; n <= 48; ++n) {
        std::string run;
        for (size_t i = 0; i < n; ++i)
            run += digits[(i * 7) % digits.size()];
        bodies.push_back(run + ">");
        bodies.push_back(run + "x>");
        bodies.push_back(run + " >");
    }
    for (const std::string& body : bodies) {
        ExpectAlike(RunHex, StepHex, body, " Tj ET");
    }
}

TEST(HexString, EveryByteIsJudgedAtEveryPlace) {
    // Each byte value at each place of a run longer than the widest step (64 digits), after
    // digits of both cases: the bytes just outside the digit ranges, those that fold onto them
    // by case (0x10 to 0x19 become digits when bit 5 is set) or by the high bit, and the zero
    // byte.
    const std::string head = "0a1B2c3D4e5F6789";
    for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < 72; ++at) {
            std::string body = head + head + head + head + head;
            body[at] = static_cast<char>(c);
            body.resize(72);
            body += "> Tj ET";
            const ExactBuffer buffer("<" + body);
            const std::string expected = StepHex(buffer, 1);
            const std::string actual = RunHex(buffer, 1);
            if (actual != expected) {
                ADD_FAILURE() << "byte " << c << " at " << at << ": " << actual << ", expected "
                              << expected;
                return;
            }
        }
    }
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
    // Sixteen digits and more decode lane by lane.
    const ExactBuffer wide("<000102030405060708090A0B0C0D0E0F10fF>");
    EXPECT_EQ(RunHex(wide, 1),
              "ok @38 \\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x09\\x0A\\x0B\\x0C\\x0D"
              "\\x0E\\x0F\\x10\\xFF");
}

TEST(HexString, LongStringsAreReadWhole) {
    // Past the reader's chunk, ended evenly, oddly and badly far into the string.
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
        EXPECT_EQ(RunHex(buffer, 1), StepHex(buffer, 1)) << Escape(end);
    }
}

// Every kernel against pairs counted one by one: runs of digits of both cases of each length
// up to three wide vectors, whole or with a byte that is not a digit (those just outside the
// ranges, and the string's own end) at each place. The data and the room for the bytes are
// allocations of exactly their size, so that the sanitizer build sees a kernel reading or
// writing past either.
TEST(HexString, EveryKernelDecodesTheSamePairs) {
    const auto kernels = HexKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_STREQ(kernels.front().m_pName, "scalar");
    const std::string digits = "0123456789abcdefABCDEF";
    const std::string others = std::string("/:@G`g> \x00\x80\xB0\xC1", 12);
    for (const CHexKernel& kernel : kernels) {
        for (size_t n = 0; n <= 100; ++n) {
            for (size_t at = 0; at <= n; ++at) {
                const char other = others[(n + at) % others.size()];
                std::string data;
                for (size_t i = 0; i < n; ++i)
                    data += i == at ? other : digits[(i * 5 + n) % digits.size()];
                size_t pairs = 0;
                std::string expected;
                while (2 * pairs + 2 <= n && at != 2 * pairs && at != 2 * pairs + 1) {
                    expected += static_cast<char>(StepHexValue(data[2 * pairs]) * 16 +
                                                  StepHexValue(data[2 * pairs + 1]));
                    ++pairs;
                }
                const auto input = std::make_unique<uint8_t[]>(n);
                std::copy(data.begin(), data.end(), input.get());
                const auto out = std::make_unique<char[]>(n / 2);
                const size_t decoded = kernel.m_pDecode(input.get(), n, out.get());
                ASSERT_EQ(decoded, pairs) << kernel.m_pName << ", " << Escape(data);
                EXPECT_EQ(std::string(out.get(), decoded), expected)
                    << kernel.m_pName << ", " << Escape(data);
            }
        }
    }
}

TEST(HexString, LexerWithNothingToRead) {
    const ExactBuffer buffer("<41>");
    CPDFLexer ended = buffer.Lexer(1);
    ended.m_bEOF = true;
    CTextBuffer bytes;
    EXPECT_FALSE(ParseHexString(ended, bytes));
    EXPECT_EQ(ended.m_nPos, 1);
    CPDFLexer noBuffer(nullptr, 5);
    EXPECT_TRUE(testing::ThrowsPDF(PDF_PARSE, [&] { ParseHexString(noBuffer, bytes); }));
}

}  // namespace
}  // namespace vellumine
