/* Maps COUNT small top-level windows, as a busy desktop has them, waits (at most
 * TIMEOUT seconds) until the window manager lists them all among its clients, prints
 * "ready COUNT" and keeps them until its standard input closes.
 * Usage: many_windows COUNT [TIMEOUT]; exit 1 when the window manager did not list
 * them in time. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* How many of the windows in mine[0..count) the root's _NET_CLIENT_LIST holds. */
static long listed(Display* display, Atom clientList, const Window* mine, long count) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = NULL;
    long found = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 1 << 20, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && data != NULL) {
        const unsigned long* ids = (const unsigned long*)data;
        /* Our windows were created in increasing id order and the list keeps map order. */
        for (unsigned long i = 0; i < items; ++i) {
            if (ids[i] >= mine[0] && ids[i] <= mine[count - 1]) {
                ++found;
            }
        }
    }
    if (data != NULL) {
        XFree(data);
    }
    return found;
}

int main(int argc, char** argv) {
    const long count = argc > 1 ? strtol(argv[1], NULL, 10) : 0;
    const double timeout = argc > 2 ? strtod(argv[2], NULL) : 60.0;
    if (count < 0 || count > 100000) {
        fprintf(stderr, "usage: many_windows COUNT [TIMEOUT]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "many_windows: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    XSelectInput(display, root, PropertyChangeMask);
    Window* mine = calloc((size_t)(count > 0 ? count : 1), sizeof(Window));
    for (long i = 0; i < count; ++i) {
        XSetWindowAttributes attributes = {0};
        attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
        mine[i] = XCreateWindow(display, root, (int)(i % 40) * 15, (int)(i / 40 % 30) * 15, 40, 30, 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
        XStoreName(display, mine[i], "filler");
        /* A position of the user's choosing: the window manager places nothing. */
        XSizeHints hints = {0};
        hints.flags = USPosition | USSize;
        XSetWMNormalHints(display, mine[i], &hints);
        XMapWindow(display, mine[i]);
    }
    XFlush(display);
    const double deadline = now_s() + timeout;
    while (count > 0 && listed(display, clientList, mine, count) < count) {
        const double left = deadline - now_s();
        if (left <= 0) {
            fprintf(stderr, "many_windows: the window manager listed %ld of %ld windows\n",
                    listed(display, clientList, mine, count), count);
            return 1;
        }
        /* Wait for the next change of a root property (the client list among them). */
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        if (XPending(display) == 0) {
            poll(&fd, 1, (int)(left * 1000) + 1);
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    printf("ready %ld\n", count);
    fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    free(mine);
    XCloseDisplay(display);
    return 0;
}
