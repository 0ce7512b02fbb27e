// The caption strip as the program draws it at 96 pixels per inch for a given caption
// (the window's font through Pango, the core's drawing), as a binary PPM on standard
// output: what the screen must show when that caption is up.
// Usage: e2e_strip CAPTION
#include <cstdio>

#include "GtkPaint.h"
#include "forms/CaptionStrip.h"
#include "forms/Layout.h"

int main(int argc, char** argv) {
    using namespace spacelet;
    if (argc != 2) {
        std::fputs("usage: e2e_strip CAPTION\n", stderr);
        return 2;
    }
    // The tests' screens are at 96 pixels per inch: the designed sizes.
    CaptionStrip strip(CaptionStripFor(FormLayout{}));
    gtk::Paint font(strip.Layout().FontPixels);
    const Image image = strip.Render(font.RenderText(argv[1]), font.FaceColor());
    std::printf("P6\n%d %d\n255\n", image.Width, image.Height);
    for (const uint32_t p : image.Pixels) {
        const Rgb c = UnpackPixel(p);
        std::putchar(c.Red);
        std::putchar(c.Green);
        std::putchar(c.Blue);
    }
    return std::ferror(stdout) ? 1 : 0;
}
