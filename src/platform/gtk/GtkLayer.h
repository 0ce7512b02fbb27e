// The window as a layer surface of a Wayland compositor that offers the layer shell
// (wlr-layer-shell): the compositor places it by its anchors and margins, keeping it
// clear of the panels' exclusive zones, and gives it no frame, so it carries its own
// caption strip with the caption and a close box, drawn by the core.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "GtkPaint.h"
#include "forms/CaptionStrip.h"
#include "forms/Layout.h"

struct wl_display;

namespace spacelet::gtk {

// What the Wayland compositor the environment names offers, asked before GTK opens a
// display: whether one takes the connection, whether it answered in time (half a
// second), and whether it has the layer shell.
struct WaylandOffer {
    bool Reachable = false;
    bool LayerShell = false;
    bool Answered = false;
    bool Plasma = false; // KDE Plasma's compositor, kwin
};
WaylandOffer ProbeWayland();
// Whether the compositor behind display has the layer shell among its globals (no,
// when it does not say within half a second).
bool OffersLayerShell(::wl_display* display);

// Chooses the display GTK opens, by what is there: the backend GDK_BACKEND names, as
// the user set it; else a Wayland compositor with the layer shell, unless it is KDE
// Plasma's and Xwayland is there; else X11 (Xwayland under a compositor without the
// layer shell, or under Plasma). False, after saying what is missing, when a
// Wayland-only session lacks the layer shell, or its compositor does not answer and
// there is no X display. A compositor that takes the connection but does not answer
// in time is passed over for X11, with a line on standard error.
bool ChooseBackend();

// Has GTK open the display ChooseBackend chose, passing on what it says meanwhile;
// false, after one line on standard error saying why not: each backend GDK was to
// try, the display that names and what went wrong there (no such variable, nothing
// listening, the server's own reason for refusing, a backend GDK does not have).
bool OpenDisplay();

// Whether the window on display is a layer surface (Wayland) rather than an X11
// window; false, after saying why, for a display it cannot be placed on (Wayland
// without the layer shell, or neither X11 nor Wayland).
bool LayerSurfaceFor(GdkDisplay* display, bool& layer);

// Makes dialog, not yet realized, a layer surface over owner, a layer surface shown:
// on owner's output, centred, above everything (the overlay layer) and holding the
// keyboard while it is open. An xdg toplevel would open on the output the compositor
// picks, which need not be the one the window is on.
void MakeLayerDialog(GtkWindow* dialog, GtkWindow* owner);

class LayerFrame {
public:
    // Makes window, not yet realized, a layer surface: the top layer, anchored to the
    // bottom-left corner of the output the compositor chooses,
    // keeping out of other surfaces' exclusive zones and reserving none itself, never
    // taking the keyboard. The layout is in device pixels, scale of them to one of
    // GDK's. onClose runs when the close box is clicked.
    LayerFrame(GtkWindow* window, const FormLayout& layout, int32_t scale, std::function<void()> onClose);
    LayerFrame(const LayerFrame&) = delete;
    LayerFrame& operator=(const LayerFrame&) = delete;

    // The caption strip above client, in one box that becomes the window's child.
    void Frame(GtkWidget* client);
    // In GDK's pixels.
    int32_t StripHeight() const { return (strip_.Layout().Height + scale_ - 1) / scale_; }
    void SetCaption(std::string_view text);
    // The window's left edge and the height between its bottom edge and the bottom of
    // the area the panels leave free.
    void SetMargins(int32_t left, int32_t bottom);

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);

    // Where a pointer event at GDK's (x, y) lies on the strip, in device pixels.
    int32_t DevicePixel(double v) const;

    GtkWindow* window_;
    int32_t scale_;
    CaptionStrip strip_;
    Paint font_;
    TextMask caption_;
    std::function<void()> onClose_;
    GtkWidget* area_;
};

} // namespace spacelet::gtk
