// spacelet-volume, the Linux program's volume helper: answers each query that arrives
// on descriptor 0 (a socket) with statvfs of its current directory, which is the
// program's, until the program closes its end. A file system that never answers holds
// only this small process, never the window or the program's end. It links the C
// library alone, so starting it costs a fraction of a millisecond.
#include <errno.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <time.h>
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

// The monotonic clock in microseconds.
int64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

// A statvfs that took this long (a millisecond) is a slow drive's: its answer goes at
// once, as the program waits for each answer only a while after the one before it.
constexpr int64_t kSlowQueryUs = 1000;

// Sends the answers; false when the program has gone (or this is no socket: started
// by hand).
bool Send(const spacelet::gtk::VolumeHelperAnswer* answers, size_t count) {
    const size_t size = count * sizeof answers[0];
    return count == 0 || send(0, answers, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

} // namespace

int main() {
    using namespace spacelet::gtk;
    for (;;) {
        // The queries that have come: a pass's, usually, all in one read.
        char kinds[kVolumeAnswersAtOnce];
        const ssize_t got = read(0, kinds, sizeof kinds);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0; // the program has ended
        }
        VolumeHelperAnswer answers[kVolumeAnswersAtOnce];
        size_t unsent = 0;
        for (ssize_t i = 0; i < got; ++i) {
            const int64_t start = NowUs();
            VolumeHelperAnswer& answer = answers[unsent++];
            answer = {-1, 0, 0};
            struct statvfs s {};
            if (statvfs(".", &s) != 0) {
                answer.Error = errno;
            } else {
                answer.Bytes = Bytes(kinds[i] == kAskTotal ? s.f_blocks : s.f_bavail, s.f_frsize);
            }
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
