// The inflaters and their one contract: the program's (libdeflate's, or zlib's in a build that
// inflates with zlib, the Windows one), with a decompressor of its own and with one kept across
// every case of a test (failures included), and zlib's own. Each test runs against all three.
// The zlib build's inflater is InflateWithZlib, so that the libdeflate build's tests hold the
// Windows program's inflating to libdeflate's too.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "pdf/inflate.h"
#include "pdf/pdf_test_support.h"
#include "platform/text.h"
#include "program_limits.h"
#include "support/deflate_builder.h"
#include "support/outcome.h"
#include "support/process_memory.h"
#include "support/sanitizers.h"

namespace vellumine {
namespace {

using testing::Pattern;

using InflateFunction = CByteBuffer (*)(std::span<const uint8_t>);

struct Implementation {
    const char* name;
    InflateFunction inflate;
};

// Names the implementation in the test's listing.
void PrintTo(const Implementation& implementation, std::ostream* os) {
    *os << implementation.name;
}

CByteBuffer InflateKept(std::span<const uint8_t> data) {
    static CInflater kept;
    return kept.Inflate(data);
}

// The library of the program's inflater, libdeflate or zlib (VELLUMINE_INFLATER).
constexpr std::string_view kInflaterLibrary = VELLUMINE_INFLATER_LIBRARY;

const Implementation kImplementations[] = {
    {"inflater", Inflate}, {"inflater_kept", InflateKept}, {"zlib", InflateWithZlib}};

class InflateTest : public ::testing::TestWithParam<Implementation> {
  protected:
    CByteBuffer Run(std::string_view packed) const {
        return GetParam().inflate(std::span<const uint8_t>(testing::Bytes(packed), packed.size()));
    }

