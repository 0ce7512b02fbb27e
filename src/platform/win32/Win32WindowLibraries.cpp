#include "Win32WindowLibraries.h"

#include <windows.h>

#include "Win32SystemLibrary.h"

namespace {

// Every user32 and gdi32 function the program calls, with the bytes of arguments it
// takes off the stack (the "@n" of its name in the import). The headers declare them
// as imported, so each call goes through a pointer named __imp__<name>@<n>; those
// pointers are defined below rather than by the import libraries, and the executable
// imports neither library. A call to one not listed here fails to link, or links the
// library's import back in, which the size check refuses.
#define SPACELET_USER32_FUNCTIONS(X)                                                                         \
    X(AdjustWindowRectEx, 16)                                                                                \
    X(AppendMenuA, 16)                                                                                       \
    X(BeginPaint, 8)                                                                                         \
    X(CreateWindowExA, 48)                                                                                   \
    X(DefWindowProcA, 16)                                                                                    \
    X(DestroyWindow, 4)                                                                                      \
    X(DispatchMessageA, 4)                                                                                   \
    X(DrawTextA, 20)                                                                                         \
    X(EndDialog, 8)                                                                                          \
    X(EndPaint, 8)                                                                                           \
    X(EnumThreadWindows, 12)                                                                                 \
    X(FillRect, 12)                                                                                          \
    X(FindWindowA, 8)                                                                                        \
    X(GetCapture, 0)                                                                                         \
    X(GetClassNameA, 12)                                                                                     \
    X(GetClientRect, 8)                                                                                      \
    X(GetDC, 4)                                                                                              \
    X(GetFocus, 0)                                                                                           \
    X(GetMessageA, 16)                                                                                       \
    X(GetSysColor, 4)                                                                                        \
    X(GetSystemMenu, 8)                                                                                      \
    X(GetSystemMetrics, 4)                                                                                   \
    X(GetWindow, 8)                                                                                          \
    X(GetWindowLongA, 8)                                                                                     \
    X(GetWindowRect, 8)                                                                                      \
    X(InvalidateRect, 12)                                                                                    \
    X(IsIconic, 4)                                                                                           \
    X(IsWindowVisible, 4)                                                                                    \
    X(KillTimer, 8)                                                                                          \
    X(LoadCursorA, 8)                                                                                        \
    X(MapWindowPoints, 16)                                                                                   \
    X(MessageBoxA, 16)                                                                                       \
    X(PostMessageA, 16)                                                                                      \
    X(PostQuitMessage, 4)                                                                                    \
    X(RegisterClassA, 4)                                                                                     \
    X(ReleaseCapture, 0)                                                                                     \
    X(ReleaseDC, 8)                                                                                          \
    X(SendMessageA, 16)                                                                                      \
    X(SetTimer, 16)                                                                                          \
    X(SetWindowLongA, 12)                                                                                    \
    X(SetWindowPos, 28)                                                                                      \
    X(SetWindowTextA, 8)                                                                                     \
    X(ShowWindow, 8)                                                                                         \
    X(TranslateMessage, 4)                                                                                   \
    X(UpdateWindow, 4)

#define SPACELET_GDI32_FUNCTIONS(X)                                                                          \
    X(CreateCompatibleDC, 4)                                                                                 \
    X(CreateDIBSection, 24)                                                                                  \
    X(CreateFontA, 56)                                                                                       \
    X(DeleteDC, 4)                                                                                           \
    X(DeleteObject, 4)                                                                                       \
    X(GdiFlush, 0)                                                                                           \
    X(GetDeviceCaps, 8)                                                                                      \
    X(SelectObject, 8)                                                                                       \
    X(SetBkMode, 8)                                                                                          \
    X(SetDIBitsToDevice, 48)                                                                                 \
    X(SetTextColor, 8)

// The bytes a stdcall function takes off the stack: each argument in whole 4-byte words.
template <typename Result, typename... Args> constexpr int StackBytes(Result(WINAPI*)(Args...)) {
    return (0 + ... + static_cast<int>((sizeof(Args) + 3) / 4 * 4));
}

#define SPACELET_CHECK_BYTES(name, bytes)                                                                    \
    static_assert(StackBytes(&::name) == (bytes), "the stack bytes of " #name);
SPACELET_USER32_FUNCTIONS(SPACELET_CHECK_BYTES)
SPACELET_GDI32_FUNCTIONS(SPACELET_CHECK_BYTES)
#undef SPACELET_CHECK_BYTES

// Each library's functions by name, one after the other, each ended by a zero and the
// list by an empty name.
#define SPACELET_NAME(name, bytes) #name "\0"
constexpr char kUser32Names[] = SPACELET_USER32_FUNCTIONS(SPACELET_NAME);
constexpr char kGdi32Names[] = SPACELET_GDI32_FUNCTIONS(SPACELET_NAME);
#undef SPACELET_NAME

} // namespace

// The pointers the calls go through, one after the other in the order of the names,
// each under the name the compiler gives its import (__imp__<name>@<n>); and each
// function under its own name too, a jump through its pointer, as an import library
// has it: the link-time optimiser asks for a called function by that name, which must
// not be left to the libraries' imports. The calls it makes go through the pointers,
// so the linker drops the jumps again.
#define SPACELET_POINTER(name, bytes)                                                                        \
    ".globl __imp__" #name "@" #bytes "\n__imp__" #name "@" #bytes ": .space 4\n"
#define SPACELET_THUNK(name, bytes)                                                                          \
    ".section .text$spacelet_" #name ",\"x\"\n.globl _" #name "@" #bytes "\n_" #name "@" #bytes              \
    ": jmp *__imp__" #name "@" #bytes "\n"
__asm__(".bss\n"
        ".balign 4\n"
        "spacelet_user32_bound:\n" SPACELET_USER32_FUNCTIONS(SPACELET_POINTER) //
        "spacelet_gdi32_bound:\n" SPACELET_GDI32_FUNCTIONS(SPACELET_POINTER)   //
        SPACELET_USER32_FUNCTIONS(SPACELET_THUNK) SPACELET_GDI32_FUNCTIONS(SPACELET_THUNK) ".text\n");
#undef SPACELET_POINTER
#undef SPACELET_THUNK
extern "C" void* spacelet_user32_bound[] __asm__("spacelet_user32_bound");
extern "C" void* spacelet_gdi32_bound[] __asm__("spacelet_gdi32_bound");

namespace spacelet::win32 {

namespace {

// Ends the process, as the loader would, when `library` or one of its functions is
// missing. (No library string here: this file is compiled apart from the rest, and
// the two copies of its members would clash.)
[[noreturn]] void CannotStart(const char* library, const char* function) {
    char message[128] = "Spacelet cannot start: ";
    lstrcatA(message, library);
    if (function != nullptr) {
        lstrcatA(message, " has no ");
        lstrcatA(message, function); // the longest name is 20 characters
        lstrcatA(message, ".");
    } else {
        lstrcatA(message, " cannot be loaded.");
    }
    FatalAppExitA(0, message);
    ExitProcess(1);
}

void Bind(const char* library, const char* names, void** pointers) {
    const HMODULE module = LoadSystemLibrary(library);
    if (module == nullptr) {
        CannotStart(library, nullptr);
    }
    for (; *names != '\0'; names += lstrlenA(names) + 1, ++pointers) {
        const FARPROC address = GetProcAddress(module, names);
        if (address == nullptr) {
            CannotStart(library, names);
        }
        *pointers = reinterpret_cast<void*>(address);
    }
}

} // namespace

void BindWindowLibraries() {
    static bool bound = false;
    if (bound) {
        return;
    }
    // gdi32 first: user32 loads it anyway.
    Bind("gdi32.dll", kGdi32Names, spacelet_gdi32_bound);
    Bind("user32.dll", kUser32Names, spacelet_user32_bound);
    bound = true;
}

} // namespace spacelet::win32
