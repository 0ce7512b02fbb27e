#include "GtkDesktop.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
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

// The atoms the lookup needs, interned in one round trip.
struct PanelAtoms {
    xcb_atom_t SupportingCheck = XCB_ATOM_NONE;
    xcb_atom_t ClientList = XCB_ATOM_NONE;
    xcb_atom_t WindowType = XCB_ATOM_NONE;
    xcb_atom_t Dock = XCB_ATOM_NONE;
    xcb_atom_t StrutPartial = XCB_ATOM_NONE;
    xcb_atom_t Strut = XCB_ATOM_NONE;
    xcb_atom_t CurrentDesktop = XCB_ATOM_NONE;
    xcb_atom_t WorkArea = XCB_ATOM_NONE;
};

PanelAtoms InternPanelAtoms(xcb_connection_t* c) {
    PanelAtoms atoms;
    const std::array<std::pair<const char*, xcb_atom_t*>, 8> names{{
        {"_NET_SUPPORTING_WM_CHECK", &atoms.SupportingCheck},
        {"_NET_CLIENT_LIST", &atoms.ClientList},
        {"_NET_WM_WINDOW_TYPE", &atoms.WindowType},
        {"_NET_WM_WINDOW_TYPE_DOCK", &atoms.Dock},
        {"_NET_WM_STRUT_PARTIAL", &atoms.StrutPartial},
        {"_NET_WM_STRUT", &atoms.Strut},
        {"_NET_CURRENT_DESKTOP", &atoms.CurrentDesktop},
        {"_NET_WORKAREA", &atoms.WorkArea},
    }};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
    for (size_t i = 0; i < names.size(); ++i) {
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i].first)), names[i].first);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        if (reply != nullptr) {
            *names[i].second = reply->atom;
        }
        std::free(reply);
    }
    return atoms;
}

// A property's items, with a missing property read as no items.
std::vector<unsigned long> PropertyLongs(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                         xcb_atom_t type) {
    return PropertyItems(c, cookie, type).value_or(std::vector<unsigned long>{});
}

// The children a tree query answered, bottom to top; none when the window is gone.
std::vector<Window> ChildrenOf(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, cookie, &error);
    std::free(error);
    std::vector<Window> out;
    if (reply != nullptr) {
        const xcb_window_t* v = xcb_query_tree_children(reply);
        out.assign(v, v + std::max(xcb_query_tree_children_length(reply), 0));
    }
    std::free(reply);
    return out;
}

} // namespace

// Reads the desktop in two batches on GDK's own connection: each batch sends every
// request before it waits for the first reply, so a desktop of a thousand windows
// costs a round trip per batch, not one per window. The first batch (every client's
// type, the root's size and work area) goes out when the finder is made and its
// replies are taken when the answer is wanted: the server answers them while the
// program builds its window. The second reads the docks among the clients.
class PanelFinder {
public:
    explicit PanelFinder(GdkDisplay* display)
        : x_(GDK_DISPLAY_XDISPLAY(display)), c_(XGetXCBConnection(x_)), root_(DefaultRootWindow(x_)),
          atoms_(InternPanelAtoms(c_)) {
        // A window manager lists every dock among its clients; only without one are the
        // top-level windows searched. One that has died leaves its lists on the root as
        // they were (its clients, its work area), which describe a desktop gone.
        rootAsked_ = xcb_get_geometry(c_, static_cast<xcb_drawable_t>(root_));
        const xcb_get_property_cookie_t clientsAsked =
            AskProperty(c_, root_, atoms_.ClientList, XCB_ATOM_WINDOW, 4096);
        managed_ = WindowManagerRuns();
        std::optional<std::vector<unsigned long>> clients;
        if (managed_) {
            clients = PropertyItems(c_, clientsAsked, XCB_ATOM_WINDOW);
        } else {
            xcb_discard_reply(c_, clientsAsked.sequence);
        }
        windows_ = clients ? std::vector<Window>(clients->begin(), clients->end()) : TopLevels();
        types_.reserve(windows_.size());
        AskTypes(windows_.size());
        if (managed_) {
            currentAsked_ = AskProperty(c_, root_, atoms_.CurrentDesktop, XCB_ATOM_CARDINAL, 1);
            areasAsked_ = AskProperty(c_, root_, atoms_.WorkArea, XCB_ATOM_CARDINAL, 4 * 1024);
        } else {
            areaTaken_ = true;
        }
    }

