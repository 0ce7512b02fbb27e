// Loading the system's own libraries, by full path.
#pragma once

#include <windows.h>

namespace spacelet::win32 {

// Loads `name` from the system folder by its full path, never from the program's or
// the current folder, so that a planted copy of the DLL is not picked up; nullptr
// when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);

// A system library, loaded (by LoadSystemLibrary) for as long as this object lives.
class SystemLibrary {
public:
    explicit SystemLibrary(const char* name) : module_(LoadSystemLibrary(name)) {}
    ~SystemLibrary() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    FARPROC Export(const char* name) const { return GetProcAddress(module_, name); }

private:
    HMODULE module_ = nullptr;
};

} // namespace spacelet::win32
