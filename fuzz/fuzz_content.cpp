// libFuzzer target: the fuzzer's bytes as the content stream of a fixed document with a
// Type0 font, simple fonts with Differences and ToUnicode maps, and the resources operators
// look up. It reaches the interpreter far faster than whole files do.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vellumine::fuzz::RunContentReusingDocument(data, size);
    return 0;
}
