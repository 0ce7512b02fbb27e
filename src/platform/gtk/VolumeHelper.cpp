// spacelet-volume, the Linux program's volume helper: answers each query that arrives
// on descriptor 0 (a socket) with statvfs of its current directory, which is the
// program's, until the program closes its end. A file system that never answers holds
// only this small process, never the window or the program's end. It links the C
// library alone, so starting it costs a fraction of a millisecond.
#include <errno.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "VolumeStatvfs.h"
#include "shell/VolumeWire.h"

namespace {

// The monotonic clock in microseconds.
int64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

// A statvfs that took this long (a millisecond) is a slow drive's: its answer goes at
// once, so that the program can take each answer as it comes.
constexpr int64_t kSlowQueryUs = 1000;

// Sends the answers; false when the program has gone (or this is no socket: started
// by hand).
bool Send(const spacelet::VolumeWireAnswer* answers, size_t count) {
    const size_t size = count * sizeof answers[0];
    return count == 0 || send(0, answers, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

} // namespace

int main() {
    using namespace spacelet;
    for (;;) {
        // The queries that have come: a reading's, usually, all in one read.
        char kinds[kWireQueriesAtOnce];
        const ssize_t got = read(0, kinds, sizeof kinds);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0; // the program has ended
        }
        VolumeWireAnswer answers[kWireQueriesAtOnce];
        size_t unsent = 0;
        for (ssize_t i = 0; i < got; ++i) {
            const int64_t start = NowUs();
            answers[unsent++] = gtk::QueryVolume(kinds[i]);
            // A quick drive's answers go together, in one write; a slow one's each as
            // it comes.
            if (i + 1 == got || NowUs() - start >= kSlowQueryUs) {
                if (!Send(answers, unsent)) {
                    return 0;
                }
                unsent = 0;
            }
        }
    }
}
