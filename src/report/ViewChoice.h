// Which of the two views the program shows: the free view (the default) or the used
// view, chosen by the "/u" switch or by the executable's name.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/Launch.h"

namespace spacelet {

// The names a Windows executable selects the used view by.
inline constexpr std::string_view kWindowsUsedViewNames[] = {"FILLMARK.EXE"};
// The same on Linux, where programs are mostly installed without an extension.
inline constexpr std::string_view kUnixUsedViewNames[] = {"FILLMARK.EXE", "FILLMARK"};

// The first argument of a Windows command line: arguments are separated by runs of
// codes 1 to 32, a double quote opens a stretch to the next quote or the end of the
// line, the quotes are dropped, and an empty "" where an argument would begin is
// skipped. The line ends at its first NUL, as the system hands it over.
std::string FirstArgumentOf(std::string_view commandLine);

// The part of path after the last of the separator characters.
std::string_view FileNameOf(std::string_view path, std::string_view separators);

// True when fileName, with only a to z upper-cased, equals one of names byte for byte.
bool IsUsedViewName(std::string_view fileName, std::span<const std::string_view> names);

// The view choice: a first argument of exactly "/u", or else the executable's name.
bool ShowUsedView(const LaunchInfo& launch);

} // namespace spacelet
