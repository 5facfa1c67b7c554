// What the processor the program runs on can do, for code that picks a kernel at run time.
#pragma once

namespace vellumine {

// True when the processor runs AVX2 instructions; false where the compiler cannot ask.
inline bool CpuHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace vellumine
