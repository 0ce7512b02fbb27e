#include "numeric/Extended.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace spacelet {

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "the figures are defined in IEEE 754 binary formats");

namespace {

// An unsigned 128-bit integer from two halves; portable where __int128 is not
// (32-bit targets).
struct U128 {
    uint64_t hi = 0;
    uint64_t lo = 0;
};

int BitLength(uint64_t v) {
    return 64 - std::countl_zero(v);
}

int BitLength(const U128& v) {
    return v.hi != 0 ? 64 + BitLength(v.hi) : BitLength(v.lo);
}

U128 ShiftLeft(const U128& v, int n) {
    if (n == 0) {
        return v;
    }
    if (n >= 64) {
        return {v.lo << (n - 64), 0};
    }
    return {(v.hi << n) | (v.lo >> (64 - n)), v.lo << n};
}

U128 ShiftRight(const U128& v, int n) {
    if (n == 0) {
        return v;
    }
    if (n >= 128) {
        return {};
    }
    if (n >= 64) {
        return {0, v.hi >> (n - 64)};
    }
    return {v.hi >> n, (v.lo >> n) | (v.hi << (64 - n))};
}

// The low n bits of v (n below 128).
U128 LowBits(const U128& v, int n) {
    if (n >= 64) {
        const uint64_t mask = n == 64 ? 0 : (~uint64_t{0} >> (128 - n));
        return {v.hi & mask, v.lo};
    }
    return {0, n == 0 ? 0 : v.lo & (~uint64_t{0} >> (64 - n))};
}

int Compare(const U128& a, const U128& b) {
    if (a.hi != b.hi) {
        return a.hi < b.hi ? -1 : 1;
    }
    if (a.lo != b.lo) {
        return a.lo < b.lo ? -1 : 1;
    }
    return 0;
}

U128 Add(const U128& a, const U128& b) {
    U128 r{a.hi + b.hi, a.lo + b.lo};
    if (r.lo < a.lo) {
        ++r.hi;
    }
    return r;
}

// a - b for a >= b.
U128 Sub(const U128& a, const U128& b) {
    U128 r{a.hi - b.hi, a.lo - b.lo};
    if (a.lo < b.lo) {
        --r.hi;
    }
    return r;
}

U128 Multiply(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

int32_t ClampExponent(int64_t e) {
    constexpr int64_t limit = int64_t{1} << 30;
    return static_cast<int32_t>(e < -limit ? -limit : (e > limit ? limit : e));
}

// Rounds magnitude x 2^exponent, plus a non-zero amount below the magnitude's last
// bit when `sticky` is set, to `bits` significant bits, ties to even. Callers that set
// `sticky` pass a magnitude longer than `bits`, so the amount lies below a dropped bit.
Extended Round(bool negative, const U128& magnitude, int64_t exponent, bool sticky, int bits) {
    const int length = BitLength(magnitude);
    if (length == 0) {
        return {};
    }
    U128 kept = magnitude;
    if (length > bits) {
        const int drop = length - bits;
        kept = ShiftRight(magnitude, drop);
        const U128 rest = LowBits(magnitude, drop);
        const U128 half = ShiftLeft(U128{0, 1}, drop - 1);
        const int side = Compare(rest, half);
        const bool up = side > 0 || (side == 0 && (sticky || (kept.lo & 1) != 0));
        exponent += drop;
        if (up) {
            kept = Add(kept, U128{0, 1});
            if (BitLength(kept) > bits) {
                kept = ShiftRight(kept, 1);
                ++exponent;
            }
        }
    }
    // kept now has at most `bits` <= 64 bits: move its top bit to bit 63.
    const int shift = 64 - BitLength(kept.lo);
    return Extended::FromParts(negative, kept.lo << shift, ClampExponent(exponent - shift));
}

// (high x 2^64 + low) / divisor for high < divisor and divisor's top bit set: the
// quotient (below 2^64) and the remainder. Knuth's algorithm D with two 32-bit digits.
uint64_t DivideWide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
    constexpr uint64_t base = uint64_t{1} << 32;
    const uint64_t d1 = divisor >> 32, d0 = divisor & 0xFFFFFFFFu;
    const uint64_t n1 = low >> 32, n0 = low & 0xFFFFFFFFu;
    uint64_t q1 = high / d1;
    uint64_t rest = high - q1 * d1;
    while (q1 >= base || q1 * d0 > base * rest + n1) {
        --q1;
        rest += d1;
        if (rest >= base) {
            break;
        }
    }
    const uint64_t partial = high * base + n1 - q1 * divisor;
    uint64_t q0 = partial / d1;
    rest = partial - q0 * d1;
    while (q0 >= base || q0 * d0 > base * rest + n0) {
        --q0;
        rest += d1;
        if (rest >= base) {
            break;
        }
    }
    remainder = partial * base + n0 - q0 * divisor;
    return q1 * base + q0;
}

} // namespace

