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
    std::string failure;
    Start(failure); // on failure the first query tries again, and says why it failed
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

bool Volume::Start(std::string& failure) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        failure = ReasonOf(errno);
        return false;
    }
    pid_t pid = -1;
    const int error = SpawnHelper(helperPath_, ends[1], pid);
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        failure = "the program that reads it (" + helperPath_ + ") cannot be started: " + ReasonOf(error);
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
    readBytes_ = 0;
}

void Volume::Ask(std::span<const VolumeQueryKind> kinds) {
    failing_ = 0;
    readBytes_ = 0;
    outstanding_ = 0;
    std::string requests;
    for (const VolumeQueryKind kind : kinds) {
        requests += kind == VolumeQueryKind::Total ? kAskTotal : kAskFree;
    }
    // A helper that has ended (killed, or gone for any reason) is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ < 0 && !Start(failure_)) {
            failing_ = kinds.size();
            return;
        }
        // Into an empty socket whose buffer holds far more: all of it at once.
        if (send(socket_, requests.data(), requests.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(requests.size())) {
            outstanding_ = kinds.size();
            return;
        }
        Drop();
    }
    failing_ = kinds.size();
    failure_ = "the process that reads it cannot be reached";
}

std::optional<VolumeAnswer> Volume::TakeRead() {
    if (readBytes_ < sizeof(VolumeHelperAnswer)) {
        return std::nullopt;
    }
    VolumeHelperAnswer answer{};
    std::memcpy(&answer, read_, sizeof answer);
    readBytes_ -= sizeof answer;
    std::memmove(read_, read_ + sizeof answer, readBytes_);
    --outstanding_;
    if (answer.Bytes < 0) {
        return VolumeAnswer{-1, ReasonOf(answer.Error)};
    }
    return VolumeAnswer{answer.Bytes, {}};
}

std::optional<VolumeAnswer> Volume::Await(int64_t deadlineMs) {
    for (;;) {
        if (failing_ > 0) {
            --failing_;
            return VolumeAnswer{-1, failure_};
        }
        if (std::optional<VolumeAnswer> answer = TakeRead()) {
            return answer;
        }
        const int64_t left = deadlineMs - NowMs();
        pollfd p{socket_, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left < 0 ? 0 : left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            return std::nullopt;
        }
        // What has come of the answers still to come, without waiting for more.
        const size_t wanted = std::min(sizeof read_, outstanding_ * sizeof(VolumeHelperAnswer)) - readBytes_;
        ssize_t got;
        do {
            got = recv(socket_, read_ + readBytes_, wanted, MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            // Closed or broken: this answer and the others still to come are lost.
            Drop();
            failing_ = outstanding_;
            failure_ = "the process that reads it ended unexpectedly";
            outstanding_ = 0;
        }
        if (got > 0) {
            readBytes_ += static_cast<size_t>(got);
        }
    }
}

int64_t Volume::NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace spacelet::gtk
