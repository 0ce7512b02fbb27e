#include "Win32Volume.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "Win32ProcAddress.h"
#include "Win32SystemLibrary.h"
#include "shell/VolumeService.h"

namespace spacelet::win32 {

namespace {

constexpr const wchar_t* kHelperVariable = L"SPACELET_VOLUME_HELPER";

// The longest folder the program names to its helper, in UTF-16 units: the longest
// path the system takes.
constexpr uint32_t kLongestFolder = 32767;

// How long a write to the helper may take: the pipe holds what the program writes, so
// a write that does not go through at once finds a helper that no longer reads.
constexpr DWORD kWriteWaitMs = 250;

using GetDiskFreeSpaceExAFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
using GetDiskFreeSpaceExWFn = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
using CreateNamedPipeWFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                           LPSECURITY_ATTRIBUTES);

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
        char number[16];
        reason = "system error ";
        reason += _ultoa(error, number, 10);
    }
    return reason;
}

// The error of a call that failed; never 0, which would read as no failure.
DWORD LastError() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

HMODULE Kernel() {
    return GetModuleHandleA("kernel32.dll");
}

// The volume queries, looked up once, as the program starts; nullptr where kernel32
// lacks them (the Ex forms before the older platform's second release, the UTF-16
// forms on it: there they are stubs that fail).
GetDiskFreeSpaceExAFn DiskFreeSpaceExA() {
    static const auto query = ProcAs<GetDiskFreeSpaceExAFn>(GetProcAddress(Kernel(), "GetDiskFreeSpaceExA"));
    return query;
}
GetDiskFreeSpaceExWFn DiskFreeSpaceExW() {
    static const auto query = ProcAs<GetDiskFreeSpaceExWFn>(GetProcAddress(Kernel(), "GetDiskFreeSpaceExW"));
    return query;
}

// One query: the byte count, or -1 and the system's error code.
struct Reading {
    int64_t Bytes;
    DWORD Error;
};

// The query of the current directory's volume (ROOT null: the null directory, which
// the system takes as the root of the current directory's volume), or of the volume
// whose root is ROOT. The volume's own free count (all users) is not asked for.
Reading QueryHere(VolumeQueryKind kind, const wchar_t* root) {
    const bool total = kind == VolumeQueryKind::Total;
    ULARGE_INTEGER available{};
    ULARGE_INTEGER size{};
    if (root == nullptr && DiskFreeSpaceExA() != nullptr) {
        if (!DiskFreeSpaceExA()(nullptr, &available, &size, nullptr)) {
            return {-1, LastError()};
        }
        return {Clamped(total ? size.QuadPart : available.QuadPart), 0};
    }
    if (root != nullptr && DiskFreeSpaceExW() != nullptr) {
        if (!DiskFreeSpaceExW()(root, &available, &size, nullptr)) {
            return {-1, LastError()};
        }
        return {Clamped(total ? size.QuadPart : available.QuadPart), 0};
    }
    // Systems before the Ex form: clusters, with the cluster size as a 32-bit product.
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    const BOOL ok =
        root == nullptr
            ? GetDiskFreeSpaceA(nullptr, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)
            : GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters);
    if (!ok) {
        return {-1, LastError()};
    }
    const uint32_t clusterBytes = uint32_t{sectorsPerCluster} * uint32_t{bytesPerSector};
    return {Clamped(uint64_t{clusterBytes} * (total ? totalClusters : freeClusters)), 0};
}

VolumeAnswer AnswerOf(const Reading& reading) {
    return reading.Bytes < 0 ? VolumeAnswer{-1, ReasonOf(reading.Error)} : VolumeAnswer{reading.Bytes, {}};
}

// The root of FOLDER's volume (D:\ or \\server\share\), whose query is the null
// directory's query in FOLDER.
std::wstring RootOf(const std::wstring& folder) {
    if (folder.size() >= 2 && folder[1] == L':') {
        return folder.substr(0, 2) + L'\\';
    }
    int backslashes = 0;
    for (size_t at = 0; at < folder.size(); ++at) {
        if (folder[at] == L'\\' && ++backslashes == 4) {
            return folder.substr(0, at + 1);
        }
    }
    return folder.empty() || folder.back() == L'\\' ? folder : folder + L'\\';
}

