/*
 * Runs the program against a fake shell and checks what it shows, logs and leaves behind. Tests
 * that need time to pass schedule input with Desk.At before calling Run, then read the log, the
 * clock and the messages. The others build a TApplication and a TForm1 on the fakes and call the
 * form directly, so no tick comes between their steps. Countdown and FormLeft live outside the
 * form and have to be reset between tests. The expected numbers follow from one rule: a successful
 * pass shows the count and then lowers it by one.
 */
#include "Unit1.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FakeShell.h"
#include "Spacelet.h"

namespace spacelet {
namespace {

using fake::FakeShell;

// gtest builds a new fixture object for each test, so the shell's log, clock and devices start
// afresh, while the two globals keep their values until SetUp clears them.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A full run leaves -1 here and a run ended by the close button can leave 3; without the
        // reset, that would carry over into the next test of the process.
        Countdown = 0;
        FormLeft = 0;
    }

    // Runs the whole program on the fake desktop; returns the exit code.
    int Run() { return shell.Run(); }

    std::vector<std::string> Captions() const { return shell.Desk.Log.Matching("caption "); }
    // The time of each caption change, by the tick lines before it.
    std::vector<std::string> CaptionsAndTicks() const {
        // Asking for both kinds at once keeps them in log order, which is what ties a caption to
        // the tick that caused it.
        return shell.Desk.Log.MatchingAny({"caption ", "tick "});
    }

    FakeShell shell;
};

// The first pass runs at 0 ms as the window is shown and the other five on the ticks at 1000 to
// 5000, so six passes take five seconds. They show 5, 4, 3, 2, 1 and then 0, which has no
// bracketed part, and the last decrement leaves -1.
TEST_F(FormTest, ANormalRunCountsDownFromFiveAndEndsAfterSixPasses) {
    EXPECT_EQ(Run(), 0);
    const std::vector<std::string> expected{
        "caption Spacelet", "caption Disk Space Available: 250MB / 999MB (5 Seconds)",
        "tick 1000",        "caption Disk Space Available: 250MB / 999MB (4 Seconds)",
        "tick 2000",        "caption Disk Space Available: 250MB / 999MB (3 Seconds)",
        "tick 3000",        "caption Disk Space Available: 250MB / 999MB (2 Seconds)",
        "tick 4000",        "caption Disk Space Available: 250MB / 999MB (1 Second)",
        "tick 5000",        "caption Disk Space Available: 250MB / 999MB",
    };
    EXPECT_EQ(CaptionsAndTicks(), expected);
    EXPECT_EQ(Countdown, -1);
    EXPECT_EQ(shell.Desk.NowMs, 5000);
    // Each pass asks its four queries in one exchange.
    EXPECT_EQ(shell.Volume.Asks, 6);
    EXPECT_EQ(shell.Volume.Queries, 6 * 4);
    EXPECT_EQ(shell.App.Title, "Spacelet");
    // The closing pass: timer off, final caption, quit.
    const auto& lines = shell.Desk.Log.Lines;
    // Guards the subtractions below: size() is unsigned, so with a shorter log they would wrap to
    // a huge index.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "timer stop");
    EXPECT_EQ(lines[lines.size() - 2], "caption Disk Space Available: 250MB / 999MB");
    EXPECT_EQ(lines[lines.size() - 1], "quit");
}

TEST_F(FormTest, TheShowSequencePlacesStartsTheTimerAndRefreshesBeforeTheWindowIsVisible) {
    Run();
    const auto& lines = shell.Desk.Log.Lines;
    // Gives the position of the first matching line, or the log's size if there is none, so a
    // missing left-hand line fails its comparison.
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_LT(at("set top 516"), at("set left 0"));
    EXPECT_LT(at("set left 0"), at("timer start"));
    EXPECT_LT(at("timer start"), at("query total"));
    EXPECT_LT(at("caption Disk Space Available: 250MB / 999MB (5 Seconds)"), at("visible"));
    // The display's 600 less 20 for the taskbar less the form's own 64 is 516, the value in the
    // log line above.
    EXPECT_EQ(shell.Form.Top, 600 - 20 - 64);
}

