// The size of the volume that holds the folder the program was started in, from
// kernel32, asked of a helper process (this program started in its helper mode). On a
// dead network share GetDiskFreeSpaceExA blocks for the network's timeout, and a thread
// blocked in the system keeps the process alive just as it does on Linux (under Wine
// literally so: the call is a Unix statfs), so a worker thread could not let the
// program end. Where named pipes are missing (the older non-NT platform) the query
// runs in the program.
//
// The program itself does not stay in that folder: under Wine a library asked for by
// name after start (by one that another program's hook, an input method or a screen
// reader brings in) is looked for in the current directory as well, and that look
// blocks on a drive that does not answer, on whatever thread makes it: the window's.
// So the program works from the system folder, and the helper runs in the first one.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>

#include "report/BoundedVolume.h"

namespace spacelet::win32 {

// True when this process was started by Win32Volume as its helper: a variable of its
// environment says so. No command-line argument can make a program a user started
// into a helper.
bool IsVolumeHelper();

// The helper's loop: answers the queries that arrive on its standard input until the
// program goes away. Returns the exit code.
int RunVolumeHelper();

// Moves the program's current directory to the system folder and returns the one it
// had, whose drive the program reports. Empty when it cannot be read: the current
// directory then stays where it is and is the one asked about.
std::string LeaveStartFolder();

class Win32Volume final : public VolumeChannel {
public:
    // Asks about the volume that holds FOLDER (the current directory's when empty);
    // looks GetDiskFreeSpaceExA up once, as the program starts.
    explicit Win32Volume(std::string folder);
    // Closes the helper's pipe and never waits for the helper: one stuck in the system
    // is left to it, and ends by itself once the call returns and finds no program.
    ~Win32Volume() override;
    Win32Volume(const Win32Volume&) = delete;
    Win32Volume& operator=(const Win32Volume&) = delete;

    // Writes the queries to the helper at once; without one, asks them here.
    void Ask(std::span<const VolumeQueryKind> kinds) override;
    std::optional<VolumeAnswer> Await(int64_t deadlineMs) override;
    int64_t NowMs() override;

private:
    bool Start();
    void Drop();
    bool BeginRead();
    // The helper is gone: the answers still to come from it are failures.
    void LoseOutstanding();

    std::string folder_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE readDone_ = nullptr;
    OVERLAPPED read_{};
    bool reading_ = false;
    unsigned char answer_[16]{};
    DWORD got_ = 0;
    // Answers still to come from the helper, and those lost with it.
    size_t outstanding_ = 0;
    size_t lost_ = 0;
    // The queries to be asked here, without a helper ('T' or 'F' each), and how many
    // of them have been.
    std::string here_;
    size_t hereNext_ = 0;
};

} // namespace spacelet::win32
