/* The Windows program's peer in the start-up bench: the least a Win32 program with a
 * window of its own does, a tool window with a static text that closes itself after
 * five seconds (or when asked), then exits 0. */
#include <windows.h>

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "MinimalWin32";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "MinimalWin32", "Minimal", WS_CAPTION | WS_SYSMENU, 0,
                                  520, 467, 66, NULL, NULL, instance, NULL);
    CreateWindowExA(0, "STATIC", "Minimal Win32 window", WS_CHILD | WS_VISIBLE, 8, 8, 300, 20, window, NULL,
                    instance, NULL);
    SetTimer(window, 1, 5000, NULL);
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
