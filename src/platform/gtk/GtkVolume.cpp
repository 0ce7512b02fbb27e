#include "GtkVolume.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace spacelet::gtk {

namespace {

// Names the parent in the helper's environment, which holds nothing else.
constexpr const char* kHelperVariable = "SPACELET_VOLUME_HELPER";

// What the helper sends back for each query.
struct Answer {
    int64_t Bytes;
    int32_t Error; // errno of a failed statvfs, else 0
    int32_t Unused;
};

// blocks x blockSize in bytes, saturated to int64.
int64_t Bytes(uint64_t blocks, uint64_t blockSize) {
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (blockSize != 0 && blocks > kMax / blockSize) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(blocks * blockSize);
}

// True while the process has no thread but this one: /proc/self/stat's 20th field.
bool SingleThreaded() {
    std::FILE* stat = std::fopen("/proc/self/stat", "re");
    if (stat == nullptr) {
        return false;
    }
    char line[1024];
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The command name (field 2) is in parentheses and may hold anything but the
    // last ')'; field 20 is the 17th after it.
    const char* field = read ? std::strrchr(line, ')') : nullptr;
    for (int i = 0; field != nullptr && i < 18; ++i) {
        field = std::strchr(field + 1, ' ');
    }
    return field != nullptr && std::strtol(field + 1, nullptr, 10) == 1;
}

// The system's words for an errno value, as a sentence fragment.
std::string ReasonOf(int error) {
    char buffer[256];
    // The GNU form returns the text, in buffer or a constant of its own.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace

bool IsVolumeHelper() {
    const char* parent = std::getenv(kHelperVariable);
    if (parent == nullptr) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(parent, &end, 10);
    return errno == 0 && end != parent && *end == '\0' && pid > 1 && pid == static_cast<long>(getppid());
}

int RunVolumeHelper() {
    prctl(PR_SET_NAME, "spacelet-volume", 0, 0, 0);
    for (;;) {
        char kind = 0;
        const ssize_t got = read(0, &kind, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1) {
            return 0; // the program has ended
        }
        Answer answer{-1, 0, 0};
        struct statvfs s {};
        if (statvfs(".", &s) != 0) {
            answer.Error = errno;
        } else {
            answer.Bytes = Bytes(kind == 'T' ? s.f_blocks : s.f_bavail, s.f_frsize);
        }
        if (send(0, &answer, sizeof answer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof answer)) {
            return 0;
        }
    }
}

Volume::Volume() {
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

// The helper as a copy of this process, on `end` as its descriptor 0. Only while the
// process has one thread: the copy then has the same descriptors as a helper started
// afresh gets, and nothing else of the program's, whose code has not opened anything
// yet but its standard streams. Returns 0 or an errno value.
int ForkHelper(int end, pid_t& pid) {
    pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (dup2(end, 0) != 0 || null < 0 || dup2(null, 1) != 1 || dup2(null, 2) != 2) {
            _exit(1);
        }
        close_range(3, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        _exit(RunVolumeHelper());
    }
    return pid < 0 ? errno : 0;
}

// The helper as the program started again in helper mode, on `end` as its descriptor
// 0, /dev/null as 1 and 2, and no other descriptor: not the display's, not anything
// GTK opened. Returns 0 or an errno value.
int SpawnHelper(int end, pid_t& pid) {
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

    const std::string variable = std::string(kHelperVariable) + "=" + std::to_string(getpid());
    char name[] = "spacelet-volume";
    char* argv[] = {name, nullptr};
    char* envp[] = {const_cast<char*>(variable.c_str()), nullptr};
    const int error = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, envp);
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
    // A copy of the process costs almost nothing, but once threads run only a new
    // program may follow a fork.
    pid_t pid = -1;
    const int error = SingleThreaded() ? ForkHelper(ends[1], pid) : SpawnHelper(ends[1], pid);
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        ready_ = VolumeAnswer{-1, ReasonOf(error)};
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
    const char request = kind == VolumeQueryKind::Total ? 'T' : 'F';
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
    Answer answer{};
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
