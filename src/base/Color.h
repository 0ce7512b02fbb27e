// Colours as red, green and blue bytes.
#pragma once

#include <cstdint>

namespace spacelet {

struct Rgb {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;

    // The platform colour value: red + green x 256 + blue x 65536.
    constexpr uint32_t ColorValue() const {
        return uint32_t{Red} | (uint32_t{Green} << 8) | (uint32_t{Blue} << 16);
    }
    // Each channel complemented (255 - value).
    constexpr Rgb Complement() const {
        return {static_cast<uint8_t>(255 - Red), static_cast<uint8_t>(255 - Green),
                static_cast<uint8_t>(255 - Blue)};
    }
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

} // namespace spacelet
