/* The peer of the start-up benchmark: the smallest comparable GTK3 program that places
 * itself. One 459 x 41 window with a label, put in the bottom-left corner of the primary
 * monitor's work area (what the desktop leaves free of panels), gone after five seconds. */
#include <gtk/gtk.h>

static gboolean quit(gpointer unused) {
    (void)unused;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 459, 41);
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new("25%"));
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == NULL) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    GdkRectangle area = {0, 0, 0, 0};
    if (monitor != NULL) {
        gdk_monitor_get_workarea(monitor, &area);
    }
    /* South-west gravity: the frame's bottom-left corner goes there, whatever its size. */
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_SOUTH_WEST);
    gtk_window_move(GTK_WINDOW(window), area.x, area.y + area.height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    g_timeout_add(5000, quit, NULL);
    gtk_main();
    return 0;
}
