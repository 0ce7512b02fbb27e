/*
 * Holds a bar gauge's value and colour and paints it, text included, into an image. The setters
 * store a value and then call Changed, which asks the owner to repaint. Render derives both the
 * bar and its look from PercentDone alone, and the text arrives as a ready mask. Both text
 * functions share one clipped blending loop and differ only in the ink they choose for a pixel.
 */
#include "forms/Gauge.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "numeric/Extended.h"

namespace spacelet {

namespace {

// 0.01 in the 80-bit format: 11805916207174113034 x 2^-70, about 2.03e-22 below 0.01.
const Extended kExtendedHundredth = Extended::FromParts(false, 11805916207174113034u, -70);

// Adding 127 rounds to the nearest value. Coverage 0 gives exactly `from` and 255 exactly `to`;
// from 200 to 55 at 128 gives 32567 / 255 = 127.
uint8_t Mix(uint8_t from, uint8_t to, uint8_t coverage) {
    return static_cast<uint8_t>((from * (255 - coverage) + to * coverage + 127) / 255);
}

Rgb Mix(Rgb from, Rgb to, uint8_t coverage) {
    return {Mix(from.Red, to.Red, coverage), Mix(from.Green, to.Green, coverage),
            Mix(from.Blue, to.Blue, coverage)};
}

template <typename Ink>
void DrawText(Image& image, const TextMask& text, int32_t x, int32_t y, const Bounds& clip, Ink ink) {
    // The drawn area is the overlap of mask, clip and image, worked out in 64 bits so that no edge
    // overflows. Inside it, At and Set need no further checks.
    const int64_t x0 = std::max<int64_t>({int64_t{x}, clip.Left, 0});
    const int64_t y0 = std::max<int64_t>({int64_t{y}, clip.Top, 0});
    const int64_t x1 =
        std::min<int64_t>({int64_t{x} + text.Width, int64_t{clip.Left} + clip.Width, image.Width});
    const int64_t y1 =
        std::min<int64_t>({int64_t{y} + text.Height, int64_t{clip.Top} + clip.Height, image.Height});
    for (int64_t py = y0; py < y1; ++py) {
        for (int64_t px = x0; px < x1; ++px) {
            const size_t at =
                static_cast<size_t>(py - y) * static_cast<size_t>(text.Width) + static_cast<size_t>(px - x);
            // A mask with fewer values than its size promises counts as uncovered past its end.
            const uint8_t coverage = at < text.Coverage.size() ? text.Coverage[at] : 0;
            if (coverage != 0) {
                const auto ix = static_cast<int32_t>(px);
                const auto iy = static_cast<int32_t>(py);
                const Rgb beneath = image.At(ix, iy);
                image.Set(ix, iy, Mix(beneath, ink(beneath), coverage));
            }
        }
    }
}

} // namespace

int32_t GaugeFillLength(int32_t w, int32_t percentDone) {
    if (w <= 0) {
        return 0;
    }
    // The percentage is multiplied by 0.01 before the width, and this order decides how the
    // product rounds before truncation. A width of 362 at 33 percent gives 119.46, so 119.
    const Extended share = Extended::FromInt64(percentDone) * kExtendedHundredth;
    const int64_t f = (Extended::FromInt64(w) * share).TruncToInt64();
    return static_cast<int32_t>(std::clamp<int64_t>(f, 0, w));
}

std::string GaugeText(int32_t percentDone) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, percentDone);
    return std::string(digits, result.ptr) + "%";
}

TGauge::TGauge(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

void TGauge::Changed() {
    // An empty callback is allowed, and calling it would throw.
    if (onChange_) {
        onChange_();
    }
}

void TGauge::SetMaxValue(int32_t value) {
    if (value == maxValue_) {
        return;
    }
    if (value < MinValue()) {
        throw std::invalid_argument("The gauge's maximum cannot lie below its minimum.");
    }
    maxValue_ = value;
    progress_ = std::min(progress_, maxValue_);
    Changed();
}

void TGauge::SetProgress(int32_t value) {
    const int32_t before = PercentDone();
    // The clamp uses the current maximum, so a larger maximum must be set first: with 100 in
    // force, 300 is stored as 100 and stays 100 when the maximum rises later.
    progress_ = std::clamp(value, MinValue(), maxValue_);
    // The image depends on the progress only through the percentage, so a move from 500 to 505 of
    // 1000 stays at 50 and asks for no repaint.
    if (PercentDone() != before) {
        Changed();
    }
}

void TGauge::SetForeColor(Rgb colour) {
    if (colour == foreColor_) {
        return;
    }
    foreColor_ = colour;
    Changed();
}

int32_t TGauge::PercentDone() const {
    const int64_t span = int64_t{maxValue_} - MinValue();
    if (span == 0) {
        return 0;
    }
    // In doubles every step is exact or too far from a whole number to cross it, so
    // the truncation is that of the exact quotient; Progress lies within the range, so
    // the result is 0..100.
    const double share =
        100.0 * static_cast<double>(int64_t{progress_} - MinValue()) / static_cast<double>(span);
    return static_cast<int32_t>(share);
}

Image TGauge::Render(const TextMask& text) const {
    const int32_t g = std::max(BoundsRect.Width, 0);
    const int32_t k = std::max(BoundsRect.Height, 0);
    Image image(g, k, Rgb{0, 0, 0});
    // These are the last column and row, which stay black as the frame. A gauge 363 wide has w =
    // 362 and an interior of columns 1 to 361.
    const int32_t w = g - 1;
    const int32_t h = k - 1;
    const Bounds inner{1, 1, std::max(w - 1, 0), std::max(h - 1, 0)};
    image.Fill(1, 1, w, h, BackColor);
    const int32_t f = GaugeFillLength(w, PercentDone());
    // The fill's right edge is exclusive: a length of 181 paints columns 1 to 180, and 362 paints
    // the whole interior.
    if (f >= 1) {
        image.Fill(1, 1, f, h, foreColor_);
    }
    // Drawn last, because each glyph pixel complements what is already there: magenta over the
    // default green bar, black over white. Text wider than the gauge starts left of it and is cut
    // at the frame.
    DrawComplementText(image, text, static_cast<int32_t>((int64_t{w} - text.Width) / 2),
                       static_cast<int32_t>((int64_t{h} - text.Height) / 2), inner);
    return image;
}

void DrawComplementText(Image& image, const TextMask& text, int32_t x, int32_t y, const Bounds& clip) {
    DrawText(image, text, x, y, clip, [](Rgb beneath) { return beneath.Complement(); });
}

void DrawBlackText(Image& image, const TextMask& text, int32_t x, int32_t y, const Bounds& clip) {
    DrawText(image, text, x, y, clip, [](Rgb) { return Rgb{0, 0, 0}; });
}

} // namespace spacelet
