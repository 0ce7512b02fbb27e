/*
 * Fits the designed window layout to the screen's resolution and font. The font size is scaled
 * first and its text height measured, and the ratio of that height to the designed one then scales
 * the client area and the controls.
 */
#include "forms/Layout.h"

#include "numeric/Saturate.h"

namespace spacelet {

int32_t ScaleValue(int32_t v, int32_t numerator, int32_t denominator) {
    if (denominator == 0) {
        return 0;
    }
    // The product of two 32-bit values fits in 64 bits, and so does its negation below.
    const int64_t product = int64_t{v} * numerator;
    const int64_t d = denominator;
    // Rounded half away from zero, with the signs sorted out first.
    const bool negative = (product < 0) != (d < 0);
    const int64_t pm = product < 0 ? -product : product;
    const int64_t dm = d < 0 ? -d : d;
    // Adding half the divisor rounds to nearest: 5 x 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
    int64_t q = (pm + dm / 2) / dm;
    if (negative) {
        q = -q;
    }
    return SaturateToInt32(q);
}

namespace {

Bounds Scale(const Bounds& b, int32_t n, int32_t d) {
    return {ScaleValue(b.Left, n, d), ScaleValue(b.Top, n, d), ScaleValue(b.Width, n, d),
            ScaleValue(b.Height, n, d)};
}

} // namespace

FormLayout ScaledLayout(int32_t pixelsPerInch, const std::function<int32_t(int32_t)>& textHeightOf) {
    FormLayout layout;
    if (pixelsPerInch <= 0) {
        pixelsPerInch = kDesignPixelsPerInch;
    }
    layout.FontPixels = ScaleValue(layout.FontPixels, pixelsPerInch, kDesignPixelsPerInch);
    const int32_t textHeight = textHeightOf(layout.FontPixels);
    // A measured height of zero or less keeps the designed sizes, as scaling by it would collapse
    // or flip the window.
    if (textHeight != kDesignTextHeight && textHeight > 0) {
        const int32_t n = textHeight;
        const int32_t d = kDesignTextHeight;
        layout.ClientWidth = ScaleValue(layout.ClientWidth, n, d);
        layout.ClientHeight = ScaleValue(layout.ClientHeight, n, d);
        layout.Gauge = Scale(layout.Gauge, n, d);
        layout.Label = Scale(layout.Label, n, d);
        layout.Button = Scale(layout.Button, n, d);
    }
    return layout;
}

} // namespace spacelet
