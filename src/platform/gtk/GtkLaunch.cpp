/*
 * Keeps the last component of the start name and the first argument; whichever is missing stays
 * empty.
 */
#include "GtkLaunch.h"

namespace spacelet::gtk {

Launch::Launch(int argc, const char* const* argv) {
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        fileName_ = FileNameOf(argv[0], "/");
    }
    if (argc > 1 && argv != nullptr && argv[1] != nullptr) {
        firstArgument_ = argv[1];
    }
}

} // namespace spacelet::gtk