    // "ok " and the decoded bytes, or how the call failed (support/outcome.h).
    std::string Outcome(std::string_view packed) const {
        std::string out;
        const std::string outcome = test::ProgramOutcome([&] {
            const CByteBuffer buffer = Run(packed);
            EXPECT_EQ(buffer.empty(), buffer.data() == nullptr);
            out.assign(reinterpret_cast<const char*>(buffer.data()), buffer.size());
        });
        return outcome == test::kOk ? "ok " + out : outcome;
    }
};

INSTANTIATE_TEST_SUITE_P(Inflaters, InflateTest, ::testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string kCorrupt = test::PdfFailure(PDF_CORRUPT);
using test::kMemory;

using Piece = test::DeflatePiece;

// The stream of test::Deflate; a call zlib refuses fails the test.
std::string Deflate(const std::vector<Piece>& pieces, std::string_view dictionary = {}) {
    int status;
    std::string packed = test::Deflate(pieces, dictionary, &status);
    EXPECT_EQ(status, Z_OK);
    return packed;
}

std::string Deflate(const std::string& data, int level = Z_DEFAULT_COMPRESSION,
                    int strategy = Z_DEFAULT_STRATEGY) {
    return Deflate({Piece{data, level, strategy}});
}

// The type of the first deflate block: 0 stored, 1 fixed Huffman codes, 2 dynamic ones.
int FirstBlockType(const std::string& packed) {
    return (static_cast<uint8_t>(packed.at(2)) >> 1) & 3;
}

std::string Flipped(std::string s, size_t at, char bits = 0x20) {
    s.at(at) = static_cast<char>(s.at(at) ^ bits);
    return s;
}

// Bytes that compress about a thousand times: a few letters, then one byte over and over.
std::string Compressible(size_t size) {
    std::string s = Pattern(std::min<size_t>(size, 10), static_cast<uint32_t>(size));
    s.resize(size, 'x');
    return s;
}

// Data of about prefix bytes that compress little, followed by as many zero bytes as make the
// decoded size the stream's first output buffer times multiple, plus delta: the sizes where
// the libdeflate inflater has just room or tries again. nullopt when the sizes do not settle.
std::optional<std::string> AtEstimate(size_t multiple, int delta) {
    const std::string prefix = Pattern(6000, static_cast<uint32_t>(multiple * 10 + delta + 5));
    size_t size = prefix.size();
    for (int i = 0; i < 50; ++i) {
        std::string plain = prefix;
        plain.resize(size, '\0');
        const size_t target = InflateEstimate(Deflate(plain).size()) * multiple + delta;
        if (target == size) return plain;
        size = target;
    }
    return std::nullopt;
}

TEST_P(InflateTest, RoundTripsAroundTheBufferBounds) {
    constexpr size_t kFloor = kMinInflateEstimate;
    std::vector<std::string> plains;
    for (size_t size : {size_t{0}, size_t{1}, size_t{45}, size_t{1000}})
        plains.push_back(Pattern(size, static_cast<uint32_t>(size)));
    // Streams small enough to start from the smallest buffer, decoding to sizes about the
    // buffer and each doubling of it (powers of two).
    for (size_t bound = kFloor; bound <= 64 * kFloor; bound *= 2) {
        for (size_t size : {bound - 1, bound, bound + 1}) {
            plains.push_back(Compressible(size));
            ASSERT_EQ(InflateEstimate(Deflate(plains.back()).size()), kFloor) << size;
        }
    }
    // Streams large enough for the first buffer to follow their size.
    for (size_t multiple : {1, 2, 4}) {
        for (int delta : {-1, 0, 1}) {
            const std::optional<std::string> plain = AtEstimate(multiple, delta);
            ASSERT_TRUE(plain) << multiple << " " << delta;
            ASSERT_GT(InflateEstimate(Deflate(*plain).size()), kFloor);
            plains.push_back(*plain);
        }
    }
    // A few megabytes, one that compresses little and one that decodes into many doublings.
    plains.push_back(Pattern(3 * 1024 * 1024 + 17, 7));
    plains.push_back(Compressible(5 * 1024 * 1024 + 3));
    for (const std::string& plain : plains) {
        SCOPED_TRACE(plain.size());
        const CByteBuffer out = Run(Deflate(plain));
        ASSERT_EQ(out.size(), plain.size());
        EXPECT_EQ(out.empty(), plain.empty());
        EXPECT_TRUE(plain.empty() || std::memcmp(out.data(), plain.data(), plain.size()) == 0);
    }
}

TEST_P(InflateTest, EveryLevelAndStrategy) {
    struct Row {
        int level;
        int strategy;
        int blockType;
    };
    std::vector<Row> rows;
    rows.push_back({0, Z_DEFAULT_STRATEGY, 0});
    for (int level = 1; level <= 9; ++level)
        rows.push_back({level, Z_DEFAULT_STRATEGY, 2});
    rows.push_back({6, Z_FIXED, 1});
    rows.push_back({6, Z_FILTERED, 2});
    rows.push_back({6, Z_HUFFMAN_ONLY, 2});
    rows.push_back({6, Z_RLE, 2});
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << row.level << ", strategy " << row.strategy);
        const std::string plain =
            Pattern(3000, static_cast<uint32_t>(row.level)) + Compressible(2000) + Pattern(3000, 1);
        const std::string packed = Deflate(plain, row.level, row.strategy);
        ASSERT_EQ(FirstBlockType(packed), row.blockType);
        EXPECT_TRUE(Outcome(packed) == "ok " + plain);
    }
}

struct Case {
    std::string what;
    std::string packed;
    std::optional<std::string> plain;  // the decoded bytes, nullopt for the filter failure
};

// The variants of one good stream: as it is, each trailer byte damaged, the trailer cut short,
// the data cut in the middle, and bytes after the end, with the trailer intact or damaged.
void AddVariants(std::vector<Case>& cases, const std::string& name, const std::string& plain,
                 const std::string& packed) {
    const size_t n = packed.size();
    cases.push_back({name, packed, plain});
    for (size_t i = 1; i <= 4; ++i) {
        cases.push_back({name + ", trailer byte " + std::to_string(4 - i) + " damaged",
                         Flipped(packed, n - i), std::nullopt});
        cases.push_back({name + ", " + std::to_string(i) + " trailer bytes cut",
                         packed.substr(0, n - i), std::nullopt});
    }
    cases.push_back({name + ", cut in the middle", packed.substr(0, n / 2), std::nullopt});
    cases.push_back({name + ", trailing bytes", packed + "\r\nendstream\r\n", plain});
    cases.push_back({name + ", stream twice", packed + packed, plain});
    cases.push_back({name + ", trailer damaged, trailing bytes", Flipped(packed, n - 1) + "junk",
                     std::nullopt});
    // The right trailer after a wrong one: the check must take the trailer, not the last bytes.
    cases.push_back({name + ", trailer damaged, the right one after it",
                     Flipped(packed, n - 3) + packed.substr(n - 4), std::nullopt});
    // A byte of the deflate data damaged: the codes or the bytes they give go wrong.
    cases.push_back(
        {name + ", data damaged", Flipped(packed, 2 + (n - 6) / 2, 0x5A), std::nullopt});
}

void AddVariants(std::vector<Case>& cases, const std::string& name, const std::string& plain,
                 int level = Z_DEFAULT_COMPRESSION, int strategy = Z_DEFAULT_STRATEGY) {
    AddVariants(cases, name, plain, Deflate(plain, level, strategy));
}

// The header bytes: CMF (method and window) and FLG, whose check bits make CMF * 256 + FLG a
// multiple of 31, with the preset-dictionary flag as given.
std::string Header(uint8_t cmf, bool dictionary) {
    uint8_t flg = dictionary ? 0x20 : 0;
    flg = static_cast<uint8_t>(flg + (31 - (cmf * 256 + flg) % 31) % 31);
    return std::string{static_cast<char>(cmf), static_cast<char>(flg)};
}

TEST_P(InflateTest, EndsWithTheBytesOrTheFilterFailure) {
    std::vector<Case> cases;
    AddVariants(cases, "stored", Pattern(3000, 1), 0);
    AddVariants(cases, "stored, several blocks", Pattern(150000, 2), 0);
    AddVariants(cases, "fixed", Pattern(3000, 3), 6, Z_FIXED);
    AddVariants(cases, "dynamic", Pattern(3000, 4), 6);
    AddVariants(cases, "dynamic, large", Pattern(300000, 5), 6);
    const std::string mixed = Pattern(5000, 6) + Pattern(5000, 7) + Pattern(5000, 8);
    AddVariants(cases, "stored, dynamic, fixed", mixed,
                Deflate({Piece{mixed.substr(0, 5000), 0}, Piece{mixed.substr(5000, 5000), 6},
                         Piece{mixed.substr(10000), 6, Z_FIXED}}));
    const std::string flushed = Pattern(7000, 9) + Pattern(7000, 10) + Pattern(7000, 11);
    AddVariants(cases, "full flushes", flushed,
                Deflate({Piece{flushed.substr(0, 7000), 6, Z_DEFAULT_STRATEGY, true},
                         Piece{flushed.substr(7000, 7000), 6, Z_DEFAULT_STRATEGY, true},
                         Piece{flushed.substr(14000), 6}}));
    AddVariants(cases, "empty output", "");
    // Compresses some thousand times: the output buffer doubles many times.
    AddVariants(cases, "needs the buffer to grow", std::string(3 << 20, 'x') + "end");
    // The largest sums the checksum reaches.
    AddVariants(cases, "0xFF bytes", std::string(100000, '\xff'));

    const std::string text = "BT /F1 12 Tf (dictionary words) Tj ET";
    const std::string packed = Deflate(text);
    const std::string data = packed.substr(2);  // the deflate data and the trailer
    cases.push_back(
        {"preset dictionary", Deflate({Piece{text}}, "dictionary words"), std::nullopt});
    // The same deflate data, only the header's flag set: no dictionary id follows it.
    cases.push_back({"dictionary flag", Header(0x78, true) + data, std::nullopt});
    cases.push_back({"header check wrong", Flipped(packed, 1, 0x01), std::nullopt});
    cases.push_back({"method 7", Header(0x77, false) + data, std::nullopt});
    cases.push_back({"window of 64 KiB", Header(0x88, false) + data, std::nullopt});
    cases.push_back({"window of 256 bytes, data within it", Header(0x08, false) + data, text});
    // The header byte of a block of type 3, which does not exist.
    cases.push_back({"block type 3", Header(0x78, false) + "\x07" + data.substr(1), std::nullopt});
    cases.push_back({"empty input", "", std::nullopt});
    cases.push_back({"header only", packed.substr(0, 2), std::nullopt});
    cases.push_back({"raw deflate, no header", data, std::nullopt});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = Outcome(c.packed);
        const std::string expected = c.plain ? "ok " + *c.plain : kCorrupt;
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << got.substr(0, 40);
    }
}

