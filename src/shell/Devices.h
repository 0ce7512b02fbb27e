// What the application and its window ask of a platform: each shell implements these
// few interfaces, and every rule above them lives in the core.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/Color.h"
#include "base/Geometry.h"

namespace spacelet {

// The platform's application object: the hidden application window and the loop.
class AppDevice {
public:
    virtual ~AppDevice() = default;
    enum class MessageKind {
        About, // no icon, one "OK" that Enter, Esc and a click dismiss
        Error, // the error icon
    };
    // The application's title: the hidden application window's text.
    virtual void SetTitle(std::string_view title) = 0;
    // Shows a modal message box centred on the screen and returns once it is
    // dismissed; the program's other windows take no input meanwhile.
    virtual void ShowMessage(std::string_view title, std::string_view text, MessageKind kind) = 0;
    // Gives the application window the tool-window style: no taskbar button and no
    // task-switcher entry.
    virtual void HideFromTaskbar() = 0;
    // Posts the quit request (exit code 0). The run ends once the handler that asked
    // returns: the message loop ends, and so does every loop the platform runs inside
    // it (a window menu, a modal message, a caption drag), whatever those loops make
    // of a quit request themselves.
    virtual void PostQuit() = 0;
};

// The window that placement moves.
class PlacedWindow {
public:
    virtual ~PlacedWindow() = default;
    // Outer height in pixels, frame and caption included.
    virtual int32_t OuterHeight() const = 0;
    // Moves the window's top (or left) edge to y (x), keeping the rest.
    virtual void SetTop(int32_t y) = 0;
    virtual void SetLeft(int32_t x) = 0;
};

// The main window's platform window.
class FormDevice : public PlacedWindow {
public:
    virtual void SetCaption(std::string_view text) = 0;
    // Keeps the window above every window that is not kept above.
    virtual void SetStayOnTop() = 0;
    // Appends a separator and then the item `text` with command `id` to the window
    // menu, after the platform's own items; where the platform's window menu cannot be
    // extended, offers the item elsewhere. Choosing it delivers `id` as a system command.
    virtual void AppendWindowMenuItem(uint32_t id, std::string_view text) = 0;
    // The Close button's caption (the "&" marker as in the window menu's items).
    virtual void SetButtonCaption(std::string_view text) = 0;
    // Moves and sizes the Close button (a child control of the platform's own).
    virtual void SetButtonBounds(const Bounds& bounds) = 0;
    // Asks for the client area inside `bounds` to be painted again.
    virtual void Invalidate(const Bounds& bounds) = 0;
    // Tells assistive technologies that the gauge's value (FormEvents::GaugeFacts)
    // has changed.
    virtual void GaugeValueChanged() = 0;
};

// The platform's timer.
class TimerDevice {
public:
    virtual ~TimerDevice() = default;
    // Starts ticks every intervalMs, the first one a full interval from now; false when
    // the platform has no timer left.
    virtual bool Start(uint32_t intervalMs) = 0;
    virtual void Stop() = 0;
};

// Fonts and colours for painting the client area.
class PaintDevice {
public:
    virtual ~PaintDevice() = default;
    // The text in the gauge and label font (bold, 13 pixels at 96 pixels per inch).
    virtual TextMask RenderText(std::string_view text) = 0;
    // The system's three-dimensional face colour (the window background).
    virtual Rgb FaceColor() = 0;
    // The system's three-dimensional highlight colour (the gauge's empty part).
    virtual Rgb HighlightColor() = 0;
};

} // namespace spacelet
