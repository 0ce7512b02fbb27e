// What the benchmarks of the refresh pass share: a volume that always gives the same
// reading, a fixed launch, and a window that keeps what the pass gives it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "forms/Gauge.h"
#include "report/DiskFigures.h"
#include "report/Refresh.h"
#include "report/ViewChoice.h"

namespace spacelet::bench {

// 999 MiB with 250.5 MiB free (the fake shell's default reading), in both halves.
inline const VolumeReading kFixedReading{
    VolumeAnswer{999LL << 20, {}}, VolumeAnswer{(250LL << 20) + (1LL << 19), {}},
    VolumeAnswer{999LL << 20, {}}, VolumeAnswer{(250LL << 20) + (1LL << 19), {}}};

class FixedLaunch final : public LaunchInfo {
public:
    explicit FixedLaunch(bool used) : argument_(used ? "/u" : "") {}
    std::string FirstArgument() const override { return argument_; }
    std::string ExecutableFileName() const override { return "Spacelet.exe"; }
    std::span<const std::string_view> UsedViewNames() const override { return kWindowsUsedViewNames; }

private:
    std::string argument_;
};

// Keeps what the pass gives it, as the window would, with the gauge's own rules.
class RecordingWindow final : public RefreshTarget {
public:
    TGauge Gauge{[this] { ++Repaints; }};
    std::string Label;
    std::string Caption;
    bool TimerStopped = false;
    bool Closed = false;
    int64_t Repaints = 0;

    void SetGaugeMaxValue(int32_t value) override { Gauge.SetMaxValue(value); }
    void SetGaugeProgress(int32_t value) override { Gauge.SetProgress(value); }
    int32_t GaugePercentDone() const override { return Gauge.PercentDone(); }
    void SetGaugeForeColor(Rgb colour) override { Gauge.SetForeColor(colour); }
    void SetLabelCaption(std::string_view text) override { Label.assign(text); }
    void SetFormCaption(std::string_view text) override { Caption.assign(text); }
    void StopTimer() override { TimerStopped = true; }
    void CloseForm() override { Closed = true; }
};

} // namespace spacelet::bench
