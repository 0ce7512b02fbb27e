// Where the window goes when it is shown: along the bottom of the primary display,
// just above a taskbar at the bottom, or beside a taskbar on the left.
#pragma once

#include <cstdint>
#include <optional>

namespace spacelet {

// Screen rectangle in pixels; Right and Bottom are exclusive.
struct ScreenRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The platform's version numbers, as the system's version query reports them.
struct VersionNumbers {
    uint32_t PlatformId = 0; // 2 is the NT platform
    uint32_t Major = 0;
    uint32_t Minor = 0;
};
inline constexpr uint32_t kPlatformNt = 2;

// What a desktop-library probe found: the library missing, the export missing, or
// the BOOL the export gave back.
struct ProbeAnswer {
    enum class Outcome { NoLibrary, NoExport, Called };
    Outcome Result = Outcome::NoLibrary;
    int32_t Value = 0;
};

// The facts about the desktop that placement asks of the platform.
class DesktopFacts {
public:
    virtual ~DesktopFacts() = default;
    // Which taskbar windows a lookup accepts.
    enum class TitleRule {
        EmptyTitle, // only a taskbar window whose title is empty
        AnyTitle,   // a taskbar window with any title
    };
    // Finds the taskbar window and reads its rectangle; nothing when there is no such
    // window (or it vanished before its rectangle could be read).
    virtual std::optional<ScreenRect> FindTaskbar(TitleRule rule) = 0;
    // The primary display's size in pixels, read anew on every call.
    virtual int32_t ScreenWidth() = 0;
    virtual int32_t ScreenHeight() = 0;
    // The version numbers read once at program start (all 0 when that failed).
    virtual VersionNumbers StartupVersion() = 0;
    // The version query asked anew; nothing when it fails.
    virtual std::optional<VersionNumbers> QueryVersion() = 0;
    // Loads the visual-styles library, asks whether styles are active, releases it.
    virtual ProbeAnswer ProbeThemeActive() = 0;
    // Loads the composition library, asks whether composition is on with a BOOL that
    // holds FALSE beforehand, releases it.
    virtual ProbeAnswer ProbeCompositionEnabled() = 0;

    // A desktop without the version numbers and probes above answers their two
    // questions itself. Nothing (the default) leaves them to those numbers and probes.
    // Whether the window is kept above every window that is not kept above.
    virtual std::optional<bool> OwnKeepAbove() { return std::nullopt; }
    // The pixels subtracted from the taskbar's height or width.
    virtual std::optional<int32_t> OwnEdgeAdjust() { return std::nullopt; }
};

// Edge codes, one byte.
enum class Edge : uint8_t { EdgeTop = 0, EdgeBottom = 1, EdgeLeft = 2, EdgeRight = 3 };

// The edge a taskbar rectangle is docked to on a W x H display.
Edge ClassifyTaskbar(const ScreenRect& taskbar, int32_t screenWidth, int32_t screenHeight);

// Where no taskbar window says which edge it reserves, the desktop's work area does:
// the strip of the display that the work area leaves out at its bottom, left, top or
// right (the first that is there, in that order), across the display's full side.
// Nothing when the work area covers the display, misses it, or is empty.
std::optional<ScreenRect> TaskbarFromWorkArea(const ScreenRect& display, const ScreenRect& workArea);

// Looks the taskbar up (any title) and classifies it; EdgeTop when there is none.
Edge TaskbarEdge(DesktopFacts& desktop);

// Visual styles active? Asked only on the NT platform from version 5.1 on.
bool ThemeActive(DesktopFacts& desktop);

// Desktop composition on? Asked only on the NT platform from version 6 on; yes only
// when the BOOL's low byte is exactly 1.
bool CompositionEnabled(DesktopFacts& desktop);

// The correction subtracted from the taskbar's size: 2 classic, 0 themed, -2 composited.
int32_t EdgeAdjust(bool themeActive, bool compositionEnabled);

// The desktop's correction: its own answer, else both probes in turn (styles, then
// composition, whatever the first answers).
int32_t DesktopEdgeAdjust(DesktopFacts& desktop);

// Whether the window is kept above others: the desktop's own answer, else yes except
// on the NT platform from version 6 on (by the start-up numbers).
bool KeepAbove(DesktopFacts& desktop);

// Pixels to keep clear below the window. For a left-hand taskbar it returns 0 and
// sets formLeft to the taskbar's width less the correction. Arithmetic that would
// leave the int32 range saturates at its bounds.
int32_t TaskbarOffset(DesktopFacts& desktop, int32_t& formLeft);

// The window that placement moves.
class PlacedWindow {
public:
    virtual ~PlacedWindow() = default;
    // Outer height in pixels, frame and caption included.
    virtual int32_t OuterHeight() const = 0;
    // Moves the window's top (or left) edge to y (x), keeping the rest.
    virtual void SetTop(int32_t y) = 0;
    virtual void SetLeft(int32_t x) = 0;
};

// Show-time placement: Top := H - (offset + outer height), then Left := formLeft;
// neither clamped to the display (int32 overflow saturates).
void PlaceWindow(DesktopFacts& desktop, PlacedWindow& window, int32_t& formLeft);

} // namespace spacelet
