/*
 * Starts and stops the device's ticks, reading Interval only when a start is requested.
 */
#include "forms/Timer.h"

namespace spacelet {

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (!enabled) {
        device_.Stop();
    } else if (!device_.Start(Interval)) {
        throw TimerUnavailable();
    }
}

} // namespace spacelet