    // Every request asked is answered once, here or by the finder's end.
    ~PanelFinder() {
        if (!rootTaken_) {
            xcb_discard_reply(c_, rootAsked_.sequence);
        }
        for (; taken_ < types_.size(); ++taken_) {
            xcb_discard_reply(c_, types_[taken_].sequence);
        }
        if (!areaTaken_) {
            xcb_discard_reply(c_, currentAsked_.sequence);
            xcb_discard_reply(c_, areasAsked_.sequence);
        }
    }

    PanelFinder(const PanelFinder&) = delete;
    PanelFinder& operator=(const PanelFinder&) = delete;

    // Whether some windows are still to be read.
    bool More() const { return taken_ < windows_.size(); }

    // The reserved edges of the mapped dock windows among the windows not read yet, in
    // the order of the windows.
    std::vector<Reserved> NextEdges() {
        // Every window's type first; only the docks are read further.
        std::vector<Window> docks;
        for (; taken_ < types_.size(); ++taken_) {
            if (IsDock(types_[taken_])) {
                docks.push_back(windows_[taken_]);
            }
        }
        struct DockAsked {
            xcb_get_window_attributes_cookie_t Attributes;
            xcb_get_property_cookie_t Partial;
            xcb_get_property_cookie_t Whole;
        };
        std::vector<DockAsked> asked;
        asked.reserve(docks.size());
        for (const Window w : docks) {
            asked.push_back({xcb_get_window_attributes(c_, static_cast<xcb_window_t>(w)),
                             AskProperty(c_, w, atoms_.StrutPartial, XCB_ATOM_CARDINAL, 12),
                             AskProperty(c_, w, atoms_.Strut, XCB_ATOM_CARDINAL, 4)});
        }
        TakeRootSize();
        std::vector<Reserved> found;
        for (const DockAsked& a : asked) {
            xcb_generic_error_t* error = nullptr;
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c_, a.Attributes, &error);
            std::free(error);
            const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            std::vector<unsigned long> strut = PropertyLongs(c_, a.Partial, XCB_ATOM_CARDINAL);
            const std::vector<unsigned long> whole = PropertyLongs(c_, a.Whole, XCB_ATOM_CARDINAL);
            if (!viewable) {
                continue;
            }
            if (strut.size() < 4) {
                strut = whole;
            }
            if (strut.size() >= 4) {
                AddBands(strut, found);
            }
        }
        return found;
    }

    // The current desktop's work area (_NET_WORKAREA) in root coordinates; nothing when
    // the window manager publishes none.
    std::optional<GdkRectangle> WorkArea() {
        if (areaTaken_) {
            return std::nullopt; // no window manager keeps one, or it was taken
        }
        areaTaken_ = true;
        const std::vector<unsigned long> current = PropertyLongs(c_, currentAsked_, XCB_ATOM_CARDINAL);
        const unsigned long desktop = current.empty() ? 0 : std::min<unsigned long>(current[0], 1023);
        const std::vector<unsigned long> areas = PropertyLongs(c_, areasAsked_, XCB_ATOM_CARDINAL);
        const unsigned long first = areas.size() >= 4 * (desktop + 1) ? 4 * desktop : 0;
        if (areas.size() < first + 4) {
            return std::nullopt;
        }
        const auto value = [&](unsigned long i) {
            return static_cast<int>(std::min<unsigned long>(areas[i], 1 << 20));
        };
        return GdkRectangle{value(first), value(first + 1), value(first + 2), value(first + 3)};
    }