TEST_F(FormTest, FormCreateSetsUpTheWindow) {
    shell.Desktop.Startup = {2, 5, 1}; // before NT 6: kept above other windows
    TApplication app(shell.App);
    // Without Run there is no show sequence, so the checks below see what construction alone
    // leaves: the plain title, an empty label and a stopped timer.
    TForm1 form(app, shell.Platform(), FormLayout{});
    EXPECT_EQ(Form1, &form);
    EXPECT_TRUE(shell.Form.StayOnTop);
    EXPECT_TRUE(shell.App.HiddenFromTaskbar);
    const std::vector<std::pair<uint32_t, std::string>> menu{{0, ""}, {1025, "&About Spacelet..."}};
    EXPECT_EQ(shell.Form.MenuItems, menu);
    // The label shares the gauge's rectangle because its text is painted over it. The gauge's
    // columns end before 7 + 363 = 370, which leaves a gap of 7 to the button at 377.
    EXPECT_EQ(form.Gauge1.BoundsRect, (Bounds{7, 8, 363, 25}));
    EXPECT_EQ(form.Label1.BoundsRect, form.Gauge1.BoundsRect);
    EXPECT_EQ(shell.Form.Button, (Bounds{377, 8, 75, 25}));
    EXPECT_EQ(shell.Form.ButtonCaption, "Close");
    EXPECT_EQ(form.Caption(), "Spacelet");
    EXPECT_EQ(form.Label1.Caption, "");
    EXPECT_FALSE(form.Timer1.Enabled());
}

TEST_F(FormTest, StayOnTopExceptFromNt6OnUnlessTheDesktopAnswersItself) {
    // With no answer of the desktop's own, platform 2 with a major of 6 or more is not kept on
    // top. The 10 row needs the major compared as a number. Platform 1 and the all-zero version
    // stay on top.
    const struct {
        VersionNumbers version;
        std::optional<bool> own; // the desktop's own keep-above answer, if it has one
        bool onTop;
    } rows[] = {
        {{2, 6, 0}, std::nullopt, false},
        {{2, 10, 0}, std::nullopt, false},
        {{2, 5, 1}, std::nullopt, true},
        {{1, 4, 10}, std::nullopt, true},
        {{0, 0, 0}, std::nullopt, true},
        // An answer of the desktop's own overrides the version, either way.
        {{2, 6, 1}, true, true},
        {{2, 5, 1}, false, false},
        {{0, 0, 0}, false, false},
        {{0, 0, 0}, true, true},
    };
    for (const auto& row : rows) {
        // A shell for each row keeps one row's StayOnTop from being read as the next one's result.
        FakeShell fresh;
        fresh.Desktop.Startup = row.version;
        fresh.Desktop.KeepAbove = row.own;
        TApplication app(fresh.App);
        TForm1 form(app, fresh.Platform(), FormLayout{});
        EXPECT_EQ(fresh.Form.StayOnTop, row.onTop)
            << row.version.PlatformId << " " << row.version.Major << "." << row.version.Minor
            << (row.own ? (*row.own ? " own yes" : " own no") : "");
    }
}

TEST_F(FormTest, AnEvenGaugeHeightBecomesOdd) {
    FormLayout scaled;
    scaled.Gauge.Height = 30;
    scaled.Button.Height = 30;
    TApplication app(shell.App);
    TForm1 form(app, shell.Platform(), scaled);
    // Both heights go in as 30 and come out as 31, and the label follows the gauge. An odd height
    // such as the default 25 is kept, as FormCreateSetsUpTheWindow shows.
    EXPECT_EQ(form.Gauge1.BoundsRect.Height, 31);
    EXPECT_EQ(form.Label1.BoundsRect.Height, 31);
    EXPECT_EQ(shell.Form.Button.Height, 31);
}

TEST_F(FormTest, ADoubleClickAt2400RestartsTheCountFrom99) {
    // The pass for 99 runs at once, at 2400, without waiting for a tick. The timer keeps its
    // rhythm, so 98 follows at 3000, just 600 ms later.
    shell.Desk.At(2400, [](FormEvents& events) { events.DoubleClicked(100, 20); });
    Run();
    const std::vector<std::string> captions = Captions();
    ASSERT_GE(captions.size(), 6u);
    EXPECT_EQ(captions[3], "caption Disk Space Available: 250MB / 999MB (3 Seconds)");
    EXPECT_EQ(captions[4], "caption Disk Space Available: 250MB / 999MB (99 Seconds)");
    EXPECT_EQ(captions[5], "caption Disk Space Available: 250MB / 999MB (98 Seconds)");
    // The window closes on the 99th tick after the double-click, at 3 s + 98 s.
    EXPECT_EQ(shell.Desk.NowMs, 101000);
    EXPECT_EQ(Countdown, -1);
}

