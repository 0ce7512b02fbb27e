/*
 * Turns text into 8-bit coverage masks with Pango and cairo, and paints finished images onto a
 * cairo context. A Paint keeps one Pango context and one bold font for its whole life; RenderText
 * makes the text valid UTF-8, lays it out, draws it on a temporary surface and copies the rows
 * out. ShowImage uses none of that state and goes the other way, copying pixels into a temporary
 * surface that it then paints.
 */
#include "GtkPaint.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace spacelet::gtk {

namespace {

// cairo's largest image side.
constexpr int32_t kMaxSurfaceSide = 32767;

// The desktop's font options, if given, under the text's own, as GTK merges a widget's:
// a label given the text's options then asks Pango for the very font this context
// draws with, and the font is loaded and measured once, not twice.
PangoContext* NewContext(const cairo_font_options_t* desktop) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options =
        desktop != nullptr ? cairo_font_options_copy(desktop) : cairo_font_options_create();
    cairo_font_options_t* own = NewTextFontOptions();
    // The merge lets the second set win: what the text's options set replaces the desktop's, and
    // what they leave at default, such as the subpixel order, stays the desktop's.
    cairo_font_options_merge(options, own);
    cairo_font_options_destroy(own);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return context;
}

// The bold face at fontPixels, or nothing for a size Pango cannot take.
PangoFontDescription* NewFont(int32_t fontPixels) {
    // The upper bound, 2097151 with Pango's 1024 units to a pixel, keeps the scaled size within an
    // int. The null returned otherwise makes RenderText give an empty mask.
    if (fontPixels <= 0 || fontPixels > INT_MAX / PANGO_SCALE) {
        return nullptr;
    }
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamily);
    pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    // An absolute size is in device units, not points, so the screen's resolution does not alter
    // it: 13 pixels become 13312 Pango units.
    pango_font_description_set_absolute_size(font, static_cast<double>(fontPixels) * PANGO_SCALE);
    return font;
}

PangoLayout* NewLayout(PangoContext* context, const PangoFontDescription* font, std::string_view utf8) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    // Line breaks in the text do not start new lines, so the mask stays one line high.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX)));
    return layout;
}

} // namespace

cairo_font_options_t* NewTextFontOptions() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    return options;
}

std::string Utf8Of(std::string_view text) {
    // An empty view may hold a null pointer, for which GLib would return null, and a std::string
    // cannot be built from that.
    if (text.empty()) {
        return {};
    }
    gchar* valid =
        g_utf8_make_valid(text.data(), static_cast<gssize>(std::min<size_t>(text.size(), G_MAXSSIZE)));
    std::string out(valid);
    g_free(valid);
    return out;
}

Paint::Paint(int32_t fontPixels, const cairo_font_options_t* desktop)
    : context_(NewContext(desktop)), font_(NewFont(fontPixels)) {}

Paint::~Paint() {
    if (font_ != nullptr) {
        pango_font_description_free(font_);
    }
    g_object_unref(context_);
}

TextMask Paint::RenderText(std::string_view text) {
    if (font_ == nullptr) {
        return {};
    }
    const std::string utf8 = Utf8Of(text);
    PangoLayout* layout = NewLayout(context_, font_, utf8);
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    TextMask mask;
    // Text wider than cairo's limit is cut at the right edge. Empty text has no width but still a
    // line height, so its mask carries the height and no coverage.
    mask.Width = std::clamp(logical.width, 0, kMaxSurfaceSide);
    mask.Height = std::clamp(logical.height, 0, kMaxSurfaceSide);
    if (mask.Width > 0 && mask.Height > 0) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, mask.Width, mask.Height);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            cairo_t* cr = cairo_create(surface);
            // The baseline on a whole row keeps the strokes of the digits sharp.
            const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
            // With logical.y at 0 and a baseline of 12.4, the layout starts at -0.4 and its
            // baseline lands on row 12. Subtracting logical.x and logical.y brings the logical
            // rectangle's corner to the origin.
            cairo_move_to(cr, -logical.x, std::round(baseline) - baseline - logical.y);
            pango_cairo_show_layout(cr, layout);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
            const auto width = static_cast<size_t>(mask.Width);
            mask.Coverage.resize(width * static_cast<size_t>(mask.Height));
            // cairo pads A8 rows to a multiple of four bytes, while Coverage is packed: at width
            // 13, each row advances 16 bytes in the source and 13 in the mask.
            for (size_t y = 0; y < static_cast<size_t>(mask.Height); ++y) {
                std::copy_n(data + y * stride, width,
                            mask.Coverage.begin() + static_cast<std::ptrdiff_t>(y * width));
            }
        }
        cairo_surface_destroy(surface);
    }
    g_object_unref(layout);
    return mask;
}

} // namespace spacelet::gtk

namespace spacelet::gtk {

void ShowImage(cairo_t* cr, const Image& image, int32_t scale) {
    // The exact pixel count keeps the row copies below inside the image's buffer.
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height)) {
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.Width, image.Height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        // The core's pixels are cairo's RGB24 already; only the row stride may differ.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
        const size_t rowBytes = static_cast<size_t>(image.Width) * sizeof(uint32_t);
        for (size_t y = 0; y < static_cast<size_t>(image.Height); ++y) {
            std::copy_n(reinterpret_cast<const unsigned char*>(image.Pixels.data() + y * image.Width),
                        rowBytes, data + y * stride);
        }
        // The pixels were written without cairo's drawing calls, so it must be told before the
        // surface is used as a source.
        cairo_surface_mark_dirty(surface);
        // The core drew at the device's pixels: one of its pixels to one of the screen's.
        cairo_surface_set_device_scale(surface, std::max(scale, 1), std::max(scale, 1));
        // At scale 2, a 200-pixel-wide image covers 100 of cr's units.
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
    }
    // cr holds its own reference to the source, so dropping this one is fine.
    cairo_surface_destroy(surface);
}

} // namespace spacelet::gtk
