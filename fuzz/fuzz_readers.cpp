// libFuzzer target: the short optimistic paths of the string readers and of the content loop
// against plain general readers. The literal and hex string readers must end as the
// step-by-step readers do, and the content loop, which runs an operator from its token, must
// give the text and drawing calls of the same stream read object by object through the
// interpreter's public steps. Any difference stops the run.
#include <cstdio>
#include <cstdlib>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string difference = vellumine::fuzz::CompareReaders(data, size);
    if (!difference.empty()) {
        std::fprintf(stderr, "the readers differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
