// A stand-in for a DLL that someone has planted beside a program under the name of
// a system DLL (copied there as uxtheme.dll and dwmapi.dll). Whoever loads it
// leaves a trace: on attach it appends the loading program's path to
// "<this DLL's path>.loaded". And it answers the desktop questions the opposite
// way from Wine's own DLLs on the test desktop (no visual styles, composition on),
// so a program that asked it would place its window differently.

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char dll[MAX_PATH + 8] = {};
    char exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(self, dll, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return TRUE;
    lstrcatA(dll, ".loaded");
    DWORD len = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    HANDLE f = CreateFileA(dll, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, exe, len, &written, nullptr);
        WriteFile(f, "\r\n", 2, &written, nullptr);
        CloseHandle(f);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI IsThemeActive() {
    return FALSE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
    if (enabled)
        *enabled = TRUE;
    return S_OK;
}