// A stream of each block type cut at every length short of its end.
TEST_P(InflateTest, EveryCutShortOfTheEndFails) {
    const std::string plain = Pattern(400, 3) + Compressible(300);
    const std::string streams[] = {
        Deflate(plain, 0), Deflate(plain, 6, Z_FIXED), Deflate(plain, 9),
        Deflate({Piece{plain.substr(0, 200), 0}, Piece{plain.substr(200, 200), 6, Z_FIXED, true},
                 Piece{plain.substr(400), 9}})};
    for (const std::string& packed : streams) {
        ASSERT_EQ(Outcome(packed), "ok " + plain);
        for (size_t n = 0; n < packed.size(); ++n)
            EXPECT_EQ(Outcome(packed.substr(0, n)), kCorrupt) << n << " of " << packed.size();
    }
}

// Huffman codes go from their highest bit, so a BitWriter, which writes fields from their
// lowest bit up, is given them with their bits reversed.
constexpr uint32_t Reversed(uint32_t code, int n) {
    uint32_t r = 0;
    for (int i = 0; i < n; ++i)
        r |= ((code >> i) & 1) << (n - 1 - i);
    return r;
}

// A stream of one block with the fixed codes: the byte 'a', then matches copies of the 258
// bytes before each (length code 285 and distance code 0, 13 bits that give 258 bytes). Its
// trailer is the checksum of the bytes only while they are a few megabytes: a bomb that decodes
// to beyond the ceiling is never checked.
std::string Bomb(uint64_t matches) {
    test::BitWriter w;
    w.Bits(1, 1);                        // the final block
    w.Bits(1, 2);                        // fixed codes
    w.Bits(Reversed(0x30 + 'a', 8), 8);  // literal 'a'
    constexpr uint32_t kMatch = Reversed(0xC0 + 285 - 280, 8) | Reversed(0, 5) << 8;
    for (uint64_t i = 0; i < matches; ++i)
        w.Bits(kMatch, 13);
    w.Bits(Reversed(0, 7), 7);  // end of block
    const std::string decoded(1 + 258 * std::min<uint64_t>(matches, 1 << 14), 'a');
    std::string out = "\x78\x01" + w.Finish();
    test::AppendAdler32(out,
                        adler32(1, testing::Bytes(decoded), static_cast<uInt>(decoded.size())));
    return out;
}

