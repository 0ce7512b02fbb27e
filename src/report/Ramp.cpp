#include "report/Ramp.h"

#include <array>

namespace spacelet {

namespace {

// The 17 bands share their bounds in both views. The first band holds eleven values
// and the last ten, so the two ramps are not mirror images of each other.
constexpr std::array<int32_t, 17> kBandTop{10, 15, 20, 25, 30, 35, 40, 45, 55,
                                           60, 65, 70, 75, 80, 85, 90, 100};
// The varying channel, band by band; the last step is 55, not 25.
constexpr std::array<uint8_t, 17> kRising{0,   50,  75,  100, 125, 150, 175, 200, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255};
constexpr std::array<uint8_t, 17> kFalling{255, 255, 255, 255, 255, 255, 255, 255, 255,
                                           200, 175, 150, 125, 100, 75,  50,  0};

// The band holding percent, or -1 outside 0..100.
int Band(int32_t percent) {
    if (percent < 0 || percent > 100) {
        return -1;
    }
    int band = 0;
    while (percent > kBandTop[band]) {
        ++band;
    }
    return band;
}

} // namespace

Rgb UsedRamp(int32_t percent) {
    const int band = Band(percent);
    return band < 0 ? kRampFallback : Rgb{kRising[band], kFalling[band], 0};
}

Rgb FreeRamp(int32_t percent) {
    const int band = Band(percent);
    return band < 0 ? kRampFallback : Rgb{kFalling[band], kRising[band], 0};
}

} // namespace spacelet
