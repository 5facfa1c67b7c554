// libFuzzer target: the fuzzer's bytes as a whole PDF file.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vellumine::fuzz::RunDocument(data, size);
    return 0;
}
