// One measurement of the current drive and the figures the window shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "forms/Error.h"

namespace spacelet {

// The platform's answer to "how big is the volume that holds the current directory".
// Each call is one query of the system; the two are asked separately so that a
// measurement can interleave them as it needs.
class VolumeQuery {
public:
    virtual ~VolumeQuery() = default;
    // Total size of the current directory's volume in bytes, or -1 when the system
    // cannot say.
    virtual int64_t TotalBytes() = 0;
    // Bytes on that volume available to the calling user (their quota share, not
    // space reserved for others), or -1 when the system cannot say.
    virtual int64_t FreeBytes() = 0;
    // Why the last query that returned -1 failed, in the system's words ("Input/output
    // error"); empty when the system gave no reason.
    virtual std::string FailureReason() const { return {}; }
};

// The two questions a volume query asks.
enum class VolumeQueryKind { Total, Free };

// The questions MeasureDisk asks, in the order it asks them: a volume whose queries go
// elsewhere can send them all at once.
inline constexpr std::array<VolumeQueryKind, 4> kMeasureDiskQueries{
    VolumeQueryKind::Total, VolumeQueryKind::Free, VolumeQueryKind::Total, VolumeQueryKind::Free};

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

// The message of a measurement whose total query failed, with the system's reason.
std::string UnreadableDriveMessage(const std::string& reason);
// The message of a measurement of a volume under 1 KiB.
extern const char* const kTooSmallDriveMessage;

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

// The four queries of kMeasureDiskQueries, in order: the KiB counts come from the first
// pair (total, free), the percentages from the second. Throws MeasureError when the second
// total is under 1 KiB: with the volume's FailureReason when its query failed.
DiskFigures MeasureDisk(VolumeQuery& volume);

// How captions print a MiB value: the nearest whole number, an exact half going to the
// even neighbour (2.5 gives 2, 3.5 gives 4).
int64_t MbIntegerForm(double mb);

} // namespace spacelet
