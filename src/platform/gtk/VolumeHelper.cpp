// spacelet-volume, the Linux program's volume helper: answers each query that arrives
// on descriptor 0 (a socket) with statvfs of its current directory, which is the
// program's, until the program closes its end. A file system that never answers holds
// only this small process, never the window or the program's end. It links the C
// library alone, so starting it costs a fraction of a millisecond.
#include <errno.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "VolumeProtocol.h"

namespace {

// blocks x blockSize in bytes, saturated to int64.
int64_t Bytes(uint64_t blocks, uint64_t blockSize) {
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (blockSize != 0 && blocks > kMax / blockSize) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(blocks * blockSize);
}

} // namespace

int main() {
    using namespace spacelet::gtk;
    for (;;) {
        char kind = 0;
        const ssize_t got = read(0, &kind, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1) {
            return 0; // the program has ended
        }
        VolumeHelperAnswer answer{-1, 0, 0};
        struct statvfs s {};
        if (statvfs(".", &s) != 0) {
            answer.Error = errno;
        } else {
            answer.Bytes = Bytes(kind == kAskTotal ? s.f_blocks : s.f_bavail, s.f_frsize);
        }
        // Not a socket (started by hand), or the program has gone: nothing to answer.
        if (send(0, &answer, sizeof answer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof answer)) {
            return 0;
        }
    }
}