// A string a call of the form "length = Get...(size, buffer)" fills, read again into
// a buffer of the length asked for when the first was short; empty when the call
// fails (a stub on the older platform).
template <typename Get> std::wstring ReadString(Get get) {
    std::wstring text(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = get(static_cast<DWORD>(text.size()), text.data());
        if (length == 0) {
            return {};
        }
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.assign(static_cast<size_t>(length) + 1, L'\0');
    }
    return {};
}

std::wstring CurrentFolder() {
    return ReadString([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); });
}

std::wstring SystemFolder() {
    return ReadString([](DWORD size, wchar_t* buffer) { return GetSystemDirectoryW(buffer, size); });
}

// GetModuleFileNameW fills the whole buffer when the path is longer, and says so only
// by its length.
std::wstring ProgramPath() {
    for (DWORD size = MAX_PATH; size <= kLongestFolder + 1; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0) {
            return {};
        }
        if (length < size) {
            path.resize(length);
            return path;
        }
    }
    return {};
}

// A pipe name no other process can know beforehand: 128 random bits from the
// system's generator (or, where it has none, from the clocks and the process id, with
// the first-instance rule behind it).
std::wstring RandomPipeName() {
    uint32_t bits[4] = {};
    static const SystemLibrary advapi("advapi32.dll");
    const auto generate = ProcAs<BOOLEAN(WINAPI*)(PVOID, ULONG)>(advapi.Export("SystemFunction036"));
    if (generate == nullptr || !generate(bits, sizeof bits)) {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        static uint32_t serial = 0;
        bits[0] = GetCurrentProcessId();
        bits[1] = static_cast<uint32_t>(counter.QuadPart);
        bits[2] = static_cast<uint32_t>(static_cast<uint64_t>(counter.QuadPart) >> 32);
        bits[3] = GetTickCount() ^ (++serial * 0x9E3779B9u);
    }
    // The bits as 32 hex digits, written here: the window libraries, which have a
    // formatter, are not loaded yet when the first name is made.
    constexpr wchar_t kPrefix[] = L"\\\\.\\pipe\\spacelet-volume-";
    constexpr size_t kPrefixLength = sizeof kPrefix / sizeof kPrefix[0] - 1;
    std::wstring name = kPrefix;
    name.resize(kPrefixLength + 32);
    wchar_t* digit = name.data() + kPrefixLength;
    for (const uint32_t word : bits) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            *digit++ = L"0123456789abcdef"[(word >> shift) & 0xFu];
        }
    }
    return name;
}

// A security descriptor that lets only this process's user at the pipe; Valid() is
// false where the system has no security (the older platform) or will not say who
// the user is.
class OwnerOnly {
public:
    OwnerOnly() : advapi_("advapi32.dll") {
        const auto openToken =
            ProcAs<BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE)>(advapi_.Export("OpenProcessToken"));
        const auto tokenInformation =
            ProcAs<BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD)>(
                advapi_.Export("GetTokenInformation"));
        const auto initDescriptor = ProcAs<BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, DWORD)>(
            advapi_.Export("InitializeSecurityDescriptor"));
        const auto initAcl = ProcAs<BOOL(WINAPI*)(PACL, DWORD, DWORD)>(advapi_.Export("InitializeAcl"));
        const auto addAllowed =
            ProcAs<BOOL(WINAPI*)(PACL, DWORD, DWORD, PSID)>(advapi_.Export("AddAccessAllowedAce"));
        const auto setDacl = ProcAs<BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL)>(
            advapi_.Export("SetSecurityDescriptorDacl"));
        const auto sidLength = ProcAs<DWORD(WINAPI*)(PSID)>(advapi_.Export("GetLengthSid"));
        if (openToken == nullptr || tokenInformation == nullptr || initDescriptor == nullptr ||
            initAcl == nullptr || addAllowed == nullptr || setDacl == nullptr || sidLength == nullptr) {
            return;
        }
        HANDLE token = nullptr;
        if (!openToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return;
        }
        DWORD got = 0;
        const BOOL user = tokenInformation(token, TokenUser, user_, sizeof user_, &got);
        CloseHandle(token);
        if (!user) {
            return;
        }
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
        const DWORD aclBytes = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sidLength(sid);
        if (aclBytes > sizeof acl_ || !initAcl(reinterpret_cast<PACL>(acl_), aclBytes, ACL_REVISION) ||
            !addAllowed(reinterpret_cast<PACL>(acl_), ACL_REVISION, GENERIC_ALL, sid) ||
            !initDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !setDacl(&descriptor_, TRUE, reinterpret_cast<PACL>(acl_), FALSE)) {
            return;
        }
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        valid_ = true;
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return valid_ ? &attributes_ : nullptr; }

