#include "report/BoundedVolume.h"

namespace spacelet {

void BoundedVolume::BeginPass() {
    deadlineMs_ = channel_.NowMs() + kPassWaitMs;
}

int64_t BoundedVolume::TotalBytes() {
    return Query(VolumeQueryKind::Total);
}

int64_t BoundedVolume::FreeBytes() {
    return Query(VolumeQueryKind::Free);
}

int64_t BoundedVolume::Query(VolumeQueryKind kind) {
    if (outstanding_) {
        // The query of an earlier pass: its answer, when it comes, is already old.
        if (!channel_.Await(deadlineMs_)) {
            throw DriveSilent();
        }
        outstanding_ = false;
        silenceReported_ = false;
    }
    channel_.Ask(kind);
    outstanding_ = true;
    silentSinceMs_ = channel_.NowMs();
    std::optional<VolumeAnswer> answer = channel_.Await(silentSinceMs_ + kPassWaitMs);
    if (!answer) {
        throw DriveSilent();
    }
    outstanding_ = false;
    silenceReported_ = false;
    if (answer->Bytes < 0) {
        failure_ = std::move(answer->Failure);
    }
    return answer->Bytes;
}

void BoundedVolume::EndSilentPass() {
    if (outstanding_ && !silenceReported_ && channel_.NowMs() - silentSinceMs_ >= kSilenceReportMs) {
        silenceReported_ = true;
        throw DriveNotAnswering();
    }
}

} // namespace spacelet
