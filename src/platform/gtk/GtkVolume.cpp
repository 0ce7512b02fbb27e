#include "GtkVolume.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "VolumeProtocol.h"

namespace spacelet::gtk {

namespace {

// The system's words for an errno value, as a sentence fragment.
std::string ReasonOf(int error) {
    char buffer[256];
    // The GNU form returns the text, in buffer or a constant of its own.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace

std::string InstalledVolumeHelper() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    std::string folder(self, n > 0 && static_cast<size_t>(n) < sizeof self ? static_cast<size_t>(n) : 0);
    folder.erase(std::min(folder.rfind('/'), folder.size()));
    const std::string beside = folder + "/" + kVolumeHelperName;
    if (access(beside.c_str(), X_OK) == 0) {
        return beside;
    }
    return folder + "/../libexec/spacelet/" + kVolumeHelperName;
}

Volume::Volume(std::string helper) : helperPath_(std::move(helper)) {
    if (!Start()) {
        ready_.reset(); // the first query tries again, and says why it failed
    }
}

Volume::~Volume() {
    if (socket_ >= 0) {
        close(socket_);
    }
}

namespace {

// The helper program on `end` as its descriptor 0, /dev/null as 1 and 2, and no other
// descriptor: not the display's, not anything GTK opened; an empty environment and no
// blocked or caught signal. Returns 0 or an errno value.
int SpawnHelper(const std::string& path, int end, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, end, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* argv[] = {const_cast<char*>(kVolumeHelperName), nullptr};
    char* envp[] = {nullptr};
    const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

bool Volume::Start() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        ready_ = VolumeAnswer{-1, ReasonOf(errno)};
        return false;
    }
    pid_t pid = -1;
    const int error = SpawnHelper(helperPath_, ends[1], pid);
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        ready_ = VolumeAnswer{-1, "the program that reads it (" + helperPath_ +
                                      ") cannot be started: " + ReasonOf(error)};
        return false;
    }
    socket_ = ends[0];
    helper_ = pid;
    return true;
}

void Volume::Drop() {
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    if (helper_ > 0) {
        // Only called once the helper has closed its end, so it has ended or is ending.
        waitpid(helper_, nullptr, WNOHANG);
        helper_ = -1;
    }
}

void Volume::Ask(VolumeQueryKind kind) {
    ready_.reset();
    const char request = kind == VolumeQueryKind::Total ? kAskTotal : kAskFree;
    // A helper that has ended (killed, or gone for any reason) is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ < 0 && !Start()) {
            return;
        }
        if (send(socket_, &request, 1, MSG_NOSIGNAL) == 1) {
            return;
        }
        Drop();
    }
    ready_ = VolumeAnswer{-1, "the process that reads it cannot be reached"};
}

std::optional<VolumeAnswer> Volume::Await(int64_t deadlineMs) {
    if (ready_) {
        std::optional<VolumeAnswer> answer = std::move(ready_);
        ready_.reset();
        return answer;
    }
    for (;;) {
        const int64_t left = deadlineMs - NowMs();
        pollfd p{socket_, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left < 0 ? 0 : left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            return std::nullopt;
        }
        break;
    }
    VolumeHelperAnswer answer{};
    ssize_t got;
    do {
        got = recv(socket_, &answer, sizeof answer, MSG_WAITALL);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof answer)) {
        Drop();
        return VolumeAnswer{-1, "the process that reads it ended unexpectedly"};
    }
    if (answer.Bytes < 0) {
        return VolumeAnswer{-1, ReasonOf(answer.Error)};
    }
    return VolumeAnswer{answer.Bytes, {}};
}

int64_t Volume::NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace spacelet::gtk
