#include "GtkLayer.h"

#include <errno.h>
#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GtkWait.h"

namespace spacelet::gtk {

namespace {

constexpr const char* kLayerShellInterface = "zwlr_layer_shell_v1";
// KDE Plasma's shell protocol, which only kwin offers.
constexpr const char* kPlasmaShellInterface = "org_kde_plasma_shell";

// What a compositor lists among its globals that the program asks about.
struct Globals {
    bool LayerShell = false;
    bool Plasma = false;
};

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, kLayerShellInterface) == 0) {
        globals->LayerShell = true;
    } else if (std::strcmp(interface, kPlasmaShellInterface) == 0) {
        globals->Plasma = true;
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

constexpr const char* kNoLayerShell =
    "spacelet: the Wayland compositor does not offer the layer-shell protocol (zwlr_layer_shell_v1) that "
    "the window needs to sit beside the panel";

// How long a Wayland compositor may take to list its globals: one that accepts the
// connection and never answers (hung, or stopped) must not hold the start.
constexpr int kWaylandAnswerMs = 500;

void OnSyncDone(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}

constexpr wl_callback_listener kSyncListener{OnSyncDone};

// A round trip to display that gives up at the deadline: true once the compositor has
// answered every request sent before it (their events dispatched), false when it
// broke the connection or did not answer in time.
bool RoundTripWithin(wl_display* display, int timeoutMs) {
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    if (callback == nullptr) {
        return false;
    }
    wl_callback_add_listener(callback, &kSyncListener, &done);
    const int64_t deadline = MonotonicUs() + int64_t{timeoutMs} * 1000;
    bool broken = false;
    while (!done && !broken) {
        if (wl_display_prepare_read(display) != 0) {
            broken = wl_display_dispatch_pending(display) < 0;
            continue;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            broken = true;
            break;
        }
        if (WaitReadable(wl_display_get_fd(display), deadline) <= 0) {
            wl_display_cancel_read(display);
            break; // no answer in time
        }
        broken = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
    }
    wl_callback_destroy(callback);
    return done;
}

// What display has among its globals; nothing when it does not say in time.
std::optional<Globals> AskGlobals(wl_display* display) {
    Globals found;
    wl_registry* registry = wl_display_get_registry(display);
    if (registry == nullptr) {
        return std::nullopt;
    }
    wl_registry_add_listener(registry, &kRegistryListener, &found);
    const bool answered = RoundTripWithin(display, kWaylandAnswerMs);
    wl_registry_destroy(registry);
    if (!answered) {
        return std::nullopt;
    }
    return found;
}

// The Wayland display GDK would open, as the user would name it.
std::string WaylandName() {
    const char* name = g_getenv("WAYLAND_DISPLAY");
    return std::string("WAYLAND_DISPLAY=") + (name != nullptr && *name != '\0' ? name : "wayland-0");
}

// The backends GDK was allowed to try, in its order, as GDK_BACKEND names them: the
// user's list, or the one the program chose.
std::string triedBackends;

int32_t PointCoordinate(double v) {
    return static_cast<int32_t>(std::floor(std::fmax(std::fmin(v, 1e6), -1e6)));
}

} // namespace

bool OffersLayerShell(wl_display* display) {
    return AskGlobals(display).value_or(Globals{}).LayerShell;
}

WaylandOffer ProbeWayland() {
    // The display GDK would open: WAYLAND_DISPLAY, else the default socket. Like GDK,
    // none without a runtime directory, where the Wayland library would only complain
    // on standard error (an X session under su, say).
    if (g_getenv("XDG_RUNTIME_DIR") == nullptr) {
        return {};
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return {};
    }
    const std::optional<Globals> globals = AskGlobals(display);
    wl_display_disconnect(display);
    return {true, globals && globals->LayerShell, globals.has_value(), globals && globals->Plasma};
}

bool ChooseBackend() {
    const char* asked = g_getenv("GDK_BACKEND");
    if (asked != nullptr && *asked != '\0') {
        triedBackends = asked;
        return true;
    }
    const WaylandOffer wayland = ProbeWayland();
    const char* x = g_getenv("DISPLAY");
    const bool noX = x == nullptr || *x == '\0';
    // kwin keeps a layer surface clear of other layer surfaces only, and Plasma's
    // panels are none: the window would sit on the panel. Through Xwayland kwin
    // publishes the work area its panels leave, and the window goes above them.
    if (wayland.LayerShell && !(wayland.Plasma && !noX)) {
        triedBackends = "wayland";
        gdk_set_allowed_backends("wayland");
        return true;
    }
    if (wayland.Reachable && !wayland.Answered) {
        if (noX) {
            std::fprintf(
                stderr,
                "spacelet: the Wayland compositor (%s) did not answer within %d ms, and there is no X "
                "display (DISPLAY) to try instead\n",
                WaylandName().c_str(), kWaylandAnswerMs);
            return false;
        }
        std::fprintf(
            stderr,
            "spacelet: the Wayland compositor (%s) did not answer within %d ms; using the X display %s\n",
            WaylandName().c_str(), kWaylandAnswerMs, x);
    } else if (wayland.Reachable && noX) {
        std::fprintf(stderr, "%s, and there is no X display (DISPLAY) to run it through Xwayland instead\n",
                     kNoLayerShell);
        return false;
    }
    triedBackends = "x11";
    gdk_set_allowed_backends("x11");
    return true;
}

