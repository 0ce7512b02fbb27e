// One measurement of the current drive and the figures the window shows.
#pragma once

#include <cstdint>
#include <string>

#include "base/Error.h"
#include "shell/VolumeChannel.h"

namespace spacelet {

// The figures of one measurement. The KiB counts are 64-bit so that volumes of 2 TiB
// and more show their true sizes; below 2 TiB they hold exactly what 32-bit counts
// would.
struct DiskFigures {
    int64_t TotalKB = 0;
    int64_t FreeKB = 0;
    int64_t UsedKB = 0;
    int32_t FreePercent = 0;
    int32_t UsedPercent = 0;
    double TotalMB = 0;
    double FreeMB = 0;
    double UsedMB = 0;

    friend bool operator==(const DiskFigures&, const DiskFigures&) = default;
};

// A measurement whose free ratio cannot be formed: the volume's total size could not
// be read, or it is less than 1 KiB. The message says which.
class MeasureError : public Error {
public:
    explicit MeasureError(const std::string& message) : Error(std::string_view(message)) {}
};

// The two percentages of a free/total pair of KiB counts.
struct Percentages {
    int32_t FreePercent;
    int32_t UsedPercent;
};

// Bytes to whole KiB, truncating toward zero (so -1 bytes, a failed query, is 0 KiB).
int64_t BytesToKiB(int64_t bytes);

// The free ratio of two KiB counts, as the single-precision value q the percentages
// are formed from. Throws MeasureError when totalKiB is 0.
float FreeRatio(int64_t freeKiB, int64_t totalKiB);

// q x 100 rounded to whole percent, an exact half going down (0.125 gives 12), and
// 100 less that. Results beyond the int32 range saturate.
Percentages PercentagesOfRatio(float q);

// The figures of one reading (kReadingQueries' four answers): the KiB counts come from
// the first pair (total, free), the percentages from the second. Throws MeasureError
// when the second total is under 1 KiB: with that query's reason when it failed, as
// its failure is what leaves no ratio to form.
DiskFigures MeasureDisk(const VolumeReading& reading);

// How captions print a MiB value: the nearest whole number, an exact half going to the
// even neighbour (2.5 gives 2, 3.5 gives 4).
int64_t MbIntegerForm(double mb);

} // namespace spacelet