private:
    SystemLibrary advapi_;
    alignas(8) unsigned char user_[256]{};
    alignas(8) unsigned char acl_[256]{};
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool valid_ = false;
};

// The two ends of a new pipe for a helper: the program's, overlapped so that a wait
// for an answer can end at the pass's deadline, and the helper's, inheritable. A name
// taken already (by chance or by another process that got there first) is given up
// for a new one.
bool MakePipe(HANDLE& ours, HANDLE& theirs) {
    const auto createNamedPipe = ProcAs<CreateNamedPipeWFn>(GetProcAddress(Kernel(), "CreateNamedPipeW"));
    if (createNamedPipe == nullptr) {
        return false;
    }
    OwnerOnly security;
    constexpr DWORD kFirstInstance = 0x00080000; // FILE_FLAG_FIRST_PIPE_INSTANCE
    constexpr DWORD kRejectRemote = 0x00000008;  // PIPE_REJECT_REMOTE_CLIENTS, from Vista on
    // Room for the longest folder the program names, so that no write of its waits.
    constexpr DWORD kBufferBytes = 4 + 2 * kLongestFolder + 64;
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | kFirstInstance;
    DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_WAIT | kRejectRemote;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring name = RandomPipeName();
        ours = createNamedPipe(name.c_str(), openMode, pipeMode, 1, kBufferBytes, kBufferBytes, 0,
                               security.Attributes());
        if (ours == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_INVALID_PARAMETER && (pipeMode & kRejectRemote) != 0) {
                pipeMode &= ~kRejectRemote; // a system before Vista: a local name is all it has
            } else if (error == ERROR_INVALID_PARAMETER && (openMode & kFirstInstance) != 0) {
                openMode &= ~kFirstInstance; // before 2000's second service pack
            } else if (error == ERROR_CALL_NOT_IMPLEMENTED) {
                return false; // the older platform: no named pipes to make
            }
            continue;
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        theirs =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
        if (theirs != INVALID_HANDLE_VALUE) {
            return true;
        }
        CloseHandle(ours); // another process connected first: not our helper's pipe
        ours = INVALID_HANDLE_VALUE;
    }
    return false;
}

// Reads exactly SIZE bytes from the helper's end of the pipe; false once the program
// has gone.
bool ReadExactly(HANDLE pipe, void* into, DWORD size) {
    auto* bytes = static_cast<unsigned char*>(into);
    for (DWORD have = 0; have < size;) {
        DWORD got = 0;
        if (!ReadFile(pipe, bytes + have, size - have, &got, nullptr) || got == 0) {
            return false;
        }
        have += got;
    }
    return true;
}

bool WriteAll(HANDLE pipe, const void* from, DWORD size) {
    DWORD put = 0;
    return WriteFile(pipe, from, size, &put, nullptr) && put == size;
}

// Enters FOLDER, or the root of its volume when the folder itself cannot be entered
// (it has been removed since the program started): the null directory's query is the
// same in both. The error of the folder when neither can be.
DWORD EnterFolder(const std::wstring& folder) {
    if (SetCurrentDirectoryW(folder.c_str())) {
        return 0;
    }
    const DWORD error = LastError();
    return SetCurrentDirectoryW(RootOf(folder).c_str()) ? 0 : error;
}

} // namespace

bool IsVolumeHelper() {
    wchar_t value[8] = L"";
    const DWORD length = GetEnvironmentVariableW(kHelperVariable, value, 8);
    return length == 1 && value[0] == L'1' && GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE;
}

