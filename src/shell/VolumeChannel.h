// How the program reads the size of the current directory's volume: one reading is
// four queries (total, free, total, free) asked together of whatever answers them (a
// helper process, where a drive that hangs cannot hold the window), each answer a byte
// count or a failure with the system's reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace spacelet {

// The two questions a volume query asks.
enum class VolumeQueryKind { Total, Free };

// The queries of one reading, in the order they are asked and answered: the first
// pair gives the KiB counts, the second the percentages.
inline constexpr std::array<VolumeQueryKind, 4> kReadingQueries{
    VolumeQueryKind::Total, VolumeQueryKind::Free, VolumeQueryKind::Total, VolumeQueryKind::Free};

// One answer: a byte count, or -1 with the system's reason ("Input/output error").
struct VolumeAnswer {
    int64_t Bytes = -1;
    std::string Failure;

    friend bool operator==(const VolumeAnswer&, const VolumeAnswer&) = default;
};

// The four answers of one reading, in the order of kReadingQueries.
using VolumeReading = std::array<VolumeAnswer, kReadingQueries.size()>;

// What a wait for the next answer of the outstanding reading brought.
struct Awaited {
    enum class Kind {
        Answer,  // the next answer, in Answer
        Pending, // nothing by the deadline: the reading stays outstanding
        Lost,    // whatever answered went away: the reading's other answers never come,
                 // and nothing is outstanding any more
    };
    Kind What = Kind::Pending;
    VolumeAnswer Answer;
};

// A shell's way of asking about the current directory's volume. Whatever answers the
// queries (a helper process, usually) is started when the channel is made, so that its
// start overlaps the window's creation; a helper that ends is replaced at the next ask.
// Only where no helper can be started at all (the system has no processes or pipes to
// give) are the queries asked in the program itself, as the last resort.
class VolumeChannel {
public:
    virtual ~VolumeChannel() = default;
    // Asks one reading's four queries (kReadingQueries), in one exchange. Called only
    // when no reading is outstanding.
    virtual void AskReading() = 0;
    // Waits until the clock reads deadlineMs for whatever answers the queries to be
    // running (a helper process that has started and said so); true once it is. A
    // channel that answers in the program is always ready.
    virtual bool AwaitReady(int64_t deadlineMs) = 0;
    // Waits until the clock reads deadlineMs for the next answer of the outstanding
    // reading. Called only while one is outstanding.
    virtual Awaited Await(int64_t deadlineMs) = 0;
    // A monotonic clock in milliseconds.
    virtual int64_t NowMs() = 0;
};

} // namespace spacelet
