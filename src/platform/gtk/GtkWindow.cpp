#include "GtkWindow.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "GtkAccessible.h"
#include "GtkClientBox.h"
#include "GtkDesktop.h"
#include "GtkPaint.h"
#include "GtkWait.h"
#include "GtkXProperty.h"

namespace spacelet::gtk {

namespace {

Atom XAtom(GdkWindow* window, const char* name) {
    return gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), name);
}

// The window manager's published frame around window, if it has published one.
std::optional<FrameExtents> ReadFrameExtents(GdkWindow* window) {
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) {
        return std::nullopt; // a layer surface on Wayland has no frame
    }
    // A window gone meanwhile answers with an error, which comes back with the reply.
    const auto v = ReadProperty(
        XGetXCBConnection(GDK_WINDOW_XDISPLAY(window)), static_cast<xcb_window_t>(GDK_WINDOW_XID(window)),
        static_cast<xcb_atom_t>(XAtom(window, "_NET_FRAME_EXTENTS")), XCB_ATOM_CARDINAL, 4);
    std::optional<FrameExtents> extents;
    if (v && v->size() == 4) {
        // A frame is never anywhere near this big.
        const auto side = [&](size_t i) {
            return static_cast<int32_t>(std::min<unsigned long>((*v)[i], 10000));
        };
        extents = FrameExtents{side(0), side(1), side(2), side(3)};
    }
    return extents;
}

// How long the window may wait for the window manager to say what frame it will get.
constexpr gint64 kFrameWaitMs = 100;

// Watches the event queue for a change of one property of one window. It only looks:
// the events stay queued for GDK, which has not run yet.
struct PropertyWatch {
    ::Window Window;
    Atom Property;
    size_t Scanned = 0; // queued events already looked at
    size_t Position = 0;
    bool Changed = false;
};

Bool NoticeChange(Display*, XEvent* event, XPointer arg) {
    auto* watch = reinterpret_cast<PropertyWatch*>(arg);
    if (watch->Position++ >= watch->Scanned && event->type == PropertyNotify &&
        event->xproperty.window == watch->Window && event->xproperty.atom == watch->Property) {
        watch->Changed = true;
    }
    return False;
}

// The frame around window once the window manager has published it, or nothing at
// deadline (monotonic microseconds). GDK selects property changes on its windows, so
// each new value arrives as an event; between events the wait sleeps on the connection.
std::optional<FrameExtents> WaitForFrameExtents(GdkWindow* window, int64_t deadline) {
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    PropertyWatch watch{GDK_WINDOW_XID(window), XAtom(window, "_NET_FRAME_EXTENTS")};
    for (;;) {
        if (std::optional<FrameExtents> extents = ReadFrameExtents(window)) {
            return extents;
        }
        for (;;) {
            // Reads what has arrived and looks at the events it has not seen yet.
            watch.Position = 0;
            watch.Changed = false;
            XEvent unused;
            XCheckIfEvent(x, &unused, NoticeChange, reinterpret_cast<XPointer>(&watch));
            watch.Scanned = watch.Position;
            if (watch.Changed) {
                break;
            }
            if (MonotonicUs() >= deadline) {
                return std::nullopt;
            }
            WaitReadable(ConnectionNumber(x), deadline);
        }
    }
}

