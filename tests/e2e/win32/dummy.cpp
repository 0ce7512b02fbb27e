// Stand-in for the real program, only so the harness can be proven before the
// program exists: a 459x41 tool window just above the taskbar, a bar, a
// percentage, a Close button, a caption counting down 5..1 once a second, a
// system-menu item 1025 opening a message box, then exit 0.

#include <windows.h>

#include <cstdio>

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kAboutId = 1025;
constexpr int kClientW = 459, kClientH = 41;
constexpr int kCloseId = 100;

// Number of seconds shown in the caption. WM_TIMER lowers it once a tick, and at 0 the caption
// drops its seconds part.
int g_left = 5;
// Set once the final caption is up, so that the next tick closes the window instead of counting
// on.
bool g_done = false;
unsigned long long g_free_mb = 0, g_total_mb = 0;

// Called once before the window exists, so caption and bar show the same figures for the whole
// run. If the query fails both stay 0, and the bar is drawn at 0%.
void measure() {
    ULARGE_INTEGER avail{}, total{}, free_all{};
    if (GetDiskFreeSpaceExA(nullptr, &avail, &total, &free_all)) {
        g_free_mb = avail.QuadPart / (1024 * 1024);
        g_total_mb = total.QuadPart / (1024 * 1024);
    }
}

void set_caption(HWND h) {
    char buf[160];
    if (g_left > 0)
        std::snprintf(buf, sizeof buf, "Disk Space Available: %lluMB / %lluMB (%d Seconds)",
                      g_free_mb, g_total_mb, g_left);
    else
        std::snprintf(buf, sizeof buf, "Disk Space Available: %lluMB / %lluMB", g_free_mb,
                      g_total_mb);
    SetWindowTextA(h, buf);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT bar = {4, 8, 379, 33};
    FillRect(dc, &bar, (HBRUSH)GetStockObject(WHITE_BRUSH));
    // Multiplying before dividing keeps the integer result meaningful: 250 of 999 gives 25000 /
    // 999 = 25. A total of 0 would divide by zero, so it counts as 0%.
    int pct = g_total_mb ? (int)(g_free_mb * 100 / g_total_mb) : 0;
    RECT fill = bar;
    // The bar is 375 pixels wide, so 25% fills 375 * 25 / 100 = 93 of them and the right edge
    // lands at 97.
    fill.right = bar.left + (bar.right - bar.left) * pct / 100;
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 192));
    FillRect(dc, &fill, blue);
    // This brush is created on each paint and must be deleted here, or every repaint would leak a
    // GDI object. The stock white brush needs no such call.
    DeleteObject(blue);
    char text[8];
    std::snprintf(text, sizeof text, "%d%%", pct);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    DrawTextA(dc, text, -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(h, &ps);
}

LRESULT CALLBACK wndproc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        CreateWindowA("BUTTON", "Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 384, 8, 70, 25, h,
                      (HMENU)(INT_PTR)kCloseId, nullptr, nullptr);
        AppendMenuA(GetSystemMenu(h, FALSE), MF_SEPARATOR, 0, nullptr);
        AppendMenuA(GetSystemMenu(h, FALSE), MF_STRING, kAboutId, "About...");
        SetTimer(h, kTimer, 1000, nullptr);
        return 0;
    case WM_TIMER:
        // Ticks one to four show 4 to 1, the fifth shows the final caption, and the sixth, 300 ms
        // later, destroys the window: about 5.3 seconds in all.
        if (g_done) {
            DestroyWindow(h);
        } else if (--g_left > 0) {
            set_caption(h);
        } else {
            set_caption(h);  // final caption stays up briefly before closing
            g_done = true;
            // Setting a timer with the same id replaces the one-second timer, so only the short
            // one remains.
            SetTimer(h, kTimer, 300, nullptr);
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == kCloseId) DestroyWindow(h);
        return 0;
    case WM_SYSCOMMAND:
        if (wp == kAboutId) {
            // The message box runs its own message loop, which would still deliver WM_TIMER here.
            // Stopping the timer holds the countdown until the box is closed, and it then resumes
            // with a full second.
            KillTimer(h, kTimer);
            MessageBoxA(h, "Spacelet stand-in", "About", MB_OK | MB_ICONINFORMATION);
            SetTimer(h, kTimer, 1000, nullptr);
            return 0;
        }
        // Other system commands, such as moving or closing by the caption, must reach
        // DefWindowProc to work.
        break;
    case WM_PAINT:
        paint(h);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
    measure();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = wndproc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "SpaceletDummy";
    if (!RegisterClassA(&wc)) return 1;

    DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP, ex = WS_EX_TOOLWINDOW;
    RECT r = {0, 0, kClientW, kClientH};
    AdjustWindowRectEx(&r, style, FALSE, ex);
    int w = r.right - r.left, hgt = r.bottom - r.top;

    // Sit on the taskbar's top edge; without a taskbar, on the work area's bottom.
    RECT wa;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
    int bottom = wa.bottom;
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    RECT tr;
    if (tray && IsWindowVisible(tray) && GetWindowRect(tray, &tr) && tr.bottom > tr.top)
        bottom = tr.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;

    // WM_CREATE is handled inside this call, so the button, the menu item and the timer exist when
    // it returns.
    HWND h = CreateWindowExA(ex, wc.lpszClassName, "", style, x, bottom - hgt, w, hgt, nullptr,
                             nullptr, inst, nullptr);
    if (!h) return 1;
    set_caption(h);
    ShowWindow(h, show);
    UpdateWindow(h);

    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return (int)m.wParam;
}
