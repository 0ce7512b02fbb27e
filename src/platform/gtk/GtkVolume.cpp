#include "GtkVolume.h"

#include <sys/statvfs.h>

#include <limits>

namespace spacelet::gtk {

namespace {

// blocks x blockSize in bytes, saturated to int64.
int64_t Bytes(uint64_t blocks, uint64_t blockSize) {
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (blockSize != 0 && blocks > kMax / blockSize) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(blocks * blockSize);
}

} // namespace

int64_t Volume::TotalBytes() {
    struct statvfs s {};
    if (statvfs(".", &s) != 0) {
        return -1;
    }
    return Bytes(s.f_blocks, s.f_frsize);
}

int64_t Volume::FreeBytes() {
    struct statvfs s {};
    if (statvfs(".", &s) != 0) {
        return -1;
    }
    return Bytes(s.f_bavail, s.f_frsize);
}

} // namespace spacelet::gtk
