// The volume query with a time limit: a drive that does not answer (a dead network
// server, a disk spinning up) ends the pass early instead of holding the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/DiskFigures.h"

namespace spacelet {

// The two questions a volume query asks.
enum class VolumeQueryKind { Total, Free };

// One answer: a byte count, or -1 with the system's reason.
struct VolumeAnswer {
    int64_t Bytes = -1;
    std::string Failure;
};

// How a shell asks the system about the current directory's volume where a hang cannot
// hold the program: the query runs elsewhere and its answer is awaited for a while.
class VolumeChannel {
public:
    virtual ~VolumeChannel() = default;
    // Starts one query. Called only when no query is outstanding.
    virtual void Ask(VolumeQueryKind kind) = 0;
    // Waits for the outstanding query's answer until the clock reads deadlineMs;
    // nothing when it has not come by then (the query stays outstanding).
    virtual std::optional<VolumeAnswer> Await(int64_t deadlineMs) = 0;
    // A monotonic clock in milliseconds.
    virtual int64_t NowMs() = 0;
};

// A pass that found the drive silent: it ends like a failed measurement, with no report.
class DriveSilent : public std::exception {
public:
    const char* what() const noexcept override { return "The current drive has not answered."; }
};

// The report of a drive that has stayed silent for kSilenceReportMs.
class DriveNotAnswering : public Error {
public:
    DriveNotAnswering() : Error("The current drive has not answered for 5 seconds.") {}
};

// The queries of one refresh pass, each waited for a short while. One query at most is
// outstanding: while the drive is silent no second one is started, and the answer
// that finally comes is dropped so that the next measurement is a fresh one.
class BoundedVolume final : public VolumeQuery {
public:
    // How long a pass waits for an answer: long enough for any volume that is working,
    // even a slow share that takes a tenth of a second a query (each query of the pass
    // gets this long from when it is asked, so a drive that answers keeps its pass
    // going), and short enough that a silent drive costs the window a quarter of a
    // second a pass, which keeps the countdown's one-second rhythm and answers Close
    // at once.
    static constexpr int64_t kPassWaitMs = 250;
    // A drive silent this long is reported, once for each silence.
    static constexpr int64_t kSilenceReportMs = 5000;

    explicit BoundedVolume(VolumeChannel& channel) : channel_(channel) {}

    // Starts a pass: an answer still outstanding from an earlier one is waited for
    // kPassWaitMs from now.
    void BeginPass();
    // A query of this pass; throws DriveSilent when the answer does not come in time.
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    std::string FailureReason() const override { return failure_; }

    // What ends a pass whose drive was silent: nothing, unless the silence has now lasted
    // kSilenceReportMs and has not been reported yet; then DriveNotAnswering is thrown.
    void EndSilentPass();

private:
    int64_t Query(VolumeQueryKind kind);

    VolumeChannel& channel_;
    int64_t deadlineMs_ = 0;
    bool outstanding_ = false;
    int64_t silentSinceMs_ = 0;
    bool silenceReported_ = false;
    std::string failure_;
};

// One refresh pass over a bounded volume: a silent drive ends it early with no change
// on the window, and is reported once it has been silent for kSilenceReportMs.
template <typename Pass> void RunBoundedPass(BoundedVolume& volume, Pass&& pass) {
    volume.BeginPass();
    try {
        pass();
    } catch (const DriveSilent&) {
        volume.EndSilentPass();
    }
}

} // namespace spacelet
