#include "report/DiskFigures.h"

#include "numeric/Extended.h"
#include "numeric/Saturate.h"

namespace spacelet {

namespace {

// 0.01 as the nearest double: 5764607523034235 x 2^-59, about 2.08e-19 above 0.01.
const Extended kHundredth = Extended::FromParts(false, 5764607523034235u, -59);
const Extended kHalf = Extended::FromParts(false, 1, -1);
const Extended kHundred = Extended::FromInt64(100);

// The message of a measurement of a volume under 1 KiB.
constexpr const char* kTooSmallDriveMessage =
    "The current drive is too small to show how full it is: it holds less than 1 KB.";

// The message of a measurement whose total query failed, with the system's reason.
std::string UnreadableDriveMessage(const std::string& reason) {
    return "The size of the current drive cannot be read: " +
           (reason.empty() ? std::string("the system gives no reason.") : reason + ".");
}

} // namespace

int64_t BytesToKiB(int64_t bytes) {
    return bytes / 1024;
}

float FreeRatio(int64_t freeKiB, int64_t totalKiB) {
    if (totalKiB == 0) {
        throw MeasureError(kTooSmallDriveMessage);
    }
    // Both counts enter as single-precision values (24 significant bits); their
    // quotient is rounded to a 64-bit significand and then to single precision.
    const Extended free = Extended::FromInt64(freeKiB).RoundedTo(24);
    const Extended total = Extended::FromInt64(totalKiB).RoundedTo(24);
    return (free / total).ToFloat();
}

Percentages PercentagesOfRatio(float q) {
    // Two decimals kept with the extended-precision rounding: k = int(q / 0.01 + 0.5),
    // r = k x 0.01. Done with a 64-bit significand, q / 0.01 for q = 0.125 lands a
    // hair below 12.5, which is why the exact halves go down.
    const Extended quotient = Extended::FromDouble(q) / kHundredth;
    const int64_t k = (quotient + kHalf).TruncToInt64();
    const double r = (Extended::FromInt64(k) * kHundredth).ToDouble();
    const double scaled = (Extended::FromDouble(r) * kHundred).ToDouble();
    const double rest = (kHundred - Extended::FromDouble(scaled)).ToDouble();
    return {SaturateToInt32(RoundHalfEven(scaled)), SaturateToInt32(RoundHalfEven(rest))};
}

DiskFigures MeasureDisk(const VolumeReading& reading) {
    static_assert(
        kReadingQueries[0] == VolumeQueryKind::Total && kReadingQueries[1] == VolumeQueryKind::Free &&
        kReadingQueries[2] == VolumeQueryKind::Total && kReadingQueries[3] == VolumeQueryKind::Free);
    const int64_t firstTotal = reading[0].Bytes;
    const int64_t firstFree = reading[1].Bytes;
    const int64_t secondTotal = reading[2].Bytes;
    const int64_t secondFree = reading[3].Bytes;

    DiskFigures f;
    f.TotalKB = BytesToKiB(firstTotal);
    f.FreeKB = BytesToKiB(firstFree);
    f.UsedKB = f.TotalKB - f.FreeKB; // each within +-2^53: no overflow

    if (BytesToKiB(secondTotal) == 0 && secondTotal < 0) {
        throw MeasureError(UnreadableDriveMessage(reading[2].Failure));
    }
    const Percentages p = PercentagesOfRatio(FreeRatio(BytesToKiB(secondFree), BytesToKiB(secondTotal)));
    f.FreePercent = p.FreePercent;
    f.UsedPercent = p.UsedPercent;

    // Exact for every count a volume can report (at most 2^53 KiB): 1024 is a power of two.
    f.TotalMB = static_cast<double>(f.TotalKB) / 1024.0;
    f.FreeMB = static_cast<double>(f.FreeKB) / 1024.0;
    f.UsedMB = static_cast<double>(f.UsedKB) / 1024.0;
    return f;
}

int64_t MbIntegerForm(double mb) {
    return RoundHalfEven(mb);
}

} // namespace spacelet
