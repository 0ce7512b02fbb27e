// Arithmetic with a 64-bit significand, done in software.
//
// The disk figures and the gauge's fill length are defined by arithmetic whose
// intermediate results carry a 64-bit significand, rounded to nearest with ties to
// even (the precision of the x87 80-bit format). `long double` cannot be trusted
// for that: it is 80-bit on x86 GCC, 64-bit on MSVC and 128-bit on ARM64. This type
// gives the same bits on every compiler and CPU, and uses no floating-point
// hardware except to take doubles and floats apart and put them together.
//
// Only finite values are modelled, and the exponent is not bounded: the program's
// values stay many orders of magnitude inside the range of every format involved.
#pragma once

#include <cstdint>

namespace spacelet {

class Extended {
public:
    // Zero.
    constexpr Extended() = default;

    // The exact value of v (every 64-bit integer fits a 64-bit significand).
    static Extended FromInt64(int64_t v);
    // The exact value of a finite double; NaN and infinities give zero.
    static Extended FromDouble(double v);
    // mantissa x 2^exponent, exactly.
    static Extended FromParts(bool negative, uint64_t mantissa, int32_t exponent);

    // Each operation rounds its exact result once, to a 64-bit significand.
    friend Extended operator*(const Extended& a, const Extended& b);
    // Division by zero gives zero; callers check the divisor first.
    friend Extended operator/(const Extended& a, const Extended& b);
    friend Extended operator+(const Extended& a, const Extended& b);
    friend Extended operator-(const Extended& a, const Extended& b);
    Extended operator-() const;

    // This value rounded to a significand of `bits` bits (1 to 64), ties to even.
    Extended RoundedTo(int bits) const;
    // Rounded to double precision (53 bits), ties to even.
    double ToDouble() const;
    // Rounded to single precision (24 bits), ties to even.
    float ToFloat() const;
    // The integer part (truncation toward zero), saturated to the int64 range.
    int64_t TruncToInt64() const;

    bool IsZero() const { return mantissa_ == 0; }
    bool IsNegative() const { return negative_; }
    // Significand with its top bit at bit 63 (0 for zero) and the power of two it is
    // scaled by: value = mantissa x 2^exponent.
    uint64_t Mantissa() const { return mantissa_; }
    int32_t Exponent() const { return exponent_; }

    friend bool operator==(const Extended&, const Extended&) = default;

private:
    bool negative_ = false;
    uint64_t mantissa_ = 0;
    int32_t exponent_ = 0;
};

// Nearest whole number to v, an exact half going to the even neighbour, saturated to
// the int64 range; NaN gives 0.
int64_t RoundHalfEven(double v);

} // namespace spacelet
