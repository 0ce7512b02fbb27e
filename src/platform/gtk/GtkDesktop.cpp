#include "GtkDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "GtkXProperty.h"

namespace spacelet::gtk {

namespace {

// The edges in the order the placement prefers them.
enum class Side { Bottom, Left, Top, Right };

struct Reserved {
    Side Edge;
    GdkRectangle Band; // root coordinates
};

// The same, with a missing property read as no items.
std::vector<unsigned long> ReadLongs(Display* display, Window window, Atom property, Atom type, long most) {
    return ReadProperty(display, window, property, type, most).value_or(std::vector<unsigned long>{});
}

std::vector<Window> Children(Display* display, Window window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr) {
        out.assign(children, children + count);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return out;
}

class PanelFinder {
public:
    explicit PanelFinder(GdkDisplay* display)
        : gdk_(display), x_(GDK_DISPLAY_XDISPLAY(display)), root_(DefaultRootWindow(x_)) {}

    // The reserved edges of the mapped dock windows among windows.
    std::vector<Reserved> EdgesOf(const std::vector<Window>& windows) const {
        std::vector<Reserved> found;
        for (const Window w : windows) {
            if (!IsMappedDock(w)) {
                continue;
            }
            std::vector<unsigned long> strut =
                ReadLongs(x_, w, AtomNamed("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 12);
            if (strut.size() < 4) {
                strut = ReadLongs(x_, w, AtomNamed("_NET_WM_STRUT"), XA_CARDINAL, 4);
            }
            if (strut.size() >= 4) {
                AddBands(strut, found);
            }
        }
        return found;
    }

    // The current desktop's work area (_NET_WORKAREA) in root coordinates; nothing when
    // the window manager publishes none.
    std::optional<GdkRectangle> WorkArea() const {
        const std::vector<unsigned long> current =
            ReadLongs(x_, root_, AtomNamed("_NET_CURRENT_DESKTOP"), XA_CARDINAL, 1);
        const unsigned long desktop = current.empty() ? 0 : std::min<unsigned long>(current[0], 1023);
        const std::vector<unsigned long> areas =
            ReadLongs(x_, root_, AtomNamed("_NET_WORKAREA"), XA_CARDINAL, 4 * 1024);
        const unsigned long first = areas.size() >= 4 * (desktop + 1) ? 4 * desktop : 0;
        if (areas.size() < first + 4) {
            return std::nullopt;
        }
        const auto value = [&](unsigned long i) {
            return static_cast<int>(std::min<unsigned long>(areas[i], 1 << 20));
        };
        return GdkRectangle{value(first), value(first + 1), value(first + 2), value(first + 3)};
    }

    // The window manager's client list; nothing when no window manager keeps one.
    std::optional<std::vector<Window>> ClientList() const {
        const std::optional<std::vector<unsigned long>> v =
            ReadProperty(x_, root_, AtomNamed("_NET_CLIENT_LIST"), XA_WINDOW, 4096);
        if (!v) {
            return std::nullopt;
        }
        return std::vector<Window>(v->begin(), v->end());
    }

    // The root's children and theirs: a panel the window manager framed or left alone.
    std::vector<Window> TopLevels() const {
        std::vector<Window> all;
        for (const Window w : Children(x_, root_)) {
            all.push_back(w);
            const std::vector<Window> inner = Children(x_, w);
            all.insert(all.end(), inner.begin(), inner.end());
        }
        return all;
    }

private:
    Atom AtomNamed(const char* name) const { return gdk_x11_get_xatom_by_name_for_display(gdk_, name); }

    bool IsMappedDock(Window w) const {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x_, w, &attributes) == 0 || attributes.map_state != IsViewable) {
            return false;
        }
        const Atom dock = AtomNamed("_NET_WM_WINDOW_TYPE_DOCK");
        const std::vector<unsigned long> types =
            ReadLongs(x_, w, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32);
        return std::find(types.begin(), types.end(), dock) != types.end();
    }

