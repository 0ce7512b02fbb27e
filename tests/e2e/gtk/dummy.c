/* Stand-in for the real program so the harness can be proven before the
 * real one exists: a 459x41 utility window at the bottom-left of the work
 * area, a gauge, a percentage and a Close button, a title counting down from
 * 5 once a second, then a final title, and exit 0.
 * Usage: dummy [used_percent]   (default 75) */
#include <gtk/gtk.h>
#include <stdlib.h>

#define CLIENT_W 459
#define CLIENT_H 41

static int seconds_left = 5;
static double used_fraction = 0.75;

static void set_title(GtkWindow *w)
{
    char buf[128];
    if (seconds_left > 0)
        g_snprintf(buf, sizeof buf,
                   "Disk Space Available: 250MB / 999MB (%d Seconds)", seconds_left);
    else
        g_snprintf(buf, sizeof buf, "Disk Space Available: 250MB / 999MB");
    gtk_window_set_title(w, buf);
}

static gboolean quit_cb(gpointer data)
{
    (void)data;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

static gboolean tick(gpointer data)
{
    GtkWindow *w = data;
    seconds_left--;
    set_title(w);
    if (seconds_left > 0)
        return G_SOURCE_CONTINUE;
    /* Leave the final title up long enough to be seen (and polled). */
    g_timeout_add(300, quit_cb, NULL);
    return G_SOURCE_REMOVE;
}

/* Solid colours so a screenshot pixel can tell used from free space. */
static gboolean draw_gauge(GtkWidget *w, cairo_t *cr, gpointer data)
{
    (void)data;
    int width = gtk_widget_get_allocated_width(w);
    int height = gtk_widget_get_allocated_height(w);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0.5, 1.0);
    cairo_rectangle(cr, 0, 0, width * used_fraction, height);
    cairo_fill(cr);
    return FALSE;
}

int main(int argc, char **argv)
{
    /* WM_CLASS becomes "spacelet-dummy", "Spacelet-dummy". */
    g_set_prgname("spacelet-dummy");
    gtk_init(&argc, &argv);
    if (argc > 1) {
        char *end;
        long pct = strtol(argv[1], &end, 10);
        if (*end != '\0' || pct < 0 || pct > 100) {
            g_printerr("dummy: used percent must be 0..100\n");
            return 2;
        }
        used_fraction = pct / 100.0;
    }

    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow *w = GTK_WINDOW(win);
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_set_resizable(w, FALSE);
    gtk_widget_set_size_request(win, CLIENT_W, CLIENT_H);
    set_title(w);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget *gauge = gtk_drawing_area_new();
    gtk_widget_set_hexpand(gauge, TRUE);
    g_signal_connect(gauge, "draw", G_CALLBACK(draw_gauge), NULL);
    GtkWidget *button = gtk_button_new_with_label("Close");
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(gtk_main_quit), NULL);
    gtk_box_pack_start(GTK_BOX(box), gauge, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(win), box);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    /* SOUTH_WEST gravity: the move names where the frame's bottom-left corner
     * goes, so the WM adds its own title bar height, not us. */
    GdkRectangle wa;
    GdkDisplay *dpy = gdk_display_get_default();
    GdkMonitor *mon = gdk_display_get_primary_monitor(dpy);
    if (!mon)
        mon = gdk_display_get_monitor(dpy, 0);
    gdk_monitor_get_workarea(mon, &wa);
    gtk_window_set_gravity(w, GDK_GRAVITY_SOUTH_WEST);
    gtk_window_move(w, wa.x, wa.y + wa.height - CLIENT_H);

    gtk_widget_realize(win);
    /* Only close is offered: no move, resize, minimise or maximise. */
    gdk_window_set_functions(gtk_widget_get_window(win), GDK_FUNC_CLOSE);
    gtk_widget_show_all(win);

    g_timeout_add_seconds(1, tick, w);
    gtk_main();
    return 0;
}
