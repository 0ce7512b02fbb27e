// The Linux program's one way of waiting for a descriptor until a deadline: the volume
// helper's socket, the display's connection while the window manager or the compositor
// is to answer.
#pragma once

#include <errno.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace spacelet::gtk {

// The monotonic clock in microseconds: the clock GLib's g_get_monotonic_time reads.
inline int64_t MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

// Waits until fd has something to read or MonotonicUs() reaches deadlineUs: 1 when it
// has, 0 at the deadline (a deadline already past still looks once), -1 when poll
// fails. An interrupted wait goes on.
inline int WaitReadable(int fd, int64_t deadlineUs) {
    constexpr int64_t kLongestPollMs = 60'000; // poll takes an int
    for (;;) {
        const int64_t left = deadlineUs - MonotonicUs();
        // Rounded up: the wait never ends before the deadline.
        const int64_t ms = std::clamp<int64_t>((left + 999) / 1000, 0, kLongestPollMs);
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(ms));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0 && ms == kLongestPollMs) {
            continue;
        }
        return ready < 0 ? -1 : ready > 0 ? 1 : 0;
    }
}

} // namespace spacelet::gtk
