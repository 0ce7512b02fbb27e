/* Starts a program and measures, from the moment it is started: the time until its
 * first top-level window is mapped (its frame, or the window itself), and after it ends its CPU time and peak
 * memory. The CPU time is that of the program and of every process it started, also one
 * it left running to end by itself (this process adopts them and waits for them too).
 * Usage: launch_measure PROGRAM [ARGS...]; prints "map_ms cpu_ms maxrss_kib status". */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* A window may be gone by the time it is looked at (toolkits make short-lived ones). */
static int ignore_error(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: launch_measure PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "launch_measure: cannot open the display\n");
        return 2;
    }
    /* Map requests of new top-level windows (and of window-manager frames) are
     * reported on the root window. */
    XSetErrorHandler(ignore_error);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    /* Until the map, this process sleeps until the X server or the child's end wakes
     * it: a timed poll would take turns on the processors the programs measured run on. */
    const int ended = (int)syscall(SYS_pidfd_open, child, 0);
    double mapped = -1;
    const int fd = ConnectionNumber(display);
    int status = 0;
    for (;;) {
        while (mapped < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
                /* A new top-level window: a window manager that frames it in an
                 * override-redirect frame (fluxbox) only reports the window's own map. */
                const Window created = event.xcreatewindow.window;
                XSelectInput(display, created, StructureNotifyMask);
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, created, &attributes) &&
                    attributes.map_state != IsUnmapped) {
                    mapped = now_ms() - start;
                }
            } else if (event.type == MapNotify && !event.xmap.override_redirect) {
                mapped = now_ms() - start;
            }
        }
        /* Once the window is mapped nothing more is read: the program's end is waited
         * for without a turn of this loop, which would otherwise spin on the events
         * that keep arriving and take a processor from the programs measured. */
        const pid_t done = waitpid(child, &status, mapped < 0 ? WNOHANG : 0);
        if (done == child) {
            break;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        if (ended >= 0) {
            FD_SET(ended, &set);
        }
        /* Without a pidfd (an old kernel) the child's end is looked for every 2 ms. */
        struct timeval timeout = {0, 2000};
        select((ended > fd ? ended : fd) + 1, &set, NULL, NULL, ended >= 0 ? NULL : &timeout);
    }
    /* Processes the program left behind come to this one when it ends. */
    while (waitpid(-1, NULL, 0) > 0) {
    }
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    const double cpu = usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 +
                       usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
    printf("%.1f %.1f %ld %d\n", mapped, cpu, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    XCloseDisplay(display);
    return 0;
}
