/* What a screen reader finds of a program on the AT-SPI bus, one fact a line.
 *
 *   atspiprobe PID MS    finds the application of process PID (waiting up to MS),
 *                        prints its window's name and the progress bar's role,
 *                        name, extents within the window, horizontal and focusable
 *                        states, value, range and text, then "ready=1"; then
 *                        waits up to MS for the progress bar's value to change and
 *                        prints "change value=V text=T" for the first change.
 *
 * Exit status: 0 ok, 1 not found, 2 bad usage. Runs on the session bus it is given.
 */
#include <atspi/atspi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static AtspiAccessible* find_app(int pid) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    gint n = atspi_accessible_get_child_count(desktop, NULL);
    AtspiAccessible* found = NULL;
    for (gint i = 0; i < n && found == NULL; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, NULL);
        if (app == NULL)
            continue;
        if (atspi_accessible_get_process_id(app, NULL) == (guint)pid)
            found = app;
        else
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

static AtspiAccessible* find_role(AtspiAccessible* node, AtspiRole role, int depth) {
    if (atspi_accessible_get_role(node, NULL) == role)
        return g_object_ref(node);
    if (depth > 12)
        return NULL;
    gint n = atspi_accessible_get_child_count(node, NULL);
    for (gint i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, NULL);
        if (child == NULL)
            continue;
        AtspiAccessible* hit = find_role(child, role, depth + 1);
        g_object_unref(child);
        if (hit != NULL)
            return hit;
    }
    return NULL;
}

static void print_text(const char* key, gchar* text) {
    printf("%s=%s\n", key, text != NULL ? text : "");
    g_free(text);
}

static AtspiAccessible* gauge;
static GMainLoop* loop;

static void on_value(AtspiEvent* event, void* data) {
    (void)data;
    if (event->source == NULL || gauge == NULL)
        return;
    const char *a = ATSPI_OBJECT(event->source)->path, *b = ATSPI_OBJECT(gauge)->path;
    if (event->source != gauge && (a == NULL || b == NULL || strcmp(a, b) != 0))
        return;
    AtspiValue* value = atspi_accessible_get_value_iface(gauge);
    if (value == NULL)
        return;
    printf("change value=%g text=%s\n", atspi_value_get_current_value(value, NULL),
           atspi_value_get_text(value, NULL));
    fflush(stdout);
    g_object_unref(value);
    g_main_loop_quit(loop);
}

static gboolean on_timeout(gpointer data) {
    (void)data;
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: atspiprobe PID MS\n");
        return 2;
    }
    const int pid = atoi(argv[1]);
    const gint64 ms = atoll(argv[2]);
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (atspi_init() < 0) {
        printf("error=atspi_init\n");
        return 1;
    }
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    AtspiAccessible *app = NULL, *frame = NULL;
    while ((app == NULL || frame == NULL || gauge == NULL) && g_get_monotonic_time() < end) {
        if (app == NULL)
            app = find_app(pid);
        if (app != NULL && frame == NULL)
            frame = find_role(app, ATSPI_ROLE_FRAME, 0);
        if (frame != NULL && gauge == NULL)
            gauge = find_role(frame, ATSPI_ROLE_PROGRESS_BAR, 0);
        if (gauge == NULL)
            g_usleep(50 * 1000);
    }
    if (app == NULL || frame == NULL || gauge == NULL) {
        printf("error=not found (app %d, frame %d, progress bar %d)\n", app != NULL, frame != NULL,
               gauge != NULL);
        return 1;
    }
    print_text("frame_name", atspi_accessible_get_name(frame, NULL));
    print_text("role", atspi_accessible_get_role_name(gauge, NULL));
    print_text("name", atspi_accessible_get_name(gauge, NULL));
    /* Where it is within the window's client area, and how it lies. */
    AtspiComponent* component = atspi_accessible_get_component_iface(gauge);
    if (component != NULL) {
        AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, NULL);
        if (r != NULL)
            printf("extents=%d,%d,%d,%d\n", r->x, r->y, r->width, r->height);
        g_free(r);
        g_object_unref(component);
    }
    AtspiStateSet* states = atspi_accessible_get_state_set(gauge);
    if (states != NULL) {
        printf("horizontal=%d\nfocusable=%d\n", atspi_state_set_contains(states, ATSPI_STATE_HORIZONTAL),
               atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE));
        g_object_unref(states);
    }
    AtspiValue* value = atspi_accessible_get_value_iface(gauge);
    if (value != NULL) {
        printf("value=%g\nminimum=%g\nmaximum=%g\n", atspi_value_get_current_value(value, NULL),
               atspi_value_get_minimum_value(value, NULL), atspi_value_get_maximum_value(value, NULL));
        print_text("text", atspi_value_get_text(value, NULL));
        g_object_unref(value);
    }
    AtspiEventListener* listener = atspi_event_listener_new(on_value, NULL, NULL);
    atspi_event_listener_register(listener, "object:property-change:accessible-value", NULL);
    /* The registry has told the program of the listener before it answered the
     * registration; one call answered by the program after that means the program
     * has taken it in, so a change from now on is sent. */
    value = atspi_accessible_get_value_iface(gauge);
    if (value != NULL) {
        atspi_value_get_current_value(value, NULL);
        g_object_unref(value);
    }
    printf("ready=1\n");
    fflush(stdout);
    loop = g_main_loop_new(NULL, FALSE);
    g_timeout_add((guint)ms, on_timeout, NULL);
    g_main_loop_run(loop);
    atspi_event_listener_deregister(listener, "object:property-change:accessible-value", NULL);
    g_object_unref(listener);
    g_object_unref(gauge);
    g_object_unref(frame);
    g_object_unref(app);
    return atspi_exit() < 0 ? 1 : 0;
}
