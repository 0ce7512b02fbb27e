#include "forms/CaptionStrip.h"

#include <gtest/gtest.h>

#include "FakeShell.h"

namespace spacelet {
namespace {

constexpr Rgb kFace{212, 208, 200};
constexpr Rgb kBlack{0, 0, 0};

TEST(CaptionStrip, LayoutFollowsTheWindowsScale) {
    const CaptionStripLayout design = CaptionStripFor(FormLayout{});
    EXPECT_EQ(design.Width, 459);
    EXPECT_EQ(design.Height, 18);
    EXPECT_EQ(design.FontPixels, 11);
    EXPECT_EQ(design.CloseBox, (Bounds{441, 2, 16, 14}));
    EXPECT_EQ(design.Text, (Bounds{4, 0, 435, 17}));

    // A font whose text is 24 high scales the window by 3/2; so does the strip.
    const FormLayout big = ScaledLayout(144, [](int32_t) { return 24; });
    const CaptionStripLayout scaled = CaptionStripFor(big);
    EXPECT_EQ(scaled.Width, big.ClientWidth);
    EXPECT_EQ(scaled.Height, 27);
    EXPECT_EQ(scaled.FontPixels, 17);
    // The box stays inside the strip, above its shadow line, right of the text.
    EXPECT_EQ(scaled.CloseBox.Left + scaled.CloseBox.Width, scaled.Width - 2);
    EXPECT_LE(scaled.CloseBox.Top + scaled.CloseBox.Height, scaled.Height - 2);
    EXPECT_LT(scaled.Text.Left + scaled.Text.Width, scaled.CloseBox.Left);
}

TEST(CaptionStrip, ClickOnTheCloseBox) {
    struct Case {
        const char* Name;
        int32_t PressX, PressY, DragX, DragY, ReleaseX, ReleaseY;
        bool Pressed, PushedAfterDrag, Clicked;
    };
    const Case cases[] = {
        {"inside", 448, 8, 449, 9, 450, 9, true, true, true},
        {"top-left pixel", 441, 2, 441, 2, 441, 2, true, true, true},
        {"right edge is outside", 457, 8, 457, 8, 457, 8, false, false, false},
        {"bottom edge is outside", 448, 16, 448, 16, 448, 16, false, false, false},
        {"dragged off and released outside", 448, 8, 300, 8, 300, 8, true, false, false},
        {"dragged off and back", 448, 8, 300, 8, 446, 6, true, false, true},
        {"pressed on the caption, released on the box", 100, 8, 448, 8, 448, 8, false, false, false},
    };
    for (const Case& c : cases) {
        CaptionStrip strip(CaptionStripFor(FormLayout{}));
        EXPECT_EQ(strip.Press(c.PressX, c.PressY), c.Pressed) << c.Name;
        EXPECT_EQ(strip.ClosePushed(), c.Pressed) << c.Name;
        strip.Drag(c.DragX, c.DragY);
        EXPECT_EQ(strip.ClosePushed(), c.PushedAfterDrag) << c.Name;
        EXPECT_EQ(strip.Release(c.ReleaseX, c.ReleaseY), c.Clicked) << c.Name;
        EXPECT_FALSE(strip.ClosePushed()) << c.Name;
    }
}

TEST(CaptionStrip, PixelsOfCaptionAndBox) {
    fake::FakePaint paint;
    CaptionStrip strip(CaptionStripFor(FormLayout{}));
    // 80 characters of 7 pixels: far wider than the text area.
    const std::string caption(80, 'M');
    EXPECT_TRUE(strip.SetCaption(caption));
    EXPECT_FALSE(strip.SetCaption(caption));
    const TextMask mask = paint.RenderText(strip.Caption());
    const Image image = strip.Render(mask, kFace);
    ASSERT_EQ(image.Width, 459);
    ASSERT_EQ(image.Height, 18);

    // The fake glyphs are 5 x 9 blocks, 2 in from the cell and 4 down a 16-pixel line;
    // the line is centred in the 17 rows above the shadow line (0 down).
    EXPECT_EQ(image.At(4 + 2, 4), kBlack);
    EXPECT_EQ(image.At(4 + 1, 4), kFace);
    EXPECT_EQ(image.At(4 + 2, 3), kFace);
    // Cut at the text area's edge (x 439): nothing reaches the gap or the box.
    for (int32_t y = 0; y < 17; ++y) {
        EXPECT_EQ(image.At(439, y), kFace) << y;
        EXPECT_EQ(image.At(440, y), kFace) << y;
    }
    for (int32_t x = 0; x < 459; ++x) {
        EXPECT_EQ(image.At(x, 17), (Rgb{128, 128, 128})) << x;
    }

    // Raised: white top-left, black bottom-right; the cross's centre is black.
    EXPECT_EQ(image.At(441, 2), (Rgb{255, 255, 255}));
    EXPECT_EQ(image.At(456, 15), kBlack);
    EXPECT_EQ(image.At(449, 9), kBlack);
    // Pushed: the bevel swaps and the cross moves one pixel down and right.
    ASSERT_TRUE(strip.Press(449, 9));
    const Image pushed = strip.Render(mask, kFace);
    EXPECT_EQ(pushed.At(441, 2), kBlack);
    EXPECT_EQ(pushed.At(456, 15), (Rgb{255, 255, 255}));
    int32_t moved = 0;
    for (int32_t y = 4; y < 13; ++y) {
        for (int32_t x = 443; x < 455; ++x) {
            const bool inkBefore = image.At(x, y) == kBlack;
            const bool inkAfter = pushed.At(x + 1, y + 1) == kBlack;
            EXPECT_EQ(inkBefore, inkAfter) << x << "," << y;
            moved += inkBefore ? 1 : 0;
        }
    }
    EXPECT_GT(moved, 10);
}

} // namespace
} // namespace spacelet