int RunVolumeHelper() {
    const HANDLE pipe = GetStdHandle(STD_INPUT_HANDLE);
    // The helper runs: the program's first pass waits for this only as long as the
    // process takes to start.
    const VolumeWireAnswer ready{0, 0, kWireReady};
    if (!WriteAll(pipe, &ready, sizeof ready)) {
        return 0;
    }
    // The folder to ask about comes first, as a count of UTF-16 units and the units.
    uint32_t units = 0;
    if (!ReadExactly(pipe, &units, sizeof units) || units == 0 || units > kLongestFolder) {
        return 0;
    }
    std::wstring folder(units, L'\0');
    if (!ReadExactly(pipe, folder.data(), units * sizeof(wchar_t))) {
        return 0;
    }
    const DWORD enterError = EnterFolder(folder);
    const auto read = [pipe](char* into, size_t size) {
        DWORD got = 0;
        return ReadFile(pipe, into, static_cast<DWORD>(size), &got, nullptr) ? static_cast<long>(got) : -1L;
    };
    const auto answer = [enterError](char kind) {
        const Reading reading =
            enterError != 0
                ? Reading{-1, enterError}
                : QueryHere(kind == kAskTotal ? VolumeQueryKind::Total : VolumeQueryKind::Free, nullptr);
        return VolumeWireAnswer{reading.Bytes, reading.Error, kWireAnswer};
    };
    const auto send = [pipe](const VolumeWireAnswer* answers, size_t count) {
        return WriteAll(pipe, answers, static_cast<DWORD>(count * sizeof answers[0]));
    };
    // The tick count, whose every change is a millisecond or more.
    const auto now = [] { return static_cast<int64_t>(GetTickCount()); };
    return ServeVolumeQueries(read, answer, send, now, 1);
}

