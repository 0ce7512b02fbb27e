// What an assistive technology (a screen reader, a magnifier) calls the main window.
#pragma once

#include <string>
#include <string_view>

namespace spacelet {

// What an assistive technology calls the main window: its caption without the
// countdown (" (5 Seconds)", " (1 Second)"), so that a screen reader hears the figures
// again only when they change, not the count every second; any other caption whole.
std::string CaptionWithoutCountdown(std::string_view caption);

} // namespace spacelet