private:
    // Asks for the types of the next count windows.
    void AskTypes(size_t count) {
        for (const size_t end = types_.size() + count; types_.size() < end;) {
            types_.push_back(AskProperty(c_, windows_[types_.size()], atoms_.WindowType, XCB_ATOM_ATOM, 32));
        }
    }

    // Whether a window's type, as asked, names a dock. A window gone meanwhile answers
    // with an error, which counts as no dock.
    bool IsDock(xcb_get_property_cookie_t cookie) const {
        const std::vector<unsigned long> types = PropertyLongs(c_, cookie, XCB_ATOM_ATOM);
        return std::find(types.begin(), types.end(), atoms_.Dock) != types.end();
    }

    // Whether a window manager runs: the window the root names as its check window
    // exists and names itself (a window gone answers with an error, read as no name).
    bool WindowManagerRuns() const {
        const std::optional<std::vector<unsigned long>> named = PropertyItems(
            c_, AskProperty(c_, root_, atoms_.SupportingCheck, XCB_ATOM_WINDOW, 1), XCB_ATOM_WINDOW);
        if (!named || named->empty()) {
            return false;
        }
        const std::optional<std::vector<unsigned long>> itself = PropertyItems(
            c_, AskProperty(c_, static_cast<Window>((*named)[0]), atoms_.SupportingCheck, XCB_ATOM_WINDOW, 1),
            XCB_ATOM_WINDOW);
        return itself && !itself->empty() && (*itself)[0] == (*named)[0];
    }

    // The root's children and theirs: a panel the window manager framed or left alone.
    std::vector<Window> TopLevels() const {
        const std::vector<Window> outer =
            ChildrenOf(c_, xcb_query_tree(c_, static_cast<xcb_window_t>(root_)));
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(outer.size());
        for (const Window w : outer) {
            cookies.push_back(xcb_query_tree(c_, static_cast<xcb_window_t>(w)));
        }
        std::vector<Window> all;
        for (size_t i = 0; i < outer.size(); ++i) {
            all.push_back(outer[i]);
            const std::vector<Window> inner = ChildrenOf(c_, cookies[i]);
            all.insert(all.end(), inner.begin(), inner.end());
        }
        return all;
    }

    // The root window's size as the server has it now: after the screen's size changes
    // (RandR) Xlib's own figures stay as they were at the start.
    void TakeRootSize() {
        if (rootTaken_) {
            return;
        }
        rootTaken_ = true;
        rootWidth_ = DisplayWidth(x_, DefaultScreen(x_));
        rootHeight_ = DisplayHeight(x_, DefaultScreen(x_));
        xcb_generic_error_t* error = nullptr;
        xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c_, rootAsked_, &error);
        std::free(error);
        if (reply != nullptr) {
            rootWidth_ = reply->width;
            rootHeight_ = reply->height;
        }
        std::free(reply);
    }

    // Struts count from the root window's edges: left, right, top, bottom, then for
    // _NET_WM_STRUT_PARTIAL the stretch of each (left start y, left end y, ...).
    void AddBands(const std::vector<unsigned long>& strut, std::vector<Reserved>& out) const {
        const int64_t w = rootWidth_;
        const int64_t h = rootHeight_;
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

    Display* x_;
    xcb_connection_t* c_;
    Window root_;
    PanelAtoms atoms_;
    bool managed_ = false; // a window manager runs
    xcb_get_geometry_cookie_t rootAsked_{};
    bool rootTaken_ = false;
    int64_t rootWidth_ = 0;
    int64_t rootHeight_ = 0;
    std::vector<Window> windows_;
    std::vector<xcb_get_property_cookie_t> types_; // for windows_, as far as asked
    size_t taken_ = 0;                             // types_ whose replies are taken
    xcb_get_property_cookie_t currentAsked_{};
    xcb_get_property_cookie_t areasAsked_{};
    bool areaTaken_ = false;
};

