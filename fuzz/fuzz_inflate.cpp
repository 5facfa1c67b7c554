// Inflates each input with libdeflate and with zlib and stops on any difference in how the two
// end or in the bytes they give, apart from the one that CompareInflaters accepts. libdeflate's
// decompressor is kept from one input to the next, as a document's streams share one.
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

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
    const vellumine::fuzz::ZlibEnding run = vellumine::fuzz::RunZlib({data, size});
    size_t ending = std::size(kZlibMessages) + 3;  // any other
    if (run.code == Z_STREAM_END) {
        ending = std::size(kZlibMessages);
    } else if (run.code == Z_BUF_ERROR) {
        ending = std::size(kZlibMessages) + 1;  // the input ended first
    } else if (run.code == Z_NEED_DICT) {
        ending = std::size(kZlibMessages) + 2;
    } else if (!run.message.empty()) {
        for (size_t i = 0; i < std::size(kZlibMessages); ++i)
            if (run.message == kZlibMessages[i]) ending = i;
    }
    const size_t in = std::min<size_t>(run.bytesIn / 32, kInputBuckets - 1);
    g_endings[ending * kInputBuckets + in] = 1;
    g_endings[kEndings * kInputBuckets + std::bit_width(run.bytesOut) % 33] = 1;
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
