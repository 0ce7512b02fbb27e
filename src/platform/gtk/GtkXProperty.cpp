/*
 * Splits a property read into a request that returns at once and a blocking step that checks the
 * reply and copies its values out, so the caller owns plain data.
 */
#include "GtkXProperty.h"

#include <algorithm>
#include <cstdlib>

namespace spacelet::gtk {

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, uint32_t most) {
    // The length counts 32-bit units, so `most` is items, and a longer property is cut off there;
    // the 0 before window keeps the property undeleted.
    return xcb_get_property(c, 0, window, property, type, 0, most);
}

std::optional<std::vector<unsigned long>> PropertyItems(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                                        xcb_atom_t type) {
    // An error (a window gone) comes back here, with the reply, not to Xlib's handler.
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, &error);
    std::free(error);
    std::optional<std::vector<unsigned long>> items;
    if (reply != nullptr && reply->type == type && reply->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 16 bytes make 4 items. An empty property of the right type gives
        // an empty vector, not nullopt.
        const auto count = static_cast<size_t>(std::max(xcb_get_property_value_length(reply), 0)) / 4;
        items.emplace(v, v + count);
    }
    std::free(reply);
    return items;
}

std::optional<std::vector<unsigned long>> ReadProperty(xcb_connection_t* c, xcb_window_t window,
                                                       xcb_atom_t property, xcb_atom_t type, uint32_t most) {
    return PropertyItems(c, AskProperty(c, window, property, type, most), type);
}

} // namespace spacelet::gtk
