// The volume query on POSIX: statvfs of the current directory.
#pragma once

#include <cstdint>

#include "report/DiskFigures.h"

namespace spacelet::gtk {

class Volume final : public VolumeQuery {
public:
    // f_blocks x f_frsize of ".", saturated to int64; -1 when statvfs fails.
    int64_t TotalBytes() override;
    // f_bavail x f_frsize of ".": what this user may still write, root's reserve left
    // out; saturated to int64; -1 when statvfs fails.
    int64_t FreeBytes() override;
};

} // namespace spacelet::gtk
