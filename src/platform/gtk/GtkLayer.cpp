#include "GtkLayer.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell.h>
#include <wayland-client.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace spacelet::gtk {

namespace {

constexpr const char* kLayerShellInterface = "zwlr_layer_shell_v1";
// KDE Plasma's shell protocol, which only kwin offers.
constexpr const char* kPlasmaShellInterface = "org_kde_plasma_shell";

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* offer = static_cast<WaylandOffer*>(data);
    if (std::strcmp(interface, kLayerShellInterface) == 0) {
        offer->LayerShell = true;
    } else if (std::strcmp(interface, kPlasmaShellInterface) == 0) {
        offer->Plasma = true;
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

constexpr const char* kNoLayerShell =
    "spacelet: the Wayland compositor does not offer the layer-shell protocol (zwlr_layer_shell_v1) that "
    "the window needs to sit beside the panel";

int32_t PointCoordinate(double v) {
    return static_cast<int32_t>(std::floor(std::fmax(std::fmin(v, 1e6), -1e6)));
}

} // namespace

namespace {

// What the compositor behind display offers; nothing when it does not answer.
WaylandOffer OfferOf(wl_display* display) {
    WaylandOffer offer;
    wl_registry* registry = wl_display_get_registry(display);
    if (registry != nullptr) {
        wl_registry_add_listener(registry, &kRegistryListener, &offer);
        if (wl_display_roundtrip(display) < 0) {
            offer = {};
        }
        wl_registry_destroy(registry);
    }
    offer.Reachable = true;
    return offer;
}

} // namespace

bool OffersLayerShell(wl_display* display) {
    return OfferOf(display).LayerShell;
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
    const WaylandOffer offer = OfferOf(display);
    wl_display_disconnect(display);
    return offer;
}

bool ChooseBackend() {
    const char* asked = g_getenv("GDK_BACKEND");
    if (asked != nullptr && *asked != '\0') {
        return true;
    }
    const WaylandOffer wayland = ProbeWayland();
    const char* x = g_getenv("DISPLAY");
    const bool xwayland = x != nullptr && *x != '\0';
    // kwin keeps a layer surface clear of other layer surfaces only, and Plasma's
    // panels are none: the window would sit on the panel. Through Xwayland kwin
    // publishes the work area its panels leave, and the window goes above them.
    if (wayland.LayerShell && !(wayland.Plasma && xwayland)) {
        gdk_set_allowed_backends("wayland");
        return true;
    }
    if (wayland.Reachable && !xwayland) {
        std::fprintf(stderr, "%s, and there is no X display (DISPLAY) to run it through Xwayland instead\n",
                     kNoLayerShell);
        return false;
    }
    gdk_set_allowed_backends("x11");
    return true;
}

// Whether the window is a layer surface (Wayland) rather than an X11 window; false,
// after saying why, for a display the program cannot place a window on.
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
