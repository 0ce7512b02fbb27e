// Text and colours for the client area, drawn with Pango and cairo.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/Devices.h"

namespace spacelet::gtk {

// The window's face: "MS Sans Serif" does not exist here, so a bold sans-serif.
inline constexpr const char* kFontFamily = "Sans";

// The options the window's text is drawn with, whatever the desktop's: grey
// antialiasing; unhinted metrics, so that the line height follows the font's design
// (16 pixels at 13, as the window's layout was drawn for) instead of jumping with
// hinting; and slight hinting. For unhinted metrics cairo sets the face to its design
// size and back for every new glyph, and under fuller hinting each change back reruns
// the font's own hinting program (a third of a million instructions for DejaVu Sans
// Bold); slight hinting is FreeType's own and does not. The caller destroys them.
cairo_font_options_t* NewTextFontOptions();

// The program's 8-bit text as the UTF-8 that GTK takes; bytes that are not UTF-8 become
// replacement characters.
std::string Utf8Of(std::string_view text);

// Paints the core's image, drawn at scale device pixels to one of GDK's, with its
// top-left at cr's origin, one of its pixels to one of the screen's; nothing for an
// empty or malformed image.
void ShowImage(cairo_t* cr, const Image& image, int32_t scale);

class Paint final : public PaintDevice {
public:
    // The font at a character height of fontPixels, drawn with the text's font options
    // over desktop's (the desktop's own, or none).
    explicit Paint(int32_t fontPixels, const cairo_font_options_t* desktop = nullptr);
    ~Paint() override;
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;

    // The text's coverage mask: its logical width, the font's line height, baseline on a
    // whole pixel row.
    TextMask RenderText(std::string_view text) override;
    // Fixed classic colours, not the GTK theme's: the percentage is drawn in black over
    // the empty part of the gauge, which a dark theme would make unreadable.
    Rgb FaceColor() override { return {212, 208, 200}; }
    Rgb HighlightColor() override { return {255, 255, 255}; }

private:
    PangoContext* context_;
    PangoFontDescription* font_;
};

} // namespace spacelet::gtk
