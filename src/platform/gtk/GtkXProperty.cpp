#include "GtkXProperty.h"

namespace spacelet::gtk {

std::optional<std::vector<unsigned long>> ReadProperty(Display* display, Window window, Atom property,
                                                       Atom type, long most) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool present = XGetWindowProperty(display, window, property, 0, most, False, type, &actualType,
                                            &format, &count, &after, &data) == Success &&
                         actualType == type && format == 32;
    std::vector<unsigned long> values;
    if (present && data != nullptr) {
        // Format-32 items come as longs, whatever the size of a long.
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        values.assign(v, v + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (!present) {
        return std::nullopt;
    }
    return values;
}

} // namespace spacelet::gtk
