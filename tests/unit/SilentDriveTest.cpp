// A drive that answers late or not at all, on the fake desktop's clock: the window
// goes on, every reading that completes is shown, the countdown waits for the drive,
// and a long silence is reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FakeShell.h"
#include "Spacelet.h"
#include "Unit1.h"

namespace spacelet {
namespace {

constexpr int64_t kForever = std::numeric_limits<int64_t>::max();
const std::string kSilenceReport = "error The current drive has not answered for 5 seconds.";

class SilentDriveTest : public ::testing::Test {
protected:
    void Run() { EXPECT_EQ(shell.Run(), 0); }

    // Captions, ticks, reports and the end, in order.
    std::vector<std::string> Story() const {
        return shell.Desk.Log.MatchingAny({"caption ", "tick ", "error ", "quit"});
    }

    std::vector<std::string> Captions() const { return shell.Desk.Log.Matching("caption "); }

    static std::vector<int64_t> ReportTimesOf(const fake::FakeShell& run) {
        std::vector<int64_t> out;
        for (const auto& message : run.App.Messages) {
            out.push_back(message.OpenedMs);
        }
        return out;
    }
    std::vector<int64_t> ReportTimes() const { return ReportTimesOf(shell); }

    fake::FakeShell shell;
};

TEST_F(SilentDriveTest, ADriveSilentFromTheStartIsAskedOnceAndReportedOnceAfterFiveSeconds) {
    shell.Volume.HangUntilMs = kForever;
    shell.Desk.At(12000, [](FormEvents& events) { events.ButtonClicked(); });
    Run();
    // Each pass waits a while for the first pass's reading, then ends without a
    // change; the pass that finds the drive silent for 5 s reports it.
    EXPECT_EQ(shell.Volume.Asks, 1);
    EXPECT_EQ(shell.Volume.Queries, 4);
    const std::vector<std::string> expected{
        "caption Spacelet", "tick 1000", "tick 2000", "tick 3000", "tick 4000",  "tick 5000",  kSilenceReport,
        "tick 6000",        "tick 7000", "tick 8000", "tick 9000", "tick 10000", "tick 11000", "quit",
    };
    EXPECT_EQ(Story(), expected);
    EXPECT_EQ(ReportTimes(), std::vector<int64_t>{5250});
    EXPECT_EQ(Countdown, 5);
    // Close is answered at once, although the query still hangs.
    EXPECT_EQ(shell.Desk.NowMs, 12000);
}

TEST_F(SilentDriveTest, ADiskThatSpinsUpForThreeSecondsShowsItsFiguresThenCountsDown) {
    shell.Volume.HangUntilMs = 3000;
    Run();
    const std::vector<std::string> expected{
        "caption Spacelet",
        "tick 1000",
        "tick 2000",
        "tick 3000",
        "caption Disk Space Available: 250MB / 999MB (5 Seconds)",
        "tick 4000",
        "caption Disk Space Available: 250MB / 999MB (4 Seconds)",
        "tick 5000",
        "caption Disk Space Available: 250MB / 999MB (3 Seconds)",
        "tick 6000",
        "caption Disk Space Available: 250MB / 999MB (2 Seconds)",
        "tick 7000",
        "caption Disk Space Available: 250MB / 999MB (1 Second)",
        "tick 8000",
        "caption Disk Space Available: 250MB / 999MB",
        "quit",
    };
    EXPECT_EQ(Story(), expected);
    // The late answers are dropped: the pass after them asks four queries of its own.
    EXPECT_EQ(shell.Volume.Asks, 1 + 6);
    EXPECT_EQ(shell.Volume.Queries, (1 + 6) * 4);
}

TEST_F(SilentDriveTest, ADriveThatStopsAnsweringMidRunFreezesTheCountAndIsReportedOnce) {
    shell.Volume.HangFromMs = 2000;
    shell.Volume.HangUntilMs = kForever;
    shell.Desk.At(15000, [](FormEvents& events) { events.CloseRequested(); });
    Run();
    const std::vector<std::string> expected{
        "caption Spacelet",
        "caption Disk Space Available: 250MB / 999MB (5 Seconds)",
        "tick 1000",
        "caption Disk Space Available: 250MB / 999MB (4 Seconds)",
        "tick 2000",
        "tick 3000",
        "tick 4000",
        "tick 5000",
        "tick 6000",
        kSilenceReport,
        "tick 7000",
        "tick 8000",
        "tick 9000",
        "tick 10000",
        "tick 11000",
        "tick 12000",
        "tick 13000",
        "tick 14000",
        "quit",
    };
    EXPECT_EQ(Story(), expected);
    // Five seconds after the last reading that completed, at 1 s.
    EXPECT_EQ(ReportTimes(), std::vector<int64_t>{6250});
    EXPECT_EQ(Countdown, 3);
    EXPECT_EQ(shell.Volume.Asks, 3);
    EXPECT_EQ(shell.Volume.Queries, 3 * 4);
}

TEST_F(SilentDriveTest, ADriveThatRecoversAfterTheReportCountsFromFiveAndASecondSilenceIsReportedAgain) {
    shell.Volume.HangUntilMs = 6500;
    shell.Desk.At(7500, [&](FormEvents&) {
        shell.Volume.HangFromMs = 7500;
        shell.Volume.HangUntilMs = kForever;
    });
    shell.Desk.At(14000, [](FormEvents& events) { events.ButtonClicked(); });
    Run();
    const std::vector<std::string> expected{
        "caption Spacelet",
        "tick 1000",
        "tick 2000",
        "tick 3000",
        "tick 4000",
        "tick 5000",
        kSilenceReport,
        "tick 6000",
        "tick 7000",
        "caption Disk Space Available: 250MB / 999MB (5 Seconds)",
        // asked at 8000, unanswered from then on: silent since the reading at 7000
        "tick 8000",
        "tick 9000",
        "tick 10000",
        "tick 11000",
        "tick 12000",
        kSilenceReport,
        "tick 13000",
        "quit",
    };
    EXPECT_EQ(Story(), expected);
    EXPECT_EQ(ReportTimes(), (std::vector<int64_t>{5250, 12250}));
}

// What a drive of each speed shows, and when the run ends: every reading that
// completes is shown (a pass or a few late when the drive is slow), so every drive that
// answers counts down to the end; only one that completes no reading for 5 s is
// reported.
TEST_F(SilentDriveTest, EveryDriveThatAnswersCountsDownToTheEnd) {
    constexpr int64_t kNever = -1;
    const struct {
        const char* drive;
        int64_t latencyMs, hangUntilMs;
        int64_t firstFiguresMs; // the pass with the "(5 Seconds)" caption: 0 at show time
        std::vector<int64_t> reportsMs;
        int64_t endMs; // the final caption
    } rows[] = {
        // The show-time pass waits up to a second, so the window shows the figures from
        // the start; the next reading is asked at once, for the first tick.
        {"100 ms a query", 100, 0, 0, {}, 5000},
        {"249 ms a query", 249, 0, 0, {}, 6000},
        // A reading that takes more than the show-time pass waits is kept and shown by
        // the next one.
        {"251 ms a query", 251, 0, 1000, {}, 6000},
        {"400 ms a query", 400, 0, 2000, {}, 12000},
        // A reading every 8 s: each silence of more than 5 s is reported once.
        {"2 s a query", 2000, 0, 8000, {5250, 13250, 21250, 29250, 37250, 45250}, 48000},
        {"hangs for 3 s, then answers at once", 0, 3000, 3000, {}, 8000},
        {"hangs for 7 s, then answers at once", 0, 7000, 7000, {5250}, 12000},
        {"hangs for good", 0, kForever, kNever, {5250}, kNever},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.drive);
        fake::FakeShell drive;
        drive.Volume.LatencyMs = row.latencyMs;
        drive.Volume.HangUntilMs = row.hangUntilMs;
        drive.App.LimitMs = 60'000;
        EXPECT_EQ(drive.Run(), 0);

        std::vector<std::string> figures;
        int64_t firstFiguresMs = kNever;
        int64_t endMs = kNever;
        int64_t now = 0;
        for (const std::string& line : drive.Desk.Log.Lines) {
            if (line.rfind("tick ", 0) == 0) {
                now = std::stoll(line.substr(5));
            }
            if (line.rfind("caption Disk Space", 0) == 0) {
                figures.push_back(line);
                if (line.find("(5 Seconds)") != std::string::npos && firstFiguresMs == kNever) {
                    firstFiguresMs = now;
                }
                if (line.back() == 'B') {
                    endMs = now;
                }
            }
        }
        EXPECT_EQ(firstFiguresMs, row.firstFiguresMs);
        EXPECT_EQ(ReportTimesOf(drive), row.reportsMs);
        EXPECT_EQ(endMs, row.endMs);
        if (row.endMs != kNever) {
            // All six captions, each with the true figures, and the run's end.
            EXPECT_EQ(figures.size(), 6u);
            for (const std::string& caption : figures) {
                EXPECT_EQ(caption.rfind("caption Disk Space Available: 250MB / 999MB", 0), 0u) << caption;
            }
            EXPECT_EQ(Countdown, -1);
        }
    }
}

// Which reading a pass shows when a late one has come in: a fresh one asked in the same
// pass, when the drive answers it within the pass, else the late one.
TEST_F(SilentDriveTest, ALateReadingStandsInOnlyForAFreshOneThatDoesNotCome) {
    const auto late = fake::KiB(1000 * 1024, 100 * 1024);  // the reading asked at show time
    const auto fresh = fake::KiB(1000 * 1024, 900 * 1024); // the ones asked later
    const struct {
        const char* drive;
        int64_t latencyMs, hangUntilMs;
        const char* firstFigures;
    } rows[] = {
        {"answers at once after a 3 s hang", 0, 3000, "Disk Space Available: 900MB / 1000MB (5 Seconds)"},
        {"stays slow", 400, 0, "Disk Space Available: 100MB / 1000MB (5 Seconds)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.drive);
        fake::FakeShell drive;
        drive.Volume.Readings = {late, late, fresh};
        drive.Volume.LatencyMs = row.latencyMs;
        drive.Volume.HangUntilMs = row.hangUntilMs;
        EXPECT_EQ(drive.Run(), 0);
        const std::vector<std::string> captions = drive.Desk.Log.Matching("caption Disk");
        ASSERT_FALSE(captions.empty());
        EXPECT_EQ(captions.front(), std::string("caption ") + row.firstFigures);
    }
}

// The helper process takes a while to start: the show-time pass waits for it, so the
// window shows its figures from the start; one that has not started within 2 s is not
// waited for any longer.
TEST_F(SilentDriveTest, TheShowTimePassWaitsForTheHelperToStart) {
    const struct {
        int64_t readyAtMs;
        bool figuresAtShow;
    } rows[] = {{0, true}, {520, true}, {1900, true}, {2100, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.readyAtMs);
        fake::FakeShell slowStart;
        slowStart.Volume.ReadyAtMs = row.readyAtMs;
        EXPECT_EQ(slowStart.Run(), 0);
        const std::vector<std::string>& lines = slowStart.Desk.Log.Lines;
        const auto visible = std::find(lines.begin(), lines.end(), "visible");
        const bool figures = std::find_if(lines.begin(), visible, [](const std::string& line) {
                                 return line.rfind("caption Disk Space", 0) == 0;
                             }) != visible;
        EXPECT_EQ(figures, row.figuresAtShow);
        EXPECT_TRUE(slowStart.App.Messages.empty());
        EXPECT_EQ(Countdown, -1);
    }
}

// A helper that goes away (killed, or ended on a drive it could not read) is replaced
// in the same pass; its lost answers are no failure to report, and no answer either.
TEST_F(SilentDriveTest, AHelperLostMidRunIsReplacedWithoutAReport) {
    shell.Desk.At(1500, [&](FormEvents&) { shell.Volume.LoseNextAsks = 1; });
    Run();
    EXPECT_TRUE(shell.App.Messages.empty());
    EXPECT_EQ(Captions().size(), 1u + 6u);
    EXPECT_EQ(Countdown, -1);
    EXPECT_TRUE(shell.Desk.Log.Contains("helper lost"));
}

TEST_F(SilentDriveTest, HelpersLostTimeAfterTimeAreSilenceAndReportedOnce) {
    shell.Volume.LoseNextAsks = 1'000;
    shell.Desk.At(12000, [](FormEvents& events) { events.ButtonClicked(); });
    Run();
    EXPECT_EQ(ReportTimes(), std::vector<int64_t>{5000});
    EXPECT_EQ(Captions().size(), 1u); // "Spacelet" only
}

TEST_F(SilentDriveTest, AFailedQueryIsReportedWithTheSystemsReason) {
    shell.Volume.Readings = {{-1, -1}};
    shell.App.LimitMs = 2500;
    Run();
    ASSERT_FALSE(shell.App.Messages.empty());
    EXPECT_EQ(shell.App.Messages[0].Text,
              "The size of the current drive cannot be read: Input/output error.");
    EXPECT_EQ(shell.App.Messages[0].OpenedMs, 0); // at once: a failure is no silence
}

} // namespace
} // namespace spacelet
