// Reference results computed in the x87 80-bit format, where the compiler's long
// double is that format and the FPU rounds to its full 64-bit significand.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace spacelet::testing {

// Whether long double arithmetic here really carries a 64-bit significand.
inline bool HaveX87LongDouble() {
    if (LDBL_MANT_DIG != 64) {
        return false;
    }
    volatile long double one = 1.0L;
    volatile long double tiny = 0x1p-63L;
    return one + tiny != one; // false where the FPU is set to round to 53 bits
}

struct RatioReference {
    int64_t K;
    double R;
    double Scaled;
    double Rest;
};

// The two-decimal rounding of a ratio q, step by step in long double.
inline RatioReference X87Ratio(float q) {
    volatile long double c = 0.01; // the double nearest 0.01, widened exactly
    volatile long double quotient = static_cast<long double>(q) / c;
    volatile long double sum = quotient + 0.5L;
    const long double k = truncl(sum);
    volatile long double product = k * c;
    const double r = static_cast<double>(product);
    volatile double scaled = r * 100.0;
    volatile double rest = 100.0 - scaled;
    return {static_cast<int64_t>(k), r, scaled, rest};
}

// The nearest int32 to v by the FPU's own rounding (ties to even), saturated.
inline int32_t SaturatingRound(double v) {
    const double r = std::nearbyint(v);
    if (r >= 2147483647.0) {
        return 2147483647;
    }
    if (r <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(r);
}

// The gauge's fill length in long double.
inline int64_t X87FillLength(int32_t w, int32_t percent) {
    volatile long double c = 0.01L;
    volatile long double share = static_cast<long double>(percent) * c;
    volatile long double product = static_cast<long double>(w) * share;
    const int64_t f = static_cast<int64_t>(product);
    return f > w ? w : f;
}

} // namespace spacelet::testing
