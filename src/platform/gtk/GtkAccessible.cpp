#include "GtkAccessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "GtkPaint.h"

namespace spacelet::gtk {
namespace {

// The drawing area: a GtkDrawingArea that knows where the window's facts come from.
struct GaugeArea {
    GtkDrawingArea Parent;
    EventSink* Sink;
};
struct GaugeAreaClass {
    GtkDrawingAreaClass Parent;
};

// Its accessible object: a widget's accessible with the AtkValue interface. The name
// is kept, as ATK hands out a pointer it does not free.
struct GaugeAccessible {
    GtkWidgetAccessible Parent;
    gchar* Name;
};
struct GaugeAccessibleClass {
    GtkWidgetAccessibleClass Parent;
};

GType GaugeAreaType();
GType GaugeAccessibleType();

// The window's events behind accessible, when its widget (a Widget, of the type Type()
// gives) is still there and a window is attached to it; else nullptr.
template <typename Widget, GType (*Type)()> FormEvents* EventsOf(gpointer accessible) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (widget == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(widget, Type())) {
        return nullptr;
    }
    const EventSink* sink = reinterpret_cast<Widget*>(widget)->Sink;
    return sink != nullptr ? sink->Events : nullptr;
}

// The facts, when the accessible's widget is still there and a window is attached.
bool FactsOf(gpointer accessible, AccessibleFacts& facts) {
    FormEvents* events = EventsOf<GaugeArea, GaugeAreaType>(accessible);
    if (events == nullptr) {
        return false;
    }
    facts = events->GaugeFacts();
    return true;
}

AtkRole RoleOf(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::ProgressBar:
        return ATK_ROLE_PROGRESS_BAR;
    }
    return ATK_ROLE_UNKNOWN;
}

const gchar* GetName(AtkObject* object) {
    AccessibleFacts facts;
    if (!FactsOf(object, facts)) {
        return nullptr;
    }
    auto* self = reinterpret_cast<GaugeAccessible*>(object);
    try {
        gchar* name = g_strdup(Utf8Of(facts.Name).c_str());
        g_free(self->Name);
        self->Name = name;
    } catch (...) {
        // Nothing may unwind into ATK: the name stays what it was.
    }
    return self->Name;
}

AtkRole GetRole(AtkObject* object) {
    AccessibleFacts facts;
    return RoleOf(FactsOf(object, facts) ? facts.Role : AccessibleFacts{}.Role);
}

void GetValueAndText(AtkValue* value, gdouble* number, gchar** text) {
    AccessibleFacts facts;
    const bool known = FactsOf(value, facts);
    if (number != nullptr) {
        *number = known ? facts.Value : 0.0;
    }
    if (text != nullptr) {
        *text = nullptr;
        try {
            if (known) {
                *text = g_strdup(Utf8Of(facts.ValueText).c_str());
            }
        } catch (...) {
            // Nothing may unwind into ATK: no text.
        }
    }
}

AtkRange* GetRange(AtkValue* value) {
    AccessibleFacts facts;
    FactsOf(value, facts);
    return atk_range_new(facts.Minimum, facts.Maximum, nullptr);
}

gdouble GetIncrement(AtkValue*) {
    return 1.0;
}

// The older interface, which some bridges still read.
void SetDouble(GValue* out, double v) {
    if (G_VALUE_TYPE(out) != G_TYPE_INVALID) {
        g_value_unset(out);
    }
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, v);
}
void GetCurrentValue(AtkValue* value, GValue* out) {
    gdouble number = 0;
    GetValueAndText(value, &number, nullptr);
    SetDouble(out, number);
}
void GetMinimumValue(AtkValue* value, GValue* out) {
    AccessibleFacts facts;
    FactsOf(value, facts);
    SetDouble(out, facts.Minimum);
}
void GetMaximumValue(AtkValue* value, GValue* out) {
    AccessibleFacts facts;
    FactsOf(value, facts);
    SetDouble(out, facts.Maximum);
}

void InitValue(AtkValueIface* iface) {
    iface->get_value_and_text = GetValueAndText;
    iface->get_range = GetRange;
    iface->get_increment = GetIncrement;
    iface->get_current_value = GetCurrentValue;
    iface->get_minimum_value = GetMinimumValue;
    iface->get_maximum_value = GetMaximumValue;
}

// A horizontal bar, filled from the left.
AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* states =
        ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET_ACCESSIBLE))->ref_state_set(object);
    atk_state_set_add_state(states, ATK_STATE_HORIZONTAL);
    return states;
}

