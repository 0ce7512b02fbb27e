/*
 * Checks the gauge from its numbers to its pixels: how progress and maximum are limited and turned
 * into a percentage, how long the filled part gets, and what Render draws. The fill length is
 * tested as a free function, first on the design width and then against an x87 reference. The
 * rendering tests pass in hand-made text masks, so their expected pixels depend on no font. No
 * state is shared, as each test builds its own gauge or image.
 */
#include "forms/Gauge.h"

#include <gtest/gtest.h>

#include <limits>

#include "X87Reference.h"

namespace spacelet {
namespace {

TEST(TGauge, ValueRules) {
    // Counts the gauge's change notices. The callback holds it by reference, so it is declared
    // first and outlives the gauge.
    int changes = 0;
    TGauge gauge([&] { ++changes; });
    gauge.SetProgress(150);
    EXPECT_EQ(gauge.Progress(), 100);
    gauge.SetProgress(-5);
    EXPECT_EQ(gauge.Progress(), 0);
    gauge.SetProgress(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(gauge.PercentDone(), 0);
    changes = 0;
    gauge.SetProgress(0); // no change shown: no repaint
    gauge.SetMaxValue(100);
    // This is the colour the gauge already has, so it must not count as a change, just like the
    // unchanged progress and maximum above.
    gauge.SetForeColor({0, 255, 0});
    EXPECT_EQ(changes, 0);

    gauge.SetProgress(80);
    gauge.SetMaxValue(50); // lowers Progress to the new maximum
    EXPECT_EQ(gauge.Progress(), 50);
    EXPECT_EQ(gauge.PercentDone(), 100);
    EXPECT_THROW(gauge.SetMaxValue(-1), InvalidArgument);
    // The rejected value leaves the old maximum in place.
    EXPECT_EQ(gauge.MaxValue(), 50);

    gauge.SetMaxValue(3);
    gauge.SetProgress(1);
    EXPECT_EQ(gauge.PercentDone(), 33); // truncated
    gauge.SetProgress(2);
    EXPECT_EQ(gauge.PercentDone(), 66);
    // The maximum pulls Progress down to 0 too, and the empty range must give 0 instead of a
    // division by zero.
    gauge.SetMaxValue(0);
    EXPECT_EQ(gauge.PercentDone(), 0); // Max equals Min
    gauge.SetMaxValue(std::numeric_limits<int32_t>::max());
    // Progress times 100 does not fit in 32 bits here. The true ratio is just under 100 %, which
    // truncates to 99.
    gauge.SetProgress(std::numeric_limits<int32_t>::max() - 1);
    EXPECT_EQ(gauge.PercentDone(), 99);
}

TEST(GaugeFillLength, MatchesTheWholePercentOnTheDesignGauge) {
    for (int32_t p = 0; p <= 100; ++p) {
        // 362 is the design width of 363 less one. Between 0 and 100, only 50 % of it is a whole
        // number, 181, so that is the one place where a product just short of its value could lose
        // a pixel; it is checked by itself below.
        EXPECT_EQ(GaugeFillLength(362, p), 362 * p / 100) << p;
    }
    EXPECT_EQ(GaugeFillLength(100, 5), 4); // 0.01 just below its value makes 5 % of 100 fall short
    EXPECT_EQ(GaugeFillLength(362, 50), 181);
    EXPECT_EQ(GaugeFillLength(0, 50), 0);
    EXPECT_EQ(GaugeFillLength(-7, 50), 0);
    EXPECT_EQ(GaugeFillLength(10, 1000), 10); // never longer than the bar
}

TEST(GaugeFillLength, MatchesX87) {
    // The reference is meaningful only where long double has the x87 format, so other platforms
    // skip the comparison.
    if (!testing::HaveX87LongDouble()) {
        GTEST_SKIP() << "long double is not the x87 80-bit format here";
    }
    for (int32_t w = 0; w <= 4096; ++w) {
        for (int32_t p = 0; p <= 100; ++p) {
            // ASSERT stops at the first mismatch; with 4097 widths and 101 percentages, EXPECT
            // could print hundreds of thousands of failures.
            ASSERT_EQ(GaugeFillLength(w, p), testing::X87FillLength(w, p)) << w << " " << p;
        }
    }
}

// A mask with one full-coverage pixel at each corner and the rest empty.
TextMask Corners(int32_t w, int32_t h) {
    // Needs w and h of at least 1, since the corners are written unconditionally; tests without
    // text use an empty mask instead.
    TextMask m{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h), 0)};
    m.Coverage[0] = m.Coverage[static_cast<size_t>(w - 1)] = 255;
    // Rows are stored one after another: for 28 by 16 the corners are 0, 27, 420 and 447.
    m.Coverage[static_cast<size_t>((h - 1) * w)] = m.Coverage[static_cast<size_t>(h * w - 1)] = 255;
    return m;
}

TEST(TGauge, RenderDrawsFrameFillAndComplementedText) {
    TGauge gauge;
    // The position 7, 8 has no effect on the picture, whose coordinates start at 0, 0.
    gauge.BoundsRect = {7, 8, 363, 25};
    gauge.BackColor = {255, 255, 255};
    gauge.SetForeColor({255, 100, 0});
    gauge.SetProgress(50);
    const TextMask text = Corners(28, 16);
    const Image image = gauge.Render(text);
    ASSERT_EQ(image.Width, 363);
    ASSERT_EQ(image.Height, 25);
    const Rgb black{0, 0, 0};
    for (int32_t x = 0; x < 363; ++x) {
        EXPECT_EQ(image.At(x, 0), black);
        EXPECT_EQ(image.At(x, 24), black);
    }
    for (int32_t y = 0; y < 25; ++y) {
        EXPECT_EQ(image.At(0, y), black);
        EXPECT_EQ(image.At(362, y), black);
    }
    // 50 % fills columns 1 to 180.
    EXPECT_EQ(image.At(1, 1), (Rgb{255, 100, 0}));
    // The fill length is 181 counted from column 0, but the frame covers that column, so the last
    // filled one is 180.
    EXPECT_EQ(image.At(180, 23), (Rgb{255, 100, 0}));
    EXPECT_EQ(image.At(181, 1), (Rgb{255, 255, 255}));
    EXPECT_EQ(image.At(361, 23), (Rgb{255, 255, 255}));
    // Text at ((362 - 28) div 2, (24 - 16) div 2) = (167, 4): its left glyph pixels lie
    // over the fill, its right ones over the background.
    EXPECT_EQ(image.At(167, 4), (Rgb{0, 155, 255}));
    EXPECT_EQ(image.At(167, 19), (Rgb{0, 155, 255}));
    EXPECT_EQ(image.At(194, 4), (Rgb{0, 0, 0}));
    EXPECT_EQ(image.At(168, 4), (Rgb{255, 100, 0})); // between glyphs: untouched
}

TEST(TGauge, RenderAtTheEnds) {
    TGauge gauge;
    gauge.BoundsRect = {0, 0, 20, 9};
    gauge.BackColor = {10, 20, 30};
    gauge.SetForeColor({200, 0, 0});
    const TextMask none{0, 0, {}};
    gauge.SetProgress(0);
    Image empty = gauge.Render(none);
    gauge.SetProgress(100);
    Image full = gauge.Render(none);
    // Inside the one-pixel frame of a 20 by 9 gauge lie columns 1 to 18 and rows 1 to 7; 0 % must
    // leave them all background and 100 % must fill them all.
    for (int32_t y = 1; y < 8; ++y) {
        for (int32_t x = 1; x < 19; ++x) {
            EXPECT_EQ(empty.At(x, y), (Rgb{10, 20, 30}));
            EXPECT_EQ(full.At(x, y), (Rgb{200, 0, 0}));
        }
    }
    // Degenerate sizes draw what fits and nothing outside.
    for (const Bounds b : {Bounds{0, 0, 0, 0}, Bounds{0, 0, 1, 1}, Bounds{0, 0, 2, 2}, Bounds{0, 0, -5, 3}}) {
        gauge.BoundsRect = b;
        const Image tiny = gauge.Render(Corners(4, 4));
        // A negative side counts as 0, so -5 by 3 gives no pixels. The 4 by 4 mask is larger than
        // all of these sizes, so its text has to be clipped.
        EXPECT_EQ(tiny.Pixels.size(), static_cast<size_t>(std::max(b.Width, 0) * std::max(b.Height, 0)));
    }
}

TEST(DrawComplementText, ClipsToTheInnerRectangle) {
    Image image(10, 10, {100, 100, 100});
    const TextMask text{10, 10, std::vector<uint8_t>(100, 255)};
    // The mask covers -3 to 6 and the inner rectangle 1 to 8, so 1 to 6 change, from 100 to 155.
    // Pixel 0, 0 lies under the mask but outside the rectangle; 7, 7 is the reverse.
    DrawComplementText(image, text, -3, -3, Bounds{1, 1, 8, 8});
    EXPECT_EQ(image.At(0, 0), (Rgb{100, 100, 100}));
    EXPECT_EQ(image.At(1, 1), (Rgb{155, 155, 155}));
    EXPECT_EQ(image.At(6, 6), (Rgb{155, 155, 155}));
    EXPECT_EQ(image.At(7, 7), (Rgb{100, 100, 100})); // past the mask
    EXPECT_EQ(image.At(9, 9), (Rgb{100, 100, 100}));
}

TEST(GaugeText, PercentWithSign) {
    EXPECT_EQ(GaugeText(0), "0%");
    EXPECT_EQ(GaugeText(100), "100%");
}

} // namespace
} // namespace spacelet
