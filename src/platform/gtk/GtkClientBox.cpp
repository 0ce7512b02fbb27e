/*
 * Subclasses GtkFixed and replaces its size requests and its allocation. The factory stores the
 * size once, the two request handlers report it as both minimum and natural, and the allocation
 * handler cuts children to it, at positions GtkFixed keeps.
 */
#include "GtkClientBox.h"

#include <algorithm>

namespace {

struct SpaceletClientBox {
    // Must stay first: GObject treats a pointer to the instance as one to its parent.
    GtkFixed Parent;
    int Width;
    int Height;
};

struct SpaceletClientBoxClass {
    GtkFixedClass ParentClass;
};

G_DEFINE_TYPE(SpaceletClientBox, spacelet_client_box, GTK_TYPE_FIXED)

SpaceletClientBox* BoxOf(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_CAST(widget, spacelet_client_box_get_type(), SpaceletClientBox);
}

void PreferredWidth(GtkWidget* widget, gint* minimum, gint* natural) {
    *minimum = *natural = BoxOf(widget)->Width;
}

void PreferredHeight(GtkWidget* widget, gint* minimum, gint* natural) {
    *minimum = *natural = BoxOf(widget)->Height;
}

void Allocate(GtkWidget* widget, GtkAllocation* allocation) {
    // The parent's handler is not called, so the allocation has to be recorded here.
    gtk_widget_set_allocation(widget, allocation);
    const SpaceletClientBox* box = BoxOf(widget);
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* item = children; item != nullptr; item = item->next) {
        GtkWidget* child = GTK_WIDGET(item->data);
        if (!gtk_widget_get_visible(child)) {
            continue;
        }
        gint x = 0;
        gint y = 0;
        gtk_container_child_get(GTK_CONTAINER(widget), child, "x", &x, "y", &y, nullptr);
        // In a box 200 wide, a child at x 180 wanting 50 gets 20; one at x 250 gets 1, since the
        // upper bound never falls below the lower one, as std::clamp requires.
        GtkRequisition wanted{};
        gtk_widget_get_preferred_size(child, &wanted, nullptr);
        // The box has no window of its own: its children are placed on its parent's.
        GtkAllocation part{allocation->x + x, allocation->y + y,
                           std::clamp(wanted.width, 1, std::max(box->Width - x, 1)),
                           std::clamp(wanted.height, 1, std::max(box->Height - y, 1))};
        gtk_widget_size_allocate(child, &part);
    }
    // Frees the list only; the children still belong to the container.
    g_list_free(children);
}

void spacelet_client_box_class_init(SpaceletClientBoxClass* type) {
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
    widget->get_preferred_width = PreferredWidth;
    widget->get_preferred_height = PreferredHeight;
    widget->size_allocate = Allocate;
}

void spacelet_client_box_init(SpaceletClientBox*) {}

} // namespace

namespace spacelet::gtk {

GtkWidget* NewClientBox(int32_t width, int32_t height) {
    auto* widget = static_cast<GtkWidget*>(g_object_new(spacelet_client_box_get_type(), nullptr));
    SpaceletClientBox* box = BoxOf(widget);
    // Zero or negative sizes become 1.
    box->Width = std::max(width, 1);
    box->Height = std::max(height, 1);
    return widget;
}

} // namespace spacelet::gtk
