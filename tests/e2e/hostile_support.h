// What the tests of hostile input share: whether this is the sanitizer build, whose runs are
// slower and use more memory, and the time limits that follow from it.
#pragma once

#include <chrono>

#include "platform/sanitizers.h"

namespace vellumine::test {

inline constexpr bool kSanitizerBuild = kAddressSanitizer;

#if defined(NDEBUG)
inline constexpr bool kOptimisedBuild = true;
#else
inline constexpr bool kOptimisedBuild = false;
#endif

// The sanitizer build, and any build without optimisation, runs the large cases at this
// fraction of their size, and may take this much longer than an optimised build for them and
// for the small ones.
inline constexpr bool kSlowBuild = kSanitizerBuild || !kOptimisedBuild;
inline constexpr int kSizeDivisor = kSlowBuild ? 16 : 1;
inline constexpr double kSlowdown = kSlowBuild ? 4.0 : 1.0;

// A limit in seconds of the optimised build, scaled for this build.
inline double SecondsLimit(double seconds) {
    return seconds * kSlowdown;
}

// Wall-clock seconds since start.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vellumine::test
