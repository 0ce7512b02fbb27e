// What a program and its volume helper say to each other over a byte stream (a socket
// on Linux, a pipe on Windows): the program writes one byte per query, the helper
// answers each with one record, in order. A reading's four queries go in one write;
// the helper answers them together in one write when the drive answers at once, and
// each as it comes when the drive is slow. A helper that must say it runs before any
// query is asked (on Windows, where a process takes a while to start) first writes one
// record whose Kind is kWireReady.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spacelet {

inline constexpr char kAskTotal = 'T'; // the volume's size
inline constexpr char kAskFree = 'F';  // the space free to the user

// The Kind of an answer record, and of the record that says the helper runs.
inline constexpr uint32_t kWireAnswer = 0;
inline constexpr uint32_t kWireReady = 1;

// One record, little-endian on both platforms that run the program.
struct VolumeWireAnswer {
    int64_t Bytes;  // -1 when the query failed
    uint32_t Error; // the system's error code of a failed query (errno, GetLastError), else 0
    uint32_t Kind;  // kWireAnswer, or kWireReady
};
static_assert(sizeof(VolumeWireAnswer) == 16);
static_assert(offsetof(VolumeWireAnswer, Bytes) == 0);
static_assert(offsetof(VolumeWireAnswer, Error) == 8);
static_assert(offsetof(VolumeWireAnswer, Kind) == 12);

// The most queries a helper reads at once: a reading's.
inline constexpr size_t kWireQueriesAtOnce = 4;

} // namespace spacelet
