/*
 * Checks three pieces of coordinate arithmetic: the product of two affine matrices, the rounding
 * of a device coordinate to a 32-bit pixel, and ToDevice, which puts a point through a matrix and
 * then rounds both results. The expected values fix the point formula as x' = a*x + c*y + e and y'
 * = b*x + d*y + f, so Multiply(A, B) is the matrix that applies A first and B second. The cases
 * are independent and share no state.
 */
#include "content/matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vellumine {
namespace {

// EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the last place, so a value that must be
// exact is compared with EXPECT_EQ instead.
void ExpectMatrix(const CMatrix& m, float a, float b, float c, float d, float e, float f) {
    EXPECT_FLOAT_EQ(m.a, a);
    EXPECT_FLOAT_EQ(m.b, b);
    EXPECT_FLOAT_EQ(m.c, c);
    EXPECT_FLOAT_EQ(m.d, d);
    EXPECT_FLOAT_EQ(m.e, e);
    EXPECT_FLOAT_EQ(m.f, f);
}

TEST(Matrix, DefaultIsTheIdentity) {
    ExpectMatrix(CMatrix{}, 1, 0, 0, 1, 0, 0);
}

TEST(Matrix, ProductFollowsTheRowVectorConvention) {
    const CMatrix A{1, 2, 3, 4, 5, 6};
    const CMatrix B{7, 8, 9, 10, 11, 12};
    // For example e = 5*7 + 6*9 + 11 = 100: A's translation goes through B before B's own is
    // added.
    ExpectMatrix(Multiply(A, B), 25, 28, 57, 64, 100, 112);
    ExpectMatrix(Multiply(B, A), 31, 46, 39, 58, 52, 76);
    // Translating then scaling is not scaling then translating.
    const CMatrix T{1, 0, 0, 1, 10, 0};
    const CMatrix S{2, 0, 0, 2, 0, 0};
    ExpectMatrix(Multiply(T, S), 2, 0, 0, 2, 20, 0);
    ExpectMatrix(Multiply(S, T), 2, 0, 0, 2, 10, 0);
}

// Storing a result over an operand before all six sums are done would mix old and new values; the
// product held apart in a third matrix shows the difference.
TEST(Matrix, ResultMayBeOneOfTheOperands) {
    const CMatrix A{1, 2, 3, 4, 5, 6};
    const CMatrix B{7, 8, 9, 10, 11, 12};
    const CMatrix separate = Multiply(A, B);
    CMatrix left = A;
    left = Multiply(left, B);
    CMatrix right = B;
    right = Multiply(A, right);
    CMatrix both = A;
    both = Multiply(both, both);
    ExpectMatrix(left, separate.a, separate.b, separate.c, separate.d, separate.e, separate.f);
    ExpectMatrix(right, separate.a, separate.b, separate.c, separate.d, separate.e, separate.f);
    const CMatrix square = Multiply(A, A);
    ExpectMatrix(both, square.a, square.b, square.c, square.d, square.e, square.f);
}

TEST(Matrix, ProductIsComputedInDoublePrecision) {
    // 2^24 + 1 - 2^24: a float sum loses the 1, a double sum keeps it.
    const CMatrix A{1, 0, 0, 1, 16777216.0f, 1};
    const CMatrix B{1, 0, 1, 1, -16777216.0f, 0};
    const CMatrix R = Multiply(A, B);
    EXPECT_EQ(R.e, 1.0f);
    EXPECT_EQ(R.f, 1.0f);
}

// Halves go up, not away from zero: -1.5 + 0.5 = -1 stays -1, while -2.51 + 0.5 = -2.01 goes down
// to -3.
TEST(RoundPixel, FloorOfValuePlusOneHalf) {
    const struct {
        double v;
        int32_t pixel;
    } cases[] = {
        {0, 0},
        {0.49, 0},
        {0.5, 1},
        {1.5, 2},
        {2.5, 3},
        {-0.5, 0},
        {-1.5, -1},
        {-2.5, -2},
        {-2.51, -3},
        {-0.49, 0},
        {133.3333, 133},
        {-133.3333, -133},
        {1122.67, 1123},
        {2147483646.4, 2147483646},
        {-2147483647.6, -2147483648},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundPixel(c.v), c.pixel) << c.v;
}

// The limits apply after the half is added: 2147483647.5 becomes 2^31, one past the largest
// int32_t. NaN has no nearer end and gives 0.
TEST(RoundPixel, SaturatesForValuesNoIntegerHolds) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int32_t pixel;
    } cases[] = {
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
        {1e10, INT32_MAX},
        {-1e10, INT32_MIN},
        {3.4e38, INT32_MAX},
        {-3.4e38, INT32_MIN},
        {2147483647.0, INT32_MAX},
        {2147483647.5, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundPixel(c.v), c.pixel) << c.v;
}

TEST(ToDevice, TransformsThenRoundsEachCoordinate) {
    // The page matrix at 96 pixels per inch for a 792-point page.
    const CMatrix page{96.0f / 72, 0, 0, -96.0f / 72, 0, 1056};
    EXPECT_EQ(ToDevice(page, 0, 0), (CPoint{0, 1056}));
    EXPECT_EQ(ToDevice(page, 612, 792), (CPoint{816, 0}));
    // y = 1056 - 892 * 4/3 = -133.33, a point above the page's top edge, gives a negative pixel
    // and is not clamped to 0.
    EXPECT_EQ(ToDevice(page, 100, 892), (CPoint{133, -133}));
    // Both coordinates feed both results.
    const CMatrix rotate{0, 1, -1, 0, 300, 300};
    EXPECT_EQ(ToDevice(rotate, 10, 50), (CPoint{250, 310}));
    // Halfway points go to the larger pixel on both axes, also below zero.
    const CMatrix flip{1, 0, 0, -1, 0, 0};
    EXPECT_EQ(ToDevice(flip, 2.5, 2.5), (CPoint{3, -2}));
    // Huge or infinite results saturate.
    const CMatrix huge{3e38f, 0, 0, 3e38f, 0, 0};
    EXPECT_EQ(ToDevice(huge, 10, -10), (CPoint{INT32_MAX, INT32_MIN}));
}

}  // namespace
}  // namespace vellumine
