#include "Win32Volume.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "Win32ProcAddress.h"

namespace spacelet::win32 {

namespace {

constexpr const char* kHelperVariable = "SPACELET_VOLUME_HELPER";

using GetDiskFreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

// The counts are unsigned 64-bit; one beyond the signed range (16 EiB, not a volume
// anyone has) is reported as the largest signed count rather than as a negative one.
int64_t Clamped(uint64_t bytes) {
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(bytes > kMax ? kMax : bytes);
}

// The system's words for an error code, without the closing full stop and line end.
std::string ReasonOf(DWORD error) {
    char text[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        char number[32];
        wsprintfA(number, "system error %lu", error);
        reason = number;
    }
    return reason;
}

// One query of the current directory's volume, in this process: the byte count, or -1
// and the system's error code.
struct Reading {
    int64_t Bytes;
    DWORD Error;
};

// GetDiskFreeSpaceExA, looked up once; nullptr where kernel32 lacks it.
GetDiskFreeSpaceExFn DiskFreeSpaceEx() {
    static const auto getDiskFreeSpaceEx =
        ProcAs<GetDiskFreeSpaceExFn>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA"));
    return getDiskFreeSpaceEx;
}

// FOLDER with a closing backslash, which the queries want of a share's name. The last
// character is found as such: in a multi-byte code page a character's second byte may
// have the backslash's value.
std::string WithBackslash(const std::string& folder) {
    if (folder.empty()) {
        return folder;
    }
    const char* begin = folder.c_str();
    return *CharPrevA(begin, begin + folder.size()) == '\\' ? folder : folder + '\\';
}

// The root of FOLDER's volume (C:\ or \\server\share\ with its closing backslash),
// which is all that the query before the Ex form takes.
std::string RootOf(const std::string& folder) {
    if (folder.size() >= 2 && folder[1] == ':') {
        return folder.substr(0, 2) + '\\';
    }
    int backslashes = 0;
    for (const char* at = folder.c_str(); *at != '\0'; at = CharNextA(at)) {
        if (*at == '\\' && ++backslashes == 4) {
            return std::string(folder.c_str(), at + 1);
        }
    }
    return WithBackslash(folder);
}

// The query of FOLDER's volume, or of the current directory's when FOLDER is empty.
Reading QueryHere(VolumeQueryKind kind, const std::string& folder) {
    const GetDiskFreeSpaceExFn getDiskFreeSpaceEx = DiskFreeSpaceEx();
    const bool total = kind == VolumeQueryKind::Total;
    if (getDiskFreeSpaceEx != nullptr) {
        // A null directory is the root of the current directory's volume; the volume's
        // own free count (all users) is not asked for.
        const std::string directory = WithBackslash(folder);
        ULARGE_INTEGER available{};
        ULARGE_INTEGER size{};
        if (!getDiskFreeSpaceEx(directory.empty() ? nullptr : directory.c_str(), &available, &size,
                                nullptr)) {
            return {-1, GetLastError()};
        }
        return {Clamped(total ? size.QuadPart : available.QuadPart), 0};
    }
    // Systems before the Ex form: clusters, with the cluster size as a 32-bit product.
    const std::string root = folder.empty() ? folder : RootOf(folder);
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    if (!GetDiskFreeSpaceA(root.empty() ? nullptr : root.c_str(), &sectorsPerCluster, &bytesPerSector,
                           &freeClusters, &totalClusters)) {
        return {-1, GetLastError()};
    }
    const uint32_t clusterBytes = uint32_t{sectorsPerCluster} * uint32_t{bytesPerSector};
    return {Clamped(uint64_t{clusterBytes} * (total ? totalClusters : freeClusters)), 0};
}

VolumeAnswer AnswerOf(const Reading& reading) {
    return reading.Bytes < 0 ? VolumeAnswer{-1, ReasonOf(reading.Error)} : VolumeAnswer{reading.Bytes, {}};
}

} // namespace

bool IsVolumeHelper() {
    char value[8] = "";
    const DWORD length = GetEnvironmentVariableA(kHelperVariable, value, sizeof value);
    return length == 1 && value[0] == '1' && GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE;
}

int RunVolumeHelper() {
    const HANDLE pipe = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        // The queries that have come: a pass's, usually, all in one read.
        char kinds[4];
        DWORD got = 0;
        if (!ReadFile(pipe, kinds, sizeof kinds, &got, nullptr) || got == 0) {
            return 0; // the program has ended
        }
        // Each answer is the count (-1 on failure), then the error code. A quick
        // drive's answers go together, in one write; a slow one's each as it comes, as
        // the program waits for each only a while after the one before it.
        unsigned char out[sizeof kinds * 16] = {};
        DWORD unsent = 0;
        for (DWORD i = 0; i < got; ++i) {
            const DWORD start = GetTickCount();
            // The helper runs in the folder asked about.
            const Reading reading =
                QueryHere(kinds[i] == 'T' ? VolumeQueryKind::Total : VolumeQueryKind::Free, {});
            std::memcpy(out + unsent, &reading.Bytes, 8);
            std::memcpy(out + unsent + 8, &reading.Error, 4);
            unsent += 16;
            if (i + 1 == got || GetTickCount() != start) {
                DWORD put = 0;
                if (!WriteFile(pipe, out, unsent, &put, nullptr) || put != unsent) {
                    return 0;
                }
                unsent = 0;
            }
        }
    }
}

