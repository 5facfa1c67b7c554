// The processor check the vector kernels are picked by.
#include <gtest/gtest.h>

#include "platform/cpu.h"

namespace vellumine {
namespace {

#if defined(__GNUC__) && defined(__x86_64__)
// Both answers, the C library's and CPUID's, are the compiler's own check's: the same feature
// bit, and the same test that the system saves the vector registers.
TEST(Cpu, Avx2AnswersAreTheCompilersCheck) {
    __builtin_cpu_init();
    const bool expected = __builtin_cpu_supports("avx2") != 0;
    EXPECT_EQ(CpuHasAvx2(), expected);
    EXPECT_EQ(CpuidHasAvx2(), expected);
}
#endif

}  // namespace
}  // namespace vellumine
