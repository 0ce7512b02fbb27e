// The program's windows on raw Win32: the hidden application window, which owns the
// main window, and the main window itself with its Close button and timer.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "Win32Accessible.h"
#include "forms/Layout.h"
#include "shell/Devices.h"
#include "shell/Events.h"

namespace spacelet::win32 {

class Win32Form;

// The one-second timer of the main window (a window timer: ticks arrive as WM_TIMER).
class Win32Timer final : public TimerDevice {
public:
    explicit Win32Timer(HWND window) : window_(window) {}
    // SetTimer with a fresh interval; false when the system has no timer left.
    bool Start(uint32_t intervalMs) override;
    // KillTimer.
    void Stop() override;
    // Whether a WM_TIMER with this id is a tick of a running timer (one already in
    // the queue when the timer was stopped is not).
    bool IsTick(WPARAM id) const { return running_ && id == kId; }

private:
    static constexpr UINT_PTR kId = 1;
    HWND window_;
    bool running_ = false;
};

// The application object's window: hidden, never shown, owner of the main window.
class Win32App final : public AppDevice, public MessageLoop {
public:
    // Creates the hidden application window; throws Error when it cannot.
    explicit Win32App(HINSTANCE instance);
    ~Win32App() override;
    Win32App(const Win32App&) = delete;
    Win32App& operator=(const Win32App&) = delete;

    HWND Handle() const { return window_; }
    // The main window: the owner of message boxes and the window the loop shows.
    void SetMainForm(Win32Form& form) { form_ = &form; }

    // SetWindowTextA on the application window.
    void SetTitle(std::string_view title) override;
    // MessageBoxA owned by the main window, which it disables while open.
    void ShowMessage(std::string_view title, std::string_view text, MessageKind kind) override;
    // WS_EX_TOOLWINDOW added to the application window's extended style.
    void HideFromTaskbar() override;
    // PostQuitMessage(0), and every loop the system runs for the program is ended:
    // the window menu's, a drag's, and the open message boxes'.
    void PostQuit() override;
    // Shown(), then ShowWindow, then GetMessageA/DispatchMessageA until the quit
    // request (the loop checks for it itself, as a loop nested inside it may have
    // taken WM_QUIT out of the queue).
    void Run(FormEvents& mainForm) override;

private:
    // Ends the program's message boxes still open.
    static void EndMessageBoxes();

    HWND window_ = nullptr;
    Win32Form* form_ = nullptr;
    bool quitRequested_ = false;
};

// The main window: a layered tool window with a fixed client area, painted from the
// image the window's events give, with a Close push button.
class Win32Form final : public FormDevice {
public:
    // Creates the window (hidden) at the layout's position with its client size, owned
    // by `owner`, and its Close button; throws Error when it cannot.
    Win32Form(HINSTANCE instance, HWND owner, const FormLayout& layout);
    ~Win32Form() override;
    Win32Form(const Win32Form&) = delete;
    Win32Form& operator=(const Win32Form&) = delete;

    HWND Handle() const { return window_; }
    TimerDevice& Timer() { return timer_; }
    // Where the window's events go from now on (nullptr: nowhere, default handling).
    void Attach(FormEvents* events);
    // Ends what the system may be running on the window's behalf (its menu, a
    // drag), so that the loop that runs it returns.
    void CancelModes();
    // Makes the window visible (and topmost again when it is to stay on top).
    void Show();

    // GetWindowRect's height.
    int32_t OuterHeight() const override;
    // SetWindowPos to the new top, keeping the left edge and the size.
    void SetTop(int32_t y) override;
    // SetWindowPos to the new left, keeping the top edge and the size.
    void SetLeft(int32_t x) override;
    // SetWindowTextA.
    void SetCaption(std::string_view text) override;
    // HWND_TOPMOST, without moving, sizing or activating.
    void SetStayOnTop() override;
    // GetSystemMenu(FALSE), then a separator and the text item.
    void AppendWindowMenuItem(uint32_t id, std::string_view text) override;
    // SetWindowTextA on the Close button.
    void SetButtonCaption(std::string_view text) override;
    // Moves the Close button.
    void SetButtonBounds(const Bounds& bounds) override;
    // InvalidateRect without erasing: the image covers everything.
    void Invalidate(const Bounds& bounds) override;
    // NotifyWinEvent for the gauge's child of the client object.
    void GaugeValueChanged() override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void MoveTo(int32_t x, int32_t y);

    HWND window_ = nullptr;
    HWND button_ = nullptr;
    HFONT buttonFont_ = nullptr;
    Win32Timer timer_{nullptr};
    FormEvents* events_ = nullptr;
    bool stayOnTop_ = false;
    std::unique_ptr<Win32Accessible> accessible_;
};

} // namespace spacelet::win32
