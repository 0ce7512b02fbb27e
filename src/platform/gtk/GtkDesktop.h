// The desktop as placement sees it: the primary monitor, with the panel that reserves
// one of its edges standing in for the taskbar.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "placement/Placement.h"

namespace spacelet::gtk {

// The monitor placement works on: the primary one, else the first (a Wayland
// compositor and a server without RandR name none primary); nothing when there is
// no monitor at all.
GdkMonitor* PrimaryMonitor(GdkDisplay* display);

// That monitor's rectangle in GDK's root coordinates; empty without a monitor.
GdkRectangle PrimaryMonitorArea(GdkDisplay* display);

// That monitor's window scale (GDK_SCALE, or the desktop's): device pixels to one of
// GDK's; 1 when there is no monitor.
int32_t DisplayScale(GdkDisplay* display);

// Placement works on the primary monitor as if it were the whole screen, its top-left
// at 0, 0: rectangles are given relative to it, and the window adds its origin back
// when it moves.
class PanelFinder;

class Desktop final : public DesktopFacts {
public:
    // Starts reading the desktop at once (on X11), so that the server answers while the
    // window is built.
    explicit Desktop(GdkDisplay* display);
    ~Desktop() override;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The band a dock window reserves along an edge of the primary monitor
    // (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT), across the monitor's full side, as a
    // Windows taskbar spans its edge; a bottom one first, then left, top, right. Nothing
    // when no mapped dock reserves an edge of it. Both title rules see the same panel,
    // and the panel is looked up once (until Forget): the program places its window at
    // start-up, when a second look would find what the first found. Nothing on Wayland, whose
    // compositor keeps the panels clear itself.
    std::optional<ScreenRect> FindTaskbar(TitleRule rule) override;
    // The primary monitor's size, read anew.
    int32_t ScreenWidth() override;
    int32_t ScreenHeight() override;
    // No Windows version numbers and no desktop libraries to probe here: the two
    // questions they decide get answers of their own.
    VersionNumbers StartupVersion() override { return {}; }
    std::optional<VersionNumbers> QueryVersion() override { return std::nullopt; }
    ProbeAnswer ProbeThemeActive() override { return {}; }
    ProbeAnswer ProbeCompositionEnabled() override { return {}; }
    // Forgets the panel found and starts a new lookup: the monitor's geometry has
    // changed, and the panels have moved with it.
    void Forget();
    // From now on runs changed (in the main loop) whenever the window manager
    // publishes a new work area (X11; never on Wayland). A second call replaces it.
    void OnWorkAreaChange(std::function<void()> changed);
    // Kept above: a notice of a few seconds beside the panel stays in sight.
    std::optional<bool> OwnKeepAbove() override { return true; }
    // No correction: the panel's reserved band is exact, and the window's outer height
    // counts the frame the window manager reports.
    std::optional<int32_t> OwnEdgeAdjust() override { return 0; }

private:
    std::optional<ScreenRect> LookUpTaskbar();
    static GdkFilterReturn OnRootEvent(GdkXEvent* event, GdkEvent*, gpointer self);

    GdkDisplay* display_;
    // The lookup under way; nothing before it is started (on Wayland) or once it is done.
    std::unique_ptr<PanelFinder> finder_;
    // The panel the first lookup found (or that it found none); nothing before it.
    std::optional<std::optional<ScreenRect>> taskbar_;
    std::function<void()> workAreaChanged_;
};

} // namespace spacelet::gtk
