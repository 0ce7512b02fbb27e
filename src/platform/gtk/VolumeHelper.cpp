// spacelet-volume, the Linux program's volume helper: answers each query that arrives
// on descriptor 0 (a socket) with statvfs of its current directory, which is the
// program's, until the program closes its end. A file system that never answers holds
// only this small process, never the window or the program's end. It links the C
// library alone, so starting it costs a fraction of a millisecond.
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "GtkWait.h"
#include "VolumeStatvfs.h"
#include "shell/VolumeService.h"
#include "shell/VolumeWire.h"

namespace {

// A statvfs that took this long (a millisecond) is a slow drive's: its answer goes at
// once, so that the program can take each answer as it comes.
constexpr int64_t kSlowQueryUs = 1000;

// Reads the queries; interrupted reads are read again.
ssize_t ReadQueries(char* into, size_t size) {
    for (;;) {
        const ssize_t got = read(0, into, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Sends the answers; false when the program has gone (or this is no socket: started
// by hand).
bool Send(const spacelet::VolumeWireAnswer* answers, size_t count) {
    const size_t size = count * sizeof answers[0];
    return send(0, answers, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

} // namespace

int main() {
    return spacelet::ServeVolumeQueries(ReadQueries, spacelet::gtk::QueryVolume, Send,
                                        spacelet::gtk::MonotonicUs, kSlowQueryUs);
}
