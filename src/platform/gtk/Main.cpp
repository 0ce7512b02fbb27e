// The Linux program: GTK3 on X11, or on Wayland as a layer surface, answering the
// core's questions.
#include <errno.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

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

// Descriptors 0-2 open, on /dev/null where whoever started the program closed them:
// otherwise the next descriptor opened (the X connection, the volume helper's socket)
// would be taken for standard input or error, and a warning written to "standard
// error" would go into it. False, after saying why where it can, when one cannot be.
bool OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor, which is fd: those below it are open.
        const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened != fd) {
            const int error = errno;
            if (opened >= 0) {
                close(opened);
            }
            if (fcntl(2, F_GETFD) != -1) {
                std::fprintf(stderr, "spacelet: cannot open /dev/null for the closed descriptor %d: %s\n", fd,
                             std::strerror(error));
            }
            return false;
        }
    }
    return true;
}

// Descriptors the program needs free when it starts, besides the standard three:
// GLib's wakeups (the main loop's, the signal thread's), the display's connection, the
// accessibility bridge's two buses, the volume helper's socket pair (both ends, until
// the helper has its own), and one for the files the toolkit reads as it starts (the
// theme, the fonts).
constexpr int kDescriptorsNeeded = 8;

// How many more descriptors the process may open, counted up to `enough`.
int FreeDescriptors(int enough) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return enough;
    }
    int free = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && fd <= 1u << 20 && free < enough; ++fd) {
        if (fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF) {
            ++free;
        }
    }
    return free;
}

// Whether the session bus address names a bus to connect to: one that asks D-Bus to
// start a bus (autolaunch:, D-Bus's own default) does not, since that start runs
// dbus-launch, found through PATH, which leaves a bus daemon behind and writes its
// address to files under HOME.
bool NamesRunningBus(std::string_view address) {
    bool any = false;
    while (!address.empty()) {
        const size_t end = std::min(address.find(';'), address.size());
        const std::string_view entry = address.substr(0, end);
        if (entry.substr(0, entry.find(':')) == "autolaunch") {
            return false;
        }
        any = any || !entry.empty();
        address.remove_prefix(std::min(end + 1, address.size()));
    }
    return any;
}

// Without a session bus, GTK's accessibility bridge would have D-Bus start one
// (dbus-launch), which writes its address to files; no screen reader could be listening
// on a bus that did not exist. With a bus, accessibility stays on.
void KeepAccessibilityFromStartingABus() {
    if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        if (!NamesRunningBus(address)) {
            g_setenv("NO_AT_BRIDGE", "1", TRUE);
        }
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

// The program reads no URIs, only its own files and resources: GIO's local file
// system is all it needs. The desktop's (gvfs) would connect to the session bus,
// starting one where there is none. Without a runtime directory (under su, over ssh)
// GIO's modules are not loaded at all: loading them is enough for gvfs's and dconf's
// to create the folder GLib falls back on, ~/.cache; on X11 the program uses none of
// them (the desktop's settings come through the X server), and there is no Wayland
// without a runtime directory.
void KeepToLocalFiles() {
    g_setenv("GIO_USE_VFS", "local", TRUE);
    if (g_getenv("XDG_RUNTIME_DIR") == nullptr) {
        // Not a folder, so GIO finds no modules in it.
        g_setenv("GIO_MODULE_DIR", "/dev/null", TRUE);
        g_unsetenv("GIO_EXTRA_MODULES");
    }
}

// What a change of the monitors' geometry acts on.
struct Replacement {
    spacelet::gtk::Desktop& Desktop;
    spacelet::gtk::Form& Form;
};

// Places the window again, by the same rules, against the panels as they are now. The
// left edge starts again from 0 as at the show: only a panel on the left moves it, and
// one seen there for a moment while the screen changed (a panel not yet moved to the
// new screen's edge) must not keep the window beside where it was.
void PlaceAgain(Replacement& r) {
    try {
        r.Desktop.Forget();
        spacelet::FormLeft = 0;
        spacelet::PlaceWindow(r.Desktop, r.Form, spacelet::FormLeft);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "spacelet: %s\n", error.what());
    }
}

// The window is placed when it is shown; a screen that shrinks (or a monitor that
// goes) would leave it off the screen for the rest of the run, so it is placed again.
// The panels move (or are made anew) after the screen has changed, and the window
// manager then publishes a new work area: from the first change on, each new work
// area places the window again too.
void OnMonitorsChanged(GdkScreen*, gpointer data) {
    auto* r = static_cast<Replacement*>(data);
    PlaceAgain(*r);
    r->Desktop.OnWorkAreaChange([r] { PlaceAgain(*r); });
}

int Run(int argc, char** argv) {
    using namespace spacelet;
    if (!OpenStandardDescriptors()) {
        return 1;
    }
    const gtk::Launch launch(argc, argv);
    if (!gtk::ChooseBackend()) {
        return 1;
    }
    // The class (X11) and application id (Wayland) are the same whatever name the
    // program was started under.
    g_set_prgname("spacelet");
    KeepAccessibilityFromStartingABus();
    KeepToLocalFiles();
    if (const int free = FreeDescriptors(kDescriptorsNeeded); free < kDescriptorsNeeded) {
        std::fprintf(
            stderr,
            "spacelet: too few file descriptors: the limit (ulimit -n) leaves %d free, and the program "
            "needs %d\n",
            free, kDescriptorsNeeded);
        return 1;
    }
    if (!gtk::OpenDisplay()) {
        return 1;
    }
    // The volume helper starts now, once the toolkit has its connection and its
    // wakeups, and starts up while the window is built.
    gtk::Volume volume;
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
    Replacement replacement{desktop, form};
    GdkScreen* screen = gdk_display_get_default_screen(gdk_display_get_default());
    const gulong watch =
        g_signal_connect(screen, "monitors-changed", G_CALLBACK(OnMonitorsChanged), &replacement);
    const int code = RunSpacelet(platform);
    g_signal_handler_disconnect(screen, watch);
    return code;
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
