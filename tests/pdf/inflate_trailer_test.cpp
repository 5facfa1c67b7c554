// InflateData checks the Adler-32 trailer itself, zlib being told not to. These tests hold it
// against plain zlib inflation with zlib's own check over streams of every block type, each
// trailer byte damaged, trailers cut short, bytes after the end, preset dictionaries and
// both ways through the output buffers: the new way must end as the old way did, with the same
// bytes or the stream filter failure.
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf/pdf_test_support.h"
#include "pdf/stream.h"
#include "program_limits.h"
#include "support/outcome.h"

namespace vellumine {
namespace {

using testing::Pattern;

// One piece of a stream: its bytes, the level and strategy they are compressed with, and
// whether a full flush (which ends the block and writes an empty stored one) follows them.
struct Piece {
    std::string data;
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    bool flush = false;
};

// zlib-wrapped deflate data of the pieces in order, after a preset dictionary if one is given.
std::string Deflate(const std::vector<Piece>& pieces, std::string_view dictionary = {}) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, pieces.front().level, Z_DEFLATED, 15, 8, pieces.front().strategy),
              Z_OK);
    if (!dictionary.empty()) {
        EXPECT_EQ(deflateSetDictionary(&z, testing::Bytes(dictionary),
                                       static_cast<uInt>(dictionary.size())),
                  Z_OK);
    }
    std::string out;
    const auto run = [&](const uint8_t* in, size_t n, int flush) {
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(n);
        int r;
        do {
            uint8_t buffer[16384];
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            r = deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (i > 0) {
            // Switching parameters ends the block of the earlier piece.
            uint8_t buffer[16384];
            z.next_in = nullptr;
            z.avail_in = 0;
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            EXPECT_EQ(deflateParams(&z, p.level, p.strategy), Z_OK);
            out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
        }
        run(testing::Bytes(p.data), p.data.size(), p.flush ? Z_FULL_FLUSH : Z_NO_FLUSH);
    }
    run(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

std::string Deflate(const std::string& data, int level = Z_DEFAULT_COMPRESSION,
                    int strategy = Z_DEFAULT_STRATEGY) {
    return Deflate({Piece{data, level, strategy}});
}

// The type of the first deflate block: 0 stored, 1 fixed Huffman codes, 2 dynamic ones.
int FirstBlockType(const std::string& packed) {
    return (static_cast<uint8_t>(packed.at(2)) >> 1) & 3;
}

// The old way: plain zlib inflation, zlib checking the trailer. Nothing on any failure.
std::optional<std::string> ReferenceInflate(const std::string& packed) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(testing::Bytes(packed));
    z.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    int r;
    do {
        uint8_t buffer[4096];
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
    } while (r == Z_OK);
    inflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    return out;
}

const std::string kCorrupt = test::PdfFailure(PDF_CORRUPT);

// How a call ended: the reference's bytes after "ok ", or the stream filter failure.
std::string ReferenceOutcome(const std::string& packed) {
    const std::optional<std::string> out = ReferenceInflate(packed);
    return out ? "ok " + *out : kCorrupt;
}

std::string NewOutcome(const std::string& packed, size_t hint) {
    std::string out;
    const std::string outcome = test::ProgramOutcome([&] {
        CHeapBuffer buffer = InflateData(testing::Bytes(packed), packed.size(), hint);
        out.assign(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    });
    return outcome == test::kOk ? "ok " + out : outcome;
}

std::string Flipped(std::string s, size_t at) {
    s.at(at) = static_cast<char>(s.at(at) ^ 0x20);
    return s;
}

struct Case {
    std::string what;
    std::string packed;
    bool ok;  // whether the reference decodes it: pins what the table is meant to hold
};

// The variants of one good stream: as it is, each trailer byte damaged, the trailer cut short,
// the data cut in the middle, and bytes after the end, with the trailer intact or damaged.
void AddVariants(std::vector<Case>& cases, const std::string& name, const std::string& packed) {
    const size_t n = packed.size();
    cases.push_back({name, packed, true});
    for (size_t i = 1; i <= 4; ++i) {
        cases.push_back({name + ", trailer byte " + std::to_string(4 - i) + " damaged",
                         Flipped(packed, n - i), false});
        cases.push_back({name + ", " + std::to_string(i) + " trailer bytes cut",
                         packed.substr(0, n - i), false});
    }
    cases.push_back({name + ", cut in the middle", packed.substr(0, n / 2), false});
    cases.push_back({name + ", trailing bytes", packed + "\r\nendstream\r\n", true});
    cases.push_back({name + ", stream twice", packed + packed, true});
    cases.push_back(
        {name + ", trailer damaged, trailing bytes", Flipped(packed, n - 1) + "junk", false});
    // The right trailer after a wrong one: the check must take the trailer, not the last bytes.
    cases.push_back({name + ", trailer damaged, the right one after it",
                     Flipped(packed, n - 3) + packed.substr(n - 4), false});
}

TEST(InflateTrailer, FixturesHaveTheirBlockTypes) {
    EXPECT_EQ(FirstBlockType(Deflate(Pattern(3000, 1), 0)), 0);
    EXPECT_EQ(FirstBlockType(Deflate(Pattern(3000, 1), 6, Z_FIXED)), 1);
    EXPECT_EQ(FirstBlockType(Deflate(Pattern(3000, 1), 6)), 2);
}

TEST(InflateTrailer, EndsAsZlibsOwnCheckDid) {
    const size_t scratch = limits::kInflateScratchSize;
    std::vector<Case> cases;
    AddVariants(cases, "stored", Deflate(Pattern(3000, 1), 0));
    AddVariants(cases, "stored, several blocks", Deflate(Pattern(150000, 2), 0));
    AddVariants(cases, "fixed", Deflate(Pattern(3000, 3), 6, Z_FIXED));
    AddVariants(cases, "dynamic", Deflate(Pattern(3000, 4), 6));
    AddVariants(cases, "dynamic, large", Deflate(Pattern(300000, 5), 6));
    AddVariants(cases, "stored, dynamic, fixed",
                Deflate({Piece{Pattern(5000, 6), 0}, Piece{Pattern(5000, 7), 6},
                         Piece{Pattern(5000, 8), 6, Z_FIXED}}));
    AddVariants(cases, "full flushes",
                Deflate({Piece{Pattern(7000, 9), 6, Z_DEFAULT_STRATEGY, true},
                         Piece{Pattern(7000, 10), 6, Z_DEFAULT_STRATEGY, true},
                         Piece{Pattern(7000, 11), 6}}));
    AddVariants(cases, "empty output", Deflate(""));
    AddVariants(cases, "exactly the scratch buffer", Deflate(Pattern(scratch, 12)));
    AddVariants(cases, "one byte more than the scratch buffer", Deflate(Pattern(scratch + 1, 13)));
    // Compresses some thousand times: the output buffer doubles many times from its hint.
    AddVariants(cases, "needs the buffer to grow", Deflate(std::string(3 << 20, 'x') + "end"));
    // The largest sums the checksum reaches.
    AddVariants(cases, "0xFF bytes", Deflate(std::string(100000, '\xff')));

    const std::string text = "BT /F1 12 Tf (dictionary words) Tj ET";
    cases.push_back({"preset dictionary", Deflate({Piece{text}}, "dictionary words"), false});
    cases.push_back({"empty input", "", false});
    cases.push_back({"header only", Deflate(text).substr(0, 2), false});
    cases.push_back({"raw deflate, no header", Deflate(text).substr(2), false});

    for (const Case& c : cases) {
        const std::string expected = ReferenceOutcome(c.packed);
        ASSERT_EQ(expected != kCorrupt, c.ok) << c.what;
        // Through the scratch buffer, with the hint Decode gives, and into a heap block.
        for (size_t hint : {size_t{0}, c.packed.size() * 4, size_t{1} << 16}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", hint " << hint);
            const std::string got = NewOutcome(c.packed, hint);
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected) << got.substr(0, 40);
        }
    }
}

// The checksum failure leaves the reused inflate session usable, like zlib's own failure did.
TEST(InflateTrailer, AFailedChecksumDoesNotSpoilTheNextStream) {
    const std::string good = Deflate(Pattern(20000, 14));
    const std::string bad = Flipped(good, good.size() - 2);
    for (size_t hint : {size_t{0}, size_t{1} << 16}) {
        SCOPED_TRACE(hint);
        EXPECT_EQ(NewOutcome(bad, hint), kCorrupt);
        EXPECT_EQ(NewOutcome(good, hint), "ok " + Pattern(20000, 14));
    }
}

}  // namespace
}  // namespace vellumine
