// The caption strip the screen must show for a caption at 96 pixels per inch, as a
// binary PPM on standard output. It is drawn here from the window's design with cairo
// and Pango themselves, not by the program's own drawing, so that a fault in that
// drawing (the text moved, cut or missing, the close box elsewhere, a colour wrong)
// shows as a difference:
//
//   - 459 x 18 pixels of the face colour (212, 208, 200), the bottom row the shadow
//     grey (128, 128, 128);
//   - the caption in black, the window's font (bold Sans, 11 pixels) with its text
//     options, its line box 4 pixels from the left and centred in the 17 rows above the
//     shadow, its baseline on a whole row, cut off 2 pixels before the close box;
//   - the close box, 16 x 14 at (441, 2), raised: white above and left, black below
//     and right, the shadow grey inside those; in it a black cross, two diagonals two
//     pixels thick in the 8 x 8 square at (445, 5).
//
// Usage: e2e_strip CAPTION
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 459;
constexpr int kHeight = 18;
constexpr int kTextLeft = 4;
constexpr int kTextRight = 439; // 2 pixels before the close box
constexpr int kBoxLeft = 441, kBoxTop = 2, kBoxWidth = 16, kBoxHeight = 14;
constexpr int kCrossLeft = 445, kCrossTop = 5, kCrossSide = 8, kCrossThick = 2;

struct Colour {
    double r, g, b;
};
constexpr Colour kFace{212, 208, 200};
constexpr Colour kShadow{128, 128, 128};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};

void Fill(cairo_t* cr, int x, int y, int w, int h, Colour c) {
    if (w <= 0 || h <= 0) {
        return;
    }
    cairo_set_source_rgb(cr, c.r / 255, c.g / 255, c.b / 255);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// The caption in the window's font: bold Sans at 11 pixels, grey antialiasing,
// unhinted metrics and slight hinting, whatever the machine's font settings say.
void DrawCaption(cairo_t* cr, const char* caption) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_font_description_set_absolute_size(font, 11.0 * PANGO_SCALE);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, caption, -1);

    PangoRectangle line{};
    pango_layout_get_pixel_extents(layout, nullptr, &line);
    const int top = (kHeight - 1 - line.height) / 2;
    const double baseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    // Only the line box, and only left of the close box.
    cairo_save(cr);
    const int right = kTextLeft + line.width < kTextRight ? kTextLeft + line.width : kTextRight;
    const int bottom = top + line.height < kHeight - 1 ? top + line.height : kHeight - 1;
    cairo_rectangle(cr, kTextLeft, top > 0 ? top : 0, right - kTextLeft, bottom - (top > 0 ? top : 0));
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, kTextLeft - line.x, top + std::round(baseline) - baseline - line.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);

    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
}

void DrawCloseBox(cairo_t* cr) {
    const int x0 = kBoxLeft, y0 = kBoxTop, x1 = kBoxLeft + kBoxWidth, y1 = kBoxTop + kBoxHeight;
    Fill(cr, x0, y0, kBoxWidth - 1, 1, kWhite);           // top
    Fill(cr, x0, y0, 1, kBoxHeight - 1, kWhite);          // left
    Fill(cr, x0, y1 - 1, kBoxWidth, 1, kBlack);           // bottom
    Fill(cr, x1 - 1, y0, 1, kBoxHeight, kBlack);          // right
    Fill(cr, x0 + 1, y1 - 2, kBoxWidth - 2, 1, kShadow);  // inner bottom
    Fill(cr, x1 - 2, y0 + 1, 1, kBoxHeight - 2, kShadow); // inner right
    for (int i = 0; i < kCrossSide; ++i) {
        // Row i of the square: the falling diagonal from column i, the rising one
        // ending at column side - 1 - i, each kCrossThick wide and kept in the square.
        const int fall = kCrossSide - i < kCrossThick ? kCrossSide - i : kCrossThick;
        Fill(cr, kCrossLeft + i, kCrossTop + i, fall, 1, kBlack);
        const int riseEnd = kCrossSide - i;
        const int riseStart = riseEnd - kCrossThick > 0 ? riseEnd - kCrossThick : 0;
        Fill(cr, kCrossLeft + riseStart, kCrossTop + i, riseEnd - riseStart, 1, kBlack);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: e2e_strip CAPTION\n", stderr);
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    Fill(cr, 0, 0, kWidth, kHeight, kFace);
    Fill(cr, 0, kHeight - 1, kWidth, 1, kShadow);
    DrawCaption(cr, argv[1]);
    DrawCloseBox(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::printf("P6\n%d %d\n255\n", kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t p;
            std::memcpy(&p, data + y * stride + x * 4, sizeof p);
            std::putchar(static_cast<int>((p >> 16) & 0xFF));
            std::putchar(static_cast<int>((p >> 8) & 0xFF));
            std::putchar(static_cast<int>(p & 0xFF));
        }
    }
    cairo_surface_destroy(surface);
    return std::ferror(stdout) ? 1 : 0;
}