namespace {

// What libxcb writes to standard error while it connects (the X server's reason for
// refusing a client), caught instead: "" when nothing was written.
struct CaughtError {
    int Saved = -1;
    int Read = -1;

    CaughtError() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        std::fflush(stderr);
        Saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (Saved < 0 || dup2(ends[1], 2) < 0) {
            close(ends[0]);
            ends[0] = -1;
        }
        close(ends[1]);
        Read = ends[0];
    }
    ~CaughtError() {
        if (Saved >= 0) {
            dup2(Saved, 2);
            close(Saved);
        }
        if (Read >= 0) {
            close(Read);
        }
    }
    CaughtError(const CaughtError&) = delete;
    CaughtError& operator=(const CaughtError&) = delete;

    // What was written, as written. (More than the pipe holds is lost, never waited for.)
    std::string Raw() const {
        std::string text;
        char buffer[512];
        for (ssize_t n; Read >= 0 && (n = read(Read, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    // What was written, on one line.
    std::string Text() const {
        std::string text = Raw();
        for (char& c : text) {
            c = c == '\n' || c == '\r' ? ' ' : c;
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    }
};

// Why the X display cannot be had, as a sentence fragment.
std::string XFailure() {
    const char* name = g_getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return "X11: DISPLAY is not set";
    }
    const std::string display = std::string("X11 (DISPLAY=") + name + ")";
    std::string refused;
    int error = 0;
    int screen = 0;
    int roots = 0;
    {
        const CaughtError caught;
        xcb_connection_t* c = xcb_connect(name, &screen);
        error = xcb_connection_has_error(c);
        if (error == 0) {
            roots = xcb_setup_roots_length(xcb_get_setup(c));
        }
        xcb_disconnect(c);
        refused = caught.Text();
    }
    switch (error) {
    case 0:
        if (screen >= roots) {
            return display + ": the server has no screen " + std::to_string(screen);
        }
        return display + ": the server answers, but GTK could not open it";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return display + ": not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return display + ": the server has no such screen";
    default:
        if (!refused.empty()) {
            return display + ": the server refused the connection: " + refused;
        }
        return display + ": no X server answers there";
    }
}

// Why the Wayland display cannot be had, as a sentence fragment.
std::string WaylandFailure() {
    const std::string display = "Wayland (" + WaylandName() + ")";
    if (g_getenv("XDG_RUNTIME_DIR") == nullptr) {
        return display + ": XDG_RUNTIME_DIR is not set";
    }
    wl_display* connection = wl_display_connect(nullptr);
    if (connection == nullptr) {
        return display + ": no compositor answers there (" + std::strerror(errno) + ")";
    }
    const bool answers = RoundTripWithin(connection, kWaylandAnswerMs);
    wl_display_disconnect(connection);
    return display + (answers ? ": the compositor answers, but GTK could not open it"
                              : ": the compositor does not answer");
}

// Why GTK opened no display, in one line: each backend it was to try, the display
// that names and what went wrong there.
std::string DisplayFailure() {
    std::vector<std::string> causes;
    std::string_view list = triedBackends;
    while (!list.empty()) {
        const size_t end = std::min(list.find(','), list.size());
        const std::string_view backend = list.substr(0, end);
        list.remove_prefix(std::min(end + 1, list.size()));
        if (backend == "x11") {
            causes.push_back(XFailure());
        } else if (backend == "wayland") {
            causes.push_back(WaylandFailure());
        } else if (backend == "*") {
            causes.push_back(WaylandFailure());
            causes.push_back(XFailure());
        } else if (!backend.empty()) {
            causes.push_back("GDK_BACKEND names \"" + std::string(backend) +
                             "\", which is no display this program can use (x11, wayland)");
        }
    }
    std::string line = "spacelet: cannot open the display";
    for (size_t i = 0; i < causes.size(); ++i) {
        line += (i == 0 ? ": " : "; ") + causes[i];
    }
    if (causes.empty()) {
        line += ": GDK_BACKEND names none";
    }
    return line;
}

} // namespace

bool OpenDisplay() {
    bool opened = false;
    std::string said;
    {
        // What the libraries say as they fail (the X server's refusal, written by libxcb
        // itself) goes into the one line below, not on lines of its own before it.
        const CaughtError caught;
        // GTK is not given argv: the program's arguments are its own, byte for byte.
        opened = gtk_init_check(nullptr, nullptr);
        said = caught.Raw();
    }
    if (!opened) {
        std::fprintf(stderr, "%s\n", DisplayFailure().c_str());
        return false;
    }
    // The toolkit's warnings as it started, passed on.
    std::fputs(said.c_str(), stderr);
    return true;
}

bool LayerSurfaceFor(GdkDisplay* display, bool& layer) {
    layer = GDK_IS_WAYLAND_DISPLAY(display);
    if (layer && !OffersLayerShell(gdk_wayland_display_get_wl_display(display))) {
        std::fprintf(stderr, "%s; GDK_BACKEND=x11 runs it through Xwayland\n", kNoLayerShell);
        return false;
    }
    if (!layer && !GDK_IS_X11_DISPLAY(display)) {
        std::fputs("spacelet: GDK_BACKEND names a display that is neither X11 nor Wayland\n", stderr);
        return false;
    }
    return true;
}

void MakeLayerDialog(GtkWindow* dialog, GtkWindow* owner) {
    // The layer shell knows no parents: the dialog is modal within the program (GTK
    // takes the window's input from it meanwhile), not to the compositor.
    gtk_window_set_transient_for(dialog, nullptr);
    gtk_layer_init_for_window(dialog);
    gtk_layer_set_namespace(dialog, "spacelet");
    gtk_layer_set_layer(dialog, GTK_LAYER_SHELL_LAYER_OVERLAY);
    // No anchors: centred on its output.
    gtk_layer_set_keyboard_mode(dialog, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(owner));
    if (shown != nullptr) {
        // The output the compositor has said the window is on.
        gtk_layer_set_monitor(dialog,
                              gdk_display_get_monitor_at_window(gdk_window_get_display(shown), shown));
    }
}

LayerFrame::LayerFrame(GtkWindow* window, const FormLayout& layout, int32_t scale,
                       std::function<void()> onClose)
    : window_(window), scale_(std::max(scale, 1)), strip_(CaptionStripFor(layout)),
      font_(strip_.Layout().FontPixels), onClose_(std::move(onClose)), area_(gtk_drawing_area_new()) {
    gtk_window_set_decorated(window_, FALSE);
    gtk_layer_init_for_window(window_);
    gtk_layer_set_namespace(window_, "spacelet");
    gtk_layer_set_layer(window_, GTK_LAYER_SHELL_LAYER_TOP);
    // No output named: the compositor puts the window on the output it deems the
    // user's (sway the focused one); a client's first output is only the first
    // advertised.
    gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
    gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    // 0: placed inside the area other surfaces' exclusive zones leave, reserving none.
    gtk_layer_set_exclusive_zone(window_, 0);
    gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);

    const CaptionStripLayout& s = strip_.Layout();
    gtk_widget_set_size_request(area_, std::max((s.Width + scale_ - 1) / scale_, 1),
                                std::max(StripHeight(), 1));
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(OnPress), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(OnRelease), this);
}

void LayerFrame::Frame(GtkWidget* client) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), area_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), client, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    gtk_widget_show_all(box);
}

