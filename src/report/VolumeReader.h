// The drive's readings over the refresh passes, where whatever answers the queries may
// be slow or silent (a dead network server, a disk spinning up): no pass waits long
// for it, and no reading that completes is thrown away.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Error.h"
#include "shell/VolumeChannel.h"

namespace spacelet {

// The report of a drive that has completed no reading for kSilenceReportMs.
class DriveNotAnswering : public Error {
public:
    DriveNotAnswering() : Error("The current drive has not answered for 5 seconds.") {}
};

// One reading outstanding at a time, waited for a short while in each pass. A reading
// that completes after its pass is kept, and the next pass shows it unless a fresh one
// it asks completes within that pass: a drive at any speed shows true figures, a slow
// one a pass or a few late. Only a drive that completes no reading is silent.
class VolumeReader {
public:
    // How long a pass waits for the drive in all: long enough for any drive that is
    // working well, short enough that a silent one costs the window a quarter of a
    // second a pass, which keeps the countdown's one-second rhythm and answers Close at
    // once.
    static constexpr int64_t kPassWaitMs = 250;
    // The first pass runs before the window shows, so no visible window waits on it:
    // it waits up to kStartWaitMs for whatever answers the queries to run (a helper
    // process starting beside the window's creation), and then kShowWaitMs for the
    // reading, so that the window shows its figures from the start even where a drive
    // takes a while. A reading that took longer than later passes wait has the next
    // one asked at once, for the first tick.
    static constexpr int64_t kStartWaitMs = 2000;
    static constexpr int64_t kShowWaitMs = 1000;
    // A drive that has completed no reading for this long is reported, once for each
    // silence.
    static constexpr int64_t kSilenceReportMs = 5000;

    explicit VolumeReader(VolumeChannel& channel) : channel_(channel) {}

    // The reading this pass shows: the freshest that has completed, or nothing when
    // none has since the last one shown (the pass then ends with no change). Throws
    // DriveNotAnswering from the pass in which the silence reaches kSilenceReportMs.
    std::optional<VolumeReading> Read();

private:
    // Takes the answers of the outstanding reading that come by deadlineMs; true once
    // it is complete. Nothing is outstanding afterwards unless the answers are still to
    // come (false): complete, or lost with whatever answered.
    bool Collect(int64_t deadlineMs);
    void Ask();
    // The reading a pass shows: the drive has answered.
    VolumeReading Shown(const VolumeReading& reading);

    VolumeChannel& channel_;
    bool started_ = false;
    bool outstanding_ = false;
    int64_t askedAtMs_ = 0;
    // The answers of the outstanding reading that have come so far.
    VolumeReading reading_;
    size_t answers_ = 0;
    // When a reading last completed (or the first was asked), and whether the silence
    // since has been reported.
    int64_t silentSinceMs_ = 0;
    bool silenceReported_ = false;
};

} // namespace spacelet
