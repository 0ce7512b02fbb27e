// The volume query on POSIX: statvfs of the current directory, asked of a helper
// process (spacelet-volume, VolumeHelper.cpp), so that a file system that never
// answers (a dead NFS or SMB server) holds only the helper and never the window or the
// program's end. A thread would not do: a thread blocked in the kernel keeps the whole
// process, and so its X connection and its window, alive.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "VolumeStatvfs.h"
#include "shell/VolumeChannel.h"
#include "shell/VolumeWire.h"

namespace spacelet::gtk {

// Where the helper program is: beside this program's executable (as built), or in
// ../libexec/spacelet from it (as installed), the executable found through /proc, or
// without /proc through the path it was started by; failing both, in the folder it is
// installed to. Never a program found through PATH or in the current directory.
std::string InstalledVolumeHelper();

class Volume final : public VolumeChannel {
public:
    // Starts the helper program at once, so that it is ready by the first pass: the
    // toolkit's start-up and the helper's run side by side.
    explicit Volume(std::string helper = InstalledVolumeHelper());
    // Closes the helper's socket; a helper with queries outstanding (stuck on a drive
    // that hangs) is killed, so that it does not outlive the program. Never waits.
    ~Volume() override;
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    // Sends the reading's queries to the helper in one write, starting a new helper
    // when there is none (the last one ended). Where no helper can be started (the
    // program is missing, no process or descriptor is left) the queries are answered
    // here, as the last resort: a drive that hangs then holds the window.
    void AskReading() override;
    // The helper runs once posix_spawn has returned.
    bool AwaitReady(int64_t deadlineMs) override;
    Awaited Await(int64_t deadlineMs) override;
    int64_t NowMs() override;

private:
    // Starts the helper; false when it cannot be.
    bool Start();
    void Drop();
    // The next whole answer among those read, if one is.
    bool TakeRead(Awaited& awaited);

    std::string helperPath_;
    int socket_ = -1;
    pid_t helper_ = -1;
    // What the helper has sent and no Await has taken yet (a reading's answers at
    // most), and how many answers are still to be taken, read or still to come.
    unsigned char read_[kWireQueriesAtOnce * sizeof(VolumeWireAnswer)]{};
    size_t readBytes_ = 0;
    size_t outstanding_ = 0;
    // Queries answered here, without a helper: how many are still to be taken.
    size_t here_ = 0;
};

} // namespace spacelet::gtk