Extended Extended::FromParts(bool negative, uint64_t mantissa, int32_t exponent) {
    Extended r;
    if (mantissa == 0) {
        return r;
    }
    const int shift = std::countl_zero(mantissa);
    r.negative_ = negative;
    r.mantissa_ = mantissa << shift;
    r.exponent_ = ClampExponent(int64_t{exponent} - shift);
    return r;
}

Extended Extended::FromInt64(int64_t v) {
    const bool negative = v < 0;
    // Two's complement negation in unsigned arithmetic also covers INT64_MIN.
    const uint64_t magnitude = negative ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v);
    return FromParts(negative, magnitude, 0);
}

Extended Extended::FromDouble(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        return {};
    }
    if (biased == 0) {
        return FromParts(negative, fraction, -1074);
    }
    return FromParts(negative, fraction | (uint64_t{1} << 52), biased - 1075);
}

Extended Extended::operator-() const {
    Extended r = *this;
    if (r.mantissa_ != 0) {
        r.negative_ = !r.negative_;
    }
    return r;
}

Extended operator*(const Extended& a, const Extended& b) {
    if (a.IsZero() || b.IsZero()) {
        return {};
    }
    return Round(a.negative_ != b.negative_, Multiply(a.mantissa_, b.mantissa_),
                 int64_t{a.exponent_} + b.exponent_, false, 64);
}

Extended operator/(const Extended& a, const Extended& b) {
    if (a.IsZero() || b.IsZero()) {
        return {};
    }
    // Both significands have their top bit at bit 63, so a/b lies in (1/2, 2).
    // floor(a x 2^65 / b) in three steps: the bit above 2^64, a 128-by-64 division
    // in 32-bit digits (the divisor is normalised), and one more bit; the remainder
    // tells the rest. No loop over the bits, no data-dependent branch in the middle.
    const uint64_t divisor = b.mantissa_;
    uint64_t high = a.mantissa_;
    U128 quotient;
    if (high >= divisor) {
        high -= divisor;
        quotient.hi = 2;
    }
    uint64_t remainder = 0;
    const uint64_t middle = DivideWide(high, 0, divisor, remainder);
    const uint64_t carry = remainder >> 63;
    remainder <<= 1;
    const uint64_t last = carry | static_cast<uint64_t>(remainder >= divisor);
    remainder -= divisor & (0 - last);
    quotient.hi |= middle >> 63;
    quotient.lo = (middle << 1) | last;
    return Round(a.negative_ != b.negative_, quotient, int64_t{a.exponent_} - b.exponent_ - 65,
                 remainder != 0, 64);
}