// The drawing covers the whole client area, Close button included; the gauge is the
// part of it the facts give (in device pixels, GDK's times the window scale).
AtkComponentIface* drawingComponent = nullptr;
void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type) {
    gint areaX = 0;
    gint areaY = 0;
    gint areaWidth = 0;
    gint areaHeight = 0;
    drawingComponent->get_extents(component, &areaX, &areaY, &areaWidth, &areaHeight, type);
    int64_t left = areaX;
    int64_t top = areaY;
    int64_t right = int64_t{areaX} + areaWidth;
    int64_t bottom = int64_t{areaY} + areaHeight;
    AccessibleFacts facts;
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(component));
    if (widget != nullptr && FactsOf(component, facts)) {
        const int64_t scale = std::max(gtk_widget_get_scale_factor(widget), 1);
        const Bounds& b = facts.BoundsRect;
        // Whole pixels of GDK's that cover the gauge's device pixels.
        const auto down = [scale](int64_t v) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); };
        const auto up = [scale, &down](int64_t v) { return -down(-v); };
        right = int64_t{areaX} + up(int64_t{b.Left} + b.Width);
        bottom = int64_t{areaY} + up(int64_t{b.Top} + b.Height);
        left = int64_t{areaX} + down(b.Left);
        top = int64_t{areaY} + down(b.Top);
    }
    const auto clamp = [](int64_t v) { return static_cast<gint>(std::clamp<int64_t>(v, -1000000, 1000000)); };
    *x = clamp(left);
    *y = clamp(top);
    *width = clamp(right - left);
    *height = clamp(bottom - top);
}

void InitComponent(AtkComponentIface* iface) {
    drawingComponent = static_cast<AtkComponentIface*>(g_type_interface_peek_parent(iface));
    iface->get_extents = GetExtents;
}

// Where a widget keeps its accessible once one exists (the widget holds it).
constexpr char kAccessibleKey[] = "spacelet-accessible";

// An accessible of type Accessible, whose parent type Parent() gives: initialized as
// its parent's and then kept by its widget under kAccessibleKey; finalized by freeing
// the name it keeps, then as its parent's.
template <typename Accessible, GType (*Parent)()> struct NamedAccessible {
    static void Initialize(AtkObject* object, gpointer widget) {
        ATK_OBJECT_CLASS(g_type_class_peek(Parent()))->initialize(object, widget);
        g_object_set_data(G_OBJECT(widget), kAccessibleKey, object);
    }
    static void Finalize(GObject* object) {
        g_free(reinterpret_cast<Accessible*>(object)->Name);
        G_OBJECT_CLASS(g_type_class_peek(Parent()))->finalize(object);
    }
    // Sets both in the class klass.
    static void Install(gpointer klass) {
        ATK_OBJECT_CLASS(klass)->initialize = Initialize;
        G_OBJECT_CLASS(klass)->finalize = Finalize;
    }
};

// Registers the type name derived from parent, with Class and Instance as its class
// and instance structures and initClass filling in the class.
template <typename Class, typename Instance>
GType RegisterType(GType parent, const char* name, GClassInitFunc initClass) {
    static_assert(sizeof(Class) <= G_MAXUINT16 && sizeof(Instance) <= G_MAXUINT16);
    const GTypeInfo info{sizeof(Class), nullptr,          nullptr, initClass, nullptr,
                         nullptr,       sizeof(Instance), 0,       nullptr,   nullptr};
    return g_type_register_static(parent, name, &info, static_cast<GTypeFlags>(0));
}

void InitAccessibleClass(gpointer klass, gpointer) {
    NamedAccessible<GaugeAccessible, gtk_widget_accessible_get_type>::Install(klass);
    ATK_OBJECT_CLASS(klass)->get_name = GetName;
    ATK_OBJECT_CLASS(klass)->get_role = GetRole;
    ATK_OBJECT_CLASS(klass)->ref_state_set = RefStateSet;
}

void InitAreaClass(gpointer klass, gpointer) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), GaugeAccessibleType());
}