// The window's functions and decorations (the MWM hints) in one write. GDK's own calls
// would each read the property back from the server first, two round trips for a
// window that has no hints yet; GDK's flags have the hints' own values.
void SetMotifHints(GdkWindow* window, GdkWMFunction functions, GdkWMDecoration decorations) {
    constexpr unsigned long kFunctions = 1 << 0;   // MWM_HINTS_FUNCTIONS
    constexpr unsigned long kDecorations = 1 << 1; // MWM_HINTS_DECORATIONS
    // flags, functions, decorations, input mode, status
    const long hints[5] = {static_cast<long>(kFunctions | kDecorations), static_cast<long>(functions),
                           static_cast<long>(decorations), 0, 0};
    const Atom atom = XAtom(window, "_MOTIF_WM_HINTS");
    XChangeProperty(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), atom, atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

// X coordinates are 16-bit: a position beyond them is clamped, not wrapped.
gint ClampCoordinate(int64_t v) {
    return static_cast<gint>(std::clamp<int64_t>(v, -32768, 32767));
}

// The "&" access-key marker of the window menu as GTK's "_" mnemonic: "&&" is a
// literal "&", and a literal "_" is doubled.
std::string MnemonicOf(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

// The Close button's look: the window's bold font at its pixel size, and no theme
// minimum that would stop it from fitting the gauge's height.
void StyleButton(GtkWidget* button, int32_t fontPixels) {
    const std::string css = std::string("button { font-family: ") + kFontFamily +
                            "; font-weight: bold; font-size: " + std::to_string(fontPixels) +
                            "px; min-height: 0; min-width: 0; padding: 0 2px; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// Gives widget the window text's font options over the desktop's, before it lays out
// text: a label in the window's font then shares the font the client area draws with.
void TakeTextFontOptions(GtkWidget* widget) {
    cairo_font_options_t* options = NewTextFontOptions();
    // Deprecated in favour of the desktop-wide setting, but the only way to give one
    // widget options of its own; GTK merges them over the desktop's.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_font_options(widget, options);
    G_GNUC_END_IGNORE_DEPRECATIONS
    cairo_font_options_destroy(options);
}

// GTK 3's message dialogs show no icon for their type any more: the error icon goes
// before the text by hand.
void AddErrorIcon(GtkMessageDialog* dialog) {
    GtkWidget* row = gtk_widget_get_parent(gtk_message_dialog_get_message_area(dialog));
    if (!GTK_IS_BOX(row)) {
        return;
    }
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), icon, 0);
    gtk_widget_show(icon);
}

// A window without a taskbar entry cannot be brought back once minimised: where the
// window manager minimises it anyway (its own key, a pager), it comes back at once.
gboolean OnMinimised(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
    if ((event->changed_mask & event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        gtk_window_deiconify(GTK_WINDOW(widget));
    }
    return FALSE;
}

void ComeBackWhenMinimised(GtkWidget* window) {
    g_signal_connect(window, "window-state-event", G_CALLBACK(OnMinimised), nullptr);
}

// Whether the X11 window manager of widget's screen calls itself name.
bool WindowManagerNamed(GtkWidget* widget, const char* name) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    return GDK_IS_X11_SCREEN(screen) && g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), name) == 0;
}

// How long a window manager's move may go on before the window goes back: a drag
// moves it many times, and a window manager may not take a move while its own runs.
constexpr guint kPutBackMs = 150;
// Put-backs in a row that leave the window where it was before the window manager
// is left to have its way.
constexpr int32_t kMaxPutBacks = 20;

// The X server went away (it ended, or the connection broke): one line, and exit 1.
// Xlib allows no return from here, and the toolkit cannot be used any more.
int OnDisplayLost(Display*) {
    static const char kMessage[] = "spacelet: lost the connection to the display\n";
    const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    static_cast<void>(written);
    _exit(1);
}

} // namespace

void EndOnDisplayLoss() {
    XSetIOErrorHandler(OnDisplayLost);
}

// ------------------------------------------------------------------------- Form

