// The volume query on POSIX: statvfs of the current directory, asked of a helper
// process (spacelet-volume, VolumeHelper.cpp), so that a file system that never
// answers (a dead NFS or SMB server) holds only the helper and never the window or the
// program's end. A thread would not do: a thread blocked in the kernel keeps the whole
// process, and so its X connection and its window, alive.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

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

    // Sends the query to the helper, started first when there is none (or the last one
    // has ended). f_blocks or f_bavail, times f_frsize, of the helper's current
    // directory, which is the program's.
    void Ask(VolumeQueryKind kind) override;
    std::optional<VolumeAnswer> Await(int64_t deadlineMs) override;
    int64_t NowMs() override;

private:
    bool Start();
    void Drop();

    std::string helperPath_;
    int socket_ = -1;
    pid_t helper_ = -1;
    // An answer known without the helper: it could not be started or reached.
    std::optional<VolumeAnswer> ready_;
};

} // namespace spacelet::gtk