namespace {

ScreenRect RectOf(const GdkRectangle& r) {
    return {r.x, r.y, static_cast<int32_t>(int64_t{r.x} + r.width),
            static_cast<int32_t>(int64_t{r.y} + r.height)};
}

} // namespace

GdkMonitor* PrimaryMonitor(GdkDisplay* display) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

GdkRectangle PrimaryMonitorArea(GdkDisplay* display) {
    GdkRectangle area{0, 0, 0, 0};
    if (GdkMonitor* monitor = PrimaryMonitor(display); monitor != nullptr) {
        gdk_monitor_get_geometry(monitor, &area);
    }
    return area;
}

int32_t DisplayScale(GdkDisplay* display) {
    GdkMonitor* monitor = PrimaryMonitor(display);
    return monitor != nullptr ? std::clamp(gdk_monitor_get_scale_factor(monitor), 1, 8) : 1;
}

Desktop::Desktop(GdkDisplay* display) : display_(display) {
    // On X11 the lookup starts at once; on Wayland there is nothing to look up.
    if (GDK_IS_X11_DISPLAY(display_)) {
        finder_ = std::make_unique<PanelFinder>(display_);
    }
}

Desktop::~Desktop() {
    if (workAreaChanged_) {
        gdk_window_remove_filter(gdk_screen_get_root_window(gdk_display_get_default_screen(display_)),
                                 OnRootEvent, this);
    }
}

void Desktop::OnWorkAreaChange(std::function<void()> changed) {
    if (!GDK_IS_X11_DISPLAY(display_)) {
        return;
    }
    const bool first = !workAreaChanged_;
    workAreaChanged_ = std::move(changed);
    if (first) {
        GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display_));
        gdk_window_set_events(
            root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
        gdk_window_add_filter(root, OnRootEvent, this);
    }
}

GdkFilterReturn Desktop::OnRootEvent(GdkXEvent* event, GdkEvent*, gpointer self) {
    auto* desktop = static_cast<Desktop*>(self);
    const auto* x = static_cast<const XEvent*>(event);
    if (x->type == PropertyNotify &&
        x->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(desktop->display_, "_NET_WORKAREA") &&
        desktop->workAreaChanged_) {
        desktop->workAreaChanged_();
    }
    return GDK_FILTER_CONTINUE;
}

void Desktop::Forget() {
    taskbar_.reset();
    if (GDK_IS_X11_DISPLAY(display_)) {
        finder_ = std::make_unique<PanelFinder>(display_);
    }
}

std::optional<ScreenRect> Desktop::FindTaskbar(TitleRule) {
    if (!taskbar_) {
        taskbar_ = LookUpTaskbar();
    }
    return *taskbar_;
}

std::optional<ScreenRect> Desktop::LookUpTaskbar() {
    if (!finder_) {
        // A Wayland compositor tells no client where its panels are: it keeps a layer
        // surface out of their exclusive zones itself, so the window is placed as on a
        // screen without a taskbar, within the area they leave.
        return std::nullopt;
    }
    // X works in device pixels, GDK's monitors in its own (scaled) ones: the scale of
    // the monitor whose panels these are.
    const GdkRectangle monitor = PrimaryMonitorArea(display_);
    const int scale = DisplayScale(display_);
    // A panel that goes away while it is read answers its requests with an error, which
    // comes back with the reply and counts as no panel. Once the windows read hold a
    // bottom panel of the monitor, no later one can beat it, and the rest are not read.
    std::optional<Reserved> best;
    while ((!best || best->Edge != Side::Bottom) && finder_->More()) {
        for (const Reserved& e : finder_->NextEdges()) {
            GdkRectangle band{e.Band.x / scale, e.Band.y / scale, e.Band.width / scale,
                              e.Band.height / scale};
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
    }
    const std::optional<GdkRectangle> workArea = finder_->WorkArea();
    finder_.reset();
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
