// The events a platform delivers to the main window. Each call runs its handler to
// completion and lets no exception out: errors go to the application's error report.
// Among them, what an assistive technology (a screen reader, a magnifier) is told
// about the parts of the window it cannot read from the pixels: every shell exposes
// these facts the platform's way and decides none of them.
#pragma once

#include <cstdint>
#include <string>

#include "base/Geometry.h"

namespace spacelet {

// The kinds of part the window has to describe.
enum class AccessibleRole {
    ProgressBar, // a bar that shows how much of a whole is done (or full)
};

// One part of the window, as an assistive technology sees it.
struct AccessibleFacts {
    AccessibleRole Role = AccessibleRole::ProgressBar;
    // What the part is ("Free space").
    std::string Name;
    // The value as the window writes it ("25%"); empty before there is one.
    std::string ValueText;
    // The value as a number within Minimum..Maximum.
    int32_t Value = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 100;
    // Where the part lies in the client area.
    Bounds BoundsRect;
};

class FormEvents {
public:
    virtual ~FormEvents() = default;
    // The window is about to become visible for the first time.
    virtual void Shown() noexcept = 0;
    // The timer ticked.
    virtual void TimerTicked() noexcept = 0;
    // A double-click at the client point (x, y).
    virtual void DoubleClicked(int32_t x, int32_t y) noexcept = 0;
    // The Close button was clicked.
    virtual void ButtonClicked() noexcept = 0;
    // A system command (a window-menu item, the close box, a caption drag...): true
    // when the window handled it, false to leave it to the platform's own handling.
    virtual bool SystemCommand(uint32_t command) noexcept = 0;
    // The platform asks the window to close (the close box, Alt+F4, Close).
    virtual void CloseRequested() noexcept = 0;
    // The whole client area as it should look now (the Close button aside, which the
    // platform draws itself).
    virtual Image PaintClient() noexcept = 0;
    // The gauge as an assistive technology is to describe it, as it is now.
    virtual AccessibleFacts GaugeFacts() noexcept = 0;
    // The window as an assistive technology is to name it, as it is now.
    virtual std::string WindowAccessibleName() noexcept = 0;
};

// The platform's message loop.
class MessageLoop {
public:
    virtual ~MessageLoop() = default;
    // Shows the main window, delivering Shown() before it becomes visible, then
    // handles messages one at a time until the quit request is taken.
    virtual void Run(FormEvents& mainForm) = 0;
};

} // namespace spacelet
