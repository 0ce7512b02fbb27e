// The refresh pass: one fresh measurement turned into everything the window shows,
// and the countdown that ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "report/DiskFigures.h"
#include "report/ViewChoice.h"

namespace spacelet {

// The window operations the pass performs, and nothing else of the window.
class RefreshTarget {
public:
    virtual ~RefreshTarget() = default;
    // Gauge1.MaxValue := value (a Progress above it is lowered to it).
    virtual void SetGaugeMaxValue(int32_t value) = 0;
    // Gauge1.Progress := value, clamped to the gauge's range.
    virtual void SetGaugeProgress(int32_t value) = 0;
    // Gauge1.PercentDone, after the clamp.
    virtual int32_t GaugePercentDone() const = 0;
    // Gauge1.ForeColor := colour (the filled part).
    virtual void SetGaugeForeColor(Rgb colour) = 0;
    // Label1.Caption := text.
    virtual void SetLabelCaption(std::string_view text) = 0;
    // Form1.Caption := text.
    virtual void SetFormCaption(std::string_view text) = 0;
    // Timer1.Enabled := false.
    virtual void StopTimer() = 0;
    // Close Form1; returns at once, the pass goes on.
    virtual void CloseForm() = 0;
};

// What the pass needs of the platform: a fresh reading of the drive and how the
// program was started.
struct RefreshSources {
    const VolumeReading& Reading;
    const LaunchInfo& Launch;
};

// One refresh pass. A failed measurement throws MeasureError before anything on the
// window or the countdown changes. Otherwise the countdown is lowered by one after
// the caption step, also in the pass that closes the window; it stops at INT32_MIN
// rather than wrapping round.
void RefreshDisplay(const RefreshSources& sources, RefreshTarget& window, int32_t& countdown);

} // namespace spacelet
