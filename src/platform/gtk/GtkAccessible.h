// The window as an assistive technology sees it: the window named by the main window,
// and the client drawing as an ATK object that describes the gauge with the facts the
// main window gives (a horizontal progress bar, its name, its value as a number from 0
// to 100 and as the percentage text, the gauge's rectangle).
#pragma once

#include <gtk/gtk.h>

#include "GtkWindow.h"

namespace spacelet::gtk {

// The main window: a GtkWindow whose accessible object is named by the main window in
// sink (the caption without its countdown), by its title while none is attached.
GtkWidget* NewMainWindow(EventSink& sink);

// Tells assistive technologies of the window's new name, when it has one. Does
// nothing when no assistive technology has asked for the window yet.
void NotifyWindowNameChanged(GtkWidget* window);

// A drawing area whose accessible object describes the gauge of the main window in
// sink (nothing while no window is attached).
GtkWidget* NewGaugeDrawingArea(EventSink& sink);

// Tells assistive technologies that the described value has changed. Does nothing
// when no assistive technology has asked for the object yet.
void NotifyGaugeValueChanged(GtkWidget* area);

} // namespace spacelet::gtk
