// The client drawing as an assistive technology sees it: an ATK object that describes
// the gauge with the facts the main window gives (a progress bar, its name, its value
// as a number from 0 to 100 and as the percentage text).
#pragma once

#include <gtk/gtk.h>

#include "GtkWindow.h"

namespace spacelet::gtk {

// A drawing area whose accessible object describes the gauge of the main window in
// sink (nothing while no window is attached).
GtkWidget* NewGaugeDrawingArea(EventSink& sink);

// Tells assistive technologies that the described value has changed. Does nothing
// when no assistive technology has asked for the object yet.
void NotifyGaugeValueChanged(GtkWidget* area);

} // namespace spacelet::gtk
