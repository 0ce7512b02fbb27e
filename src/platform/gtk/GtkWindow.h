// The program's window on GTK3 and X11: the form, the application object with its
// message loop, and the timer.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GtkLayer.h"
#include "forms/Layout.h"
#include "shell/Devices.h"
#include "shell/Events.h"

namespace spacelet::gtk {

// From now on, losing the connection to the X server ends the program with a one-line
// message and exit code 1 (instead of the toolkit's own lines).
void EndOnDisplayLoss();

// Where GTK callbacks deliver the window's events: the main window, once the message
// loop runs it; nothing before or after.
struct EventSink {
    FormEvents* Events = nullptr;
};

// Frame sizes "left right top bottom" as _NET_FRAME_EXTENTS gives them.
struct FrameExtents {
    int32_t Left = 0;
    int32_t Right = 0;
    int32_t Top = 0;
    int32_t Bottom = 0;
};

// A fixed-size utility window that the window manager may only close: the client
// area is one drawing of the core's image with the Close button on top.
class Form final : public FormDevice {
public:
    // Builds and realizes the window at the layout's size and position, hidden: a
    // window for the X11 window manager, or with layer a layer surface with a caption
    // strip of its own (on a Wayland compositor with the layer shell). The layout is in
    // device pixels, scale of them to one of GDK's (its window scale).
    Form(const FormLayout& layout, EventSink& sink, int32_t scale, bool layer = false);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Client height plus the frame the window manager puts around it (_NET_FRAME_EXTENTS;
    // before the first show, the extents the constructor asked for, waited for here), or
    // the caption strip of a layer surface.
    int32_t OuterHeight() const override;
    // Moves the frame's top (left) edge to y (x) on the primary monitor; the bottom
    // edge this gives with the frame known at the time stays put when the frame the
    // window manager draws turns out different. A layer surface
    // takes them as margins from the bottom-left corner of the area the panels leave.
    void SetTop(int32_t y) override;
    void SetLeft(int32_t x) override;
    // The title the window manager shows on the frame, or the caption strip's text.
    void SetCaption(std::string_view text) override;
    // _NET_WM_STATE_ABOVE.
    void SetStayOnTop() override;
    // The window menu of an X11 window manager cannot be extended: the item goes into a
    // context menu opened by a right-click anywhere in the window, the Menu key or
    // Shift+F10. The separator only appears when an item comes before it.
    void AppendWindowMenuItem(uint32_t id, std::string_view text) override;
    // The button's label, its "&" marker as GTK's mnemonic.
    void SetButtonCaption(std::string_view text) override;
    // Places the Close button in the client area at bounds.
    void SetButtonBounds(const Bounds& bounds) override;
    // Queues a redraw of that part of the client area.
    void Invalidate(const Bounds& bounds) override;
    // The drawing's accessible object (a progress bar) tells of its new value.
    void GaugeValueChanged() override;

    // No taskbar or pager entry (on X11 there is no separate application window).
    void SkipTaskbar();
    // Maps the window where placement put it, the frame's bottom edge where placement
    // counted it whether the frame is known by then or not; once mapped, it asks to be
    // the active window.
    void Show();
    // Asks the window manager to make the shown window the active one (an X11
    // window; nothing for a layer surface or a window not shown yet).
    void Activate();
    // The GTK window, as the parent of message boxes.
    GtkWindow* Window() const { return GTK_WINDOW(window_); }
    // Whether the window is a layer surface (on Wayland).
    bool IsLayerSurface() const { return layer_ != nullptr; }

private:
    struct MenuCommand {
        Form* Owner;
        uint32_t Id;
        std::string Label; // with GTK's mnemonic marker
    };

    void Move();
    // Sets the window's user time to the launch's.
    void TakeLaunchTime();
    // The one way back to where placement put the window once it is shown: the
    // frame's left and bottom edges where SetLeft and SetTop put them, with the frame
    // the window manager draws now. Run when that frame differs from the one counted
    // and when the window manager has moved the window.
    void PlaceAgain();
    void CancelPutBack();
    // Whether the client area lies where PlaceAgain would put it, at root x, y.
    bool InPlace(int32_t x, int32_t y) const;
    // Minimum and maximum size: the window's size now; the position is the user's.
    void SetFixedSizeHints();
    // Asks the window manager for the frame it will give the window (with the size
    // hints it judges the frame by), so that the placement before the first show knows
    // the outer height. Asked as soon as the window exists.
    void AskFrameExtents();
    // Waits (up to the bound AskFrameExtents set) for the frame it asked for, once.
    void AwaitFrameExtents() const;
    // The frame the window manager has published, after that wait: read until there is
    // one, then kept. The window keeps its size, so the frame asked for is the frame.
    std::optional<FrameExtents> Frame() const;
    void PopUpMenu(const GdkEvent* trigger);
    // Adds the item for command to the menu, after a separator when items come before.
    void AddMenuItem(MenuCommand& command);
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnPopupMenu(GtkWidget* widget, gpointer self);
    static gboolean OnMapped(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnProperty(GtkWidget* widget, GdkEventProperty* event, gpointer self);
    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean OnPutBack(gpointer self);
    static void OnClicked(GtkButton* button, gpointer self);
    static void OnMenuItem(GtkMenuItem* item, gpointer command);

    // Device pixels as GDK's, rounded up.
    int32_t Logical(int64_t devicePixels) const;

    EventSink& sink_;
    int32_t scale_;
    int32_t clientHeight_; // in GDK's pixels, as all sizes and positions here
    int32_t left_;
    int64_t bottom_; // the frame's bottom edge on the primary monitor
    GtkWidget* window_;
    GtkWidget* fixed_;
    GtkWidget* area_;
    GtkWidget* button_;
    GtkWidget* menu_ = nullptr; // made when first opened
    std::unique_ptr<LayerFrame> layer_;
    // The menu's items, in order; each one's menu item holds it.
    std::vector<std::unique_ptr<MenuCommand>> commands_;
    // When the wait for the frame asked for ends (monotonic microseconds); 0 when no
    // answer is awaited.
    mutable int64_t frameDeadline_ = 0;
    mutable std::optional<FrameExtents> frame_;
    bool shown_ = false;
    // The put-back that waits for the window manager to finish a move (a drag ends
    // with the last of many), and how many in a row it made without effect.
    guint putBack_ = 0;
    int32_t putBacks_ = 0;
};

// The application object: its title, the message boxes and the loop.
class App final : public AppDevice, public MessageLoop {
public:
    // Message boxes go over form; the loop hands the main window to sink.
    App(Form& form, EventSink& sink) : form_(form), sink_(sink) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The application name GLib reports (set once; GLib takes no second one).
    void SetTitle(std::string_view title) override;
    // A modal GtkMessageDialog over the form, centred on the screen (over a layer
    // surface: a layer surface itself, on the form's output), one OK that Enter, Esc
    // and a click dismiss; run in a nested loop. The form is active again after it.
    void ShowMessage(std::string_view title, std::string_view text, MessageKind kind) override;
    // The form's own taskbar and pager hints: X11 has no application window.
    void HideFromTaskbar() override { form_.SkipTaskbar(); }
    // Ends the main loop, and any message box open inside it, as WM_QUIT ends a
    // Windows message box.
    void PostQuit() override;
    // Delivers Shown(), shows the form, then runs the loop until PostQuit. SIGTERM,
    // SIGINT and SIGHUP meanwhile close the window as its close box does.
    void Run(FormEvents& mainForm) override;

private:
    static gboolean OnEndSignal(gpointer self);

    Form& form_;
    EventSink& sink_;
    GMainLoop* loop_ = nullptr;
    bool quitPosted_ = false;
    bool titleSet_ = false;
    std::vector<GtkDialog*> openDialogs_;
};

// A GLib timeout: the first tick a full interval after Start.
class Timer final : public TimerDevice {
public:
    // Ticks go to the main window in sink.
    explicit Timer(EventSink& sink) : sink_(sink) {}
    ~Timer() override { Stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // False when GLib gave no source.
    bool Start(uint32_t intervalMs) override;
    // Removes the source; no further ticks.
    void Stop() override;

private:
    static gboolean OnTick(gpointer self);

    EventSink& sink_;
    guint source_ = 0;
};

} // namespace spacelet::gtk
