// What the Linux program and its volume helper (spacelet-volume) say to each other on
// a stream socket: the program sends one byte per query, the helper one answer per
// byte, in order. The queries of a refresh pass go in one write; the helper answers
// them together in one write when the drive answers at once, and each as it comes when
// the drive is slow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spacelet::gtk {

// The helper's file name, and its name among the processes.
constexpr const char* kVolumeHelperName = "spacelet-volume";

constexpr char kAskTotal = 'T'; // the volume's size
constexpr char kAskFree = 'F';  // the space free to the user

// How many answers the program takes in one read: a refresh pass's.
constexpr size_t kVolumeAnswersAtOnce = 4;

struct VolumeHelperAnswer {
    int64_t Bytes; // -1 when statvfs failed
    int32_t Error; // errno of a failed statvfs, else 0
    int32_t Unused;
};

} // namespace spacelet::gtk