Form::Form(const FormLayout& layout, EventSink& sink, int32_t scale, bool layer)
    : sink_(sink), scale_(std::max(scale, 1)), clientHeight_(Logical(layout.ClientHeight)),
      left_(layout.Left), bottom_(int64_t{layout.Top} + clientHeight_), window_(NewMainWindow(sink)),
      fixed_(NewClientBox(std::max(Logical(layout.ClientWidth), 1), std::max(clientHeight_, 1))),
      area_(NewGaugeDrawingArea(sink)), button_(gtk_button_new()) {
    GtkWindow* window = Window();
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_gravity(window, GDK_GRAVITY_SOUTH_WEST);
    SkipTaskbar();
    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK);

    // The drawing has no window of its own, so the button, which draws on the form's
    // window after it, stays on top of it; its mouse input arrives at the form.
    gtk_widget_set_has_window(area_, FALSE);
    gtk_widget_set_size_request(area_, std::max(Logical(layout.ClientWidth), 1), std::max(clientHeight_, 1));
    gtk_fixed_put(GTK_FIXED(fixed_), area_, 0, 0);
    gtk_widget_set_can_focus(button_, FALSE);
    // The keyboard focus rests on the gauge, so that a screen reader presents it
    // (name and value) when the window becomes active; Tab has nowhere else to go.
    gtk_widget_set_can_focus(area_, TRUE);
    StyleButton(button_, Logical(layout.FontPixels));
    gtk_fixed_put(GTK_FIXED(fixed_), button_, 0, 0);
    if (layer) {
        layer_ = std::make_unique<LayerFrame>(window, layout, scale_, [this] {
            if (sink_.Events != nullptr) {
                sink_.Events->CloseRequested();
            }
        });
        layer_->Frame(fixed_);
    } else {
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
    }
    gtk_widget_grab_focus(area_);

    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(window_, "popup-menu", G_CALLBACK(OnPopupMenu), this);
    g_signal_connect(area_, "popup-menu", G_CALLBACK(OnPopupMenu), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(button_, "clicked", G_CALLBACK(OnClicked), this);

    Move();
    gtk_widget_show_all(fixed_);
    if (!layer) {
        // Where weston's X11 window manager draws a modal dialog over a utility window
        // its shell crashes, and the user's session with it; over a normal one it
        // does not.
        if (WindowManagerNamed(window_, "Weston WM")) {
            gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
        }
        // The position is the program's and exact: a window manager that lets the
        // user place a window (twm) places this one where it asks.
        GdkGeometry none{};
        gtk_window_set_geometry_hints(window, nullptr, &none, GDK_HINT_USER_POS);
        gtk_widget_add_events(window_, GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
        g_signal_connect(window_, "property-notify-event", G_CALLBACK(OnProperty), this);
        g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
        ComeBackWhenMinimised(window_);
    }
    gtk_widget_realize(window_);
    if (layer_) {
        return;
    }
    // Only closing: no moving, resizing, minimising or maximising; a border and a title.
    SetMotifHints(gtk_widget_get_window(window_), GDK_FUNC_CLOSE,
                  static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE));
    TakeLaunchTime();
    AskFrameExtents();
}

Form::~Form() {
    CancelPutBack();
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
    }
    gtk_widget_destroy(window_);
    // A round trip, not a flush: the server must have taken the destroy before the
    // program exits (see App::Run).
    gdk_display_sync(gdk_display_get_default());
}

int32_t Form::OuterHeight() const {
    if (layer_) {
        return static_cast<int32_t>(std::min<int64_t>(int64_t{clientHeight_} + layer_->StripHeight(),
                                                      std::numeric_limits<int32_t>::max()));
    }
    GdkWindow* gdk = gtk_widget_get_window(window_);
    const FrameExtents frame = Frame().value_or(FrameExtents{});
    // The frame is in device pixels, the client in GDK's; a half pixel goes up, so that
    // the window never overlaps the panel.
    const int64_t scale = std::max(gdk_window_get_scale_factor(gdk), 1);
    const int64_t outer = int64_t{clientHeight_} + (int64_t{frame.Top} + frame.Bottom + scale - 1) / scale;
    return static_cast<int32_t>(std::min<int64_t>(outer, std::numeric_limits<int32_t>::max()));
}

void Form::SetTop(int32_t y) {
    // The bottom edge as placement counted it, with the frame known now.
    bottom_ = int64_t{y} + OuterHeight();
    Move();
}

void Form::SetLeft(int32_t x) {
    left_ = x;
    Move();
}

void Form::Move() {
    if (layer_) {
        const int64_t bottom = int64_t{PrimaryMonitorArea(gtk_widget_get_display(window_)).height} - bottom_;
        layer_->SetMargins(ClampCoordinate(left_), ClampCoordinate(bottom));
        return;
    }
    const GdkRectangle monitor = PrimaryMonitorArea(gtk_widget_get_display(window_));
    const int64_t top = gtk_window_get_gravity(Window()) == GDK_GRAVITY_NORTH_WEST
                            ? bottom_ - OuterHeight()  // the frame's top-left corner
                            : bottom_ - clientHeight_; // the client's bottom-left, kept by the frame's
    gtk_window_move(Window(), ClampCoordinate(int64_t{monitor.x} + left_), ClampCoordinate(monitor.y + top));
}

