#include "Win32Volume.h"

#include <windows.h>

#include <limits>

#include "Win32ProcAddress.h"

namespace spacelet::win32 {

namespace {

// The counts are unsigned 64-bit; one beyond the signed range (16 EiB, not a volume
// anyone has) is reported as the largest signed count rather than as a negative one.
int64_t Clamped(uint64_t bytes) {
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(bytes > kMax ? kMax : bytes);
}

} // namespace

Win32Volume::Win32Volume()
    : getDiskFreeSpaceEx_(ProcAs<GetDiskFreeSpaceExFn>(
          GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA"))) {}

Win32Volume::Reading Win32Volume::Query() const {
    Reading reading;
    if (getDiskFreeSpaceEx_ != nullptr) {
        // A null directory is the root of the current directory's volume; the volume's
        // own free count (all users) is not asked for.
        ULARGE_INTEGER available{};
        ULARGE_INTEGER total{};
        if (getDiskFreeSpaceEx_(nullptr, &available, &total, nullptr)) {
            reading = {true, available.QuadPart, total.QuadPart};
        }
        return reading;
    }
    // Systems before the Ex form: clusters, with the cluster size as a 32-bit product.
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    if (GetDiskFreeSpaceA(nullptr, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
        const uint32_t clusterBytes = uint32_t{sectorsPerCluster} * uint32_t{bytesPerSector};
        reading = {true, uint64_t{clusterBytes} * freeClusters, uint64_t{clusterBytes} * totalClusters};
    }
    return reading;
}

int64_t Win32Volume::TotalBytes() {
    const Reading reading = Query();
    return reading.Ok ? Clamped(reading.Total) : -1;
}

int64_t Win32Volume::FreeBytes() {
    const Reading reading = Query();
    return reading.Ok ? Clamped(reading.Free) : -1;
}

} // namespace spacelet::win32
