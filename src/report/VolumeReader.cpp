#include "report/VolumeReader.h"

#include <algorithm>
#include <utility>

namespace spacelet {

void VolumeReader::Ask() {
    channel_.AskReading();
    askedAtMs_ = channel_.NowMs();
    outstanding_ = true;
    answers_ = 0;
}

bool VolumeReader::Collect(int64_t deadlineMs) {
    while (answers_ < reading_.size()) {
        Awaited awaited = channel_.Await(deadlineMs);
        if (awaited.What == Awaited::Kind::Pending) {
            return false;
        }
        if (awaited.What == Awaited::Kind::Lost) {
            // The answers that had come belong to a reading that will never complete.
            outstanding_ = false;
            return false;
        }
        reading_[answers_++] = std::move(awaited.Answer);
    }
    outstanding_ = false;
    return true;
}

VolumeReading VolumeReader::Shown(const VolumeReading& reading) {
    silentSinceMs_ = channel_.NowMs();
    silenceReported_ = false;
    return reading;
}

std::optional<VolumeReading> VolumeReader::Read() {
    const int64_t passStartMs = channel_.NowMs();
    int64_t deadlineMs = passStartMs + kPassWaitMs;
    const bool first = !started_;
    if (first) {
        started_ = true;
        silentSinceMs_ = passStartMs;
        // What has not started by then will not answer within the pass either.
        const bool ready = channel_.AwaitReady(passStartMs + kStartWaitMs);
        deadlineMs = channel_.NowMs() + (ready ? kShowWaitMs : 0);
    }

    // A reading asked in an earlier pass is late: once it is in, a fresh one is asked,
    // and the late one stands in for it when it does not come within the pass.
    std::optional<VolumeReading> late;
    if (outstanding_ && Collect(deadlineMs)) {
        late = reading_;
    }
    // A reading lost with whatever answered it is asked again once (of a new helper).
    for (int asks = 0; asks < 2 && !outstanding_; ++asks) {
        Ask();
        if (Collect(deadlineMs)) {
            if (first && channel_.NowMs() - askedAtMs_ > kPassWaitMs) {
                const VolumeReading shown = reading_;
                Ask();
                return Shown(shown);
            }
            return Shown(reading_);
        }
    }
    if (late) {
        return Shown(*late);
    }
    // A lost helper is no answer: the silence goes on.
    if (!silenceReported_ && channel_.NowMs() - silentSinceMs_ >= kSilenceReportMs) {
        silenceReported_ = true;
        throw DriveNotAnswering();
    }
    return std::nullopt;
}

} // namespace spacelet
