/* Records what X clients ask of the server, as the server sees it (the RECORD
 * extension): window creation, configuration, mapping, unmapping and
 * destruction, every new window title and every property read. A title that
 * lasts only until the window is destroyed, or a position the window manager
 * later overrides, is still seen exactly as the program asked for it.
 *
 * Usage: e2e_xrecord     (records the clients that connect after it starts)
 * One line per request, flushed at once, fields separated by tabs:
 *   MS create WIN PARENT X Y W H
 *   MS configure WIN [x=N] [y=N] [w=N] [h=N]
 *   MS map|unmap|destroy WIN
 *   MS title WIN TEXT          (_NET_WM_NAME, as UTF-8)
 *   MS read WIN PROPERTY       (a property asked for, by its name)
 * MS is wall-clock milliseconds (as the shell's EPOCHREALTIME gives them).
 * The first line, "ready", says recording has begun. */
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>

static Display* control;
static Atom net_wm_name;

static long long now_ms(void) {
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

static uint32_t u32(const unsigned char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
static uint16_t u16(const unsigned char* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

static void print_text(const unsigned char* s, size_t n) {
    for (size_t i = 0; i < n; i++)
        putchar(s[i] == '\n' || s[i] == '\t' ? ' ' : s[i]);
}

static void on_request(XPointer unused, XRecordInterceptData* d) {
    (void)unused;
    if (d->category == XRecordStartOfData) {
        puts("ready");
        fflush(stdout);
    }
    if (d->category != XRecordFromClient || d->data == NULL) {
        XRecordFreeData(d);
        return;
    }
    const unsigned char* r = d->data;
    size_t len = (size_t)d->data_len * 4;
    size_t body = 4; /* a request's fields start after its 4-byte header... */
    if (len >= 8 && u16(r + 2) == 0)
        body = 8; /* ...or after 8 with the BIG-REQUESTS length */
    /* Offsets below are those of the ordinary header; shift for a big one. */
    const unsigned char* f = r + (body - 4);
    long long t = now_ms();
    switch (r[0]) {
    case X_CreateWindow:
        if (len >= body + 16 + 4)
            printf("%lld\tcreate\t0x%x\t0x%x\t%d\t%d\t%u\t%u\n", t, u32(f + 4), u32(f + 8),
                   (int16_t)u16(f + 12), (int16_t)u16(f + 14), u16(f + 16), u16(f + 18));
        break;
    case X_ConfigureWindow:
        if (len >= body + 8) {
            unsigned mask = u16(f + 8);
            const unsigned char* v = f + 12;
            static const char* names[] = {"x", "y", "w", "h"};
            printf("%lld\tconfigure\t0x%x", t, u32(f + 4));
            for (int bit = 0; bit < 7; bit++) {
                if (!(mask & (1u << bit)))
                    continue;
                if (v + 4 > r + len)
                    break;
                if (bit < 4)
                    printf("\t%s=%d", names[bit], bit < 2 ? (int16_t)u32(v) : (int)u32(v));
                v += 4;
            }
            putchar('\n');
        }
        break;
    case X_MapWindow:
    case X_UnmapWindow:
    case X_DestroyWindow:
        if (len >= body + 4)
            printf("%lld\t%s\t0x%x\n", t,
                   r[0] == X_MapWindow     ? "map"
                   : r[0] == X_UnmapWindow ? "unmap"
                                           : "destroy",
                   u32(f + 4));
        break;
    case X_ChangeProperty:
        if (len >= body + 20 && u32(f + 8) == net_wm_name && f[16] == 8) {
            size_t n = u32(f + 20);
            if (body + 20 + n <= len) {
                printf("%lld\ttitle\t0x%x\t", t, u32(f + 4));
                print_text(f + 24, n);
                putchar('\n');
            }
        }
        break;
    case X_GetProperty:
        if (len >= body + 12) {
            char* name = XGetAtomName(control, u32(f + 8));
            printf("%lld\tread\t0x%x\t%s\n", t, u32(f + 4), name != NULL ? name : "?");
            XFree(name);
        }
        break;
    }
    fflush(stdout);
    XRecordFreeData(d);
}

int main(void) {
    control = XOpenDisplay(NULL);
    Display* data = XOpenDisplay(NULL);
    if (control == NULL || data == NULL) {
        fputs("e2e_xrecord: cannot open the display\n", stderr);
        return 2;
    }
    int major, minor;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        fputs("e2e_xrecord: the server has no RECORD extension\n", stderr);
        return 2;
    }
    net_wm_name = XInternAtom(control, "_NET_WM_NAME", False);
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_CreateWindow;
    range->core_requests.last = X_GetProperty;
    XRecordClientSpec clients = XRecordFutureClients;
    XRecordContext ctx = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    if (ctx == 0) {
        fputs("e2e_xrecord: cannot create a record context\n", stderr);
        return 2;
    }
    XSync(control, False);
    if (!XRecordEnableContextAsync(data, ctx, on_request, NULL)) {
        fputs("e2e_xrecord: cannot enable the record context\n", stderr);
        return 2;
    }
    struct pollfd p = {.fd = ConnectionNumber(data), .events = POLLIN};
    for (;;) {
        XRecordProcessReplies(data);
        if (poll(&p, 1, 1000) < 0)
            break;
        if (p.revents & (POLLHUP | POLLERR))
            break;
    }
    return 0;
}
