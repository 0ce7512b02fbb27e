// One measurement from four arbitrary readings, and the arithmetic under it, against
// references in exact integer arithmetic and the FPU's own float and double rounding.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "ExactRound.h"
#include "numeric/Extended.h"
#include "report/DiskFigures.h"

namespace {

using spacelet::Extended;
using namespace spacelet::fuzz;

// A reading of fuzzed byte counts: the two totals and the two frees, in the order
// they are asked.
struct ScriptedReading {
    int64_t Totals[2] = {0, 0};
    int64_t Frees[2] = {0, 0};

    spacelet::VolumeReading Answers() const {
        spacelet::VolumeReading reading;
        for (int i = 0; i < 2; ++i) {
            reading[2 * i] = {Totals[i], Totals[i] < 0 ? "total failed" : ""};
            reading[2 * i + 1] = {Frees[i], Frees[i] < 0 ? "free failed" : ""};
        }
        return reading;
    }
};

// Whole KiB toward zero, by magnitude and sign.
int64_t KiBReference(int64_t bytes) {
    const uint64_t whole = Magnitude(bytes) >> 10;
    return bytes < 0 ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
}

// mb is exactly kib / 1024.
bool IsExactMiB(double mb, int64_t kib) {
    const double scaled = mb * 1024.0; // a power of two: exact
    if (!(std::fabs(scaled) < 9223372036854775808.0) || std::trunc(scaled) != scaled) {
        return false;
    }
    return static_cast<int64_t>(scaled) == kib;
}

// The percentages are checked for free/total ratios up to 2^24, far beyond the 0..1
// of a real volume, while 100 q stays clear of the int32 range's end.
constexpr float kRatioChecked = 0x1p24f;

// The nearest whole number to 100 q, an exact half going down, for 0 <= q < 2^24.
int64_t HundredTimesHalfDown(float q) {
    if (q == 0.0f) {
        return 0;
    }
    int e = 0;
    const float m = std::frexp(q, &e);                             // q = m x 2^e, 0.5 <= m < 1
    const auto mantissa = static_cast<int64_t>(std::ldexp(m, 24)); // exact: 24 bits
    const int64_t power = int64_t{e} - 24;                         // q = mantissa x 2^power
    const __int128 n = __int128{mantissa} * 100;                   // 100 q = n x 2^power
    if (power >= 0) {
        return static_cast<int64_t>(n << power);
    }
    if (power < -100) {
        return 0; // far below one half
    }
    // ceil(n / 2^s - 1/2) = ceil((2n - 2^s) / 2^(s+1)), half going down.
    const int s = static_cast<int>(-power);
    const __int128 numerator = 2 * n - (__int128{1} << s);
    const __int128 denominator = __int128{1} << (s + 1);
    __int128 quotient = numerator / denominator; // toward zero
    if (numerator > 0 && quotient * denominator != numerator) {
        ++quotient;
    }
    return static_cast<int64_t>(quotient);
}

void CheckMeasurement(FuzzedDataProvider& in) {
    ScriptedReading volume;
    for (int i = 0; i < 2; ++i) {
        // A shift towards small readings, where the rounding boundaries lie closest.
        volume.Totals[i] = in.ConsumeIntegral<int64_t>() >> in.ConsumeIntegralInRange(0, 63);
        volume.Frees[i] = in.ConsumeIntegral<int64_t>() >> in.ConsumeIntegralInRange(0, 63);
    }
    const int64_t totalKiB = KiBReference(volume.Totals[0]);
    const int64_t freeKiB = KiBReference(volume.Frees[0]);
    const int64_t secondTotalKiB = KiBReference(volume.Totals[1]);
    const int64_t secondFreeKiB = KiBReference(volume.Frees[1]);

    spacelet::DiskFigures f;
    bool failed = false;
    try {
        f = spacelet::MeasureDisk(volume.Answers());
    } catch (const spacelet::MeasureError& error) {
        failed = true;
        // A failed second total names its own reason.
        Check(volume.Totals[1] >= 0 || std::string(error.what()).find("total failed") != std::string::npos);
    }
    Check(failed == (secondTotalKiB == 0));
    if (failed) {
        return;
    }
    Check(f.TotalKB == totalKiB && f.FreeKB == freeKiB && f.UsedKB == totalKiB - freeKiB);
    Check(IsExactMiB(f.TotalMB, f.TotalKB) && IsExactMiB(f.FreeMB, f.FreeKB));
    // Readings a volume can give (a size, or -1 for "cannot say") keep every count
    // within 2^53, where the used MiB is exact too; beyond, it is the nearest double.
    const bool possible = volume.Totals[0] >= -1 && volume.Frees[0] >= -1;
    if (possible) {
        Check(IsExactMiB(f.UsedMB, f.UsedKB));
    } else {
        const double nearest = static_cast<double>(f.UsedKB) / 1024.0;
        Check(f.UsedMB == nearest);
    }

    if (secondFreeKiB >= 0 && secondTotalKiB > 0) {
        // The FPU's own float conversions and division: each correctly rounded.
        const float q = static_cast<float>(secondFreeKiB) / static_cast<float>(secondTotalKiB);
        if (q <= kRatioChecked) {
            Check(f.FreePercent == HundredTimesHalfDown(q));
            Check(f.UsedPercent == 100 - f.FreePercent);
        }
        if (secondFreeKiB <= secondTotalKiB) {
            Check(f.FreePercent >= 0 && f.FreePercent <= 100);
        }
    }
}

// PercentagesOfRatio on any float; checked from 0 to kRatioChecked.
void CheckRatio(FuzzedDataProvider& in) {
    const float q =
        in.ConsumeBool() ? in.ConsumeFloatingPointInRange(0.0f, 1.0f) : in.ConsumeFloatingPoint<float>();
    const spacelet::Percentages p = spacelet::PercentagesOfRatio(q);
    if (q >= 0.0f && q <= kRatioChecked) {
        Check(p.FreePercent == HundredTimesHalfDown(q));
        Check(p.UsedPercent == 100 - p.FreePercent);
    }
}

void CheckSignificand(const Extended& got, bool negative, const Significand& want) {
    Check(got.Mantissa() == want.Mantissa);
    if (want.Mantissa != 0) {
        Check(got.Exponent() == want.Exponent && got.IsNegative() == negative);
    }
}

// Checks an Extended result against the exact value v x 2^exponent (+ sticky), rounded.
void CheckRounded(const Extended& got, bool negative, U128 v, int64_t exponent, bool sticky) {
    CheckSignificand(got, negative, Round64(v, exponent, sticky));
}

// RoundHalfEven against the FPU's round-to-nearest-even.
void CheckRoundHalfEven(double d) {
    int64_t nearest = 0;
    if (std::isnan(d)) {
        nearest = 0;
    } else if (d >= 0x1p63) {
        nearest = std::numeric_limits<int64_t>::max();
    } else if (d < -0x1p63) {
        nearest = std::numeric_limits<int64_t>::min();
    } else {
        // The default mode: to nearest, ties to even. Below 2^63 in magnitude a double
        // that is not whole lies below 2^52, so the result stays in range.
        nearest = static_cast<int64_t>(std::nearbyint(d));
    }
    Check(spacelet::RoundHalfEven(d) == nearest);
    Check(spacelet::MbIntegerForm(d) == nearest);
}

// Any 64 bits, or near a power of two, where roundings go wrong most easily.
uint64_t ConsumeSignificand(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return (uint64_t{1} << 63) + in.ConsumeIntegral<uint8_t>();
    case 1:
        return 0 - uint64_t{in.ConsumeIntegralInRange<uint8_t>(1, 255)};
    case 2:
        return (uint64_t{1} << 63) - in.ConsumeIntegral<uint8_t>();
    default:
        return in.ConsumeIntegral<uint64_t>();
    }
}

