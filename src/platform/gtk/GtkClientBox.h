// The window's client area as a GTK container of one fixed size.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace spacelet::gtk {

// A GtkFixed that asks for width x height (GDK's pixels) whatever its children ask
// for, and gives each child at most the part of that area right and below its
// position. The window's size is the layout's: a child whose text the toolkit cannot
// measure (no fonts at all, where GTK reports heights of a hundred thousand pixels)
// changes neither the window nor its size hints.
GtkWidget* NewClientBox(int32_t width, int32_t height);

} // namespace spacelet::gtk
