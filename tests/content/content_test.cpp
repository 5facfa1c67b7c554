#include "content/content.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumine {
namespace {

// Names are compared a few bytes a step with an overlapping last step: for every length up to
// past two steps, a name against itself, against each one-byte change at every place, and
// against the names one byte longer and shorter.
TEST(SameFontName, AgreesWithComparingEveryByte) {
    for (size_t n = 0; n <= 13; ++n) {
        std::string a;
        for (size_t k = 0; k < n; ++k)
            a.push_back(static_cast<char>('A' + k));
        const std::string copy = a;
        EXPECT_TRUE(SameFontName(a, copy)) << n;
        for (size_t at = 0; at < n; ++at) {
            std::string b = a;
            b[at] = 'z';
            EXPECT_FALSE(SameFontName(a, b)) << n << " at " << at;
            EXPECT_FALSE(SameFontName(b, a)) << n << " at " << at;
        }
        EXPECT_FALSE(SameFontName(a, a + "A")) << n;
        if (n > 0) {
            EXPECT_FALSE(SameFontName(a, a.substr(0, n - 1))) << n;
        }
    }
}

}  // namespace
}  // namespace vellumine