void CheckExtended(FuzzedDataProvider& in) {
    const auto a = in.ConsumeIntegral<int64_t>();
    const auto b = in.ConsumeIntegral<int64_t>();
    const uint64_t ma = ConsumeSignificand(in);
    const uint64_t mb = ConsumeSignificand(in);
    const int32_t ea = in.ConsumeIntegralInRange<int32_t>(-1100, 1100);
    const int32_t eb = ea - in.ConsumeIntegralInRange<int32_t>(-190, 190);
    const bool na = in.ConsumeBool();
    const bool nb = in.ConsumeBool();
    const double d = in.ConsumeFloatingPoint<double>();

    const Extended xa = Extended::FromInt64(a);
    const Extended xb = Extended::FromInt64(b);

    // Integers: exact, and the products, sums and conversions of two of them.
    CheckRounded(xa, a < 0, Magnitude(a), 0, false);
    Check(xa.TruncToInt64() == a);
    CheckRounded(xa * xb, (a < 0) != (b < 0), U128{Magnitude(a)} * Magnitude(b), 0, false);
    const __int128 sum = __int128{a} + b;
    CheckRounded(xa + xb, sum < 0, static_cast<U128>(sum < 0 ? -sum : sum), 0, false);
    const __int128 difference = __int128{a} - b;
    CheckRounded(xa - xb, difference < 0, static_cast<U128>(difference < 0 ? -difference : difference), 0,
                 false);
    Check(xa.ToDouble() == static_cast<double>(a));
    Check(xa.ToFloat() == static_cast<float>(a));

    // Arbitrary significands: products, quotients, sums and differences.
    if (ma != 0 && mb != 0) {
        const Extended pa = Extended::FromParts(na, ma, ea);
        const Extended pb = Extended::FromParts(nb, mb, eb);
        CheckRounded(pa, na, ma, ea, false);
        CheckRounded(pa * pb, na != nb, U128{ma} * mb, int64_t{ea} + eb, false);

        // a / b with both significands normalised: one 128-by-64 division, then one
        // more bit, so that at least 65 bits are there to round.
        const int za = __builtin_clzll(ma);
        const int zb = __builtin_clzll(mb);
        const uint64_t top = ma << za;
        const uint64_t divisor = mb << zb;
        const U128 dividend = U128{top} << 64;
        U128 quotient = dividend / divisor;
        U128 remainder = dividend % divisor;
        remainder <<= 1;
        quotient <<= 1;
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
        CheckRounded(pa / pb, na != nb, quotient, (int64_t{ea} - za) - (int64_t{eb} - zb) - 65,
                     remainder != 0);

        // Sum and difference, exact in 256 bits: both aligned on the lower exponent,
        // at most 190 places apart.
        const int32_t low = std::min(ea, eb);
        const U256 wa = ShiftLeft(ma, ea - low);
        const U256 wb = ShiftLeft(mb, eb - low);
        for (const bool subtract : {false, true}) {
            const bool bNegative = nb != subtract;
            bool negative = na;
            U256 exact;
            if (na == bNegative) {
                exact = Add(wa, wb);
            } else if (Less(wa, wb)) {
                exact = Sub(wb, wa);
                negative = bNegative;
            } else {
                exact = Sub(wa, wb);
            }
            CheckSignificand(subtract ? pa - pb : pa + pb, negative, Round64(exact, low));
        }
    }

    // Doubles: exact round trip; conversion to float as the FPU rounds it.
    if (std::isfinite(d)) {
        const Extended xd = Extended::FromDouble(d);
        Check(xd.ToDouble() == d);
        const double magnitude = std::fabs(d);
        if (magnitude == 0.0 || (magnitude > 0x1p-120 && magnitude < 0x1p120)) {
            Check(xd.ToFloat() == static_cast<float>(d));
        }
        const int64_t whole = magnitude < 0x1p63 ? static_cast<int64_t>(d)
                              : d > 0            ? std::numeric_limits<int64_t>::max()
                                                 : std::numeric_limits<int64_t>::min();
        Check(xd.TruncToInt64() == whole);
    }

    CheckRoundHalfEven(d);
    // Quarters, so that exact halves come up often.
    CheckRoundHalfEven(
        static_cast<double>(in.ConsumeIntegralInRange<int64_t>(-(int64_t{1} << 52), int64_t{1} << 52)) / 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        CheckMeasurement(in);
        break;
    case 1:
        CheckRatio(in);
        break;
    default:
        CheckExtended(in);
        break;
    }
    return 0;
}
