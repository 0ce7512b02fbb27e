/*
 * Runs refresh passes of the display and checks what they leave behind: gauge, label, colour,
 * caption, countdown and the order of the calls. A test hands RefreshDisplay a fixed volume
 * reading, a launch, a recording window and a countdown that the pass changes in place, then looks
 * at the window and the countdown. The setters forward to a real TGauge, so its own arithmetic
 * takes part in the results. The two colour ramps are also checked directly.
 */
#include "report/Refresh.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "forms/Gauge.h"
#include "report/Ramp.h"

namespace spacelet {
namespace {

// A window that keeps what the pass sets, over a real gauge, and records the order.
class RecordingWindow final : public RefreshTarget {
public:
    TGauge Gauge;
    std::string Label = "(label)";
    std::string Caption = "Spacelet";
    bool TimerRunning = true;
    bool Closed = false;
    std::vector<std::string> Calls;
    // What the window reports as the gauge's PercentDone instead of the gauge's own.
    std::optional<int32_t> ReportedPercentDone;

    void SetGaugeMaxValue(int32_t value) override {
        Calls.push_back("max");
        Gauge.SetMaxValue(value);
    }
    void SetGaugeProgress(int32_t value) override {
        Calls.push_back("progress");
        Gauge.SetProgress(value);
    }
    // A set ReportedPercentDone wins over the gauge, which lets a test feed in figures such as
    // 1234 or -5 whatever progress the pass has set.
    int32_t GaugePercentDone() const override { return ReportedPercentDone.value_or(Gauge.PercentDone()); }
    void SetGaugeForeColor(Rgb colour) override {
        Calls.push_back("colour");
        Gauge.SetForeColor(colour);
    }
    void SetLabelCaption(std::string_view text) override {
        Calls.push_back("label");
        Label = text;
    }
    void SetFormCaption(std::string_view text) override {
        // The entry carries the timer's state at this moment, so the log shows whether StopTimer
        // had already run when the caption was set.
        Calls.push_back(TimerRunning ? "caption (timer on)" : "caption (timer off)");
        Caption = text;
    }
    void StopTimer() override {
        Calls.push_back("stop");
        TimerRunning = false;
    }
    void CloseForm() override {
        Calls.push_back("close");
        Closed = true;
    }
};

// A reading whose two halves agree.
VolumeReading FixedVolume(int64_t total, int64_t free) {
    return {VolumeAnswer{total, {}}, VolumeAnswer{free, {}}, VolumeAnswer{total, {}}, VolumeAnswer{free, {}}};
}

// The file name is not among the used-view names, so the switch alone picks the view: true gives
// /u and the used figures, false an empty argument and the free ones.
class Launch final : public LaunchInfo {
public:
    explicit Launch(bool used) : used_(used) {}
    std::string FirstArgument() const override { return used_ ? "/u" : ""; }
    std::string ExecutableFileName() const override { return "Spacelet.exe"; }
    std::span<const std::string_view> UsedViewNames() const override { return kWindowsUsedViewNames; }

private:
    bool used_;
};

constexpr int64_t MiB = 1024 * 1024;

// The figures of the worked examples, as byte counts.
struct Volume {
    int64_t total, free;
};
// Used is 748.5 of 999, about 74.9 %, which rounds to 75. Both 250.5 and 748.5 are ties and go to
// the even neighbour in the caption, 250 and 748, so the two sizes do not add up to 999.
const Volume A{999 * MiB, 250 * MiB + MiB / 2}; // 250.5 free of 999: 25 %
const Volume B{500 * MiB, 130 * MiB};           // 26 %
const Volume C{500 * MiB, 50 * MiB};            // 10 %

// The rows pin the edges of the countdown. At 99 a caption is set and at 100 it is not; 1 takes
// the singular, and 0 drops the seconds and closes the window. At -1 the caption stays and the
// window is left open, yet the label and colour are refreshed and the count still drops by one.
TEST(RefreshDisplay, WorkedExamples) {
    const struct {
        Volume volume;
        bool used;
        int32_t countdown;
        std::string label;
        Rgb colour;
        std::string caption; // "" for unchanged
        int32_t after;
    } rows[] = {
        {A, false, 5, "25%", {255, 100, 0}, "Disk Space Available: 250MB / 999MB (5 Seconds)", 4},
        {A, true, 5, "75%", {255, 125, 0}, "Disk Space Used: 748MB / 999MB (5 Seconds)", 4},
        {A, false, 99, "25%", {255, 100, 0}, "Disk Space Available: 250MB / 999MB (99 Seconds)", 98},
        {A, false, 100, "25%", {255, 100, 0}, "", 99},
        {A, false, -1, "25%", {255, 100, 0}, "", -2},
        {B, false, 1, "26%", {255, 125, 0}, "Disk Space Available: 130MB / 500MB (1 Second)", 0},
        {B, true, 1, "74%", {255, 125, 0}, "Disk Space Used: 370MB / 500MB (1 Second)", 0},
        {B, true, 2, "74%", {255, 125, 0}, "Disk Space Used: 370MB / 500MB (2 Seconds)", 1},
        {C, false, 0, "10%", {255, 0, 0}, "Disk Space Available: 50MB / 500MB", -1},
        {C, true, 0, "90%", {255, 50, 0}, "Disk Space Used: 450MB / 500MB", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.caption << " at " << row.countdown);
        const VolumeReading volume = FixedVolume(row.volume.total, row.volume.free);
        const Launch launch(row.used);
        RecordingWindow window;
        int32_t countdown = row.countdown;
        RefreshDisplay({volume, launch}, window, countdown);
        EXPECT_EQ(window.Label, row.label);
        EXPECT_EQ(window.Gauge.ForeColor(), row.colour);
        EXPECT_EQ(window.Caption, row.caption.empty() ? "Spacelet" : row.caption);
        EXPECT_EQ(countdown, row.after);
        EXPECT_EQ(window.Closed, row.countdown == 0);
    }
}

TEST(RefreshDisplay, TheClosingPassStopsTheTimerBeforeTheCaptionAndClosesAfterIt) {
    const VolumeReading volume = FixedVolume(C.total, C.free);
    const Launch launch(false);
    RecordingWindow window;
    int32_t countdown = 0;
    RefreshDisplay({volume, launch}, window, countdown);
    const std::vector<std::string> expected{
        "max", "progress", "label", "colour", "stop", "caption (timer off)", "close"};
    EXPECT_EQ(window.Calls, expected);
}

TEST(RefreshDisplay, SetsTheMaximumBackTo100EveryPass) {
    const VolumeReading volume = FixedVolume(A.total, A.free);
    const Launch launch(true);
    RecordingWindow window;
    // With the maximum left at 50, a progress of 75 could not come out as 75 %, so the label
    // depends on the reset as well.
    window.Gauge.SetMaxValue(50);
    window.Gauge.SetProgress(50);
    int32_t countdown = 5;
    RefreshDisplay({volume, launch}, window, countdown);
    EXPECT_EQ(window.Gauge.MaxValue(), 100);
    EXPECT_EQ(window.Label, "75%");
}

TEST(RefreshDisplay, AFailedMeasurementChangesNothing) {
    const VolumeReading volume = FixedVolume(1023, 0); // under 1 KiB: no ratio
    const Launch launch(false);
    RecordingWindow window;
    int32_t countdown = 3;
    // The throw has to come before the first setter and before the decrement; the empty call log
    // and the count of 3 show both.
    EXPECT_THROW(RefreshDisplay({volume, launch}, window, countdown), MeasureError);
    EXPECT_EQ(countdown, 3);
    EXPECT_TRUE(window.Calls.empty());
    EXPECT_EQ(window.Caption, "Spacelet");
}

// One less than the minimum does not fit in an int32_t and signed overflow is undefined, so the
// count stays where it is.
TEST(RefreshDisplay, TheCountdownStopsAtTheInt32Minimum) {
    const VolumeReading volume = FixedVolume(A.total, A.free);
    const Launch launch(false);
    RecordingWindow window;
    int32_t countdown = std::numeric_limits<int32_t>::min();
    RefreshDisplay({volume, launch}, window, countdown);
    EXPECT_EQ(countdown, std::numeric_limits<int32_t>::min());
}

TEST(RefreshDisplay, PercentagesOutsideTheGaugeAreClampedBeforeTheLabel) {
    // More free than total: 200 % free is shown as the gauge's 100 %.
    const VolumeReading volume = FixedVolume(1000 * 1024, 2000 * 1024);
    RecordingWindow window;
    int32_t countdown = 5;
    RefreshDisplay({volume, Launch(false)}, window, countdown);
    EXPECT_EQ(window.Label, "100%");
    // This is the ramp's colour for 100. A figure above 100 would give {0, 0, 156}, as 101 does in
    // the ramp table, so the clamp comes before the colour too.
    EXPECT_EQ(window.Gauge.ForeColor(), (Rgb{0, 255, 0}));
    RefreshDisplay({volume, Launch(true)}, window, countdown); // -100 % used
    EXPECT_EQ(window.Label, "0%");
}

// The cut is made on the decimal text, before the percent sign is added, and a minus sign counts
// as a character: 1234 becomes 123, -123 becomes -12, while 100 just fits.
TEST(RefreshDisplay, TheLabelKeepsTheFirstThreeCharactersOfPercentDone) {
    const struct {
        int32_t percentDone;
        std::string label;
    } rows[] = {{0, "0%"}, {100, "100%"}, {1234, "123%"}, {-5, "-5%"}, {-123, "-12%"}};
    const VolumeReading volume = FixedVolume(A.total, A.free);
    for (const auto& row : rows) {
        RecordingWindow window;
        window.ReportedPercentDone = row.percentDone;
        int32_t countdown = 5;
        RefreshDisplay({volume, Launch(false)}, window, countdown);
        EXPECT_EQ(window.Label, row.label) << row.percentDone;
    }
}

// At a given percentage the two ramps swap red and green, so 25 gives {100, 255, 0} used and {255,
// 100, 0} free. Pairs of rows such as 10 and 11, 45 and 46 or 90 and 91 sit on both sides of a
// band's edge. Below 0 and above 100 both ramps give the same {0, 0, 156}.
TEST(Ramps, BandsAndBounds) {
    const struct {
        int32_t percent;
        Rgb used, free;
    } rows[] = {
        {0, {0, 255, 0}, {255, 0, 0}},      {10, {0, 255, 0}, {255, 0, 0}},
        {11, {50, 255, 0}, {255, 50, 0}},   {15, {50, 255, 0}, {255, 50, 0}},
        {16, {75, 255, 0}, {255, 75, 0}},   {25, {100, 255, 0}, {255, 100, 0}},
        {26, {125, 255, 0}, {255, 125, 0}}, {35, {150, 255, 0}, {255, 150, 0}},
        {40, {175, 255, 0}, {255, 175, 0}}, {45, {200, 255, 0}, {255, 200, 0}},
        {46, {255, 255, 0}, {255, 255, 0}}, {55, {255, 255, 0}, {255, 255, 0}},
        {56, {255, 200, 0}, {200, 255, 0}}, {61, {255, 175, 0}, {175, 255, 0}},
        {70, {255, 150, 0}, {150, 255, 0}}, {75, {255, 125, 0}, {125, 255, 0}},
        {80, {255, 100, 0}, {100, 255, 0}}, {85, {255, 75, 0}, {75, 255, 0}},
        {90, {255, 50, 0}, {50, 255, 0}},   {91, {255, 0, 0}, {0, 255, 0}},
        {100, {255, 0, 0}, {0, 255, 0}},    {-1, {0, 0, 156}, {0, 0, 156}},
        {101, {0, 0, 156}, {0, 0, 156}},    {std::numeric_limits<int32_t>::min(), {0, 0, 156}, {0, 0, 156}},
    };
    // The ramps are not mirror images: 10 % free is not 90 % used (rows 10 and 90), nor
    // 45 % free 55 % used.
    for (const auto& row : rows) {
        EXPECT_EQ(UsedRamp(row.percent), row.used) << row.percent;
        EXPECT_EQ(FreeRamp(row.percent), row.free) << row.percent;
    }
}

// Ties tell the roundings apart: 2.5 shown as 2 rules out rounding halves up, 1.5 shown as 2 rules
// out cutting off the fraction, and -3.5 becomes -4, its even neighbour.
TEST(RefreshDisplay, CaptionSizesAreShownTiesToEven) {
    const struct {
        Volume volume;
        int32_t countdown;
        std::string caption;
    } rows[] = {
        {{5 * MiB / 2, 3 * MiB / 2}, 3, "Disk Space Available: 2MB / 2MB (3 Seconds)"}, // 1.5 of 2.5
        {{5 * MiB / 2, -7 * MiB / 2}, 0, "Disk Space Available: -4MB / 2MB"},           // -3.5 of 2.5
    };
    for (const auto& row : rows) {
        const VolumeReading volume = FixedVolume(row.volume.total, row.volume.free);
        RecordingWindow window;
        int32_t countdown = row.countdown;
        RefreshDisplay({volume, Launch(false)}, window, countdown);
        EXPECT_EQ(window.Caption, row.caption);
    }
}

} // namespace
} // namespace spacelet
