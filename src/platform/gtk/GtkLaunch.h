// How the program was started, from main's arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "report/ViewChoice.h"

namespace spacelet::gtk {

class Launch final : public LaunchInfo {
public:
    // Copies what it needs from argv (argc may be 0 and argv[0] null).
    Launch(int argc, const char* const* argv);

    // argv[1], or "" when there is none.
    std::string FirstArgument() const override { return firstArgument_; }
    // The last component of argv[0]: the name the program was started under, so that a
    // `fillmark` link selects the used view.
    std::string ExecutableFileName() const override { return fileName_; }
    // FILLMARK.EXE and FILLMARK.
    std::span<const std::string_view> UsedViewNames() const override { return kUnixUsedViewNames; }

private:
    std::string firstArgument_;
    std::string fileName_;
};

} // namespace spacelet::gtk
