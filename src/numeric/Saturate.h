// Narrowing that keeps a value at the nearest bound instead of wrapping it.
#pragma once

#include <cstdint>
#include <limits>

namespace spacelet {

// v clamped to the int32 range.
constexpr int32_t SaturateToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

} // namespace spacelet
