// A drive that answers late or not at all, on the fake desktop's clock: the window
// goes on, the countdown waits for the drive, and a long silence is reported once.
#include <gtest/gtest.h>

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
    void SetUp() override {
        Countdown = 0;
        FormLeft = 0;
    }

    void Run() {
        ProgramPlatform program = shell.Program();
        EXPECT_EQ(RunSpacelet(program), 0);
    }

    // Captions, ticks, reports and the end, in order.
    std::vector<std::string> Story() const {
        std::vector<std::string> out;
        for (const std::string& line : shell.Desk.Log.Lines) {
            for (const char* prefix : {"caption ", "tick ", "error ", "quit"}) {
                if (line.rfind(prefix, 0) == 0) {
                    out.push_back(line);
                }
            }
        }
        return out;
    }

    std::vector<std::string> Captions() const { return shell.Desk.Log.Matching("caption "); }

    std::vector<int64_t> ReportTimes() const {
        std::vector<int64_t> out;
        for (const auto& message : shell.App.Messages) {
            out.push_back(message.OpenedMs);
        }
        return out;
    }

    fake::FakeShell shell;
};

TEST_F(SilentDriveTest, ADriveSilentFromTheStartIsAskedOnceAndReportedOnceAfterFiveSeconds) {
    shell.Volume.HangUntilMs = kForever;
    shell.Desk.At(12000, [](FormEvents& events) { events.ButtonClicked(); });
    Run();
    // Each pass waits a quarter of a second for the first pass's queries, then ends
    // without a change; the pass that finds the drive silent for 5 s reports it.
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
        "tick 7000",
        kSilenceReport,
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
    EXPECT_EQ(ReportTimes(), std::vector<int64_t>{7250});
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
        // asked at 8000, unanswered from then on
        "tick 8000",
        "tick 9000",
        "tick 10000",
        "tick 11000",
        "tick 12000",
        "tick 13000",
        kSilenceReport,
        "quit",
    };
    EXPECT_EQ(Story(), expected);
    EXPECT_EQ(ReportTimes(), (std::vector<int64_t>{5250, 13250}));
}

TEST_F(SilentDriveTest, ASlowDriveThatAnswersEachQueryWithinAQuarterSecondIsShown) {
    for (const int64_t latency : {60, 120, 240}) {
        SCOPED_TRACE(latency);
        fake::FakeShell slow;
        slow.Volume.LatencyMs = latency;
        Countdown = 0;
        ProgramPlatform program = slow.Program();
        EXPECT_EQ(RunSpacelet(program), 0);
        EXPECT_EQ(slow.Desk.Log.Matching("caption Disk Space Available: 250MB / 999MB").size(), 6u);
        EXPECT_TRUE(slow.App.Messages.empty());
        EXPECT_EQ(Countdown, -1);
    }
}

TEST_F(SilentDriveTest, AnAnswerLaterThanAQuarterSecondEndsThePassUnchanged) {
    shell.Volume.LatencyMs = 260;
    shell.App.LimitMs = 7000;
    Run();
    EXPECT_EQ(Captions().size(), 1u);        // "Spacelet" only
    EXPECT_TRUE(shell.App.Messages.empty()); // it answers, late: no silence to report
    EXPECT_EQ(Countdown, 5);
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

// The pass's queries go in one exchange when they come in the pass's order; a query
// out of that order is asked alone, after the answers asked ahead have come and been
// dropped, so that no answer is taken for a question it does not answer.
TEST(BoundedVolumeOrder, AQueryOutOfThePassOrderIsAskedAlone) {
    fake::World world;
    fake::FakeVolume drive(world);
    drive.Readings = {{1000, 100}, {2000, 200}, {3000, 300}, {4000, 400}};
    BoundedVolume volume(drive);

    volume.BeginPass();
    EXPECT_EQ(volume.TotalBytes(), 1000); // the pass's four asked: readings 1 and 2
    EXPECT_EQ(volume.TotalBytes(), 3000); // the third reading's total, asked alone
    EXPECT_EQ(volume.FreeBytes(), 300);
    EXPECT_EQ(drive.Asks, 3);
    EXPECT_EQ(drive.Queries, 6);

    volume.BeginPass();
    EXPECT_EQ(volume.TotalBytes(), 4000);
    EXPECT_EQ(volume.FreeBytes(), 400);
    EXPECT_EQ(volume.TotalBytes(), 4000);
    EXPECT_EQ(volume.FreeBytes(), 400);
    EXPECT_EQ(drive.Asks, 4);
    EXPECT_EQ(drive.Queries, 10);
}

} // namespace
} // namespace spacelet
