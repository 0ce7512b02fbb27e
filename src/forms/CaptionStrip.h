// The caption a window without a window-manager frame draws itself: a strip along its
// top edge in the client area's face colour, with the caption text on the left and a
// close box on the right, as a tool window's small caption would show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Geometry.h"
#include "forms/Layout.h"

namespace spacelet {

// The strip's sizes, in pixels, from its own top-left corner.
struct CaptionStripLayout {
    int32_t Width = 459;
    int32_t Height = 18;
    // Where the caption text may go; it is cut at the right edge of this.
    Bounds Text{4, 0, 435, 18};
    Bounds CloseBox{441, 2, 16, 14};
    // Character height of the caption font.
    int32_t FontPixels = 11;
};

// The strip for a window of that layout: as wide as the client area, 18 pixels high at
// 96 pixels per inch with an 11-pixel caption font, both scaled as the layout's client
// height and font are.
CaptionStripLayout CaptionStripFor(const FormLayout& layout);

class CaptionStrip {
public:
    explicit CaptionStrip(const CaptionStripLayout& layout) : layout_(layout) {}

    const CaptionStripLayout& Layout() const { return layout_; }
    const std::string& Caption() const { return caption_; }
    // True when the text changed, so the strip must be drawn again.
    bool SetCaption(std::string_view text);

    // The primary button went down at strip point (x, y): true when that pressed the
    // close box, which then shows pushed in.
    bool Press(int32_t x, int32_t y);
    // The pointer moved with the button down: the box shows pushed in only while the
    // pointer is over it. True when that changed.
    bool Drag(int32_t x, int32_t y);
    // The primary button came up at (x, y): true when it completes a click of the close
    // box (pressed there and released there), which asks the window to close.
    bool Release(int32_t x, int32_t y);
    bool ClosePushed() const { return pressed_ && over_; }

    // The strip's image: the face colour, the caption in black (cut before the close
    // box), a shadow line along the bottom edge and the close box, raised or pushed in.
    Image Render(const TextMask& caption, Rgb face) const;

private:
    CaptionStripLayout layout_;
    std::string caption_;
    bool pressed_ = false;
    bool over_ = false;
};

} // namespace spacelet