Extended operator+(const Extended& a, const Extended& b) {
    if (a.IsZero()) {
        return b;
    }
    if (b.IsZero()) {
        return a;
    }
    // x is the operand of larger magnitude.
    const bool aLarger =
        a.exponent_ > b.exponent_ || (a.exponent_ == b.exponent_ && a.mantissa_ >= b.mantissa_);
    const Extended& x = aLarger ? a : b;
    const Extended& y = aLarger ? b : a;
    // 62 guard bits below x's last bit; whatever of y falls below them is jammed into
    // the lowest bit, which keeps every rounding decision right.
    constexpr int guard = 62;
    const U128 wideX = ShiftLeft(U128{0, x.mantissa_}, guard);
    const int64_t distance = int64_t{x.exponent_} - y.exponent_;
    U128 wideY;
    if (distance < 126) {
        const U128 full = ShiftLeft(U128{0, y.mantissa_}, guard);
        const int d = static_cast<int>(distance);
        wideY = ShiftRight(full, d);
        const U128 lost = LowBits(full, d);
        if (lost.hi != 0 || lost.lo != 0) {
            wideY.lo |= 1;
        }
    } else {
        wideY.lo = 1;
    }
    const U128 sum = x.negative_ == y.negative_ ? Add(wideX, wideY) : Sub(wideX, wideY);
    return Round(x.negative_, sum, int64_t{x.exponent_} - guard, false, 64);
}

Extended operator-(const Extended& a, const Extended& b) {
    return a + (-b);
}

Extended Extended::RoundedTo(int bits) const {
    return Round(negative_, U128{0, mantissa_}, exponent_, false, bits);
}

double Extended::ToDouble() const {
    const Extended r = RoundedTo(53);
    // The power of two of the leading bit; in the normal range the bits are put
    // together directly, elsewhere (zero, subnormal, overflow) the library scales.
    const int64_t top = int64_t{r.exponent_} + 63;
    if (r.mantissa_ != 0 && top >= -1022 && top <= 1023) {
        const uint64_t fraction = (r.mantissa_ >> 11) & ((uint64_t{1} << 52) - 1);
        const uint64_t sign = r.negative_ ? uint64_t{1} << 63 : 0;
        return std::bit_cast<double>(sign | (static_cast<uint64_t>(top + 1023) << 52) | fraction);
    }
    const double magnitude = std::ldexp(static_cast<double>(r.mantissa_ >> 11), r.exponent_ + 11);
    return r.negative_ ? -magnitude : magnitude;
}

float Extended::ToFloat() const {
    const Extended r = RoundedTo(24);
    // As in ToDouble: direct in the normal range, scaled by the library elsewhere.
    const int64_t top = int64_t{r.exponent_} + 63;
    if (r.mantissa_ != 0 && top >= -126 && top <= 127) {
        const auto fraction = static_cast<uint32_t>((r.mantissa_ >> 40) & ((uint64_t{1} << 23) - 1));
        const uint32_t sign = r.negative_ ? uint32_t{1} << 31 : 0;
        return std::bit_cast<float>(sign | (static_cast<uint32_t>(top + 127) << 23) | fraction);
    }
    const float magnitude = std::ldexp(static_cast<float>(r.mantissa_ >> 40), r.exponent_ + 40);
    return r.negative_ ? -magnitude : magnitude;
}

int64_t Extended::TruncToInt64() const {
    if (mantissa_ == 0 || exponent_ <= -64) {
        return 0;
    }
    if (exponent_ >= 0) {
        // The top bit is at 63 or above: the value is at least 2^63.
        return negative_ ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    const uint64_t whole = mantissa_ >> -exponent_; // below 2^63
    return negative_ ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
}

int64_t RoundHalfEven(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    constexpr double two63 = 9223372036854775808.0;
    if (v >= two63) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v < -two63) {
        return std::numeric_limits<int64_t>::min();
    }
    const double below = std::floor(v);
    const double fraction = v - below; // exact for every double
    const auto whole = static_cast<int64_t>(below);
    if (fraction > 0.5) {
        return whole + 1;
    }
    if (fraction < 0.5) {
        return whole;
    }
    return (whole % 2 == 0) ? whole : whole + 1;
}

} // namespace spacelet
