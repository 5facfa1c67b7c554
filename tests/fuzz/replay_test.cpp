// Replays the fuzz targets' seed corpus and every regression input the fuzzers found, in the
// ordinary test run (and so under the sanitizers in the sanitizer build).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fonts/truetype_builder.h"
#include "fuzz/harness.h"
#include "pdf/strings.h"
#include "support/sanitizers.h"

namespace vellumine {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Each input must end, with the tool's own handling of whatever it finds, well within the time a
// user would wait; the sanitizer build is slower.
constexpr auto kPerInput = std::chrono::seconds(kAddressSanitizer ? 10 : 2);

using Runner = std::function<void(const uint8_t*, size_t)>;

// Runs run on every seed of the fuzz target, in fuzz/corpus/<target>, and on every regression
// input, in fuzz/regressions/<target>.
void ReplayTarget(const std::string& target, const Runner& run) {
    size_t replayed = 0;
    for (const char* dir : {"fuzz/corpus", "fuzz/regressions"}) {
        const fs::path root = fs::path(VELLUMINE_SOURCE_DIR) / dir / target;
        ASSERT_TRUE(fs::is_directory(root)) << root;
        for (const auto& entry : fs::directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = ReadAll(entry.path());
            const auto start = std::chrono::steady_clock::now();
            run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            EXPECT_LT(std::chrono::steady_clock::now() - start, kPerInput) << entry.path();
            ++replayed;
        }
    }
    // The seed corpus is never empty: finding nothing means the runner looked in the wrong place.
    EXPECT_GT(replayed, 0u);
}

TEST(FuzzReplay, DocumentCorpusAndRegressions) {
    ReplayTarget("document", fuzz::RunDocument);
}

TEST(FuzzReplay, ContentCorpusAndRegressions) {
    ReplayTarget("content", fuzz::RunContent);
}

// libdeflate's inflate and zlib's end the same way on every input, apart from the one kind of
// difference CompareInflaters accepts.
TEST(FuzzReplay, InflateCorpusAndRegressions) {
    ReplayTarget("inflate", [](const uint8_t* data, size_t size) {
        const fuzz::InflateComparison c = fuzz::CompareInflaters(data, size);
        EXPECT_NE(c.kind, fuzz::InflateComparison::kDifferent) << c.detail;
    });
}

TEST(FuzzReplay, ToUnicodeCorpusAndRegressions) {
    ReplayTarget("to_unicode", fuzz::RunToUnicode);
}

TEST(FuzzReplay, TrueTypeCorpusAndRegressions) {
    ReplayTarget("truetype", fuzz::RunTrueType);
}

// Each fast path ends as its general reader does on every seed and regression input.
TEST(FuzzReplay, ReadersCorpusAndRegressions) {
    ReplayTarget("readers", [](const uint8_t* data, size_t size) {
        EXPECT_EQ(fuzz::CompareReaders(data, size), "");
    });
}

// The first decoded text of a record in RunToUnicode's or RunTrueType's result, cut to size
// units: for one-byte codes every byte value in order, for two-byte codes every code below
// 1024 in order.
std::string FirstDecoded(const std::string& result, const std::string& label, size_t size) {
    const size_t at = result.find(label + ": ");
    if (at == std::string::npos) return "no record " + label;
    return result.substr(at + label.size() + 2, size);
}

TEST(FuzzHarness, ToUnicodeInputIsTheCodeMapOfEveryRecord) {
    // The input maps code 0x41 to a spade and code 0x42 to X, whether written as one byte or two:
    // the Symbol records take the spade as the Symbol font's code 0xAA, the others write its low
    // byte 0x60.
    const std::string cmap = "beginbfchar <41> <2660> <0042> <0058> endbfchar";
    const std::string result =
        fuzz::RunToUnicode(reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size());
    for (const std::string label : {"one-byte", "one-byte suits", "two-byte", "two-byte suits"}) {
        const char spade = label.ends_with("suits") ? '\xAA' : '\x60';
        if (label.starts_with("one-byte")) {
            std::string expected;
            for (int c = 0; c < 256; ++c)
                expected += c == 0x41 ? spade : c == 0x42 ? 'X' : static_cast<char>(c);
            EXPECT_EQ(FirstDecoded(result, label, 257), expected + "|") << label;
        } else {
            EXPECT_EQ(FirstDecoded(result, label, 0x44).substr(0x40),
                      std::string("@") + spade + "XC")
                << label;
        }
    }
    // A program the reader refuses fails the font, as it fails the page's font.
    const std::string bad = "beginbfchar <414243> <0058> endbfchar";
    EXPECT_NE(fuzz::RunToUnicode(reinterpret_cast<const uint8_t*>(bad.data()), bad.size())
                  .find("one-byte: font failed (ToUnicode: code length)"),
              std::string::npos);
}

TEST(FuzzHarness, TrueTypeInputLoadsAndIsTheFontFileOfSimpleFonts) {
    const std::vector<uint8_t> program = test::TrueTypeBuilder()
                                             .Add("cmap", test::CMapTable({{1, 0, 0}, {3, 1, 4}}))
                                             .Add("maxp", test::MaxpTable(12))
                                             .Build();
    const std::string result = fuzz::RunTrueType(program.data(), program.size());
    EXPECT_TRUE(result.starts_with("loaded 12\n")) << result.substr(0, 20);
    EXPECT_NE(result.find("1/0/0 3/1/4 \n"), std::string::npos);
    // Through ToUnicode A is X; through Differences A is a club (0xA7 in the Symbol font's codes);
    // without a code map an embedded font's show fails.
    EXPECT_EQ(FirstDecoded(result, "ToUnicode", 0x43).substr(0x40), "@XB");
    EXPECT_EQ(FirstDecoded(result, "Differences", 0x43).substr(0x40), "@\xA7\xA8");
    EXPECT_EQ(FirstDecoded(result, "no code map", 2), "!|");
    // A program that does not load is only read for its table data.
    const std::string none = "true";
    const std::string unloaded =
        fuzz::RunTrueType(reinterpret_cast<const uint8_t*>(none.data()), none.size());
    EXPECT_TRUE(unloaded.starts_with("not loaded\n"));
    EXPECT_EQ(unloaded.find("ToUnicode: "), std::string::npos);
}

TEST(FuzzHarness, StringReadersThatDifferAreReported) {
    // Readers that go wrong in one way each: the comparison names the form, the place and both
    // endings.
    const auto literalDropsALastByte = [](CPDFLexer& lexer, CTextBuffer& bytes) {
        const std::string_view read = ParseLiteralString(lexer, bytes);
        return read.empty() ? read : read.substr(0, read.size() - 1);
    };
    const auto hexStopsShort = [](CPDFLexer& lexer, CTextBuffer& bytes) {
        const bool ok = ParseHexString(lexer, bytes);
        lexer.UngetChar();
        return ok;
    };
    const std::string input = "(ab) Tj <41> Tj";
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    EXPECT_EQ(fuzz::CompareStringReaders(data, input.size()), "");
    // From the start the string nests and runs to the end for both; after the "(" it is read.
    EXPECT_EQ(fuzz::CompareStringReaders(data, input.size(), literalDropsALastByte),
              "literal string from 1: ok @4 a, the step-by-step reader: ok @4 ab");
    EXPECT_EQ(fuzz::CompareStringReaders(data, input.size(), ParseLiteralString, hexStopsShort),
              "hex string from 0: ok false @0, the step-by-step reader: ok false @1");
}

TEST(FuzzHarness, ReusedDocumentGivesTheSameTextAsAFreshOne) {
    // The content fuzzer keeps one document open; each input must still see a fresh interpreter.
    const char* inputs[] = {
        "BT /F0 12 Tf (one) Tj ET q q 1 0 0 1 5 5 cm (left) /F1 9 Tf",
        "(no font yet) Tj BT ET",
        "BT /F1 10 Tf <0001> Tj ET 0 0 m 1 1 l W n",
        "BT /F3 11 Tf (abc) Tj (unterminated text object) Tj",
        "BT /F2 9 Tf (\\247) Tj ET",
        // An input that fails with a line, saved states and a font pending, then one that
        // must find none of them.
        "BT /F0 12 Tf (pending) Tj q q 1 0 0 cm",
        "(after the failure) Tj 0 0 m 5 5 l S",
    };
    for (const char* input : inputs) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(input);
        EXPECT_EQ(fuzz::RunContentReusingDocument(bytes, std::strlen(input)),
                  fuzz::RunContent(bytes, std::strlen(input)))
            << input;
    }
}

TEST(FuzzHarness, ContentDocumentDecodesEveryFont) {
    // The fixed document's fonts must load, or the content fuzzer would only ever reach the font
    // errors: one show per font, each giving its own line.
    const std::string content =
        "BT /F0 12 Tf (plain) Tj ET BT /F1 10 Tf <00010010> Tj ET "
        "BT /F2 9 Tf (\\247\\252) Tj ET BT /F3 11 Tf (abc) Tj ET";
    const std::string out =
        fuzz::RunContent(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    EXPECT_EQ(out, std::string("plain\r\nAa\r\n\xA7\xAA\r\nABC\r\n"));
}

}  // namespace
}  // namespace vellumine
