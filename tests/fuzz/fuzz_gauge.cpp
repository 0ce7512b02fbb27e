// The gauge's value rules, its fill length and its image, against integer and exact
// 128-bit references, over arbitrary sequences of settings and small images.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "ExactRound.h"
#include "forms/Gauge.h"

namespace {

using namespace spacelet;
using namespace spacelet::fuzz;

// 0.01 in the 80-bit format: 11805916207174113034 x 2^-70.
constexpr uint64_t kHundredthMantissa = 11805916207174113034u;
constexpr int64_t kHundredthExponent = -70;

// floor(w x t) with t = p x 0.01 and the product each rounded to a 64-bit significand,
// then kept within 0..w.
int64_t FillReference(int32_t w, int32_t p) {
    if (w <= 0 || p <= 0) {
        return 0; // a negative share truncates to 0 or below
    }
    const Significand t =
        Round64(U128{static_cast<uint64_t>(p)} * kHundredthMantissa, kHundredthExponent, false);
    const Significand product = Round64(U128{static_cast<uint64_t>(w)} * t.Mantissa, t.Exponent, false);
    int64_t whole = 0;
    if (product.Exponent >= 0) {
        whole = std::numeric_limits<int64_t>::max();
    } else if (product.Exponent > -64) {
        whole = static_cast<int64_t>(product.Mantissa >> -product.Exponent);
    }
    return std::min<int64_t>(whole, w);
}

int32_t PercentReference(int64_t progress, int64_t max) {
    return max == 0 ? 0 : static_cast<int32_t>(100 * progress / max);
}

int32_t ConsumeValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return in.ConsumeIntegralInRange(-3, 120);
    case 1:
        return in.ConsumeIntegralInRange(-3, 100000);
    default:
        return in.ConsumeIntegral<int32_t>();
    }
}

Rgb ConsumeColour(FuzzedDataProvider& in) {
    return {in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>()};
}

TextMask ConsumeMask(FuzzedDataProvider& in) {
    TextMask m;
    m.Width = in.ConsumeIntegralInRange(-2, 40);
    m.Height = in.ConsumeIntegralInRange(-2, 24);
    // Mostly the full size, sometimes short or long: the image must not care.
    const size_t full = static_cast<size_t>(std::max(m.Width, 0) * std::max(m.Height, 0));
    const size_t length = in.ConsumeBool() ? full : in.ConsumeIntegralInRange<size_t>(0, full + 16);
    m.Coverage.resize(length);
    for (uint8_t& c : m.Coverage) {
        const uint8_t kind = in.ConsumeIntegralInRange<uint8_t>(0, 3);
        c = kind == 0 ? 0 : (kind == 1 ? 255 : in.ConsumeIntegral<uint8_t>());
    }
    return m;
}

uint8_t Coverage(const TextMask& m, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= m.Width || y >= m.Height) {
        return 0;
    }
    const auto at = static_cast<size_t>(y * m.Width + x);
    return at < m.Coverage.size() ? m.Coverage[at] : 0;
}

bool Between(uint8_t v, uint8_t a, uint8_t b) {
    return v >= std::min(a, b) && v <= std::max(a, b);
}

// A pixel under a glyph: base where uncovered, its complement where fully covered,
// each channel in between otherwise.
bool Inked(Rgb got, Rgb base, Rgb ink, uint8_t coverage) {
    if (coverage == 0) {
        return got == base;
    }
    if (coverage == 255) {
        return got == ink;
    }
    return Between(got.Red, base.Red, ink.Red) && Between(got.Green, base.Green, ink.Green) &&
           Between(got.Blue, base.Blue, ink.Blue);
}

void CheckRender(const TGauge& gauge, const TextMask& text) {
    const Image image = gauge.Render(text);
    const int64_t g = std::max(gauge.BoundsRect.Width, 0);
    const int64_t k = std::max(gauge.BoundsRect.Height, 0);
    Check(image.Width == g && image.Height == k);
    Check(image.Pixels.size() == static_cast<size_t>(g * k));
    // Inner area [1, g - 1) x [1, k - 1) inside the black frame; the bar fills
    // [1, fill) of it, the fill taken over g - 1.
    const int64_t fill = FillReference(static_cast<int32_t>(g - 1), gauge.PercentDone());
    const int64_t textX = (g - 1 - text.Width) / 2;
    const int64_t textY = (k - 1 - text.Height) / 2;
    for (int64_t y = 0; y < k; ++y) {
        for (int64_t x = 0; x < g; ++x) {
            const Rgb got = UnpackPixel(image.Pixels[static_cast<size_t>(y * g + x)]);
            if (x == 0 || y == 0 || x == g - 1 || y == k - 1) {
                Check(got == Rgb{0, 0, 0});
                continue;
            }
            const Rgb base = x < fill ? gauge.ForeColor() : gauge.BackColor;
            Check(Inked(got, base, base.Complement(), Coverage(text, x - textX, y - textY)));
        }
    }
}

