// The refresh pass runs once a second. Its own work, from the four volume queries to
// the caption handed to the window, should take under half a microsecond, so that the
// countdown's timing is the timer's alone. These measure the pass on a recording
// window over a real gauge (which keeps each text as the window would), and the
// measurement and rounding under it. On a busy machine compare builds side by side,
// in interleaved rounds, or count instructions under callgrind.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "BenchFixtures.h"
#include "report/DiskFigures.h"
#include "report/Refresh.h"

namespace {

using namespace spacelet;
using namespace spacelet::bench;

// One pass with the countdown at 5, as in the first second: every step runs and the
// caption carries a count.
void RefreshPass(benchmark::State& state) {
    const FixedLaunch launch(state.range(0) != 0);
    const RefreshSources sources{kFixedReading, launch};
    RecordingWindow window;
    for (auto _ : state) {
        int32_t countdown = 5;
        RefreshDisplay(sources, window, countdown);
        benchmark::DoNotOptimize(countdown);
        benchmark::DoNotOptimize(window.Caption.data());
    }
    state.SetLabel(window.Caption);
}
BENCHMARK(RefreshPass)->ArgName("used")->Arg(0)->Arg(1);

void MeasureDiskAlone(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(MeasureDisk(kFixedReading));
    }
}
BENCHMARK(MeasureDiskAlone);

void PercentagesOfRatioAlone(benchmark::State& state) {
    // Ratios of the kind a volume gives, so no single path is favoured.
    std::array<float, 64> ratios{};
    for (size_t i = 0; i < ratios.size(); ++i) {
        ratios[i] = FreeRatio(static_cast<int64_t>(i * 15731 + 1), 1022976);
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PercentagesOfRatio(ratios[next]));
        next = (next + 1) % ratios.size();
    }
}
BENCHMARK(PercentagesOfRatioAlone);

} // namespace

BENCHMARK_MAIN();
