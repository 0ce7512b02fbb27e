#include "Win32Window.h"

#include <windowsx.h>

#include <cstring>

#include "Win32Paint.h"
#include "Win32ProcAddress.h"
#include "base/Error.h"

namespace spacelet::win32 {

namespace {

constexpr char kAppClass[] = "SpaceletApplication";
constexpr char kFormClass[] = "SpaceletForm";
constexpr int kButtonId = 1;

// A fixed-size tool window: small caption, close box and window menu, no sizing
// frame, no minimise or maximise box. WS_CLIPCHILDREN keeps the client image off the
// button, which paints itself.
constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// Registers a window class once; a class left from an earlier call is fine.
void Register(const WNDCLASSA& windowClass) {
    if (RegisterClassA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Error("The window class cannot be registered.");
    }
}

// Ends window if it is a dialog: a message box of the program's.
BOOL CALLBACK EndIfMessageBox(HWND window, LPARAM) {
    char name[16] = {};
    if (GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0) {
        EndDialog(window, IDOK);
        // Wakes the box's loop, should it be waiting for a message.
        PostMessageA(window, WM_NULL, 0, 0);
    }
    return TRUE;
}

std::string Text(std::string_view text) {
    return std::string(text);
}

} // namespace

// ---- timer -------------------------------------------------------------------------

bool Win32Timer::Start(uint32_t intervalMs) {
    running_ = SetTimer(window_, kId, intervalMs, nullptr) != 0;
    return running_;
}

void Win32Timer::Stop() {
    running_ = false;
    KillTimer(window_, kId);
}

// ---- application window -----------------------------------------------------------

Win32App::Win32App(HINSTANCE instance) {
    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kAppClass;
    Register(windowClass);
    // Zero-sized and never shown: it exists to own the main window, so that the main
    // window has no taskbar button of its own, and to carry the application's title.
    window_ = CreateWindowExA(0, kAppClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window_ == nullptr) {
        throw Error("The application window cannot be created.");
    }
}

Win32App::~Win32App() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

void Win32App::SetTitle(std::string_view title) {
    SetWindowTextA(window_, Text(title).c_str());
}

void Win32App::ShowMessage(std::string_view title, std::string_view text, MessageKind kind) {
    const UINT icon = kind == MessageKind::Error ? MB_ICONERROR : 0;
    // Owned by the main window, which MessageBoxA disables until the box is closed, so
    // the program's windows take no input meanwhile; the box centres itself on the
    // screen, not on its owner. With one OK button, Enter, Esc and a click close it.
    const HWND owner = form_ != nullptr ? form_->Handle() : window_;
    MessageBoxA(owner, Text(text).c_str(), Text(title).c_str(), MB_OK | icon);
}

void Win32App::HideFromTaskbar() {
    SetWindowLongA(window_, GWL_EXSTYLE, GetWindowLongA(window_, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
}

void Win32App::PostQuit() {
    quitRequested_ = true;
    PostQuitMessage(0);
    // Whatever loop is running now returns once this handler does: the system's own
    // loops do not all pass a quit request on (a window menu's loop may swallow it).
    if (form_ != nullptr) {
        form_->CancelModes();
    }
    EndMessageBoxes();
}

void Win32App::EndMessageBoxes() {
    // The program's only dialogs are its message boxes, on this thread.
    EnumThreadWindows(GetCurrentThreadId(), EndIfMessageBox, 0);
}

void Win32App::Run(FormEvents& mainForm) {
    if (form_ == nullptr) {
        throw Error("The message loop has no main window.");
    }
    form_->Attach(&mainForm);
    // The show event comes while the window is still hidden, so it appears already
    // placed and filled in.
    mainForm.Shown();
    if (!quitRequested_) {
        form_->Show();
    }
    MSG message;
    while (!quitRequested_) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    form_->Attach(nullptr);
}

// ---- main window ------------------------------------------------------------------

Win32Form::Win32Form(HINSTANCE instance, HWND owner, const FormLayout& layout) {
    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kFormClass;
    Register(windowClass);

    // Layered but fully opaque; where the system has no layered windows it is an
    // ordinary one.
    const auto setLayered = ProcAs<SetLayeredWindowAttributesFn>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes"));
    DWORD exStyle = WS_EX_TOOLWINDOW;
    if (setLayered != nullptr) {
        exStyle |= WS_EX_LAYERED;
    }
    RECT outer{0, 0, layout.ClientWidth, layout.ClientHeight};
    AdjustWindowRectEx(&outer, kFormStyle, FALSE, exStyle);
    // WindowProc takes `this` from the creation parameters and sets window_.
    CreateWindowExA(exStyle, kFormClass, "", kFormStyle, layout.Left, layout.Top, outer.right - outer.left,
                    outer.bottom - outer.top, owner, nullptr, instance, this);
    if (window_ == nullptr) {
        throw Error("The main window cannot be created.");
    }
    if (setLayered != nullptr) {
        setLayered(window_, 0, 255, LWA_ALPHA);
    }
    // Should the frame not be what AdjustWindowRectEx said, the client area still
    // gets its size.
    RECT client;
    RECT window;
    if (GetClientRect(window_, &client) && GetWindowRect(window_, &window)) {
        const LONG dw = layout.ClientWidth - client.right;
        const LONG dh = layout.ClientHeight - client.bottom;
        if (dw != 0 || dh != 0) {
            SetWindowPos(window_, nullptr, 0, 0, window.right - window.left + dw,
                         window.bottom - window.top + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    timer_ = Win32Timer(window_);
    accessible_ = std::make_unique<Win32Accessible>(window_);

    // Not the default button and no tab stop: Enter and Tab never reach it.
    const Bounds& b = layout.Button;
    button_ = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, b.Left, b.Top, b.Width,
                              b.Height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)),
                              instance, nullptr);
    buttonFont_ = CreateWindowFont(layout.FontPixels, false);
    if (button_ != nullptr && buttonFont_ != nullptr) {
        SendMessageA(button_, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), FALSE);
    }
}

Win32Form::~Win32Form() {
    Attach(nullptr);
    timer_.Stop();
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    if (buttonFont_ != nullptr) {
        DeleteObject(buttonFont_);
    }
}

void Win32Form::Attach(FormEvents* events) {
    events_ = events;
    if (accessible_ != nullptr) {
        accessible_->Attach(events);
    }
}

void Win32Form::CancelModes() {
    // Ends the window menu's loop and releases a drag's capture; EndMenu also ends a
    // menu that another window of the program owns.
    if (window_ != nullptr) {
        SendMessageA(window_, WM_CANCELMODE, 0, 0);
    }
    const auto endMenu = ProcAs<BOOL(WINAPI*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "EndMenu"));
    if (endMenu != nullptr) {
        endMenu();
    }
    if (GetCapture() != nullptr) {
        ReleaseCapture();
    }
}

void Win32Form::Show() {
    ShowWindow(window_, SW_SHOWNORMAL);
    if (stayOnTop_) {
        SetStayOnTop();
    }
    UpdateWindow(window_);
}

int32_t Win32Form::OuterHeight() const {
    RECT r;
    return GetWindowRect(window_, &r) ? r.bottom - r.top : 0;
}

void Win32Form::MoveTo(int32_t x, int32_t y) {
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::SetTop(int32_t y) {
    RECT r;
    if (GetWindowRect(window_, &r)) {
        MoveTo(r.left, y);
    }
}

void Win32Form::SetLeft(int32_t x) {
    RECT r;
    if (GetWindowRect(window_, &r)) {
        MoveTo(x, r.top);
    }
}

void Win32Form::SetCaption(std::string_view text) {
    SetWindowTextA(window_, Text(text).c_str());
}

void Win32Form::SetStayOnTop() {
    stayOnTop_ = true;
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Form::AppendWindowMenuItem(uint32_t id, std::string_view text) {
    // FALSE: the window's own copy of the menu, which it keeps from now on.
    const HMENU menu = GetSystemMenu(window_, FALSE);
    if (menu == nullptr) {
        return;
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, id, Text(text).c_str());
}

void Win32Form::SetButtonCaption(std::string_view text) {
    if (button_ != nullptr) {
        SetWindowTextA(button_, Text(text).c_str());
    }
}

void Win32Form::SetButtonBounds(const Bounds& bounds) {
    if (button_ != nullptr) {
        SetWindowPos(button_, nullptr, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Form::Invalidate(const Bounds& bounds) {
    const RECT r{bounds.Left, bounds.Top, bounds.Left + bounds.Width, bounds.Top + bounds.Height};
    InvalidateRect(window_, &r, FALSE);
}

void Win32Form::GaugeValueChanged() {
    if (accessible_ != nullptr) {
        accessible_->ValueChanged();
    }
}

void Win32Form::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window_, &ps);
    if (dc == nullptr) {
        return;
    }
    const Image image = events_ != nullptr ? events_->PaintClient() : Image{};
    LONG covered = 0;
    LONG coveredHeight = 0;
    if (image.Width > 0 && image.Height > 0 &&
        image.Pixels.size() == static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height)) {
        // The whole image in one copy, so a repaint never shows a half-drawn gauge.
        // Its pixels are 0x00RRGGBB, the layout of a 32-bit DIB.
        BITMAPINFO info;
        std::memset(&info, 0, sizeof info);
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = image.Width;
        info.bmiHeader.biHeight = -image.Height; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(image.Width), static_cast<DWORD>(image.Height), 0, 0,
                          0, static_cast<UINT>(image.Height), image.Pixels.data(), &info, DIB_RGB_COLORS);
        covered = image.Width;
        coveredHeight = image.Height;
    }
    // Whatever no image covers (before the run starts, or should painting fail) shows
    // the window's background colour.
    RECT client;
    GetClientRect(window_, &client);
    const auto face = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    if (client.right > covered) {
        const RECT right{covered, 0, client.right, client.bottom};
        FillRect(dc, &right, face);
    }
    if (client.bottom > coveredHeight && covered > 0) {
        const RECT below{0, coveredHeight, covered, client.bottom};
        FillRect(dc, &below, face);
    }
    EndPaint(window_, &ps);
}

LRESULT CALLBACK Win32Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Form* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Win32Form*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Win32Form*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    }
    if (self == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        self->button_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // The window's events dispatch their own errors; this guards the rest of the
    // shell's code, which must not unwind through the system's frames.
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

LRESULT Win32Form::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the painted image covers the whole client area
    case WM_PAINT:
        Paint();
        return 0;
    case WM_LBUTTONDBLCLK:
        if (events_ != nullptr) {
            events_->DoubleClicked(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && reinterpret_cast<HWND>(lParam) == button_ && button_ != nullptr &&
            events_ != nullptr) {
            events_->ButtonClicked();
        }
        return 0;
    case WM_TIMER:
        if (timer_.IsTick(wParam) && events_ != nullptr) {
            events_->TimerTicked();
        }
        return 0;
    case WM_SYSCOMMAND:
        if (events_ != nullptr && events_->SystemCommand(static_cast<uint32_t>(wParam))) {
            return 0;
        }
        // The window cannot be moved, by dragging its caption or through the menu;
        // a minimised one still can.
        if ((wParam & 0xFFF0) == SC_MOVE && !IsIconic(window_)) {
            return 0;
        }
        break;
    case WM_SETFOCUS:
        if (accessible_ != nullptr) {
            accessible_->FocusChanged();
        }
        break;
    case WM_GETOBJECT:
        if (accessible_ != nullptr) {
            if (const std::optional<LRESULT> answer = accessible_->Answer(wParam, lParam)) {
                return *answer;
            }
        }
        break;
    case WM_CLOSE:
        // The close box, Alt+F4 and Close in the menu. The window stays: closing it
        // ends the run, and the loop's end takes it down.
        if (events_ != nullptr) {
            events_->CloseRequested();
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

} // namespace spacelet::win32
