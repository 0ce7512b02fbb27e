// The Windows program: builds the shell's devices and hands them to the start-up.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <exception>

#include "Spacelet.h"
#include "Win32Desktop.h"
#include "Win32Launch.h"
#include "Win32Paint.h"
#include "Win32Volume.h"
#include "Win32Window.h"

namespace {

// Runs the program; the exit code is the start-up's (0).
int RunProgram(HINSTANCE instance) {
    using namespace spacelet;
    using namespace spacelet::win32;
    // Read once, before anything else: the volume query's address and the version
    // numbers the window's z-order is chosen by.
    Win32Volume volume;
    Win32Desktop desktop;
    Win32Launch launch;
    // Version 6 controls, as the manifest asks; loaded before the first button.
    InitCommonControls();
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
    try {
        return RunProgram(instance);
    } catch (const std::exception& error) {
        // Only the windows' creation can fail this far out; the program still ends
        // with 0, as it does on every end.
        MessageBoxA(nullptr, error.what(), "Spacelet", MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBoxA(nullptr, "An unexpected error occurred.", "Spacelet", MB_OK | MB_ICONERROR);
    }
    return 0;
}

// The default terminate handler prints the demangled type of an uncaught exception to
// a console this program does not have; it also drags libstdc++'s demangler into the
// executable. No exception leaves the program, so a plain abort does.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
} // namespace __gnu_cxx