// A stream that decodes to twice the ceiling stops at it with the memory exception: it does not
// take more memory than the ceiling and some, nor much time.
TEST_P(InflateTest, ABombStopsAtTheCeiling) {
    ASSERT_EQ(Outcome(Bomb(4000)), "ok " + std::string(1 + 258 * 4000, 'a'));
    const std::string bomb = Bomb(2 * static_cast<uint64_t>(limits::kMaxDecodedSize) / 258);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Outcome(bomb), kMemory);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const int64_t peak = test::PeakResidentBytes();
    ASSERT_GE(peak, 0);
    // Under AddressSanitizer realloc copies to a new block, the old one still held; on Windows
    // the C runtime's realloc copies too, the half of the ceiling held beside it.
    const int64_t ceiling = limits::kMaxDecodedSize;
    const int64_t bound = kAddressSanitizer ? 3 * ceiling
                          : test::ReallocCopiesLargeBlocks()
                              ? ceiling + ceiling / 2 + (int64_t{1} << 30)
                              : ceiling + (int64_t{1} << 30);
    EXPECT_LT(peak, bound);
}

// The one difference between libdeflate and zlib that the differential check accepts, and only
// with the right checksum. It is a difference between the two programs too: the Linux program,
// which inflates with libdeflate, gives the bytes; the Windows program, which inflates with
// zlib, fails with the stream filter failure, and its inflater never differs from zlib.
TEST(InflateDifference, ZlibRefusesCodesLibdeflateTakes) {
    // 287 literal/length codes, one more than deflate has.
    const std::string packed = test::TooManyCodes(287, 1);
    const std::span<const uint8_t> bytes(testing::Bytes(packed), packed.size());
    EXPECT_TRUE(testing::ThrowsPDF(PDF_CORRUPT, [&] { InflateWithZlib(bytes); }));
    const fuzz::InflateComparison compared =
        fuzz::CompareInflaters(testing::Bytes(packed), packed.size());
    if (kInflaterLibrary == "libdeflate") {
        const CByteBuffer out = Inflate(bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()), "aaa");
        EXPECT_EQ(compared.kind, fuzz::InflateComparison::kAccepted);
        EXPECT_EQ(compared.detail, "too many length or distance symbols");
    } else {
        EXPECT_EQ(kInflaterLibrary, "zlib");
        EXPECT_TRUE(testing::ThrowsPDF(PDF_CORRUPT, [&] { Inflate(bytes); }));
        EXPECT_EQ(compared.kind, fuzz::InflateComparison::kSame);
    }

    const std::string wrongSum = Flipped(packed, packed.size() - 1, 0x01);
    EXPECT_EQ(fuzz::CompareInflaters(testing::Bytes(wrongSum), wrongSum.size()).kind,
              fuzz::InflateComparison::kSame);
    const std::string good = Deflate("aaa");
    EXPECT_EQ(fuzz::CompareInflaters(testing::Bytes(good), good.size()).kind,
              fuzz::InflateComparison::kSame);
}

}  // namespace
}  // namespace vellumine
