/* A plain GTK message dialog (no icon, one OK) showing TEXT, titled
 * "Reference": drawn by the same toolkit, theme and font as the program's own
 * dialogs, so a screenshot of it tells what a given text looks like there.
 * Not modal, and not kept off the taskbar: an ordinary task. Prints "painted"
 * once its first frame is on the screen, for a test to take its picture then.
 * Usage: e2e_refdialog TEXT    (ends when the dialog is dismissed) */
#include <gtk/gtk.h>
#include <stdio.h>

static gboolean drawn;

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    (void)widget, (void)cr, (void)data;
    drawn = TRUE;
    return FALSE;
}

/* After the frame the first draw belongs to: once the server has it, say so. */
static void on_after_paint(GdkFrameClock* clock, gpointer dialog) {
    if (!drawn)
        return;
    gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(dialog)));
    printf("painted\n");
    fflush(stdout);
    g_signal_handlers_disconnect_by_func(clock, on_after_paint, dialog);
}

static void on_realize(GtkWidget* dialog, gpointer data) {
    (void)data;
    g_signal_connect(gtk_widget_get_frame_clock(dialog), "after-paint", G_CALLBACK(on_after_paint), dialog);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: e2e_refdialog TEXT\n");
        return 2;
    }
    if (!gtk_init_check(NULL, NULL)) {
        g_printerr("e2e_refdialog: cannot open the display\n");
        return 2;
    }
    GtkWidget* dialog = gtk_message_dialog_new(NULL, 0, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", argv[1]);
    gtk_window_set_title(GTK_WINDOW(dialog), "Reference");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), FALSE);
    /* Not gtk_dialog_run, which would make it modal. */
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect_after(dialog, "draw", G_CALLBACK(on_draw), NULL);
    g_signal_connect(dialog, "realize", G_CALLBACK(on_realize), NULL);
    gtk_widget_show(dialog);
    gtk_main();
    return 0;
}
