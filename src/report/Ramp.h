// The gauge's colour by percentage: green to red by how critical the figure is.
#pragma once

#include <cstdint>

#include "base/Color.h"

namespace spacelet {

// Used view: green at little use, red at much use.
Rgb UsedRamp(int32_t percent);
// Free view: red at little free space, green at much.
Rgb FreeRamp(int32_t percent);
// What both give for a percentage below 0 or above 100.
inline constexpr Rgb kRampFallback{0, 0, 156};

} // namespace spacelet
