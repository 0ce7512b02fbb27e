#include "Win32Launch.h"

#include <windows.h>

#include <string>

namespace spacelet::win32 {

std::string Win32Launch::FirstArgument() const {
    const char* line = GetCommandLineA();
    return FirstArgumentOf(line != nullptr ? line : "");
}

std::string Win32Launch::ExecutableFileName() const {
    // A path that fills the buffer may have been cut short (and, on older systems,
    // left without its NUL): try again with a larger one. 32 KiB characters is the
    // longest path the system knows.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
        if (length == 0) {
            return {};
        }
        if (length < size || size >= 32768) {
            path.resize(length < size ? length : size);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::string(FileNameOf(path, "\\:"));
}

std::span<const std::string_view> Win32Launch::UsedViewNames() const {
    return kWindowsUsedViewNames;
}

} // namespace spacelet::win32