void Form::SetCaption(std::string_view text) {
    gtk_window_set_title(Window(), Utf8Of(text).c_str());
    NotifyWindowNameChanged(window_);
    if (layer_) {
        layer_->SetCaption(text);
    }
}

void Form::SetStayOnTop() {
    gtk_window_set_keep_above(Window(), TRUE);
}

void Form::SkipTaskbar() {
    gtk_window_set_skip_taskbar_hint(Window(), TRUE);
    gtk_window_set_skip_pager_hint(Window(), TRUE);
}

void Form::AppendWindowMenuItem(uint32_t id, std::string_view text) {
    commands_.push_back(std::make_unique<MenuCommand>(MenuCommand{this, id, MnemonicOf(Utf8Of(text))}));
    if (menu_ != nullptr) {
        AddMenuItem(*commands_.back());
    }
}

void Form::AddMenuItem(MenuCommand& command) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu_));
    if (items != nullptr) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
    }
    g_list_free(items);
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(command.Label.c_str());
    g_signal_connect(item, "activate", G_CALLBACK(OnMenuItem), &command);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    gtk_widget_show_all(menu_);
}

void Form::SetButtonCaption(std::string_view text) {
    gtk_button_set_use_underline(GTK_BUTTON(button_), TRUE);
    gtk_button_set_label(GTK_BUTTON(button_), MnemonicOf(Utf8Of(text)).c_str());
    // The label is in the window's font; GTK may have made a new one.
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(button_)); label != nullptr) {
        TakeTextFontOptions(label);
    }
}

int32_t Form::Logical(int64_t devicePixels) const {
    // Rounded up, so that a whole device pixel never falls outside.
    const int64_t v = devicePixels >= 0 ? (devicePixels + scale_ - 1) / scale_ : devicePixels / scale_;
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void Form::SetButtonBounds(const Bounds& bounds) {
    // GTK draws the button itself, at the device scale, from its size in GDK's pixels.
    gtk_fixed_move(GTK_FIXED(fixed_), button_, bounds.Left / scale_, bounds.Top / scale_);
    gtk_widget_set_size_request(button_, std::max(Logical(bounds.Width), 1),
                                std::max(Logical(bounds.Height), 1));
}

void Form::Invalidate(const Bounds& bounds) {
    const int32_t left = bounds.Left / scale_;
    const int32_t top = bounds.Top / scale_;
    gtk_widget_queue_draw_area(area_, left, top, Logical(int64_t{bounds.Left} + bounds.Width) - left,
                               Logical(int64_t{bounds.Top} + bounds.Height) - top);
}

void Form::GaugeValueChanged() {
    NotifyGaugeValueChanged(area_);
}

void Form::SetFixedSizeHints() {
    // The layout's size, which the client area keeps whatever its children ask for.
    GtkRequisition size{};
    gtk_widget_get_preferred_size(fixed_, nullptr, &size);
    GdkGeometry geometry{};
    geometry.min_width = geometry.max_width = size.width;
    geometry.min_height = geometry.max_height = size.height;
    gdk_window_set_geometry_hints(
        gtk_widget_get_window(window_), &geometry,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_USER_POS));
}

void Form::AskFrameExtents() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkScreen* screen = gdk_window_get_screen(gdk);
    // The window manager judges the frame by these hints too (no resize grip on a
    // window of one fixed size), so they go out before the question.
    SetFixedSizeHints();
    if (!gdk_x11_screen_supports_net_wm_hint(screen,
                                             gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
        return; // no window manager, or one that cannot say: no frame is counted
    }
    // fluxbox lists the request among those it supports, but sets the extents only once
    // the window is mapped: asking would only hold the window back, for the whole wait
    // (the window mapped 78 ms after the start with this, 177 ms without: a paired ratio
    // of 0.44 over 15 rounds, bench/desktop_bench.sh fluxbox-0 with PEER a build that
    // asks). It is placed the same either way, by south-west gravity.
    if (g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "Fluxbox") == 0) {
        return;
    }
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = GDK_WINDOW_XID(gdk);
    request.xclient.message_type = XAtom(gdk, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(xdisplay);
    // The answer is a property the window manager sets on the window, waited for
    // (briefly) where placement first needs it; the window manager answers while the
    // program sets the window up. One that does not answer in time gets a window whose
    // bottom edge is kept by south-west gravity instead (see Show()).
    frameDeadline_ = MonotonicUs() + kFrameWaitMs * 1000;
}

