// What the Linux program and its volume helper (spacelet-volume) say to each other on
// a stream socket: the program sends one byte per query, the helper one answer per
// byte, in order.
#pragma once

#include <cstdint>

namespace spacelet::gtk {

// The helper's file name, and its name among the processes.
constexpr const char* kVolumeHelperName = "spacelet-volume";

constexpr char kAskTotal = 'T'; // the volume's size
constexpr char kAskFree = 'F';  // the space free to the user

struct VolumeHelperAnswer {
    int64_t Bytes; // -1 when statvfs failed
    int32_t Error; // errno of a failed statvfs, else 0
    int32_t Unused;
};

} // namespace spacelet::gtk
