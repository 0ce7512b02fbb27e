// The volume query on POSIX: statvfs of the current directory, asked of a helper
// process (spacelet-volume, VolumeHelper.cpp), so that a file system that never
// answers (a dead NFS or SMB server) holds only the helper and never the window or the
// program's end. A thread would not do: a thread blocked in the kernel keeps the whole
// process, and so its X connection and its window, alive.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "VolumeProtocol.h"
#include "report/BoundedVolume.h"

namespace spacelet::gtk {

// Where the helper program is: beside this program's executable (as built), or in
// ../libexec/spacelet from it (as installed).
std::string InstalledVolumeHelper();

class Volume final : public VolumeChannel {
public:
    // Starts the helper program at once, so that it is ready by the first pass: the
    // toolkit's start-up and the helper's run side by side.
    explicit Volume(std::string helper = InstalledVolumeHelper());
    // Closes the helper's pipe and never waits for it: a helper stuck in the kernel is
    // left to the system, and ends by itself once the call returns and finds no parent.
    ~Volume() override;
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    // Sends the queries to the helper in one write, started first when there is none
    // (or the last one has ended). Each is f_blocks or f_bavail, times f_frsize, of the
    // helper's current directory, which is the program's.
    void Ask(std::span<const VolumeQueryKind> kinds) override;
    std::optional<VolumeAnswer> Await(int64_t deadlineMs) override;
    int64_t NowMs() override;

private:
    // Starts the helper; false, and the reason, when it cannot be.
    bool Start(std::string& failure);
    void Drop();
    // The next whole answer among those read, if one is.
    std::optional<VolumeAnswer> TakeRead();

    std::string helperPath_;
    int socket_ = -1;
    pid_t helper_ = -1;
    // What the helper has sent and no Await has taken yet (a pass's answers at most),
    // and how many answers are still to be taken, read or still to come.
    unsigned char read_[kVolumeAnswersAtOnce * sizeof(VolumeHelperAnswer)]{};
    size_t readBytes_ = 0;
    size_t outstanding_ = 0;
    // Answers known without the helper, all failures for one reason: it could not be
    // started or reached, or it ended before it answered them all.
    size_t failing_ = 0;
    std::string failure_;
};

} // namespace spacelet::gtk
