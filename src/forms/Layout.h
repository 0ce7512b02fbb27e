// The window's stored sizes and their scaling to the screen's resolution.
#pragma once

#include <cstdint>
#include <functional>

#include "base/Geometry.h"

namespace spacelet {

// Sizes in pixels, as designed at 96 pixels per inch.
struct FormLayout {
    int32_t Left = 0;
    int32_t Top = 138;
    int32_t ClientWidth = 459;
    int32_t ClientHeight = 41;
    Bounds Gauge{7, 8, 363, 25};
    Bounds Label{133, 12, 111, 75};
    Bounds Button{377, 8, 75, 25};
    // Character height of the window, gauge and label fonts.
    int32_t FontPixels = 13;
};

// The design's text height of the bold 13-pixel font.
inline constexpr int32_t kDesignTextHeight = 16;
inline constexpr int32_t kDesignPixelsPerInch = 96;

// v x numerator / denominator, rounded to nearest (halves away from zero), saturated
// to int32; 0 for a denominator of 0.
int32_t ScaleValue(int32_t v, int32_t numerator, int32_t denominator);

// The layout for a screen of pixelsPerInch: the font scaled by pixelsPerInch / 96 and,
// when its text height (as textHeightOf measures a font of that character height) is
// then not 16, every position and size by text height / 16. A resolution of 0 or less
// counts as 96.
FormLayout ScaledLayout(int32_t pixelsPerInch,
                        const std::function<int32_t(int32_t fontPixels)>& textHeightOf);

} // namespace spacelet
