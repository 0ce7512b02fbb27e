#include "forms/CaptionStrip.h"

#include <algorithm>

#include "forms/Gauge.h"

namespace spacelet {

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kShadow{128, 128, 128};
constexpr Rgb kHighlight{255, 255, 255};

// The design's strip and caption font, beside the 41-pixel client area and the
// 13-pixel window font.
constexpr int32_t kDesignStripHeight = 18;
constexpr int32_t kDesignCaptionFont = 11;
constexpr int32_t kDesignClientHeight = 41;
constexpr int32_t kDesignWindowFont = 13;

} // namespace

CaptionStripLayout CaptionStripFor(const FormLayout& layout) {
    CaptionStripLayout strip;
    strip.Width = std::max(layout.ClientWidth, 0);
    strip.Height = std::max(ScaleValue(kDesignStripHeight, layout.ClientHeight, kDesignClientHeight), 6);
    strip.FontPixels = std::max(ScaleValue(kDesignCaptionFont, layout.FontPixels, kDesignWindowFont), 1);
    // A box two pixels in from the top, right and bottom (the bottom row is the
    // strip's shadow line), two pixels wider than high, like a small caption button.
    const int32_t boxHeight = strip.Height - 4;
    const int32_t boxWidth = boxHeight + 2;
    strip.CloseBox = {strip.Width - 2 - boxWidth, 2, boxWidth, boxHeight};
    const int32_t textLeft = 4;
    strip.Text = {textLeft, 0, std::max(strip.CloseBox.Left - 2 - textLeft, 0), strip.Height - 1};
    return strip;
}

bool CaptionStrip::SetCaption(std::string_view text) {
    if (caption_ == text) {
        return false;
    }
    caption_ = text;
    return true;
}

bool CaptionStrip::Press(int32_t x, int32_t y) {
    pressed_ = layout_.CloseBox.Contains(x, y);
    over_ = pressed_;
    return pressed_;
}

bool CaptionStrip::Drag(int32_t x, int32_t y) {
    if (!pressed_) {
        return false;
    }
    const bool over = layout_.CloseBox.Contains(x, y);
    const bool changed = over != over_;
    over_ = over;
    return changed;
}

bool CaptionStrip::Release(int32_t x, int32_t y) {
    const bool clicked = pressed_ && layout_.CloseBox.Contains(x, y);
    pressed_ = false;
    over_ = false;
    return clicked;
}

Image CaptionStrip::Render(const TextMask& caption, Rgb face) const {
    const int32_t w = layout_.Width;
    const int32_t h = layout_.Height;
    Image image(w, h, face);
    image.Fill(0, h - 1, w, h, kShadow);

    const Bounds& t = layout_.Text;
    DrawBlackText(image, caption, t.Left,
                  static_cast<int32_t>(t.Top + (int64_t{t.Height} - caption.Height) / 2), t);

    // The box's two-pixel bevel: light above and left, dark below and right when
    // raised; the other way round, and the cross one pixel down and right, when pushed.
    const Bounds& b = layout_.CloseBox;
    const int32_t x0 = b.Left;
    const int32_t y0 = b.Top;
    const int32_t x1 = b.Left + b.Width;
    const int32_t y1 = b.Top + b.Height;
    const bool pushed = ClosePushed();
    const Rgb outerLit = pushed ? kBlack : kHighlight;
    const Rgb outerDark = pushed ? kHighlight : kBlack;
    const Rgb innerLit = pushed ? kShadow : face;
    const Rgb innerDark = pushed ? face : kShadow;
    image.Fill(x0, y0, x1 - 1, y0 + 1, outerLit);
    image.Fill(x0, y0, x0 + 1, y1 - 1, outerLit);
    image.Fill(x0, y1 - 1, x1, y1, outerDark);
    image.Fill(x1 - 1, y0, x1, y1, outerDark);
    image.Fill(x0 + 1, y0 + 1, x1 - 2, y0 + 2, innerLit);
    image.Fill(x0 + 1, y0 + 1, x0 + 2, y1 - 2, innerLit);
    image.Fill(x0 + 1, y1 - 2, x1 - 1, y1 - 1, innerDark);
    image.Fill(x1 - 2, y0 + 1, x1 - 1, y1 - 1, innerDark);

    // The cross: two diagonals in a square of the box's height less 6, two pixels thick
    // in the designed 18-pixel strip and thicker as the strip grows.
    const int32_t side = std::max(b.Height - 6, 2);
    const int32_t thick = std::max(h / 9, 2);
    const int32_t shift = pushed ? 1 : 0;
    const int32_t gx = x0 + (b.Width - side) / 2 + shift;
    const int32_t gy = y0 + (b.Height - side) / 2 + shift;
    for (int32_t i = 0; i < side; ++i) {
        image.Fill(gx + i, gy + i, std::min(gx + i + thick, gx + side), gy + i + 1, kBlack);
        image.Fill(std::max(gx + side - thick - i, gx), gy + i, gx + side - i, gy + i + 1, kBlack);
    }
    return image;
}

} // namespace spacelet
