// How the program was started: its command line and its own file name.
#pragma once

#include "report/ViewChoice.h"

namespace spacelet::win32 {

class Win32Launch final : public LaunchInfo {
public:
    // The first argument of GetCommandLineA(), read anew on every call.
    std::string FirstArgument() const override;
    // The file name part of GetModuleFileNameA(NULL) ("" when it fails).
    std::string ExecutableFileName() const override;
    // "FILLMARK.EXE".
    std::span<const std::string_view> UsedViewNames() const override;
};

} // namespace spacelet::win32
