// Replays the fuzz targets' seed corpus and every regression input the fuzzers found, in the
// ordinary test run (and so under the sanitizers in the sanitizer build).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/harness.h"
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

using Runner = std::string (*)(const uint8_t*, size_t);

void ReplayDirectories(std::initializer_list<const char*> dirs, Runner run) {
    size_t replayed = 0;
    for (const char* dir : dirs) {
        const fs::path root = fs::path(VELLUMINE_SOURCE_DIR) / dir;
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
    ReplayDirectories({"fuzz/corpus/document", "fuzz/regressions/document"}, fuzz::RunDocument);
}

TEST(FuzzReplay, ContentCorpusAndRegressions) {
    ReplayDirectories({"fuzz/corpus/content", "fuzz/regressions/content"}, fuzz::RunContent);
}

// libdeflate's inflate and zlib's end the same way on every input, apart from the one kind of
// difference CompareInflaters accepts.
TEST(FuzzReplay, InflateCorpusAndRegressions) {
    ReplayDirectories({"fuzz/corpus/inflate", "fuzz/regressions/inflate"},
                      [](const uint8_t* data, size_t size) {
                          const fuzz::InflateComparison c = fuzz::CompareInflaters(data, size);
                          EXPECT_NE(c.kind, fuzz::InflateComparison::kDifferent) << c.detail;
                          return c.detail;
                      });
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
