/*
 * Stores, fills and copies pixels held row by row in one vector, so pixel (x, y) sits at y x Width
 * + x. Fill and Draw clip to the image first, while At and Set index it directly.
 */
#include "base/Geometry.h"

#include <algorithm>

namespace spacelet {

// Pixels is sized from the clamped members, so Width and Height must stay declared before it.
Image::Image(int32_t width, int32_t height, Rgb fill)
    : Width(std::max(width, 0)), Height(std::max(height, 0)),
      Pixels(static_cast<size_t>(Width) * static_cast<size_t>(Height), PackPixel(fill)) {}

// The point must lie inside the image: with Width 10, x = 10 would reach into the next row.
Rgb Image::At(int32_t x, int32_t y) const {
    return UnpackPixel(Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)]);
}

void Image::Set(int32_t x, int32_t y, Rgb colour) {
    Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)] = PackPixel(colour);
}

void Image::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, Width);
    y1 = std::min(y1, Height);
    const uint32_t packed = PackPixel(colour);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)] = packed;
        }
    }
}

void Image::Draw(const Image& source, int32_t x, int32_t y) {
    // 64-bit sums keep a far offset from overflowing. With x = -3 and a source 10 wide, columns 0
    // to 6 receive source columns 3 to 9.
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + source.Width, Width);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + source.Height, Height);
    for (int64_t py = y0; py < y1; ++py) {
        for (int64_t px = x0; px < x1; ++px) {
            Pixels[static_cast<size_t>(py * Width + px)] =
                source.Pixels[static_cast<size_t>((py - y) * source.Width + (px - x))];
        }
    }
}

} // namespace spacelet
