// What an assistive technology (a screen reader, a magnifier) is told about the parts
// of the window it cannot read from the pixels. Every shell exposes these facts the
// platform's way and decides none of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forms/Geometry.h"

namespace spacelet {

// The kinds of part the window has to describe.
enum class AccessibleRole {
    ProgressBar, // a bar that shows how much of a whole is done (or full)
};

// One part of the window, as an assistive technology sees it.
struct AccessibleFacts {
    AccessibleRole Role = AccessibleRole::ProgressBar;
    // What the part is ("Free space").
    std::string Name;
    // The value as the window writes it ("25%"); empty before there is one.
    std::string ValueText;
    // The value as a number within Minimum..Maximum.
    int32_t Value = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 100;
    // Where the part lies in the client area.
    Bounds BoundsRect;
};

// What an assistive technology calls the main window: its caption without the
// countdown (" (5 Seconds)", " (1 Second)"), so that a screen reader hears the figures
// again only when they change, not the count every second; any other caption whole.
std::string CaptionWithoutCountdown(std::string_view caption);

} // namespace spacelet
