/*
 * Serves byte-count queries from batches of answers that arrive in order. Query takes the next
 * answer when its kind matches; otherwise the untaken ones join stale_, which must drain to zero
 * before the channel is asked again. A timeout leaves the counts as they are, so BeginPass carries
 * the unanswered queries over.
 */
#include "report/BoundedVolume.h"

#include <algorithm>

namespace spacelet {

void BoundedVolume::BeginPass() {
    deadlineMs_ = channel_.NowMs() + kPassWaitMs;
    // What an earlier pass asked and never took is old by now.
    stale_ += asked_.size() - taken_;
    asked_ = {};
    taken_ = 0;
    firstOfPass_ = true;
}

int64_t BoundedVolume::TotalBytes() {
    return Query(VolumeQueryKind::Total);
}

int64_t BoundedVolume::FreeBytes() {
    return Query(VolumeQueryKind::Free);
}

void BoundedVolume::Answered() {
    silentSinceMs_ = channel_.NowMs();
    silenceReported_ = false;
}

int64_t BoundedVolume::Query(VolumeQueryKind kind) {
    const bool firstOfPass = firstOfPass_;
    firstOfPass_ = false;
    if (taken_ == asked_.size() || asked_[taken_] != kind) {
        // Not asked yet. Answers asked ahead for another order are not this query's.
        stale_ += asked_.size() - taken_;
        asked_ = {};
        taken_ = 0;
        while (stale_ > 0) {
            // With a pass begun at 1000 and a stale answer dropped at 1200, the next is awaited
            // until 1450, not 1250.
            if (!channel_.Await(std::max(deadlineMs_, silentSinceMs_ + kPassWaitMs))) {
                throw DriveSilent();
            }
            --stale_;
            Answered();
        }
        const bool wholePass = firstOfPass && !passQueries_.empty() && passQueries_.front() == kind;
        single_ = kind;
        // The span only views its kinds, so a lone one lives in a member that outlasts this call.
        asked_ = wholePass ? passQueries_ : std::span<const VolumeQueryKind>(&single_, 1);
        channel_.Ask(asked_);
        // Later passes throw before reaching this while stale answers remain, so the silence keeps
        // counting from here across passes.
        silentSinceMs_ = channel_.NowMs();
    }
    std::optional<VolumeAnswer> answer = channel_.Await(silentSinceMs_ + kPassWaitMs);
    if (!answer) {
        throw DriveSilent();
    }
    ++taken_;
    Answered();
    if (answer->Bytes < 0) {
        failure_ = std::move(answer->Failure);
    }
    return answer->Bytes;
}

void BoundedVolume::EndSilentPass() {
    const bool outstanding = stale_ > 0 || taken_ < asked_.size();
    if (outstanding && !silenceReported_ && channel_.NowMs() - silentSinceMs_ >= kSilenceReportMs) {
        silenceReported_ = true;
        throw DriveNotAnswering();
    }
}

} // namespace spacelet
