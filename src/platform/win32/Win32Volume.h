// The size of the volume that holds the current directory, from kernel32.
#pragma once

#include <windows.h>

#include "report/DiskFigures.h"

namespace spacelet::win32 {

class Win32Volume final : public VolumeQuery {
public:
    // Looks GetDiskFreeSpaceExA up once, as the program starts.
    Win32Volume();

    // One query of the current directory's volume: its total bytes, -1 on failure.
    int64_t TotalBytes() override;
    // One query: the bytes available to the calling user, -1 on failure.
    int64_t FreeBytes() override;

private:
    struct Reading {
        bool Ok = false;
        uint64_t Free = 0;
        uint64_t Total = 0;
    };
    Reading Query() const;

    using GetDiskFreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    GetDiskFreeSpaceExFn getDiskFreeSpaceEx_;
};

} // namespace spacelet::win32
