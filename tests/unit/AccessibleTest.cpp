// The gauge as an assistive technology sees it: a progress bar named by the view,
// valued by the label, and a change told whenever the percentage changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeShell.h"
#include "Spacelet.h"
#include "Unit1.h"

namespace spacelet {
namespace {

using fake::FakeShell;
using fake::KiB;

// Runs the program on shell and returns what the gauge was described as at timeMs.
AccessibleFacts FactsAt(FakeShell& shell, int64_t timeMs) {
    AccessibleFacts facts;
    shell.Desk.At(timeMs, [&](FormEvents& events) {
        facts = events.GaugeFacts();
        events.ButtonClicked();
    });
    shell.Run();
    return facts;
}

TEST(AccessibleTest, TheGaugeIsAProgressBarNamedByTheViewAndValuedByTheLabel) {
    struct Case {
        const char* commandLine;
        const char* path;
        const char* name;
        const char* value;
        int32_t percent;
    };
    // 1,000 KiB with 250 free: 25% free, 75% used. One launch for each view: which
    // launches choose which view is the view choice's own test (ViewChoiceTest).
    const Case cases[] = {
        {"spacelet.exe", "C:\\Spacelet.exe", "Free space", "25%", 25},
        {"spacelet.exe /u", "C:\\Spacelet.exe", "Used space", "75%", 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        FakeShell shell;
        shell.Volume.Readings = {KiB(1000, 250)};
        shell.Launch.CommandLine = c.commandLine;
        shell.Launch.ExecutablePath = c.path;
        const AccessibleFacts facts = FactsAt(shell, 1500);
        EXPECT_EQ(facts.Role, AccessibleRole::ProgressBar);
        EXPECT_EQ(facts.Name, c.name);
        EXPECT_EQ(facts.ValueText, c.value);
        EXPECT_EQ(facts.Value, c.percent);
        EXPECT_EQ(facts.Minimum, 0);
        EXPECT_EQ(facts.Maximum, 100);
        EXPECT_EQ(facts.BoundsRect, (Bounds{7, 8, 363, 25}));
    }
}

TEST(AccessibleTest, BeforeAnyGoodMeasurementTheGaugeHasNoValueText) {
    FakeShell shell;
    shell.Volume.Readings = {{-1, -1}};
    const AccessibleFacts facts = FactsAt(shell, 500);
    EXPECT_EQ(facts.Name, "Free space");
    EXPECT_EQ(facts.ValueText, "");
    EXPECT_EQ(facts.Value, 0);
}

TEST(AccessibleTest, AChangeIsToldOnceTheNewValueIsInPlaceAndOnlyWhenItChanges) {
    FakeShell shell;
    // 25%, 25%, 30%, 30%, 10%, 10%: three values, three changes.
    shell.Volume.Readings = {KiB(1000, 250), KiB(1000, 250), KiB(1000, 300), KiB(1000, 300), KiB(1000, 100)};
    shell.Run();
    const std::vector<std::string> expected{"gauge value 25%", "gauge value 30%", "gauge value 10%"};
    EXPECT_EQ(shell.Desk.Log.Matching("gauge value"), expected);
}

TEST(AccessibleTest, TheWindowIsNamedByItsCaptionWithoutTheCountdown) {
    struct Case {
        const char* caption;
        const char* name;
    };
    const Case cases[] = {
        {"Disk Space Available: 250MB / 999MB (5 Seconds)", "Disk Space Available: 250MB / 999MB"},
        {"Disk Space Used: 748MB / 999MB (1 Second)", "Disk Space Used: 748MB / 999MB"},
        {"Disk Space Available: 250MB / 999MB (99 Seconds)", "Disk Space Available: 250MB / 999MB"},
        // The final caption and the one before any figures have no countdown.
        {"Disk Space Available: 50MB / 500MB", "Disk Space Available: 50MB / 500MB"},
        {"Spacelet", "Spacelet"},
        // Only a count in parentheses at the end is a countdown.
        {"Disk Space Available: 1MB / 2MB (x Seconds)", "Disk Space Available: 1MB / 2MB (x Seconds)"},
        {"Disk Space Available: 1MB / 2MB ( Seconds)", "Disk Space Available: 1MB / 2MB ( Seconds)"},
        {"5 Seconds)", "5 Seconds)"},
        {" (5 Seconds)", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(CaptionWithoutCountdown(c.caption), c.name);
    }
}

TEST(AccessibleTest, TheWindowsNameFollowsTheFiguresAndNotTheCount) {
    FakeShell shell;
    // 999 MiB with 250 free, then 240 free from the third pass on (each pass reads the
    // drive twice).
    const auto before = KiB(999 * 1024, 250 * 1024);
    shell.Volume.Readings = {before, before, before, before, KiB(999 * 1024, 240 * 1024)};
    std::vector<std::string> names;
    for (const int64_t t : {10, 1010, 2010, 3010}) {
        shell.Desk.At(t, [&](FormEvents& events) { names.push_back(events.WindowAccessibleName()); });
    }
    shell.Desk.At(3500, [](FormEvents& events) { events.ButtonClicked(); });
    shell.Run();
    const std::vector<std::string> expected{
        "Disk Space Available: 250MB / 999MB", "Disk Space Available: 250MB / 999MB",
        "Disk Space Available: 240MB / 999MB", "Disk Space Available: 240MB / 999MB"};
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace spacelet