// Three conditions are tried in turn: a stopped timer, points beside the gauge, and finally a
// point on its first pixel with the timer running. Countdown is set to 3 by hand so that a wrongly
// accepted click would show.
TEST_F(FormTest, ADoubleClickOutsideTheGaugeOrWithTheTimerStoppedDoesNothing) {
    TApplication app(shell.App);
    TForm1 form(app, shell.Platform(), FormLayout{});
    Countdown = 3;
    form.DoubleClicked(100, 20); // the timer has not started
    EXPECT_EQ(Countdown, 3);
    form.Timer1.SetEnabled(true);
    form.DoubleClicked(400, 20); // over the button's column, outside the gauge
    // The gauge covers columns 7 to 369, so 6 and 370 are the nearest misses on either side.
    form.DoubleClicked(6, 20);
    form.DoubleClicked(370, 20);
    EXPECT_EQ(Countdown, 3);
    form.DoubleClicked(7, 8);
    // The accepted click sets 99 and runs a pass straight away, which lowers it to 98.
    EXPECT_EQ(Countdown, 98);
}

TEST_F(FormTest, AboutFrom2400To12400FreezesTheCountdown) {
    shell.App.AboutOpenMs = 10000;
    // True tells the caller that the form has handled the command itself;
    // OtherSystemCommandsGoToThePlatform covers the false answer.
    shell.Desk.At(2400, [](FormEvents& events) { EXPECT_TRUE(events.SystemCommand(AboutCommandId)); });
    Run();
    ASSERT_EQ(shell.App.Messages.size(), 1u);
    EXPECT_EQ(shell.App.Messages[0].Title, "Spacelet");
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(shell.App.Messages[0].Text.rfind("Spacelet: ", 0), 0u);
    EXPECT_EQ(shell.App.Messages[0].Kind, AppDevice::MessageKind::About);
    // The box is open from 2400 to 12400 and no pass runs meanwhile. The next tick comes a full
    // second after it closes, at 13400 and not at 13000, and the count goes on from 2 as if no
    // time had passed.
    const std::vector<std::string> expected{
        "caption Spacelet", "caption Disk Space Available: 250MB / 999MB (5 Seconds)",
        "tick 1000",        "caption Disk Space Available: 250MB / 999MB (4 Seconds)",
        "tick 2000",        "caption Disk Space Available: 250MB / 999MB (3 Seconds)",
        "tick 13400",       "caption Disk Space Available: 250MB / 999MB (2 Seconds)",
        "tick 14400",       "caption Disk Space Available: 250MB / 999MB (1 Second)",
        "tick 15400",       "caption Disk Space Available: 250MB / 999MB",
    };
    EXPECT_EQ(CaptionsAndTicks(), expected);
}

TEST_F(FormTest, InputIsIgnoredWhileAboutIsOpen) {
    shell.App.AboutOpenMs = 3000;
    shell.Desk.At(1500, [](FormEvents& events) { events.SystemCommand(AboutCommandId); });
    // The box is open from 1500 to 4500, so this click falls inside that time. Had it been
    // accepted, the run would have ended with Countdown at 3 instead of -1.
    shell.Desk.At(2000, [](FormEvents& events) { events.ButtonClicked(); });
    Run();
    EXPECT_TRUE(shell.Desk.Log.Contains("input ignored"));
    EXPECT_EQ(Countdown, -1);
}

TEST_F(FormTest, OtherSystemCommandsGoToThePlatform) {
    TApplication app(shell.App);
    TForm1 form(app, shell.Platform(), FormLayout{});
    // 1024 and 1026 are the neighbours of the About entry's 1025, and the last value has 1025 in
    // its low 16 bits: the whole number has to match.
    for (const uint32_t command : {0xF060u /* close */, 0xF010u /* move */, 1024u, 1026u, 1025u | 0x10000u}) {
        EXPECT_FALSE(form.SystemCommand(command)) << command;
    }
    EXPECT_TRUE(shell.App.Messages.empty());
}

TEST_F(FormTest, TheCloseButtonStopsTheTimerAndEndsTheRun) {
    shell.Desk.At(1500, [](FormEvents& events) { events.ButtonClicked(); });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(shell.Desk.NowMs, 1500);
    const auto& lines = shell.Desk.Log.Lines;
    EXPECT_EQ(lines[lines.size() - 2], "timer stop");
    EXPECT_EQ(lines.back(), "quit");
    // The passes at 0 and 1000 showed 5 and 4, and closing runs no further pass.
    EXPECT_EQ(Countdown, 3);
}

// Unlike the button's path, this one quits without a timer stop in the log.
TEST_F(FormTest, ACloseRequestEndsTheRunAndLeavesTheTimerAlone) {
    shell.Desk.At(2500, [](FormEvents& events) { events.CloseRequested(); });
    Run();
    EXPECT_EQ(shell.Desk.NowMs, 2500);
    EXPECT_EQ(shell.Desk.Log.Lines.back(), "quit");
    EXPECT_EQ(shell.Desk.Log.Matching("timer stop").size(), 0u);
}

