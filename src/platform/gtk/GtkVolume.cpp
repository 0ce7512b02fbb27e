#include "GtkVolume.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "GtkWait.h"

#ifndef SPACELET_INSTALLED_HELPER_DIR
#define SPACELET_INSTALLED_HELPER_DIR "/usr/libexec/spacelet"
#endif

namespace spacelet::gtk {

namespace {

// The system's words for an errno value, as a sentence fragment.
std::string ReasonOf(int error) {
    char buffer[256];
    // The GNU form returns the text, in buffer or a constant of its own.
    return strerror_r(error, buffer, sizeof buffer);
}

// The byte that asks the query of this kind.
char WireQuery(VolumeQueryKind kind) {
    return kind == VolumeQueryKind::Total ? kAskTotal : kAskFree;
}

// A statvfs answer, from the helper or the program's own, as the core takes it.
Awaited Answered(const VolumeWireAnswer& answer) {
    return {Awaited::Kind::Answer, answer.Bytes < 0
                                       ? VolumeAnswer{-1, ReasonOf(static_cast<int>(answer.Error))}
                                       : VolumeAnswer{answer.Bytes, {}}};
}

// The folder of this program's executable: from /proc, or where /proc is not mounted
// from the path the program was started by (made absolute while the current directory
// is still the one it was started in, and with its links resolved); empty when neither
// says.
std::string ExecutableFolder() {
    char self[PATH_MAX];
    std::string path;
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    if (n > 0 && static_cast<size_t>(n) < sizeof self) {
        path.assign(self, static_cast<size_t>(n));
    } else {
        const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        if (started != nullptr && realpath(started, self) != nullptr) {
            path = self;
        }
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool Executable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string InstalledVolumeHelper() {
    const std::string folder = ExecutableFolder();
    if (!folder.empty()) {
        for (const std::string& candidate :
             {folder + "/" + kVolumeHelperName, folder + "/../libexec/spacelet/" + kVolumeHelperName}) {
            if (Executable(candidate)) {
                return candidate;
            }
        }
    }
    return std::string(SPACELET_INSTALLED_HELPER_DIR) + "/" + kVolumeHelperName;
}

Volume::Volume(std::string helper) : helperPath_(std::move(helper)) {
    Start(); // where it cannot be started, the first reading tries again
}

Volume::~Volume() {
    if (socket_ >= 0) {
        close(socket_);
    }
    if (helper_ > 0 && outstanding_ > 0) {
        kill(helper_, SIGKILL);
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
        return false;
    }
    pid_t pid = -1;
    const int error = SpawnHelper(helperPath_, ends[1], pid);
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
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
    outstanding_ = 0;
}

void Volume::AskReading() {
    readBytes_ = 0;
    outstanding_ = 0;
    here_ = 0;
    char requests[kReadingQueries.size()];
    for (size_t i = 0; i < kReadingQueries.size(); ++i) {
        requests[i] = WireQuery(kReadingQueries[i]);
    }
    // A helper that has ended (killed, or gone for any reason) is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ < 0 && !Start()) {
            break;
        }
        // Into an empty socket whose buffer holds far more: all of it at once.
        if (send(socket_, requests, sizeof requests, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof requests)) {
            outstanding_ = kReadingQueries.size();
            return;
        }
        Drop();
    }
    here_ = kReadingQueries.size();
}

bool Volume::AwaitReady(int64_t) {
    return true;
}

bool Volume::TakeRead(Awaited& awaited) {
    if (readBytes_ < sizeof(VolumeWireAnswer)) {
        return false;
    }
    VolumeWireAnswer answer{};
    std::memcpy(&answer, read_, sizeof answer);
    readBytes_ -= sizeof answer;
    std::memmove(read_, read_ + sizeof answer, readBytes_);
    --outstanding_;
    if (answer.Kind != kWireAnswer || answer.Bytes < -1) {
        // Not what the helper says: no answer of this reading can be trusted.
        Drop();
        awaited = {Awaited::Kind::Lost, {}};
        return true;
    }
    awaited = Answered(answer);
    return true;
}

Awaited Volume::Await(int64_t deadlineMs) {
    if (here_ > 0) {
        return Answered(QueryVolume(WireQuery(kReadingQueries[kReadingQueries.size() - here_--])));
    }
    for (;;) {
        Awaited awaited;
        if (TakeRead(awaited)) {
            return awaited;
        }
        if (socket_ < 0 || outstanding_ == 0) {
            return {Awaited::Kind::Lost, {}};
        }
        if (WaitReadable(socket_, deadlineMs * 1000) == 0) {
            return {};
        }
        // What has come of the answers still to come, without waiting for more.
        const size_t wanted = std::min(sizeof read_, outstanding_ * sizeof(VolumeWireAnswer)) - readBytes_;
        ssize_t got;
        do {
            got = recv(socket_, read_ + readBytes_, wanted, MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            readBytes_ += static_cast<size_t>(got);
        } else if (!(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            // Closed or broken: the helper has gone, and the answers still to come with it.
            Drop();
            return {Awaited::Kind::Lost, {}};
        }
    }
}

int64_t Volume::NowMs() {
    return MonotonicUs() / 1000;
}

} // namespace spacelet::gtk
