// The helper's side of the volume wire, the same on every platform: the queries that
// come are answered in order, a quick drive's answers together in one write and a slow
// one's each as it comes, so that the program can take each answer as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/VolumeWire.h"

namespace spacelet {

// Serves the queries that arrive until the program goes away. The platform's part:
//   read(char* into, size_t size) -> the bytes read, 0 or less once the program is gone
//   answer(char kind) -> the answer to one query, kAskTotal or kAskFree
//   send(const VolumeWireAnswer* answers, size_t count) -> false once the program is gone
//   now() -> a monotonic clock; a query that took slowAfter or more of it is slow.
// Returns the helper's exit code: 0 once the program has gone, 1 when what came was no
// query (whatever wrote it is not the program).
template <typename Read, typename Answer, typename Send, typename Now>
int ServeVolumeQueries(Read read, Answer answer, Send send, Now now, int64_t slowAfter) {
    for (;;) {
        // The queries that have come: a reading's, usually, all in one read.
        char kinds[kWireQueriesAtOnce];
        const auto got = read(kinds, sizeof kinds);
        if (got <= 0) {
            return 0;
        }
        const auto count = static_cast<size_t>(got);
        VolumeWireAnswer answers[kWireQueriesAtOnce] = {};
        size_t unsent = 0;
        for (size_t i = 0; i < count; ++i) {
            if (kinds[i] != kAskTotal && kinds[i] != kAskFree) {
                return 1;
            }
            const int64_t start = now();
            answers[unsent++] = answer(kinds[i]);
            if (i + 1 == count || now() - start >= slowAfter) {
                if (!send(answers, unsent)) {
                    return 0;
                }
                unsent = 0;
            }
        }
    }
}

} // namespace spacelet