    // Struts count from the root window's edges: left, right, top, bottom, then for
    // _NET_WM_STRUT_PARTIAL the stretch of each (left start y, left end y, ...).
    void AddBands(const std::vector<unsigned long>& strut, std::vector<Reserved>& out) const {
        const int64_t w = DisplayWidth(x_, DefaultScreen(x_));
        const int64_t h = DisplayHeight(x_, DefaultScreen(x_));
        const bool partial = strut.size() >= 12;
        const auto value = [&](size_t i) {
            return static_cast<int64_t>(std::min<unsigned long>(strut[i], 1 << 20));
        };
        const auto from = [&](size_t i) { return partial ? value(i) : int64_t{0}; };
        const auto to = [&](size_t i, int64_t whole) { return partial ? value(i) + 1 : whole; };
        const std::array<std::pair<Side, std::array<int64_t, 4>>, 4> bands{{
            {Side::Left, {0, from(4), value(0), to(5, h)}},
            {Side::Right, {w - value(1), from(6), w, to(7, h)}},
            {Side::Top, {from(8), 0, to(9, w), value(2)}},
            {Side::Bottom, {from(10), h - value(3), to(11, w), h}},
        }};
        for (const auto& [side, r] : bands) {
            if (r[2] > r[0] && r[3] > r[1]) {
                out.push_back(
                    {side, GdkRectangle{static_cast<int>(r[0]), static_cast<int>(r[1]),
                                        static_cast<int>(r[2] - r[0]), static_cast<int>(r[3] - r[1])}});
            }
        }
    }

    GdkDisplay* gdk_;
    Display* x_;
    Window root_;
};

ScreenRect RectOf(const GdkRectangle& r) {
    return {r.x, r.y, static_cast<int32_t>(int64_t{r.x} + r.width),
            static_cast<int32_t>(int64_t{r.y} + r.height)};
}

} // namespace

GdkRectangle PrimaryMonitorArea(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    GdkRectangle area{0, 0, 0, 0};
    if (monitor != nullptr) {
        gdk_monitor_get_geometry(monitor, &area);
    }
    return area;
}

int32_t DisplayScale(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    return monitor != nullptr ? std::clamp(gdk_monitor_get_scale_factor(monitor), 1, 8) : 1;
}

std::optional<ScreenRect> Desktop::FindTaskbar(TitleRule) {
    if (!GDK_IS_X11_DISPLAY(display_)) {
        // A Wayland compositor tells no client where its panels are: it keeps a layer
        // surface out of their exclusive zones itself, so the window is placed as on a
        // screen without a taskbar, within the area they leave.
        return std::nullopt;
    }
    PanelFinder finder(display_);
    gdk_x11_display_error_trap_push(display_); // a panel may go away while it is read
    // A window manager lists every dock among its clients; only without one are the
    // top-level windows searched (one round trip or two per window).
    const std::optional<std::vector<Window>> clients = finder.ClientList();
    const std::vector<Reserved> edges = finder.EdgesOf(clients ? *clients : finder.TopLevels());
    const std::optional<GdkRectangle> workArea = finder.WorkArea();
    gdk_x11_display_error_trap_pop_ignored(display_);

    // X works in device pixels, GDK's monitors in its own (scaled) ones.
    const GdkRectangle monitor = PrimaryMonitorArea(display_);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display_);
    const int scale = std::max(primary != nullptr ? gdk_monitor_get_scale_factor(primary) : 1, 1);
    std::optional<Reserved> best;
    for (const Reserved& e : edges) {
        GdkRectangle band{e.Band.x / scale, e.Band.y / scale, e.Band.width / scale, e.Band.height / scale};
        GdkRectangle onMonitor{};
        if (!gdk_rectangle_intersect(&band, &monitor, &onMonitor)) {
            continue; // another monitor's edge
        }
        // The whole side of the monitor, as a taskbar spans its edge, relative to it.
        if (e.Edge == Side::Bottom || e.Edge == Side::Top) {
            onMonitor.x = monitor.x;
            onMonitor.width = monitor.width;
        } else {
            onMonitor.y = monitor.y;
            onMonitor.height = monitor.height;
        }
        onMonitor.x -= monitor.x;
        onMonitor.y -= monitor.y;
        if (!best || e.Edge < best->Edge) {
            best = Reserved{e.Edge, onMonitor};
        }
    }
    if (best) {
        return RectOf(best->Band);
    }
    // A panel that is no dock window (a toolbar or taskbar the window manager draws
    // itself) still shrinks the work area by the edge it keeps.
    if (!workArea) {
        return std::nullopt;
    }
    const GdkRectangle area{workArea->x / scale, workArea->y / scale, workArea->width / scale,
                            workArea->height / scale};
    const ScreenRect whole = RectOf(GdkRectangle{0, 0, monitor.width, monitor.height});
    const ScreenRect relative =
        RectOf(GdkRectangle{area.x - monitor.x, area.y - monitor.y, area.width, area.height});
    return TaskbarFromWorkArea(whole, relative);
}

int32_t Desktop::ScreenWidth() {
    return PrimaryMonitorArea(display_).width;
}

int32_t Desktop::ScreenHeight() {
    return PrimaryMonitorArea(display_).height;
}

} // namespace spacelet::gtk
