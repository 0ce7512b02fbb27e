// Where the window goes when it is shown: along the bottom of the primary display,
// just above a taskbar at the bottom, or beside a taskbar on the left.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/Desktop.h"
#include "shell/Devices.h"

namespace spacelet {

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

// Show-time placement: Top := H - (offset + outer height), then Left := formLeft;
// neither clamped to the display (int32 overflow saturates).
void PlaceWindow(DesktopFacts& desktop, PlacedWindow& window, int32_t& formLeft);

} // namespace spacelet
