// How the program was started, as the platform tells it: its first argument and its
// own file name, which choose the view it shows.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace spacelet {

// What the platform says about how the program was started.
class LaunchInfo {
public:
    virtual ~LaunchInfo() = default;
    // The first argument after the program's own name ("" when there is none).
    virtual std::string FirstArgument() const = 0;
    // The running executable's file name, without its folder.
    virtual std::string ExecutableFileName() const = 0;
    // The file names (compared after upper-casing a to z) that select the used view.
    virtual std::span<const std::string_view> UsedViewNames() const = 0;
};

} // namespace spacelet
