// The main window as assistive technologies (screen readers, magnifiers) see it
// through Active Accessibility: the client area's standard object, named by the
// window's caption without its countdown, with the gauge as one more child, a progress
// bar described by the window's own facts, which has the keyboard focus whenever the
// window has it. oleacc and OLE
// are loaded from the system folder the first time an assistive technology asks, so
// a run without one loads neither, and a system without them still runs.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/Events.h"

namespace spacelet::win32 {

class GaugeClient;
class OleLibraries;

class Win32Accessible {
public:
    // For the client area of window, described by the facts events gives.
    explicit Win32Accessible(HWND window);
    ~Win32Accessible();
    Win32Accessible(const Win32Accessible&) = delete;
    Win32Accessible& operator=(const Win32Accessible&) = delete;

    // Where the facts come from (nullptr: nowhere, the gauge is described as empty).
    void Attach(FormEvents* events) { events_ = events; }
    // The answer to WM_GETOBJECT for OBJID_CLIENT; nothing for another object, or when
    // the system cannot give one, so that the default handling answers.
    std::optional<LRESULT> Answer(WPARAM flags, LPARAM objectId);
    // NotifyWinEvent(EVENT_OBJECT_VALUECHANGE) for the gauge.
    void ValueChanged();
    // NotifyWinEvent(EVENT_OBJECT_FOCUS) for the gauge, where the window's keyboard
    // focus rests (the Close button takes none), once the window has the focus.
    void FocusChanged();

    // The child id of the gauge within the client object.
    static constexpr LONG kGaugeChild = 1;
    // The facts now, and where the gauge is on the screen.
    AccessibleFacts Facts() const noexcept;
    RECT GaugeOnScreen() const noexcept;
    // Whether the window itself has the keyboard focus (so the gauge has it).
    bool HasFocus() const noexcept;
    // The window's name as the window gives it (empty when none is attached).
    std::string WindowName() const noexcept;
    HWND Window() const { return window_; }

private:
    HWND window_;
    FormEvents* events_ = nullptr;
    std::unique_ptr<OleLibraries> ole_;
    GaugeClient* client_ = nullptr;
    bool failed_ = false;
};

} // namespace spacelet::win32
