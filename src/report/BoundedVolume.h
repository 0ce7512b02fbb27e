// The volume query with a time limit: a drive that does not answer (a dead network
// server, a disk spinning up) ends the pass early instead of holding the window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "report/DiskFigures.h"

namespace spacelet {

// One answer: a byte count, or -1 with the system's reason.
struct VolumeAnswer {
    int64_t Bytes = -1;
    std::string Failure;
};

// How a shell asks the system about the current directory's volume where a hang cannot
// hold the program: the queries run elsewhere, one after the other, and their answers
// are awaited for a while, in the order they were asked.
class VolumeChannel {
public:
    virtual ~VolumeChannel() = default;
    // Starts the queries, answered in this order: a pass's queries go together, so
    // that they cost one exchange with whatever answers them. Called only when no
    // query is outstanding, with at least one.
    virtual void Ask(std::span<const VolumeQueryKind> kinds) = 0;
    // Waits for the next outstanding answer until the clock reads deadlineMs; nothing
    // when it has not come by then (it stays outstanding, and so do those after it).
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

// The queries of one refresh pass, each answer waited for a short while. The first
// query of a pass asks all of the pass's queries at once, when the pass asks them in
// the order given; a query out of that order is asked alone. Only one pass's queries
// are outstanding at a time: while the drive is silent none are started, and the
// answers that finally come are dropped so that the next measurement is a fresh one.
class BoundedVolume final : public VolumeQuery {
public:
    // How long a pass waits for an answer: long enough for any volume that is working,
    // even a slow share that takes a tenth of a second a query (each answer gets this
    // long from when the one before it came, or from the ask, so a drive that answers
    // keeps its pass going), and short enough that a silent drive costs the window a
    // quarter of a second a pass, which keeps the countdown's one-second rhythm and
    // answers Close at once.
    static constexpr int64_t kPassWaitMs = 250;
    // A drive silent this long is reported, once for each silence.
    static constexpr int64_t kSilenceReportMs = 5000;

    explicit BoundedVolume(VolumeChannel& channel,
                           std::span<const VolumeQueryKind> passQueries = kMeasureDiskQueries)
        : channel_(channel), passQueries_(passQueries) {}

    // Starts a pass: answers still outstanding from an earlier one are waited for
    // (kPassWaitMs from now, or from the one before them when that is later) and
    // dropped.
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
    // The answer that came: the drive is not silent.
    void Answered();

    VolumeChannel& channel_;
    const std::span<const VolumeQueryKind> passQueries_;
    VolumeQueryKind single_ = VolumeQueryKind::Total;
    // What was last asked (passQueries_, or single_ alone) and how many of its answers
    // have been taken; those not taken are outstanding.
    std::span<const VolumeQueryKind> asked_;
    size_t taken_ = 0;
    // Outstanding answers that are no longer wanted, dropped as they come.
    size_t stale_ = 0;
    bool firstOfPass_ = true;
    int64_t deadlineMs_ = 0;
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
