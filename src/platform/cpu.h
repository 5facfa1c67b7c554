// What the processor the program runs on can do, for code that picks a kernel at run time.
#pragma once

#include <atomic>

#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
// The C library's record of what the processor can do, which it filled when it picked its
// own string functions. Clang refuses the header in C++ (it spells bool _Bool).
#if !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif
#endif

namespace vellumine {

#if defined(__GNUC__) && defined(__x86_64__)
// Whether the processor runs AVX2 instructions and the system saves their registers, asked of
// the processor with two CPUID instructions.
inline bool CpuidHasAvx2() {
    unsigned a, b, c, d;
    __cpuid(1, a, b, c, d);
    constexpr unsigned kOsXsave = 1u << 27;  // the system uses XSAVE: XCR0 can be read
    constexpr unsigned kAvx = 1u << 28;
    if ((c & (kOsXsave | kAvx)) != (kOsXsave | kAvx)) return false;
    // XCR0: the system saves the SSE and AVX register state.
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned kSseAndAvxState = 0x6;
    if ((low & kSseAndAvxState) != kSseAndAvxState) return false;
    // A processor with AVX has leaf 7.
    __cpuid_count(7, 0, a, b, c, d);
    constexpr unsigned kAvx2 = 1u << 5;  // leaf 7, EBX
    return (b & kAvx2) != 0;
}
#endif

// True when the processor runs AVX2 instructions and the system saves their registers; false
// where the compiler cannot ask. The C library's answer costs nothing; CPUID traps to the
// hypervisor on a virtual machine, some 10 microseconds each here, and the compiler's own
// check (__builtin_cpu_supports) runs half a dozen when the program starts, a tenth of a
// one-page run.
inline bool CpuHasAvx2() {
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
    return x86_cpu_active(x86_cpu_AVX2);
#elif defined(__GNUC__) && defined(__x86_64__)
    static const bool has = CpuidHasAvx2();
    return has;
#else
    return false;
#endif
}

// The kernel of a family that callers call through: Choose() gives the one to use (the
// fastest the processor runs). The slot starts at a function that asks Choose, puts its answer
// in the slot and calls it, so that the choice is made on the first call and every later call
// goes straight to the kernel.
template <auto Choose, class Kernel = decltype(Choose())>
class CKernelSlot;

template <auto Choose, class R, class... Args>
class CKernelSlot<Choose, R (*)(Args...)> {
  public:
    using Kernel = R (*)(Args...);
    static Kernel Get() { return s_kernel.load(std::memory_order_relaxed); }
    static R Call(Args... args) { return Get()(args...); }

  private:
    static R ChooseAndCall(Args... args) {
        const Kernel chosen = Choose();
        s_kernel.store(chosen, std::memory_order_relaxed);
        return chosen(args...);
    }
    static inline std::atomic<Kernel> s_kernel{ChooseAndCall};
};

}  // namespace vellumine
