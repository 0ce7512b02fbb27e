// The volume query on POSIX: statvfs of the current directory, asked of a helper
// process, so that a file system that never answers (a dead NFS or SMB server) holds
// only the helper and never the window or the program's end. A thread would not do:
// a thread blocked in the kernel keeps the whole process, and so its X connection and
// its window, alive.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "report/BoundedVolume.h"

namespace spacelet::gtk {

// True when this process was started by Volume as its helper: the environment names the
// parent, and the parent is the one that started it. No command-line argument can make
// a program started by a user into a helper.
bool IsVolumeHelper();

// The helper's loop: answers the queries that arrive on descriptor 0 until the parent
// goes away. Returns the exit code.
int RunVolumeHelper();

class Volume final : public VolumeChannel {
public:
    // Starts the helper at once, so that it is ready by the first pass: the toolkit's
    // start-up and the helper's run side by side. Made before the toolkit starts, while
    // the process has one thread, the helper is a copy of the process (fork) that never
    // loads the program again; otherwise, as for a helper that replaces one that has
    // gone, the program is started again in helper mode.
    Volume();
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

    int socket_ = -1;
    pid_t helper_ = -1;
    // An answer known without the helper: it could not be started or reached.
    std::optional<VolumeAnswer> ready_;
};

} // namespace spacelet::gtk
