// libFuzzer target: the fuzzer's bytes as the ToUnicode CMap of a font, read into one-byte and
// two-byte font records with and without the suit remap, whose code maps then decode strings.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vellumine::fuzz::RunToUnicode(data, size);
    return 0;
}
