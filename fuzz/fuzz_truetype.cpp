// libFuzzer target: the fuzzer's bytes as an embedded TrueType program, read by the font file
// reader and, when it loads, as the FontFile2 of simple fonts whose records decode strings.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vellumine::fuzz::RunTrueType(data, size);
    return 0;
}