void Form::AwaitFrameExtents() const {
    if (frameDeadline_ == 0) {
        return;
    }
    frame_ = WaitForFrameExtents(gtk_widget_get_window(window_), frameDeadline_);
    frameDeadline_ = 0;
}

std::optional<FrameExtents> Form::Frame() const {
    AwaitFrameExtents();
    if (!frame_) {
        frame_ = ReadFrameExtents(gtk_widget_get_window(window_));
    }
    return frame_;
}

void Form::Show() {
    if (!layer_) {
        SetFixedSizeHints(); // the size as the program finished the window
    }
    // With the frame known, the frame's top-left corner is placed exactly (north-west
    // gravity). Without it, south-west gravity has the window manager keep the frame's
    // bottom-left corner where the client's would be, whatever frame it draws, so the
    // bottom edge still ends up where placement put it.
    if (Frame()) {
        gtk_window_set_gravity(Window(), GDK_GRAVITY_NORTH_WEST);
        Move();
    }
    if (!layer_) {
        g_signal_connect(window_, "map-event", G_CALLBACK(OnMapped), this);
    }
    gtk_widget_show(window_);
    shown_ = true;
}

void Form::PlaceAgain() {
    CancelPutBack();
    Move();
}

void Form::CancelPutBack() {
    if (putBack_ != 0) {
        g_source_remove(putBack_);
        putBack_ = 0;
    }
}

bool Form::InPlace(int32_t x, int32_t y) const {
    // The frame keeps the client's place within it whatever the gravity: the client's
    // left edge lies the frame's left side right of the frame's, and its bottom the
    // frame's bottom side above the frame's.
    const FrameExtents frame = frame_.value_or(FrameExtents{});
    const int64_t scale = std::max(gdk_window_get_scale_factor(gtk_widget_get_window(window_)), 1);
    const GdkRectangle monitor = PrimaryMonitorArea(gtk_widget_get_display(window_));
    const int64_t left = int64_t{monitor.x} + left_ + frame.Left / scale;
    const int64_t top = int64_t{monitor.y} + bottom_ - (frame.Bottom + scale - 1) / scale - clientHeight_;
    return x == ClampCoordinate(left) && y == ClampCoordinate(top);
}

gboolean Form::OnProperty(GtkWidget*, GdkEventProperty* event, gpointer self) {
    auto* form = static_cast<Form*>(self);
    if (!form->shown_ || event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) {
        return FALSE;
    }
    // A window manager may answer the question with one frame and draw another (a
    // normal window's title bar, then a utility window's shorter one): the bottom edge
    // placement counted stays where it put it.
    const std::optional<FrameExtents> now = ReadFrameExtents(gtk_widget_get_window(form->window_));
    const auto same = [](const FrameExtents& a, const FrameExtents& b) {
        return a.Left == b.Left && a.Right == b.Right && a.Top == b.Top && a.Bottom == b.Bottom;
    };
    if (now && !(form->frame_ && same(*now, *form->frame_))) {
        form->frame_ = now;
        form->PlaceAgain();
    }
    return FALSE;
}

gboolean Form::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto* form = static_cast<Form*>(self);
    // Only a frame the window manager has published says where the window belongs.
    if (!form->shown_ || !form->frame_) {
        return FALSE;
    }
    form->CancelPutBack();
    if (form->InPlace(event->x, event->y)) {
        form->putBacks_ = 0;
        return FALSE;
    }
    // The user cannot move the window, and a window manager that lets a drag move it
    // anyway sees it go back once the drag is over.
    if (form->putBacks_ < kMaxPutBacks) {
        form->putBack_ = g_timeout_add(kPutBackMs, OnPutBack, form);
    }
    return FALSE;
}

gboolean Form::OnPutBack(gpointer self) {
    auto* form = static_cast<Form*>(self);
    form->putBack_ = 0; // this source ends with the call
    ++form->putBacks_;
    form->PlaceAgain();
    return G_SOURCE_REMOVE;
}

