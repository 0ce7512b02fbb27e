// The Linux program: GTK3 on X11, or on Wayland as a layer surface, answering the
// core's questions.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "GtkDesktop.h"
#include "GtkLaunch.h"
#include "GtkLayer.h"
#include "GtkPaint.h"
#include "GtkVolume.h"
#include "GtkWindow.h"
#include "Spacelet.h"

namespace {

// The screen's resolution (Xft.dpi, as GDK reads it); 96 when it is unset or no
// screen could have it.
int32_t ScreenPixelsPerInch() {
    const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    if (!(resolution >= 24.0 && resolution <= 960.0)) {
        return spacelet::kDesignPixelsPerInch;
    }
    return static_cast<int32_t>(std::lround(resolution));
}

// Without a session bus, GTK's accessibility bridge would have D-Bus start one
// (dbus-launch), which writes its address to files; no screen reader could be listening
// on a bus that did not exist. With a bus, accessibility stays on.
void KeepAccessibilityFromStartingABus() {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
        return;
    }
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) {
        gchar* bus = g_build_filename(runtime, "bus", nullptr);
        const bool present = g_file_test(bus, G_FILE_TEST_EXISTS);
        g_free(bus);
        if (present) {
            return; // the user's bus, which D-Bus finds there by itself
        }
    }
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
}

int Run(int argc, char** argv) {
    using namespace spacelet;
    const gtk::Launch launch(argc, argv);
    gtk::Volume volume;
    if (!gtk::ChooseBackend()) {
        return 1;
    }
    // The class (X11) and application id (Wayland) are the same whatever name the
    // program was started under.
    g_set_prgname("spacelet");
    KeepAccessibilityFromStartingABus();
    // GTK is not given argv: the program's arguments are its own, byte for byte.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("spacelet: cannot open the display; set DISPLAY or run inside a desktop session\n",
                   stderr);
        return 1;
    }
    bool layer = false;
    if (!gtk::LayerSurfaceFor(gdk_display_get_default(), layer)) {
        return 1;
    }
    gtk::EndOnDisplayLoss();
    // The core lays out and draws in device pixels: at a window scale of 2 the screen
    // has twice the resolution GDK reports for its own (scaled) pixels.
    const int32_t scale = gtk::DisplayScale(gdk_display_get_default());
    const int32_t pixelsPerInch =
        static_cast<int32_t>(std::min<int64_t>(int64_t{ScreenPixelsPerInch()} * scale, 9600));
    // "Sans" is not the design font, so its line height is not the design's: the
    // design's text height, scaled with the resolution, stands in for it, and at 96
    // pixels per inch the window keeps its designed sizes whatever font "Sans" is.
    const FormLayout layout = ScaledLayout(pixelsPerInch, [pixelsPerInch](int32_t) {
        return ScaleValue(kDesignTextHeight, pixelsPerInch, kDesignPixelsPerInch);
    });
    // The panels are asked for first: the server answers while the window is built.
    gtk::Desktop desktop(gdk_display_get_default());
    gtk::EventSink sink;
    gtk::Form form(layout, sink, scale, layer);
    gtk::App app(form, sink);
    gtk::Timer timer(sink);
    // The desktop's font options, as the Close button's label has them.
    gtk::Paint paint(layout.FontPixels, gdk_screen_get_font_options(gdk_screen_get_default()));
    ProgramPlatform platform{app, app, FormPlatform{form, timer, paint, desktop, volume, launch}, layout};
    return RunSpacelet(platform);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "spacelet: %s\n", error.what());
        return 1;
    }
}
