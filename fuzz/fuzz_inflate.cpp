// Inflates each input with libdeflate and with zlib and stops on any difference in how the two
// end or in the bytes they give, apart from the one that CompareInflaters accepts. libdeflate's
// decompressor is kept from one input to the next, as a document's streams share one.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/harness.h"

namespace {

// The messages of zlib's inflate, in the order of its checks.
constexpr const char* kZlibMessages[] = {
    "incorrect header check",
    "unknown compression method",
    "invalid window size",
    "invalid block type",
    "invalid stored block lengths",
    "too many length or distance symbols",
    "invalid code lengths set",
    "invalid bit length repeat",
    "invalid code -- missing end-of-block",
    "invalid literal/lengths set",
    "invalid distances set",
    "invalid literal/length code",
    "invalid distance code",
    "invalid distance too far back",
    "incorrect data check",
};
constexpr size_t kEndings = std::size(kZlibMessages) + 4;  // and the four below
constexpr size_t kInputBuckets = 128;                      // of 32 input bytes each
constexpr size_t kOutputBuckets = 33;                      // powers of two

// libdeflate and zlib are not built with the fuzzer's instrumentation, so it sees none of their
// branches. These counters stand in for them: how zlib's inflate ended and how far into the
// input it read by then, and how much it decoded. The fuzzer keeps an input that gets further
// into the deflate data before it fails, or fails in another way, as it would keep one that
// reaches new code.
__attribute__((used, section("__libfuzzer_extra_counters")))
uint8_t g_endings[kEndings * kInputBuckets + kOutputBuckets];

void CountZlibEnding(const uint8_t* data, size_t size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    std::array<uint8_t, 65536> sink;
    int r;
    do {
        z.next_out = sink.data();
        z.avail_out = sink.size();
        r = inflate(&z, Z_NO_FLUSH);
    } while (r == Z_OK);
    size_t ending = std::size(kZlibMessages) + 3;  // any other
    if (r == Z_STREAM_END) {
        ending = std::size(kZlibMessages);
    } else if (r == Z_BUF_ERROR) {
        ending = std::size(kZlibMessages) + 1;  // the input ended first
    } else if (r == Z_NEED_DICT) {
        ending = std::size(kZlibMessages) + 2;
    } else if (r == Z_DATA_ERROR && z.msg) {
        for (size_t i = 0; i < std::size(kZlibMessages); ++i)
            if (std::strcmp(z.msg, kZlibMessages[i]) == 0) ending = i;
    }
    const size_t in = std::min<size_t>(z.total_in / 32, kInputBuckets - 1);
    g_endings[ending * kInputBuckets + in] = 1;
    g_endings[kEndings * kInputBuckets + std::bit_width(static_cast<uint64_t>(z.total_out)) % 33] =
        1;
    inflateEnd(&z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vellumine::CInflater kept;
    CountZlibEnding(data, size);
    const vellumine::fuzz::InflateComparison c =
        vellumine::fuzz::CompareInflaters(data, size, &kept);
    if (c.kind == vellumine::fuzz::InflateComparison::kDifferent) {
        std::fprintf(stderr, "the inflaters differ: %s\n", c.detail.c_str());
        std::abort();
    }
    return 0;
}