TEST_F(FormTest, AFailingFirstPassIsReportedAndTheCountStartsWithTheFirstGoodTick) {
    // The first measurement has no total; later ones succeed.
    shell.Volume.Readings = {{-1, -1}, {-1, -1}, {500LL << 20, 130LL << 20}};
    Run();
    ASSERT_EQ(shell.App.Messages.size(), 1u);
    EXPECT_EQ(shell.App.Messages[0].Kind, AppDevice::MessageKind::Error);
    EXPECT_EQ(shell.App.Messages[0].Title, "Spacelet");
    const std::vector<std::string> captions = Captions();
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[0], "caption Spacelet");
    EXPECT_EQ(captions[1], "caption Disk Space Available: 130MB / 500MB (5 Seconds)");
    // The failed pass at 0 ms takes nothing off the count, so 5 is first shown at 1000 and the
    // closing pass comes at 6000, one tick later than in a normal run.
    EXPECT_EQ(shell.Desk.Log.Matching("tick ").size(), 6u); // closes at 6 s
    EXPECT_EQ(Countdown, -1);
}

TEST_F(FormTest, ErrorReportsDoNotPileUpWhileOneIsOpen) {
    shell.Volume.Readings = {{-1, -1}};
    shell.App.ErrorOpenMs = 10500; // the user leaves the first report open for 10.5 s
    // With no pass succeeding, the countdown cannot end the run, so this limit does.
    shell.App.LimitMs = 20000;
    Run();
    // Ticks go on meanwhile, but only when the report is closed can the next one open.
    ASSERT_EQ(shell.App.Messages.size(), 2u);
    EXPECT_EQ(shell.App.Messages[0].OpenedMs, 0);
    // The first report closes at 10500 and the next failing tick is at 11000. That second report
    // would stay open until 21500, past the limit, so there is no third.
    EXPECT_EQ(shell.App.Messages[1].OpenedMs, 11000);
    EXPECT_EQ(Countdown, 5);
}

TEST_F(FormTest, NoTimerLeft) {
    shell.Timer.Exhausted = true;
    // No timer means no ticks, so the run needs this limit to end.
    shell.App.LimitMs = 3000;
    Run();
    ASSERT_EQ(shell.App.Messages.size(), 1u);
    EXPECT_EQ(shell.App.Messages[0].Text, "Not enough timers available");
    EXPECT_EQ(Captions().size(), 1u); // the first pass did not run
}

TEST_F(FormTest, PaintClientLaysTheLabelsBlackTextOverTheGauge) {
    shell.Desk.At(100, [&](FormEvents& events) {
        const Image client = events.PaintClient();
        // The width is the button's right edge, 377 + 75 = 452, plus a margin of 7; the height is
        // 8 + 25 + 8 = 41. A failed ASSERT leaves just this lambda, and the countdown then ends
        // the run.
        ASSERT_EQ(client.Width, 459);
        ASSERT_EQ(client.Height, 41);
        EXPECT_EQ(client.At(0, 0), (Rgb{212, 208, 200}));      // face colour
        EXPECT_EQ(client.At(7, 8), (Rgb{0, 0, 0}));            // the gauge's frame
        EXPECT_EQ(client.At(8, 9), (Rgb{255, 100, 0}));        // 25 % free: filled
        // 250 of 999 is 25 % after truncation, and 362 * 25 / 100 truncates to 90, so column 91 of
        // the gauge is background.
        EXPECT_EQ(client.At(7 + 91, 9), (Rgb{255, 255, 255})); // past the fill (f = 90)
        // "25%" is 21 pixels wide: centred at 7 + (363 - 21) / 2 = 178, 4 below the top;
        // the label's black glyphs cover the gauge's complemented ones.
        EXPECT_EQ(client.At(178 + 2, 8 + 4 + 4), (Rgb{0, 0, 0}));
        EXPECT_EQ(client.At(178 + 7, 8 + 4 + 4), (Rgb{255, 255, 255})); // between glyphs
        // The gauge centres its own text in its width less one: a pixel further left.
        EXPECT_EQ(client.At(177 + 2, 8 + 4 + 4), (Rgb{0, 0, 0}));
        events.ButtonClicked();
    });
    Run();
}

TEST_F(FormTest, RepaintsOfTheSamePercentageRenderItsTextOnce) {
    shell.Desk.At(100, [&](FormEvents& events) {
        events.PaintClient();
        // The baseline is taken after the first paint, which may have to render the text; the
        // repaints must then add nothing.
        const int renders = shell.Paint.Renders;
        events.PaintClient();
        events.PaintClient();
        EXPECT_EQ(shell.Paint.Renders, renders);
        events.ButtonClicked();
    });
    Run();
}

} // namespace
} // namespace spacelet
