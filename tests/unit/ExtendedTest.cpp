/*
 * Checks the arithmetic of Extended, whose values are a sign and a 64-bit mantissa scaled by a
 * power of two, and the rounding of doubles to whole numbers. Fixed cases pin down exact
 * conversions, ties, saturation and division by zero. Random operands then go through the same
 * operations in Extended and in long double, which must agree exactly; that comparison is skipped
 * where long double is not the x87 format.
 */
#include "numeric/Extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "X87Reference.h"

namespace spacelet {
namespace {

using testing::HaveX87LongDouble;

// An x87 long double has a 64-bit mantissa, so this conversion loses nothing and a mismatch comes
// from the arithmetic under test. A narrower long double would round here.
long double ToLongDouble(const Extended& e) {
    const long double m = std::ldexp(static_cast<long double>(e.Mantissa()), e.Exponent());
    return e.IsNegative() ? -m : m;
}

// Random doubles across many magnitudes, both signs, and some integers.
double RandomDouble(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    std::uniform_int_distribution<int> exponent(-80, 80);
    double v = std::ldexp(unit(rng), exponent(rng));
    // The test for v >= 1 keeps floor from giving 0, which the caller would then divide by.
    if (rng() % 8 == 0 && v >= 1) {
        v = std::floor(v);
    }
    return (rng() & 1) ? -v : v;
}

TEST(Extended, ConversionsAreExact) {
    for (const int64_t v : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{1} << 62,
                            std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        EXPECT_EQ(Extended::FromInt64(v).TruncToInt64(), v);
    }
    for (const double v : {0.0, 0.01, -2.5, 0x1p-1074, 1e300, -0x1.fffffffffffffp+1023}) {
        EXPECT_EQ(Extended::FromDouble(v).ToDouble(), v);
    }
    // NaN becomes zero.
    EXPECT_TRUE(Extended::FromDouble(std::numeric_limits<double>::quiet_NaN()).IsZero());
}

TEST(Extended, RoundingTiesGoToEven) {
    // 2^24 + 1 and 2^24 + 3 lie halfway between single-precision neighbours.
    EXPECT_EQ(Extended::FromInt64((1 << 24) + 1).ToFloat(), 16777216.0f);
    // 16777219 lies between 16777218 and 16777220; the latter has the even mantissa, so this tie
    // goes up while the one above goes down.
    EXPECT_EQ(Extended::FromInt64((1 << 24) + 3).ToFloat(), 16777220.0f);
    EXPECT_EQ(Extended::FromInt64((int64_t{1} << 53) + 1).ToDouble(), 9007199254740992.0);
    // 2^64 - 1 needs 64 bits: kept as is; one bit more is rounded.
    EXPECT_EQ(Extended::FromParts(false, ~uint64_t{0}, 0).Mantissa(), ~uint64_t{0});
    // Two bits can hold 6 (binary 11) or 8 (10 with a larger exponent), and 7 is halfway, so the
    // even 8 wins. Likewise 5 falls between 4 and 6 and gives 4.
    EXPECT_EQ(Extended::FromInt64(-7).RoundedTo(2).TruncToInt64(), -8);
    EXPECT_EQ(Extended::FromInt64(5).RoundedTo(2).TruncToInt64(), 4);
}

TEST(Extended, TruncationSaturates) {
    const Extended huge = Extended::FromParts(false, 1, 70);
    EXPECT_EQ(huge.TruncToInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ((-huge).TruncToInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Extended::FromDouble(-2.75).TruncToInt64(), -2);
    EXPECT_EQ(Extended::FromDouble(0x1p-70).TruncToInt64(), 0);
}

TEST(Extended, DivisionByZeroGivesZero) {
    // Differs from long double, where 3 / 0 is infinity.
    EXPECT_TRUE((Extended::FromInt64(3) / Extended()).IsZero());
}

// Each operation against the x87 FPU on the same operands.
TEST(Extended, OperationsMatchX87) {
    if (!HaveX87LongDouble()) {
        GTEST_SKIP() << "long double is not the x87 80-bit format here";
    }
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 rng(20261218);
    for (int i = 0; i < 300000; ++i) {
        const double a = RandomDouble(rng);
        const double b = RandomDouble(rng);
        const Extended ea = Extended::FromDouble(a);
        const Extended eb = Extended::FromDouble(b);
        // Volatile makes the reference operations happen at run time instead of being folded by
        // the compiler.
        volatile long double la = a, lb = b;
        ASSERT_EQ(ToLongDouble(ea * eb), la * lb) << a << " * " << b;
        ASSERT_EQ(ToLongDouble(ea / eb), la / lb) << a << " / " << b;
        ASSERT_EQ(ToLongDouble(ea + eb), la + lb) << a << " + " << b;
        ASSERT_EQ(ToLongDouble(ea - eb), la - lb) << a << " - " << b;
        // And a second step on the 64-bit results, which have no spare zero bits.
        const Extended product = ea * eb;
        volatile long double lp = la * lb;
        ASSERT_EQ(ToLongDouble(product / ea), lp / la) << a << ", " << b;
        ASSERT_EQ(ToLongDouble(product + eb), lp + lb) << a << ", " << b;
        ASSERT_EQ(product.ToDouble(), static_cast<double>(lp)) << a << ", " << b;
        // Converting a long double beyond the int64_t range is undefined in C++, so larger
        // products are left out.
        if (std::fabs(lp) < 0x1p62L) {
            ASSERT_EQ(product.TruncToInt64(), static_cast<int64_t>(lp)) << a << ", " << b;
        }
    }
}

TEST(RoundHalfEven, TableOfCases) {
    // 2^52 + 1 is already whole and must come back unchanged, though adding 0.5 to it as a double
    // would round up to 2^52 + 2.
    const struct {
        double in;
        int64_t out;
    } cases[] = {{0.25, 0},
                 {0.5, 0},
                 {0.75, 1},
                 {1.5, 2},
                 {2.5, 2},
                 {3.5, 4},
                 {187.5, 188},
                 {250.5, 250},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.5, -2},
                 {0x1p52 + 1, 4503599627370497},
                 {1e300, std::numeric_limits<int64_t>::max()},
                 {-1e300, std::numeric_limits<int64_t>::min()},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    }
}

} // namespace
} // namespace spacelet
