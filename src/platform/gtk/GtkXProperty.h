// Reading a window's properties from the X server.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace spacelet::gtk {

// The items of a format-32 property of that type (at most `most` of them); nothing when
// the window has no such property.
std::optional<std::vector<unsigned long>> ReadProperty(Display* display, Window window, Atom property,
                                                       Atom type, long most);

} // namespace spacelet::gtk
