// The Windows program: builds the shell's devices and hands them to the start-up.
#include <windows.h>

#include <cstdlib>
#include <exception>

#include "Spacelet.h"
#include "Win32Desktop.h"
#include "Win32Launch.h"
#include "Win32Paint.h"
#include "Win32ProcAddress.h"
#include "Win32Volume.h"
#include "Win32Window.h"
#include "Win32WindowLibraries.h"

namespace {

// Libraries that the system loads by name on the program's behalf (the visual-styles
// library, which the common controls and the window manager pull in, among them)
// come from the system directory only: a file of that name planted beside the
// program, or in the current directory, is never loaded. Where the system predates
// these calls, the current directory is at least left out.
void RestrictLibrarySearch() {
    using namespace spacelet::win32;
    constexpr DWORD kSearchSystem32 = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto setDefault = ProcAs<BOOL(WINAPI*)(DWORD)>(GetProcAddress(kernel, "SetDefaultDllDirectories"));
    if (setDefault != nullptr) {
        setDefault(kSearchSystem32);
    }
    const auto setDirectory = ProcAs<BOOL(WINAPI*)(LPCSTR)>(GetProcAddress(kernel, "SetDllDirectoryA"));
    if (setDirectory != nullptr) {
        setDirectory("");
    }
}

// Version 6 controls, as the manifest asks, loaded only once the search is restricted
// (a static import would load them, and what they load, before any code of ours runs).
void InitCommonControlsLate() {
    using namespace spacelet::win32;
    const HMODULE controls = LoadLibraryA("comctl32.dll");
    const auto init = ProcAs<void(WINAPI*)()>(
        controls != nullptr ? GetProcAddress(controls, "InitCommonControls") : nullptr);
    if (init != nullptr) {
        init();
    }
}

// Runs the program; the exit code is the start-up's (0).
int RunProgram(HINSTANCE instance) {
    using namespace spacelet;
    using namespace spacelet::win32;
    // Before anything else: the volume helper is started (its process start overlaps
    // the window libraries' load and the window's creation) and the start folder left
    // for the system folder; then the version numbers the window's z-order is chosen
    // by are read.
    Win32Volume volume;
    BindWindowLibraries();
    Win32Desktop desktop;
    Win32Launch launch;
    InitCommonControlsLate();
    const FormLayout layout = ScaledLayout(ScreenPixelsPerInch(), TextHeightOf);
    Win32Paint paint(layout.FontPixels);
    Win32App app(instance);
    Win32Form form(instance, app.Handle(), layout);
    app.SetMainForm(form);
    ProgramPlatform platform{app, app, FormPlatform{form, form.Timer(), paint, desktop, volume, launch},
                             layout};
    return RunSpacelet(platform);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RestrictLibrarySearch();
    if (spacelet::win32::IsVolumeHelper()) {
        return spacelet::win32::RunVolumeHelper();
    }
    try {
        return RunProgram(instance);
    } catch (const std::exception& error) {
        // Only the windows' creation can fail this far out; the program still ends
        // with 0, as it does on every end.
        spacelet::win32::BindWindowLibraries();
        MessageBoxA(nullptr, error.what(), "Spacelet", MB_OK | MB_ICONERROR);
    } catch (...) {
        spacelet::win32::BindWindowLibraries();
        MessageBoxA(nullptr, "An unexpected error occurred.", "Spacelet", MB_OK | MB_ICONERROR);
    }
    return 0;
}

// The default terminate handler prints the demangled type of an uncaught exception to
// a console this program does not have; it also drags libstdc++'s demangler into the
// executable. No exception leaves the program, so a plain abort does.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx
