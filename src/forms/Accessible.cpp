/*
 * Cuts a trailing countdown off a caption by matching its unit, then the last opening bracket
 * before it, then the digits between.
 */
#include "forms/Accessible.h"

namespace spacelet {

std::string CaptionWithoutCountdown(std::string_view caption) {
    for (const std::string_view unit : {std::string_view(" Seconds)"), std::string_view(" Second)")}) {
        if (!caption.ends_with(unit)) {
            continue;
        }
        const std::string_view head = caption.substr(0, caption.size() - unit.size());
        const size_t open = head.rfind(" (");
        if (open == std::string_view::npos) {
            break;
        }
        const std::string_view count = head.substr(open + 2);
        // The count must be digits alone: "X (5 Seconds)" gives "X", but "X (-1 Seconds)" comes
        // back whole.
        const bool digits = !count.empty() && count.find_first_not_of("0123456789") == std::string_view::npos;
        if (digits) {
            return std::string(head.substr(0, open));
        }
        break;
    }
    return std::string(caption);
}

} // namespace spacelet
