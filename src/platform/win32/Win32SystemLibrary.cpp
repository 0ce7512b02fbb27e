/*
 * Joins the system folder and a DLL's name in a fixed buffer and loads that path.
 */
#include "Win32SystemLibrary.h"

#include <cstring>

namespace spacelet::win32 {

HMODULE LoadSystemLibrary(const char* name) {
    char path[MAX_PATH];
    const size_t nameLength = std::strlen(name);
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    // Neither length counts the NUL: a 19-character folder and uxtheme.dll give 19 + 1 + 11 = 31.
    if (length == 0 || length + 1 + nameLength >= MAX_PATH) {
        return nullptr;
    }
    path[length] = '\\';
    std::memcpy(path + length + 1, name, nameLength + 1);
    return LoadLibraryA(path);
}

} // namespace spacelet::win32