std::string LeaveStartFolder() {
    // A folder longer than the first buffer is read again into one of its length.
    std::string folder(MAX_PATH, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) {
            return {};
        }
        if (length < folder.size()) {
            folder.resize(length);
            char system[MAX_PATH + 1] = "";
            const UINT systemLength = GetSystemDirectoryA(system, MAX_PATH);
            if (systemLength > 0 && systemLength < MAX_PATH) {
                SetCurrentDirectoryA(system);
            }
            return folder;
        }
        folder.assign(length, '\0');
    }
    return {};
}

Win32Volume::Win32Volume(std::string folder) : folder_(std::move(folder)) {
    DiskFreeSpaceEx(); // looked up as the program starts
    readDone_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

Win32Volume::~Win32Volume() {
    Drop();
    if (readDone_ != nullptr) {
        CloseHandle(readDone_);
    }
}

bool Win32Volume::Start() {
    // A pipe of our own name: overlapped on the program's side, so that a wait for the
    // answer can end at the pass's deadline; the helper's end is its standard input and
    // output, the one handle it inherits.
    char name[96];
    static LONG serial = 0;
    wsprintfA(name, "\\\\.\\pipe\\spacelet-volume-%lu-%ld", GetCurrentProcessId(),
              InterlockedIncrement(&serial));
    constexpr DWORD kFirstInstance = 0x00080000; // FILE_FLAG_FIRST_PIPE_INSTANCE
    const HANDLE ours = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | kFirstInstance,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, nullptr);
    if (ours == INVALID_HANDLE_VALUE) {
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE theirs =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (theirs == INVALID_HANDLE_VALUE) {
        CloseHandle(ours);
        return false;
    }
    char path[MAX_PATH + 1] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string commandLine = "\"" + std::string(path, length) + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = theirs;
    startup.hStdOutput = theirs;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION process{};
    // The variable is the program's only while the helper is created.
    SetEnvironmentVariableA(kHelperVariable, "1");
    const BOOL started =
        CreateProcessA(path, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder_.empty() ? nullptr : folder_.c_str(), &startup, &process);
    SetEnvironmentVariableA(kHelperVariable, nullptr);
    CloseHandle(theirs);
    if (!started) {
        CloseHandle(ours);
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess); // never waited for
    pipe_ = ours;
    return true;
}

void Win32Volume::Drop() {
    if (pipe_ != INVALID_HANDLE_VALUE) {
        if (reading_) {
            CancelIo(pipe_);
        }
        CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }
    reading_ = false;
}

void Win32Volume::Ask(std::span<const VolumeQueryKind> kinds) {
    outstanding_ = 0;
    lost_ = 0;
    here_.clear();
    hereNext_ = 0;
    std::string requests;
    for (const VolumeQueryKind kind : kinds) {
        requests += kind == VolumeQueryKind::Total ? 'T' : 'F';
    }
    const auto size = static_cast<DWORD>(requests.size());
    // A helper that has ended is replaced once; without one, the queries run here.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pipe_ == INVALID_HANDLE_VALUE && !Start()) {
            break;
        }
        OVERLAPPED write{};
        write.hEvent = readDone_;
        ResetEvent(readDone_);
        DWORD put = 0;
        BOOL ok = WriteFile(pipe_, requests.data(), size, &put, &write);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            ok = GetOverlappedResult(pipe_, &write, &put, TRUE); // a few bytes into an empty pipe
        }
        if (ok && put == size && BeginRead()) {
            outstanding_ = kinds.size();
            return;
        }
        Drop();
    }
    here_ = std::move(requests);
}

