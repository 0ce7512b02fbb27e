// The desktop as placement sees it: the primary monitor, with the panel that reserves
// one of its edges standing in for the taskbar.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

#include "placement/Placement.h"

namespace spacelet::gtk {

// The primary monitor's rectangle in GDK's root coordinates (the first monitor when
// none is primary).
GdkRectangle PrimaryMonitorArea(GdkDisplay* display);

// Placement works on the primary monitor as if it were the whole screen, its top-left
// at 0, 0: rectangles are given relative to it, and the window adds its origin back
// when it moves.
class Desktop final : public DesktopFacts {
public:
    explicit Desktop(GdkDisplay* display) : display_(display) {}

    // The band a dock window reserves along an edge of the primary monitor
    // (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT), across the monitor's full side, as a
    // Windows taskbar spans its edge; a bottom one first, then left, top, right. Nothing
    // when no mapped dock reserves an edge of it. Both title rules see the same panel,
    // and the panel is looked up once: the program places its window at start-up, when
    // a second look would find what the first found.
    std::optional<ScreenRect> FindTaskbar(TitleRule rule) override;
    // The primary monitor's size, read anew.
    int32_t ScreenWidth() override;
    int32_t ScreenHeight() override;
    // No Windows versions here. 5.1 on the NT platform asks the styles probe, which
    // answers yes, and not the composition probe: a correction of 0, since no window
    // manager here has the frame quirk that correction is for; and the window is kept
    // above others.
    VersionNumbers StartupVersion() override { return kAnswer; }
    std::optional<VersionNumbers> QueryVersion() override { return kAnswer; }
    // A GTK theme is always in force.
    ProbeAnswer ProbeThemeActive() override { return {ProbeAnswer::Outcome::Called, 1}; }
    // Never asked at 5.1; no correction if it were.
    ProbeAnswer ProbeCompositionEnabled() override { return {ProbeAnswer::Outcome::Called, 0}; }

private:
    std::optional<ScreenRect> LookUpTaskbar() const;

    static constexpr VersionNumbers kAnswer{kPlatformNt, 5, 1};
    GdkDisplay* display_;
    // The panel the first lookup found (or that it found none); nothing before it.
    std::optional<std::optional<ScreenRect>> taskbar_;
};

} // namespace spacelet::gtk
