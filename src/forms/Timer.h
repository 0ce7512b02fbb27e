// The non-visual timer.
#pragma once

#include "base/Error.h"
#include <cstdint>

#include "shell/Devices.h"

namespace spacelet {

// Starting a timer when the platform has none left.
class TimerUnavailable : public Error {
public:
    TimerUnavailable() : Error("Not enough timers available") {}
};

class TTimer {
public:
    explicit TTimer(TimerDevice& device) : device_(device) {}

    uint32_t Interval = 1000;

    bool Enabled() const { return enabled_; }
    // Nothing happens when the value is unchanged. True starts the ticks, the first a
    // full Interval later; when the platform has no timer left it throws
    // TimerUnavailable, and Enabled reads true although no ticks come.
    void SetEnabled(bool enabled);

private:
    TimerDevice& device_;
    bool enabled_ = false;
};

} // namespace spacelet