// Black text anywhere over a small image, clipped to an arbitrary rectangle.
void CheckBlackText(FuzzedDataProvider& in) {
    Image image(in.ConsumeIntegralInRange(0, 32), in.ConsumeIntegralInRange(0, 32), ConsumeColour(in));
    const Image before = image;
    const TextMask text = ConsumeMask(in);
    const auto x = in.ConsumeBool() ? in.ConsumeIntegralInRange(-40, 40) : in.ConsumeIntegral<int32_t>();
    const auto y = in.ConsumeBool() ? in.ConsumeIntegralInRange(-40, 40) : in.ConsumeIntegral<int32_t>();
    Bounds clip;
    clip.Left = in.ConsumeBool() ? in.ConsumeIntegralInRange(-8, 40) : in.ConsumeIntegral<int32_t>();
    clip.Top = in.ConsumeBool() ? in.ConsumeIntegralInRange(-8, 40) : in.ConsumeIntegral<int32_t>();
    clip.Width = in.ConsumeBool() ? in.ConsumeIntegralInRange(-8, 40) : in.ConsumeIntegral<int32_t>();
    clip.Height = in.ConsumeBool() ? in.ConsumeIntegralInRange(-8, 40) : in.ConsumeIntegral<int32_t>();
    DrawBlackText(image, text, x, y, clip);
    Check(image.Width == before.Width && image.Height == before.Height &&
          image.Pixels.size() == before.Pixels.size());
    for (int32_t py = 0; py < image.Height; ++py) {
        for (int32_t px = 0; px < image.Width; ++px) {
            const auto at =
                static_cast<size_t>(py) * static_cast<size_t>(image.Width) + static_cast<size_t>(px);
            const Rgb base = UnpackPixel(before.Pixels[at]);
            const uint8_t coverage =
                clip.Contains(px, py) ? Coverage(text, int64_t{px} - x, int64_t{py} - y) : 0;
            Check(Inked(UnpackPixel(image.Pixels[at]), base, Rgb{0, 0, 0}, coverage));
        }
    }
}

void CheckFillLength(FuzzedDataProvider& in) {
    const int32_t w = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 100000) : in.ConsumeIntegral<int32_t>();
    const int32_t p = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 100) : in.ConsumeIntegral<int32_t>();
    const int32_t f = GaugeFillLength(w, p);
    Check(f == FillReference(w, p));
    Check(f >= 0 && f <= std::max(w, 0));
    if (w == 362 && p >= 0 && p <= 100) {
        Check(f == 362 * p / 100); // the design gauge fills by the whole percent
    }
}

void CheckValues(FuzzedDataProvider& in) {
    int changes = 0;
    TGauge gauge([&] { ++changes; });
    int64_t max = 100;
    int64_t progress = 0;
    TextMask text = ConsumeMask(in);
    gauge.BoundsRect.Width = in.ConsumeIntegralInRange(-3, 64);
    gauge.BoundsRect.Height = in.ConsumeIntegralInRange(-3, 64);
    gauge.BackColor = ConsumeColour(in);
    int renders = 0;
    // A few dozen steps reach every rule; more only slow each run down.
    for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
        const int32_t percentBefore = gauge.PercentDone();
        const Rgb colourBefore = gauge.ForeColor();
        const int changesBefore = changes;
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            const int32_t v = ConsumeValue(in);
            bool refused = false;
            try {
                gauge.SetMaxValue(v);
            } catch (const spacelet::InvalidArgument&) {
                refused = true;
            }
            Check(refused == (v < 0));
            if (!refused) {
                max = v;
                progress = std::min(progress, max);
            }
            break;
        }
        case 1: {
            // Any value, or one next to where the percentage steps.
            int32_t v = ConsumeValue(in);
            if (in.ConsumeBool()) {
                const int64_t near =
                    in.ConsumeIntegralInRange(0, 100) * max / 100 + in.ConsumeIntegralInRange(-2, 2);
                v = static_cast<int32_t>(std::clamp<int64_t>(near, std::numeric_limits<int32_t>::min(),
                                                             std::numeric_limits<int32_t>::max()));
            }
            gauge.SetProgress(v);
            progress = std::clamp<int64_t>(v, 0, max);
            break;
        }
        case 2:
            gauge.SetForeColor(ConsumeColour(in));
            break;
        case 3:
            text = ConsumeMask(in);
            break;
        default:
            // Checking an image pixel by pixel is the slow part: a few per run.
            if (++renders <= 3) {
                CheckRender(gauge, text);
            }
            break;
        }
        Check(gauge.MinValue() == 0 && gauge.MaxValue() == max && gauge.Progress() == progress);
        Check(gauge.Progress() >= 0 && gauge.Progress() <= gauge.MaxValue());
        Check(gauge.PercentDone() == PercentReference(progress, max));
        // A change in what the gauge shows repaints it.
        if (gauge.PercentDone() != percentBefore || !(gauge.ForeColor() == colourBefore)) {
            Check(changes > changesBefore);
        }
    }
    CheckRender(gauge, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        CheckFillLength(in);
        break;
    case 1:
        CheckBlackText(in);
        break;
    default:
        CheckValues(in);
        break;
    }
    return 0;
}