void LayerFrame::SetCaption(std::string_view text) {
    if (strip_.SetCaption(text)) {
        caption_ = font_.RenderText(text);
        gtk_widget_queue_draw(area_);
    }
}

void LayerFrame::SetMargins(int32_t left, int32_t bottom) {
    gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT, left);
    gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_BOTTOM, bottom);
}

int32_t LayerFrame::DevicePixel(double v) const {
    return PointCoordinate(v * scale_);
}

gboolean LayerFrame::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* frame = static_cast<LayerFrame*>(self);
    ShowImage(cr, frame->strip_.Render(frame->caption_, frame->font_.FaceColor()), frame->scale_);
    return FALSE;
}

gboolean LayerFrame::OnPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* frame = static_cast<LayerFrame*>(self);
    if (event->button != GDK_BUTTON_PRIMARY) {
        return FALSE; // the window's own handling: the context menu
    }
    if (event->type == GDK_BUTTON_PRESS &&
        frame->strip_.Press(frame->DevicePixel(event->x), frame->DevicePixel(event->y))) {
        gtk_widget_queue_draw(frame->area_);
    }
    // A double-click on the caption does nothing: the window has one size.
    return TRUE;
}

gboolean LayerFrame::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* frame = static_cast<LayerFrame*>(self);
    if (frame->strip_.Drag(frame->DevicePixel(event->x), frame->DevicePixel(event->y))) {
        gtk_widget_queue_draw(frame->area_);
    }
    return TRUE;
}

gboolean LayerFrame::OnRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* frame = static_cast<LayerFrame*>(self);
    if (event->button != GDK_BUTTON_PRIMARY) {
        return FALSE;
    }
    const bool wasPushed = frame->strip_.ClosePushed();
    const bool clicked = frame->strip_.Release(frame->DevicePixel(event->x), frame->DevicePixel(event->y));
    if (wasPushed) {
        gtk_widget_queue_draw(frame->area_);
    }
    if (clicked && frame->onClose_) {
        frame->onClose_();
    }
    return TRUE;
}

} // namespace spacelet::gtk
