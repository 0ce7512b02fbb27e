// Loading the system's own libraries, by full path.
#pragma once

#include <windows.h>

#include <cstring>

namespace spacelet::win32 {

// A system library, loaded for as long as this object lives.
class SystemLibrary {
public:
    // Loads `name` from the system folder by its full path, never from the program's
    // or the current folder, so that a planted copy of the DLL is not picked up.
    explicit SystemLibrary(const char* name) {
        char path[MAX_PATH];
        const size_t nameLength = std::strlen(name);
        const UINT length = GetSystemDirectoryA(path, MAX_PATH);
        if (length == 0 || length + 1 + nameLength >= MAX_PATH) {
            return;
        }
        path[length] = '\\';
        std::memcpy(path + length + 1, name, nameLength + 1);
        module_ = LoadLibraryA(path);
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
