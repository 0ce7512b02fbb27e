// Reading windows' format-32 properties from the X server, on the display's own
// connection (xcb): a request sent now, its answer taken when it is wanted, so that
// many can be in flight at once.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace spacelet::gtk {

// Asks for window's property of that type, at most `most` items of it; the answer is
// taken with PropertyItems (or discarded).
xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, uint32_t most);

// The items of a format-32 property asked for with AskProperty; nothing when the window
// has no such property of that type (or is gone).
std::optional<std::vector<unsigned long>> PropertyItems(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                                        xcb_atom_t type);

// Asks and takes the answer in one round trip.
std::optional<std::vector<unsigned long>> ReadProperty(xcb_connection_t* c, xcb_window_t window,
                                                       xcb_atom_t property, xcb_atom_t type, uint32_t most);

} // namespace spacelet::gtk