Win32Volume::Win32Volume() : folder_(CurrentFolder()), program_(ProgramPath()), system_(SystemFolder()) {
    DiskFreeSpaceExA(); // looked up as the program starts
    DiskFreeSpaceExW();
    readDone_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writeDone_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The window's thread leaves the start folder before it loads anything more; the
    // first helper starts on a thread of its own meanwhile (a process start is a good
    // part of the program's own start under Wine), and the program comes back to the
    // start folder only if that helper cannot be started.
    if (!folder_.empty() && !system_.empty() && SetCurrentDirectoryW(system_.c_str())) {
        leftStartFolder_ = true;
    }
    // The pipe is made here: what it loads would wait for the window's thread's
    // libraries on the starter.
    if (!CanStart() || !MakePipe(firstOurs_, firstTheirs_)) {
        FirstStartDone(NowMs());
        return;
    }
    constexpr SIZE_T kStarterStack = 64 * 1024;
    starterRuns_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    starter_ = starterRuns_ == nullptr ? nullptr
                                       : CreateThread(nullptr, kStarterStack, StartFirst, this,
                                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (starter_ != nullptr) {
        // A new thread runs only once no library is being loaded, and the window's
        // thread is about to load several: it waits for the starter to be under way
        // (a moment; a starter that does not come is not waited for long).
        constexpr DWORD kStarterRunsMs = 100;
        WaitForSingleObject(starterRuns_, kStarterRunsMs);
    } else {
        StartFirst(this);
        FirstStartDone(NowMs());
    }
}

Win32Volume::~Win32Volume() {
    if (starter_ != nullptr) {
        // The start runs in the system folder and ends; the process cannot end while it
        // uses this object.
        WaitForSingleObject(starter_, INFINITE);
        CloseHandle(starter_);
    }
    EndHelper();
    End(sparePipe_, spareProcess_);
    for (const HANDLE event : {readDone_, writeDone_, starterRuns_}) {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
}

bool Win32Volume::CanStart() const {
    return !folder_.empty() && !program_.empty() && !system_.empty() && readDone_ != nullptr &&
           writeDone_ != nullptr;
}

bool Win32Volume::StartProcess(HANDLE& pipe, HANDLE& process) {
    if (!CanStart()) {
        return false;
    }
    HANDLE ours = INVALID_HANDLE_VALUE;
    HANDLE theirs = INVALID_HANDLE_VALUE;
    return MakePipe(ours, theirs) && Launch(ours, theirs, pipe, process);
}

bool Win32Volume::Launch(HANDLE ours, HANDLE theirs, HANDLE& pipe, HANDLE& process) {
    std::wstring commandLine = L"\"" + program_ + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK;
    startup.hStdInput = theirs;
    startup.hStdOutput = theirs;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION started{};
    // The variable is the program's only while the helper is created. The helper
    // starts in the system folder, which never hangs.
    SetEnvironmentVariableW(kHelperVariable, L"1");
    const BOOL ok = CreateProcessW(program_.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW, nullptr, system_.c_str(), &startup, &started);
    SetEnvironmentVariableW(kHelperVariable, nullptr);
    CloseHandle(theirs);
    if (!ok) {
        CloseHandle(ours);
        return false;
    }
    CloseHandle(started.hThread);
    // The folder, which the pipe holds until the helper reads it.
    std::string message(sizeof(uint32_t) + folder_.size() * sizeof(wchar_t), '\0');
    const auto units = static_cast<uint32_t>(folder_.size());
    std::memcpy(message.data(), &units, sizeof units);
    std::memcpy(message.data() + sizeof units, folder_.data(), folder_.size() * sizeof(wchar_t));
    if (!Write(ours, message.data(), static_cast<DWORD>(message.size()))) {
        End(ours, started.hProcess);
        return false;
    }
    pipe = ours;
    process = started.hProcess;
    return true;
}

DWORD WINAPI Win32Volume::StartFirst(void* self) {
    auto* volume = static_cast<Win32Volume*>(self);
    if (volume->starterRuns_ != nullptr) {
        SetEvent(volume->starterRuns_);
    }
    try {
        volume->Launch(volume->firstOurs_, volume->firstTheirs_, volume->pipe_, volume->process_);
    } catch (...) {
        // Out of memory: no helper, which the window's thread finds.
    }
    return 0;
}

bool Win32Volume::FirstStartDone(int64_t deadlineMs) {
    if (starter_ != nullptr) {
        if (!WaitUntil(starter_, deadlineMs)) {
            return false;
        }
        CloseHandle(starter_);
        starter_ = nullptr;
    }
    if (firstStartPending_) {
        firstStartPending_ = false;
        // Without a helper the queries are asked here, where the program was started.
        if (pipe_ == INVALID_HANDLE_VALUE && leftStartFolder_ && SetCurrentDirectoryW(folder_.c_str())) {
            leftStartFolder_ = false;
        }
    }
    return true;
}

bool Win32Volume::StartHelper() {
    EndHelper();
    if (sparePipe_ != INVALID_HANDLE_VALUE) {
        // The spare has been running since the drive last answered: no process is
        // started while it may not.
        pipe_ = std::exchange(sparePipe_, INVALID_HANDLE_VALUE);
        process_ = std::exchange(spareProcess_, nullptr);
        return true;
    }
    return StartProcess(pipe_, process_);
}

bool Win32Volume::Write(HANDLE pipe, const void* from, DWORD size) {
    OVERLAPPED write{};
    write.hEvent = writeDone_;
    ResetEvent(writeDone_);
    DWORD put = 0;
    if (WriteFile(pipe, from, size, &put, &write)) {
        return put == size;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    if (WaitForSingleObject(writeDone_, kWriteWaitMs) != WAIT_OBJECT_0) {
        CancelIo(pipe);
    }
    return GetOverlappedResult(pipe, &write, &put, TRUE) && put == size;
}

void Win32Volume::End(HANDLE& pipe, HANDLE& process) {
    if (pipe != INVALID_HANDLE_VALUE) {
        CloseHandle(pipe);
        pipe = INVALID_HANDLE_VALUE;
    }
    if (process != nullptr) {
        // Whatever it is doing: a helper with queries outstanding may be held by the
        // drive for as long as the drive likes, and an idle one has nothing to lose.
        TerminateProcess(process, 0);
        CloseHandle(process);
        process = nullptr;
    }
}

void Win32Volume::EndHelper() {
    if (pipe_ != INVALID_HANDLE_VALUE && reading_) {
        CancelIo(pipe_);
        DWORD got = 0;
        GetOverlappedResult(pipe_, &read_, &got, TRUE);
    }
    End(pipe_, process_);
    reading_ = false;
    ready_ = false;
    inboxBytes_ = 0;
    outstanding_ = 0;
}

void Win32Volume::AskReading() {
    if (!FirstStartDone(NowMs())) {
        // The first helper is still being started: the queries go to it once it is.
        queued_ = true;
        return;
    }
    askedHere_ = false;
    hereNext_ = 0;
    // A spare helper is started while the drive answers, and only then: under Wine a
    // process start looks at the program's own start folder, and waits as long as a
    // dead share makes it. A helper lost on a drive that hangs is replaced by the spare
    // at once.
    if (answered_ && pipe_ != INVALID_HANDLE_VALUE && sparePipe_ == INVALID_HANDLE_VALUE) {
        StartProcess(sparePipe_, spareProcess_);
    }
    answered_ = false;
    const char queries[] = {kAskTotal, kAskFree, kAskTotal, kAskFree};
    static_assert(sizeof queries == kReadingQueries.size());
    // A helper that has ended is replaced once; without one, the queries run here.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pipe_ == INVALID_HANDLE_VALUE && !StartHelper()) {
            break;
        }
        if (Write(pipe_, queries, sizeof queries)) {
            outstanding_ = kReadingQueries.size();
            return;
        }
        EndHelper();
    }
    askedHere_ = true;
}

Win32Volume::Got Win32Volume::NextRecord(int64_t deadlineMs, VolumeWireAnswer& record) {
    for (;;) {
        if (inboxBytes_ >= sizeof record) {
            std::memcpy(&record, inbox_, sizeof record);
            inboxBytes_ -= sizeof record;
            std::memmove(inbox_, inbox_ + sizeof record, inboxBytes_);
            return Got::Record;
        }
        if (pipe_ == INVALID_HANDLE_VALUE) {
            return Got::Gone;
        }
        if (!reading_) {
            read_ = OVERLAPPED{};
            read_.hEvent = readDone_;
            ResetEvent(readDone_);
            if (!ReadFile(pipe_, inbox_ + inboxBytes_, sizeof inbox_ - inboxBytes_, nullptr, &read_) &&
                GetLastError() != ERROR_IO_PENDING) {
                return Got::Gone;
            }
            reading_ = true;
        }
        if (!WaitUntil(readDone_, deadlineMs)) {
            return Got::Nothing; // the read stays pending
        }
        DWORD got = 0;
        const BOOL ok = GetOverlappedResult(pipe_, &read_, &got, FALSE);
        reading_ = false;
        if (!ok) {
            return Got::Gone;
        }
        inboxBytes_ += got;
    }
}

bool Win32Volume::TakeReady(const VolumeWireAnswer& record) {
    if (record.Kind != kWireReady || record.Bytes != 0 || record.Error != 0) {
        return false;
    }
    ready_ = true;
    return true;
}

bool Win32Volume::AwaitReady(int64_t deadlineMs) {
    if (!FirstStartDone(deadlineMs)) {
        return false;
    }
    while (!ready_ && pipe_ != INVALID_HANDLE_VALUE) {
        VolumeWireAnswer record{};
        switch (NextRecord(deadlineMs, record)) {
        case Got::Nothing:
            return false;
        case Got::Gone:
            EndHelper(); // the reading's loss is Await's to tell
            return true;
        case Got::Record:
            if (!TakeReady(record)) {
                EndHelper();
                return true;
            }
            break;
        }
    }
    // Asked here, or by a helper that says it runs; or by none any more, which the
    // next Await tells.
    return true;
}

Awaited Win32Volume::Await(int64_t deadlineMs) {
    if (queued_) {
        if (!FirstStartDone(deadlineMs)) {
            return {Awaited::Kind::Pending, {}};
        }
        queued_ = false;
        AskReading();
    }
    if (askedHere_) {
        if (hereNext_ >= kReadingQueries.size()) {
            return {Awaited::Kind::Lost, {}};
        }
        const VolumeQueryKind kind = kReadingQueries[hereNext_++];
        return {Awaited::Kind::Answer,
                AnswerOf(QueryHere(kind, leftStartFolder_ ? RootOf(folder_).c_str() : nullptr))};
    }
    while (outstanding_ > 0) {
        VolumeWireAnswer record{};
        const Got got = NextRecord(deadlineMs, record);
        if (got == Got::Nothing) {
            return {Awaited::Kind::Pending, {}};
        }
        if (got == Got::Gone) {
            break;
        }
        if (!ready_) {
            if (!TakeReady(record)) {
                break;
            }
            continue;
        }
        // An answer is a byte count with no error, or -1 with the error; anything else
        // did not come from the helper this program started.
        const bool failed = record.Bytes == -1 && record.Error != 0;
        const bool counted = record.Bytes >= 0 && record.Error == 0;
        if (record.Kind != kWireAnswer || !(failed || counted)) {
            break;
        }
        answered_ = --outstanding_ == 0;
        return {Awaited::Kind::Answer, AnswerOf(Reading{record.Bytes, record.Error})};
    }
    EndHelper();
    return {Awaited::Kind::Lost, {}};
}

bool Win32Volume::WaitUntil(HANDLE object, int64_t deadlineMs) {
    const int64_t left = deadlineMs - NowMs();
    // A wait of INFINITE or more would never end.
    const int64_t ms = left < 0 ? 0 : left < INFINITE ? left : INFINITE - 1;
    return WaitForSingleObject(object, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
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
