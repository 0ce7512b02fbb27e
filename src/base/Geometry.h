// Plain geometry and pixel images shared by the widget layer and its backends.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Color.h"

namespace spacelet {

// A control's bounds within its window's client area, in pixels.
struct Bounds {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    // Whether the client point (x, y) lies inside (right and bottom edges exclusive).
    bool Contains(int32_t x, int32_t y) const {
        return x >= Left && y >= Top && int64_t{x} - Left < Width && int64_t{y} - Top < Height;
    }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// An image of Width x Height pixels, rows top to bottom, each pixel 0x00RRGGBB (the
// layout of a 32-bit Windows DIB and of cairo's RGB24, so backends copy it as is).
struct Image {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;

    Image() = default;
    // An image of the given size filled with one colour; negative sizes count as 0.
    Image(int32_t width, int32_t height, Rgb fill);

    Rgb At(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, Rgb colour);
    // Fills the rectangle [x0, x1) x [y0, y1), clipped to the image.
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb colour);
    // Copies source with its top-left at (x, y), clipped to this image.
    void Draw(const Image& source, int32_t x, int32_t y);
};

// One line of text as the platform's font draws it: Width x Height coverage values,
// 0 (background) to 255 (fully inside a glyph). Height is the font's line height.
struct TextMask {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Coverage;
};

inline constexpr uint32_t PackPixel(Rgb c) {
    return (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
}
inline constexpr Rgb UnpackPixel(uint32_t p) {
    return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
}

} // namespace spacelet
