/* The smallest comparable GTK3 program: one 459 x 41 window with a label, gone after
 * five seconds. */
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
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    g_timeout_add(5000, quit, NULL);
    gtk_main();
    return 0;
}
