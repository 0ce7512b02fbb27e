// The window's fonts and system colours, and text rendered into coverage masks.
#pragma once

#include <windows.h>

#include "shell/Devices.h"

namespace spacelet::win32 {

// The bold "MS Sans Serif" of the window at a character height of fontPixels.
// exactPixels asks for glyphs without smoothing, so that every pixel is either ink
// or background; the Close button's font leaves smoothing to the system.
HFONT CreateWindowFont(int32_t fontPixels, bool exactPixels);

// The screen's vertical pixels per inch (LOGPIXELSY of the screen).
int32_t ScreenPixelsPerInch();

// The one-line height that DrawTextA reports for the bold window font at a character
// height of fontPixels.
int32_t TextHeightOf(int32_t fontPixels);

class Win32Paint final : public PaintDevice {
public:
    // The gauge and label font at a character height of fontPixels.
    explicit Win32Paint(int32_t fontPixels);
    ~Win32Paint() override;
    Win32Paint(const Win32Paint&) = delete;
    Win32Paint& operator=(const Win32Paint&) = delete;

    // Draws text white on black with DrawTextA and reads the ink back as coverage 255;
    // Width and Height are what DrawTextA's DT_CALCRECT reports for one line.
    TextMask RenderText(std::string_view text) override;
    // GetSysColor(COLOR_BTNFACE).
    Rgb FaceColor() override;
    // GetSysColor(COLOR_BTNHIGHLIGHT).
    Rgb HighlightColor() override;

private:
    HFONT font_;
};

} // namespace spacelet::win32
