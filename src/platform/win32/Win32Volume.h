// The size of the volume that holds the folder the program was started in, from
// kernel32, asked of a helper process (this program started in its helper mode). On a
// dead network share GetDiskFreeSpaceEx blocks for the network's timeout, and a thread
// blocked in the system keeps the process alive just as it does on Linux (under Wine
// literally so: the call is a Unix statfs), so a worker thread could not let the
// program end.
//
// The program itself does not stay in that folder once its helper runs: under Wine a
// library asked for by name after start (by one that another program's hook, an input
// method or a screen reader brings in) is looked for in the current directory as well,
// and that look blocks on a drive that does not answer, on whatever thread makes it:
// the window's. So the program works from the system folder. Every helper starts
// there too, so that starting one never touches the drive (CreateProcess checks the
// folder it is given), and moves to the start folder itself, in its own process.
//
// Only where no helper can be started at all (the older non-NT platform has no named
// pipes; the system gives no more processes) are the queries asked in the program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "shell/VolumeChannel.h"
#include "shell/VolumeWire.h"

namespace spacelet::win32 {

// True when this process was started by Win32Volume as its helper: a variable of its
// environment says so and its standard input is a pipe. No command-line argument can
// make a program a user started into a helper.
bool IsVolumeHelper();

// The helper's loop: says it runs, enters the folder the program names, then answers
// the queries that arrive on its standard input until the program goes away. Returns
// the exit code.
int RunVolumeHelper();

class Win32Volume final : public VolumeChannel {
public:
    // Reads the start folder and the program's own path (in UTF-16), leaves the start
    // folder for the system folder and starts the helper on a thread of its own, so that
    // its start overlaps the window's creation. Without a helper the program goes back
    // to where it was started and asks there.
    Win32Volume();
    // Ends the helper: one stuck in the system on a hung drive would otherwise outlive
    // the program.
    ~Win32Volume() override;
    Win32Volume(const Win32Volume&) = delete;
    Win32Volume& operator=(const Win32Volume&) = delete;

    // Writes the four queries to the helper, starting a new one (in the system folder)
    // when the last has ended; asks them here only when no helper can be started.
    void AskReading() override;
    bool AwaitReady(int64_t deadlineMs) override;
    Awaited Await(int64_t deadlineMs) override;
    int64_t NowMs() override;

private:
    // What came from the helper: a whole record, nothing yet, or the end of it.
    enum class Got { Record, Nothing, Gone };

    // Whether a helper can be started at all: the folders, the program's path and the
    // events it is waited for with are known.
    bool CanStart() const;
    // Starts a helper process in the system folder and names the start folder to it.
    bool StartProcess(HANDLE& pipe, HANDLE& process);
    // Starts the helper on a new pipe's two ends, OURS and THEIRS, and names the start
    // folder to it; both ends are the helper's to keep or close.
    bool Launch(HANDLE ours, HANDLE theirs, HANDLE& pipe, HANDLE& process);
    // The first helper's start, run on its own thread (SELF is the channel).
    static DWORD WINAPI StartFirst(void* self);
    // True once the first helper's start has ended, which is waited for until the
    // deadline; the window's thread takes its outcome here.
    bool FirstStartDone(int64_t deadlineMs);
    // A helper to ask: the spare, or a new one.
    bool StartHelper();
    // Ends a helper and closes its pipe.
    static void End(HANDLE& pipe, HANDLE& process);
    void EndHelper();
    // Writes to a helper; false when the pipe does not take it at once.
    bool Write(HANDLE pipe, const void* from, DWORD size);
    Got NextRecord(int64_t deadlineMs, VolumeWireAnswer& record);
    // Waits for OBJECT until the clock reads deadlineMs; true once it is signalled.
    bool WaitUntil(HANDLE object, int64_t deadlineMs);
    // A record that is not what the helper may say ends it: false.
    bool TakeReady(const VolumeWireAnswer& record);

    std::wstring folder_;  // the start folder, empty when the system cannot give it in UTF-16
    std::wstring program_; // this program's path
    std::wstring system_;  // the system folder
    bool leftStartFolder_ = false;
    // The thread that starts the first helper; until it has ended, only it touches the
    // helper's pipe and process.
    HANDLE starter_ = nullptr;
    HANDLE starterRuns_ = nullptr;            // set once the starter runs
    HANDLE firstOurs_ = INVALID_HANDLE_VALUE; // the first helper's pipe, made beforehand
    HANDLE firstTheirs_ = INVALID_HANDLE_VALUE;
    bool firstStartPending_ = true;
    // A reading asked while the first helper was being started, to be written to it.
    bool queued_ = false;

    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE process_ = nullptr;
    // A second helper, started and told the folder, that takes over when the one asked
    // is lost; its first record is read once it does.
    HANDLE sparePipe_ = INVALID_HANDLE_VALUE;
    HANDLE spareProcess_ = nullptr;
    // The last reading asked was answered in full: the drive answers.
    bool answered_ = false;
    HANDLE readDone_ = nullptr;
    HANDLE writeDone_ = nullptr;
    OVERLAPPED read_{};
    bool reading_ = false;
    bool ready_ = false;
    // What the helper has written and no Await has taken yet: a reading's answers at
    // most, and the record that says it runs.
    unsigned char inbox_[(kReadingQueries.size() + 1) * sizeof(VolumeWireAnswer)]{};
    DWORD inboxBytes_ = 0;
    // Answers still to come from the helper.
    size_t outstanding_ = 0;
    // The reading asked here, without a helper, and how many of its queries have been.
    bool askedHere_ = false;
    size_t hereNext_ = 0;
};

} // namespace spacelet::win32
