// One query of the current directory's volume with statvfs, as the volume helper asks
// it and as the program asks it itself where no helper can be started.
#pragma once

#include <errno.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <limits>

#include "shell/VolumeWire.h"

namespace spacelet::gtk {

// The helper's file name, and its name among the processes.
inline constexpr const char* kVolumeHelperName = "spacelet-volume";

// The answer to query `kind` (kAskTotal or kAskFree): f_blocks or f_bavail (the space
// free to the user) times f_frsize, saturated to int64; -1 and errno when statvfs fails.
inline VolumeWireAnswer QueryVolume(char kind) {
    struct statvfs s {};
    if (statvfs(".", &s) != 0) {
        return {-1, static_cast<uint32_t>(errno), kWireAnswer};
    }
    const uint64_t blocks = kind == kAskTotal ? s.f_blocks : s.f_bavail;
    const uint64_t blockSize = s.f_frsize;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (blockSize != 0 && blocks > kMax / blockSize) {
        return {std::numeric_limits<int64_t>::max(), 0, kWireAnswer};
    }
    return {static_cast<int64_t>(blocks * blockSize), 0, kWireAnswer};
}

} // namespace spacelet::gtk
