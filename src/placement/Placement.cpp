/*
 * Works out where the window sits from the taskbar's rectangle and the desktop's drawing style.
 * PlaceWindow asks TaskbarOffset for the height to keep clear; that finds the taskbar, gets a size
 * correction from DesktopEdgeAdjust, and lets TaskbarEdge decide which side of the rectangle is
 * measured. Only a left-hand taskbar changes formLeft, which belongs to the caller and otherwise
 * passes through as it was. The facts are asked for anew on each call, and nothing is kept here in
 * between.
 */
#include "placement/Placement.h"

#include <algorithm>

#include "numeric/Saturate.h"

namespace spacelet {

namespace {

// A taskbar extent less the correction: the exact value, saturated to int32.
int32_t Extent(int32_t low, int32_t high, int32_t adjust) {
    return SaturateToInt32(int64_t{high} - low - adjust);
}

} // namespace

// The tests run in order and the first match wins. On 1920 x 1080, a bar with Top 1040 and Right
// 1920 is EdgeBottom; one from 0,0 to 62,1080 fails the top test, as 1080 exceeds 960, and is
// EdgeLeft.
Edge ClassifyTaskbar(const ScreenRect& r, int32_t w, int32_t h) {
    const int32_t halfW = w / 2;
    const int32_t halfH = h / 2;
    if (r.Top > halfH && r.Right >= w) {
        return Edge::EdgeBottom;
    }
    // Compared with half the width, not the height: on a display at least twice as
    // wide as high a full-height side taskbar counts as a top one.
    if (r.Top < halfH && r.Bottom <= halfW) {
        return Edge::EdgeTop;
    }
    if (r.Left < halfW && r.Top <= 0) {
        return Edge::EdgeLeft;
    }
    if (r.Left >= halfW) {
        return Edge::EdgeRight;
    }
    return Edge::EdgeTop;
}

std::optional<ScreenRect> TaskbarFromWorkArea(const ScreenRect& d, const ScreenRect& workArea) {
    // Clipping first keeps the strip inside the display; a work area lying wholly elsewhere comes
    // out empty and is rejected.
    const ScreenRect a{std::max(workArea.Left, d.Left), std::max(workArea.Top, d.Top),
                       std::min(workArea.Right, d.Right), std::min(workArea.Bottom, d.Bottom)};
    if (a.Left >= a.Right || a.Top >= a.Bottom) {
        return std::nullopt;
    }
    if (a.Bottom < d.Bottom) {
        return ScreenRect{d.Left, a.Bottom, d.Right, d.Bottom};
    }
    if (a.Left > d.Left) {
        return ScreenRect{d.Left, d.Top, a.Left, d.Bottom};
    }
    if (a.Top > d.Top) {
        return ScreenRect{d.Left, d.Top, d.Right, a.Top};
    }
    if (a.Right < d.Right) {
        return ScreenRect{a.Right, d.Top, d.Right, d.Bottom};
    }
    return std::nullopt;
}

Edge TaskbarEdge(DesktopFacts& desktop) {
    const std::optional<ScreenRect> taskbar = desktop.FindTaskbar(DesktopFacts::TitleRule::AnyTitle);
    if (!taskbar) {
        return Edge::EdgeTop;
    }
    const int32_t w = desktop.ScreenWidth();
    const int32_t h = desktop.ScreenHeight();
    return ClassifyTaskbar(*taskbar, w, h);
}

bool ThemeActive(DesktopFacts& desktop) {
    const VersionNumbers v = desktop.StartupVersion();
    const bool styledPlatform =
        v.PlatformId == kPlatformNt && (v.Major > 5 || (v.Major == 5 && v.Minor >= 1));
    if (!styledPlatform) {
        return false;
    }
    const ProbeAnswer answer = desktop.ProbeThemeActive();
    return answer.Result == ProbeAnswer::Outcome::Called && answer.Value != 0;
}

bool CompositionEnabled(DesktopFacts& desktop) {
    const std::optional<VersionNumbers> v = desktop.QueryVersion();
    // A failed version query counts as no composition, and the probe is not made.
    if (!v || v->PlatformId != kPlatformNt || v->Major < 6) {
        return false;
    }
    const ProbeAnswer answer = desktop.ProbeCompositionEnabled();
    // 0x101 passes this test, while 2 and 0x100 do not.
    return answer.Result == ProbeAnswer::Outcome::Called &&
           (static_cast<uint32_t>(answer.Value) & 0xFFu) == 1;
}

int32_t EdgeAdjust(bool themeActive, bool compositionEnabled) {
    // Composition outranks the theme: with it on, a taskbar from 1040 to 1080 yields 40 + 2 = 42,
    // against 38 in the classic case.
    if (compositionEnabled) {
        return -2;
    }
    return themeActive ? 0 : 2;
}

int32_t DesktopEdgeAdjust(DesktopFacts& desktop) {
    if (const std::optional<int32_t> own = desktop.OwnEdgeAdjust()) {
        return *own;
    }
    const bool themed = ThemeActive(desktop);
    const bool composited = CompositionEnabled(desktop);
    return EdgeAdjust(themed, composited);
}

bool KeepAbove(DesktopFacts& desktop) {
    if (const std::optional<bool> own = desktop.OwnKeepAbove()) {
        return *own;
    }
    const VersionNumbers version = desktop.StartupVersion();
    return !(version.PlatformId == kPlatformNt && version.Major >= 6);
}

int32_t TaskbarOffset(DesktopFacts& desktop, int32_t& formLeft) {
    const std::optional<ScreenRect> found = desktop.FindTaskbar(DesktopFacts::TitleRule::EmptyTitle);
    if (!found) {
        return 0;
    }
    const ScreenRect r = *found;
    const int32_t adjust = DesktopEdgeAdjust(desktop);
    // The edge comes from a second lookup; the sizes from the first rectangle.
    switch (TaskbarEdge(desktop)) {
    case Edge::EdgeBottom:
        return Extent(r.Top, r.Bottom, adjust);
    case Edge::EdgeLeft:
        formLeft = Extent(r.Left, r.Right, adjust);
        return 0;
    // A second lookup that finds nothing also lands here, because TaskbarEdge reports it as
    // EdgeTop.
    case Edge::EdgeTop:
    case Edge::EdgeRight:
        break;
    }
    return 0;
}

void PlaceWindow(DesktopFacts& desktop, PlacedWindow& window, int32_t& formLeft) {
    // Must come first, since it may set the formLeft used below. With h 1080, offset 42 and outer
    // height 70, the top becomes 968.
    const int32_t offset = TaskbarOffset(desktop, formLeft);
    const int32_t h = desktop.ScreenHeight();
    window.SetTop(SaturateToInt32(int64_t{h} - (int64_t{offset} + window.OuterHeight())));
    window.SetLeft(formLeft);
}

} // namespace spacelet