GType GaugeAccessibleType() {
    static const GType type = [] {
        const GType t = RegisterType<GaugeAccessibleClass, GaugeAccessible>(
            GTK_TYPE_WIDGET_ACCESSIBLE, "SpaceletGaugeAccessible", InitAccessibleClass);
        const GInterfaceInfo value{
            [](gpointer iface, gpointer) { InitValue(static_cast<AtkValueIface*>(iface)); }, nullptr,
            nullptr};
        g_type_add_interface_static(t, ATK_TYPE_VALUE, &value);
        const GInterfaceInfo component{
            [](gpointer iface, gpointer) { InitComponent(static_cast<AtkComponentIface*>(iface)); }, nullptr,
            nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        return t;
    }();
    return type;
}

GType GaugeAreaType() {
    static const GType type =
        RegisterType<GaugeAreaClass, GaugeArea>(GTK_TYPE_DRAWING_AREA, "SpaceletGaugeArea", InitAreaClass);
    return type;
}

// The main window: a GtkWindow that knows where its name comes from.
struct MainWindow {
    GtkWindow Parent;
    EventSink* Sink;
};
struct MainWindowClass {
    GtkWindowClass Parent;
};

// Its accessible object: named by the window's facts, not by each new title. The
// name last handed out or told is kept (ATK does not free it).
struct WindowAccessible {
    GtkWindowAccessible Parent;
    gchar* Name;
};
struct WindowAccessibleClass {
    GtkWindowAccessibleClass Parent;
};

GType MainWindowType();
GType WindowAccessibleType();

// The window's name, when the accessible's window is still there and a main window
// is attached to it.
bool WindowNameOf(gpointer accessible, std::string& name) {
    FormEvents* events = EventsOf<MainWindow, MainWindowType>(accessible);
    if (events == nullptr) {
        return false;
    }
    try {
        name = Utf8Of(events->WindowAccessibleName());
    } catch (...) {
        return false;
    }
    return true;
}

// Keeps name as the one handed out; true when it differs from the one before.
bool KeepName(WindowAccessible* self, const std::string& name) {
    if (self->Name != nullptr && name == self->Name) {
        return false;
    }
    g_free(self->Name);
    self->Name = g_strdup(name.c_str());
    return true;
}

const gchar* GetWindowName(AtkObject* object) {
    std::string name;
    if (!WindowNameOf(object, name)) {
        // No main window yet: the title, as for any window.
        return ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WINDOW_ACCESSIBLE))->get_name(object);
    }
    auto* self = reinterpret_cast<WindowAccessible*>(object);
    try {
        KeepName(self, name);
    } catch (...) {
        // Nothing may unwind into ATK: the name stays what it was.
    }
    return self->Name;
}

// A new title is not a new name by itself: the countdown changes the title every
// second, and a screen reader would read each one (NotifyWindowNameChanged tells).
void NotifyWindowGtk(GObject* object, GParamSpec* property) {
    GtkWidget* widget = GTK_WIDGET(object);
    if (g_strcmp0(property->name, "title") == 0 && G_TYPE_CHECK_INSTANCE_TYPE(widget, MainWindowType()) &&
        reinterpret_cast<MainWindow*>(widget)->Sink != nullptr &&
        reinterpret_cast<MainWindow*>(widget)->Sink->Events != nullptr) {
        return;
    }
    GTK_WIDGET_ACCESSIBLE_CLASS(g_type_class_peek(GTK_TYPE_WINDOW_ACCESSIBLE))->notify_gtk(object, property);
}

void InitWindowAccessibleClass(gpointer klass, gpointer) {
    NamedAccessible<WindowAccessible, gtk_window_accessible_get_type>::Install(klass);
    ATK_OBJECT_CLASS(klass)->get_name = GetWindowName;
    GTK_WIDGET_ACCESSIBLE_CLASS(klass)->notify_gtk = NotifyWindowGtk;
}

void InitMainWindowClass(gpointer klass, gpointer) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), WindowAccessibleType());
}

GType WindowAccessibleType() {
    static const GType type = RegisterType<WindowAccessibleClass, WindowAccessible>(
        GTK_TYPE_WINDOW_ACCESSIBLE, "SpaceletWindowAccessible", InitWindowAccessibleClass);
    return type;
}

GType MainWindowType() {
    static const GType type =
        RegisterType<MainWindowClass, MainWindow>(GTK_TYPE_WINDOW, "SpaceletMainWindow", InitMainWindowClass);
    return type;
}

} // namespace

GtkWidget* NewMainWindow(EventSink& sink) {
    auto* widget =
        static_cast<GtkWidget*>(g_object_new(MainWindowType(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
    reinterpret_cast<MainWindow*>(widget)->Sink = &sink;
    return widget;
}

void NotifyWindowNameChanged(GtkWidget* window) {
    auto* accessible = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(window), kAccessibleKey));
    std::string name;
    if (accessible == nullptr || !WindowNameOf(accessible, name)) {
        return;
    }
    if (KeepName(reinterpret_cast<WindowAccessible*>(accessible), name)) {
        g_object_notify(G_OBJECT(accessible), "accessible-name");
    }
}

GtkWidget* NewGaugeDrawingArea(EventSink& sink) {
    auto* widget = static_cast<GtkWidget*>(g_object_new(GaugeAreaType(), nullptr));
    reinterpret_cast<GaugeArea*>(widget)->Sink = &sink;
    return widget;
}

void NotifyGaugeValueChanged(GtkWidget* area) {
    // Asking the widget for its accessible would create one: only an existing one,
    // which an assistive technology has asked for, is told.
    auto* accessible = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(area), kAccessibleKey));
    if (accessible == nullptr) {
        return;
    }
    // The bridge turns this into AT-SPI's property change of the value.
    g_object_notify(G_OBJECT(accessible), "accessible-value");
    gdouble number = 0;
    gchar* text = nullptr;
    GetValueAndText(ATK_VALUE(accessible), &number, &text);
    g_signal_emit_by_name(accessible, "value-changed", number, text);
    g_free(text);
}

} // namespace spacelet::gtk