void Form::TakeLaunchTime() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (!GDK_IS_X11_WINDOW(gdk)) {
        return;
    }
    // The launcher's time from the startup-notification id, when there is one; else
    // the server's time now, as close to the launch as the program can tell.
    guint32 time = gdk_x11_display_get_user_time(gdk_window_get_display(gdk));
    if (time == GDK_CURRENT_TIME) {
        time = gdk_x11_get_server_time(gdk);
    }
    // The user time a window manager judges a new window by: one that the user has
    // worked in since the launch keeps the focus.
    gdk_x11_window_set_user_time(gdk, time);
}

void Form::Activate() {
    if (layer_ || !gtk_widget_get_visible(window_)) {
        return;
    }
    // With the time of the user's last input to the program (or of its launch), so
    // that a window manager that prevents focus stealing judges the request by it.
    gtk_window_present(Window());
}

gboolean Form::OnMapped(GtkWidget* widget, GdkEvent*, gpointer self) {
    // Several window managers (openbox, the metacity family) focus no new utility
    // window nor one that stays off the taskbar: the program asks, once it is mapped.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnMapped), self);
    static_cast<Form*>(self)->Activate();
    return FALSE;
}

void Form::PopUpMenu(const GdkEvent* trigger) {
    if (commands_.empty()) {
        return;
    }
    // The menu is made when it is first opened: nothing of it is needed before.
    if (menu_ == nullptr) {
        menu_ = gtk_menu_new();
        gtk_menu_attach_to_widget(GTK_MENU(menu_), window_, nullptr);
        for (const auto& command : commands_) {
            AddMenuItem(*command);
        }
    }
    if (trigger != nullptr) {
        gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
    } else {
        gtk_menu_popup_at_widget(GTK_MENU(menu_), area_, GDK_GRAVITY_CENTER, GDK_GRAVITY_NORTH_WEST, nullptr);
    }
}

gboolean Form::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* form = static_cast<Form*>(self);
    if (form->sink_.Events == nullptr) {
        return FALSE;
    }
    ShowImage(cr, form->sink_.Events->PaintClient(), form->scale_);
    return FALSE;
}

gboolean Form::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    auto* form = static_cast<Form*>(self);
    if (form->sink_.Events == nullptr) {
        return FALSE;
    }
    if (event->type == GDK_2BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY &&
        event->window == gtk_widget_get_window(widget)) {
        // On the form's own window (not the button's); the client area may lie below a
        // caption strip.
        GtkAllocation client{};
        gtk_widget_get_allocation(form->fixed_, &client);
        const double scale = form->scale_;
        const auto clientX =
            static_cast<int32_t>(std::clamp(std::floor((event->x - client.x) * scale), -1e6, 1e6));
        const auto clientY =
            static_cast<int32_t>(std::clamp(std::floor((event->y - client.y) * scale), -1e6, 1e6));
        form->sink_.Events->DoubleClicked(clientX, clientY);
        return TRUE;
    }
    if (event->type == GDK_BUTTON_PRESS &&
        gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event))) {
        form->PopUpMenu(reinterpret_cast<GdkEvent*>(event));
        return TRUE;
    }
    return FALSE;
}

gboolean Form::OnPopupMenu(GtkWidget*, gpointer self) {
    static_cast<Form*>(self)->PopUpMenu(nullptr);
    return TRUE;
}

gboolean Form::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* form = static_cast<Form*>(self);
    if (form->sink_.Events != nullptr) {
        form->sink_.Events->CloseRequested();
    }
    // The run ends by the quit request, never by destroying the window here.
    return TRUE;
}

void Form::OnClicked(GtkButton*, gpointer self) {
    auto* form = static_cast<Form*>(self);
    if (form->sink_.Events != nullptr) {
        form->sink_.Events->ButtonClicked();
    }
}

void Form::OnMenuItem(GtkMenuItem*, gpointer command) {
    const auto* c = static_cast<const MenuCommand*>(command);
    if (c->Owner->sink_.Events != nullptr) {
        // A command the window leaves to the platform has no default here: nothing else
        // is in this menu.
        c->Owner->sink_.Events->SystemCommand(c->Id);
    }
}

// -------------------------------------------------------------------------- App

void App::SetTitle(std::string_view title) {
    if (!titleSet_) {
        g_set_application_name(Utf8Of(title).c_str());
        titleSet_ = true;
    }
}

