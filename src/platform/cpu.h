// What the processor the program runs on can do, for code that picks a kernel at run time.
#pragma once

#include <atomic>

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
