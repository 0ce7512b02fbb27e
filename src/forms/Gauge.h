// The bar gauge: its value rules and the image it draws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/Color.h"
#include "base/Error.h"
#include "base/Geometry.h"

namespace spacelet {

// Fill length of a bar whose inner width is w for a percentage: the integer part of
// w x (percent x 0.01), with 0.01 and each product at a 64-bit significand, and no
// more than w. For w = 362 it equals 362 x percent / 100, truncated, for 0..100.
int32_t GaugeFillLength(int32_t w, int32_t percentDone);

// The text a gauge writes over itself ("%d%%").
std::string GaugeText(int32_t percentDone);

class TGauge {
public:
    // onChange runs whenever what the gauge shows changes (to repaint it).
    explicit TGauge(std::function<void()> onChange = {});

    Bounds BoundsRect{7, 8, 363, 25};
    Rgb BackColor{255, 255, 255};

    int32_t MinValue() const { return 0; }
    int32_t MaxValue() const { return maxValue_; }
    int32_t Progress() const { return progress_; }
    Rgb ForeColor() const { return foreColor_; }

    // Unchanged when value equals the maximum; a value below MinValue is refused with
    // InvalidArgument. A Progress above the new maximum is lowered to it.
    void SetMaxValue(int32_t value);
    // Stores value clamped to MinValue..MaxValue.
    void SetProgress(int32_t value);
    void SetForeColor(Rgb colour);

    // The integer part of 100 x (Progress - Min) / (Max - Min); 0 when Max equals Min.
    int32_t PercentDone() const;

    // The gauge's image: black frame, BackColor inside, the filled part in ForeColor
    // and its own percentage text, given as `text`, complementing what lies beneath.
    Image Render(const TextMask& text) const;

private:
    void Changed();

    std::function<void()> onChange_;
    int32_t maxValue_ = 100;
    int32_t progress_ = 0;
    Rgb foreColor_{0, 255, 0};
};

// Draws text over image with each glyph pixel turned into the complement of what lies
// beneath it, the mask's top-left at (x, y), clipped to the rectangle [clip).
void DrawComplementText(Image& image, const TextMask& text, int32_t x, int32_t y, const Bounds& clip);

// Draws text in black over image, the mask's top-left at (x, y), clipped to [clip).
void DrawBlackText(Image& image, const TextMask& text, int32_t x, int32_t y, const Bounds& clip);

} // namespace spacelet