void App::ShowMessage(std::string_view title, std::string_view text, MessageKind kind) {
    const GtkMessageType type = kind == MessageKind::About ? GTK_MESSAGE_OTHER : GTK_MESSAGE_ERROR;
    GtkWidget* widget = gtk_message_dialog_new(
        form_.Window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_OK, "%s", Utf8Of(text).c_str());
    if (kind == MessageKind::Error) {
        AddErrorIcon(GTK_MESSAGE_DIALOG(widget));
    }
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, Utf8Of(title).c_str());
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    if (form_.IsLayerSurface()) {
        MakeLayerDialog(window, form_.Window());
    }
    GtkDialog* dialog = GTK_DIALOG(widget);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
    // While the message is open the window takes no input: were the message
    // minimised, the window would seem hung. It offers no minimising, and comes back
    // where a window manager minimises it anyway (with its owner, say).
    gtk_widget_realize(widget);
    if (GdkWindow* gdk = gtk_widget_get_window(widget); GDK_IS_X11_WINDOW(gdk)) {
        gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
    }
    ComeBackWhenMinimised(widget);
    openDialogs_.push_back(dialog);
    gtk_dialog_run(dialog); // Esc answers GTK_RESPONSE_DELETE_EVENT: dismissed as well
    openDialogs_.pop_back();
    gtk_widget_destroy(widget);
    // The window manager may hand the focus to another program's window, or to none.
    if (!quitPosted_) {
        form_.Activate();
    }
}

void App::PostQuit() {
    quitPosted_ = true;
    if (loop_ != nullptr) {
        g_main_loop_quit(loop_);
    }
    for (GtkDialog* dialog : openDialogs_) {
        gtk_dialog_response(dialog, GTK_RESPONSE_NONE);
    }
}

gboolean App::OnEndSignal(gpointer self) {
    auto* app = static_cast<App*>(self);
    // As the close box: the window closes and the run ends with 0; before the window
    // takes events there is nothing to close, and the run just ends.
    if (app->sink_.Events != nullptr) {
        app->sink_.Events->CloseRequested();
    } else {
        app->PostQuit();
    }
    return G_SOURCE_CONTINUE;
}

void App::Run(FormEvents& mainForm) {
    // GLib takes these signals in the main loop (and in a message box's loop), never in
    // the middle of a handler.
    guint signals[] = {g_unix_signal_add(SIGTERM, OnEndSignal, this),
                       g_unix_signal_add(SIGINT, OnEndSignal, this),
                       g_unix_signal_add(SIGHUP, OnEndSignal, this)};
    sink_.Events = &mainForm;
    mainForm.Shown();
    if (!quitPosted_) {
        form_.Show();
        loop_ = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
        loop_ = nullptr;
    }
    sink_.Events = nullptr;
    for (const guint source : signals) {
        if (source != 0) {
            g_source_remove(source);
        }
    }
    // What the last pass wrote (the final caption) is taken by the server before the
    // end. A flush alone can lose it: a busy server that has events still to write to
    // a program that has already exited drops the connection, and with it the
    // requests it has not read yet.
    gdk_display_sync(gdk_display_get_default());
}

// ------------------------------------------------------------------------ Timer

bool Timer::Start(uint32_t intervalMs) {
    Stop();
    GSource* source = g_timeout_source_new(intervalMs);
    // A tick whose pass opens a report runs the report's loop inside its own dispatch;
    // GLib would not dispatch the source again until it returns, and the count would
    // wait for a click. The ticks go on under the report, as on Windows.
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, OnTick, this, nullptr);
    source_ = g_source_attach(source, nullptr);
    g_source_unref(source);
    return source_ != 0;
}

void Timer::Stop() {
    if (source_ != 0) {
        g_source_remove(source_);
        source_ = 0;
    }
}

gboolean Timer::OnTick(gpointer self) {
    auto* timer = static_cast<Timer*>(self);
    if (timer->sink_.Events != nullptr) {
        timer->sink_.Events->TimerTicked();
    }
    // If the tick stopped the timer its source is gone already and this is not read.
    return G_SOURCE_CONTINUE;
}

} // namespace spacelet::gtk
