// Loading the system's own libraries, by full path.
#pragma once

#include <windows.h>

#include <string>

namespace spacelet::win32 {

// A system library, loaded for as long as this object lives.
class SystemLibrary {
public:
    // Loads `name` from the system folder by its full path, never from the program's
    // or the current folder, so that a planted copy of the DLL is not picked up.
    explicit SystemLibrary(const char* name) {
        const UINT needed = GetSystemDirectoryA(nullptr, 0);
        if (needed == 0) {
            return;
        }
        std::string path(needed, '\0');
        const UINT length = GetSystemDirectoryA(path.data(), needed);
        if (length == 0 || length >= needed) {
            return;
        }
        path.resize(length);
        path += '\\';
        path += name;
        module_ = LoadLibraryA(path.c_str());
    }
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