void Win32Volume::LoseOutstanding() {
    Drop();
    lost_ = outstanding_;
    outstanding_ = 0;
}

bool Win32Volume::BeginRead() {
    got_ = 0;
    read_ = OVERLAPPED{};
    read_.hEvent = readDone_;
    ResetEvent(readDone_);
    if (ReadFile(pipe_, answer_, sizeof answer_, nullptr, &read_) || GetLastError() == ERROR_IO_PENDING) {
        reading_ = true;
        return true;
    }
    return false;
}

std::optional<VolumeAnswer> Win32Volume::Await(int64_t deadlineMs) {
    for (;;) {
        if (hereNext_ < here_.size()) {
            return AnswerOf(QueryHere(
                here_[hereNext_++] == 'T' ? VolumeQueryKind::Total : VolumeQueryKind::Free, folder_));
        }
        if (lost_ > 0) {
            --lost_;
            return VolumeAnswer{-1, "the process that reads it ended unexpectedly"};
        }
        const int64_t left = deadlineMs - NowMs();
        if (WaitForSingleObject(readDone_, static_cast<DWORD>(left < 0 ? 0 : left)) != WAIT_OBJECT_0) {
            return std::nullopt; // the read stays pending: the query is still outstanding
        }
        DWORD got = 0;
        if (!GetOverlappedResult(pipe_, &read_, &got, FALSE)) {
            LoseOutstanding();
            continue;
        }
        reading_ = false;
        got_ += got;
        if (got_ >= sizeof answer_) {
            break;
        }
        // The rest of a split answer.
        read_ = OVERLAPPED{};
        read_.hEvent = readDone_;
        ResetEvent(readDone_);
        if (!ReadFile(pipe_, answer_ + got_, sizeof answer_ - got_, nullptr, &read_) &&
            GetLastError() != ERROR_IO_PENDING) {
            LoseOutstanding();
            continue;
        }
        reading_ = true;
    }
    Reading reading{};
    std::memcpy(&reading.Bytes, answer_, 8);
    std::memcpy(&reading.Error, answer_ + 8, 4);
    --outstanding_;
    // The next answer, which the helper may have written with this one.
    if (outstanding_ > 0 && !BeginRead()) {
        LoseOutstanding();
    }
    return AnswerOf(reading);
}

int64_t Win32Volume::NowMs() {
    // GetTickCount wraps every 49.7 days; its 64-bit form is missing on older systems,
    // so the wraps are counted here (a pass never waits anywhere near that long).
    static DWORD last = GetTickCount();
    static int64_t wraps = 0;
    const DWORD now = GetTickCount();
    if (now < last) {
        ++wraps;
    }
    last = now;
    return (wraps << 32) + now;
}

} // namespace spacelet::win32
