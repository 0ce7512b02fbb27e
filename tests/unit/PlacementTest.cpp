/*
 * Checks where the window goes: directly above a bottom taskbar, beside a left one, and otherwise
 * at the foot of the display. Placement looks up the taskbar, corrects its size by a few pixels
 * for the desktop's look, looks it up again to tell its edge, and then sets Top and Left. The
 * fakes write each platform call to a shared log, so a test can check the order of calls as well
 * as their result. The caller owns formLeft and passes it by reference; it changes for a left-hand
 * taskbar and otherwise keeps its value.
 */
#include "placement/Placement.h"

#include <gtest/gtest.h>

#include <limits>

#include "FakeShell.h"

namespace spacelet {
namespace {

using fake::FakeDesktop;
using fake::FakeForm;
using fake::World;

// Stands for a probe whose function was found and called; v is its raw result, not yet judged as
// yes or no.
constexpr ProbeAnswer Returned(int32_t v) {
    return {ProbeAnswer::Outcome::Called, v};
}
// The outcome matters here, not the 0: a probe that could not be made counts as "no".
constexpr ProbeAnswer kNoLibrary{ProbeAnswer::Outcome::NoLibrary, 0};

// The three looks lead to three corrections, which are subtracted from the taskbar's size: 2 for
// Classic, 0 for Themed and -2 for Composited.
enum class Look { Classic, Themed, Composited };

// Sets the start-up version and the freshly queried one alike, since placement uses both and a
// mismatch could leave a probe unasked. Composited also reports an active theme, so composition
// has to win over it.
void SetLook(FakeDesktop& desktop, Look look) {
    desktop.Startup = {2, 6, 1};
    desktop.Queried = VersionNumbers{2, 6, 1};
    desktop.Theme = Returned(look == Look::Classic ? 0 : 1);
    desktop.Composition = Returned(look == Look::Composited ? 1 : 0);
}

TEST(PlaceWindow, WorkedExamples) {
    constexpr int32_t h = 64;
    // Classic bars overhang the display by 2, and the correction removes that: 602 - 570 = 32,
    // less 2, is 30, so Top is 600 - 30 - 64 = 506. Composited bars gain 2 instead: 40 becomes 42,
    // and the window sits at 558 - 64. Bars at the top or right take no room from the window,
    // which goes to the very bottom.
    const struct {
        std::optional<ScreenRect> taskbar;
        Look look;
        int32_t top, left;
    } rows[] = {
        {ScreenRect{-2, 570, 802, 602}, Look::Classic, 570 - h, 0},
        {ScreenRect{0, 570, 800, 600}, Look::Themed, 570 - h, 0},
        {ScreenRect{0, 560, 800, 600}, Look::Composited, 558 - h, 0},
        {ScreenRect{-2, -2, 802, 32}, Look::Classic, 600 - h, 0},
        {ScreenRect{0, 0, 800, 30}, Look::Themed, 600 - h, 0},
        {ScreenRect{0, 0, 800, 40}, Look::Composited, 600 - h, 0},
        {ScreenRect{-2, -2, 62, 602}, Look::Classic, 600 - h, 62},
        {ScreenRect{0, 0, 60, 600}, Look::Themed, 600 - h, 60},
        {ScreenRect{0, 0, 62, 600}, Look::Composited, 600 - h, 64},
        {ScreenRect{738, -2, 802, 602}, Look::Classic, 600 - h, 0},
        {ScreenRect{740, 0, 800, 600}, Look::Themed, 600 - h, 0},
        {ScreenRect{738, 0, 800, 600}, Look::Composited, 600 - h, 0},
        {std::nullopt, Look::Themed, 600 - h, 0},
    };
    for (const auto& row : rows) {
        World world;
        FakeDesktop desktop(world);
        FakeForm form(world);
        form.Height = h;
        desktop.Taskbar = row.taskbar;
        SetLook(desktop, row.look);
        int32_t formLeft = 0;
        PlaceWindow(desktop, form, formLeft);
        const ScreenRect r = row.taskbar.value_or(ScreenRect{});
        SCOPED_TRACE(::testing::Message() << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
        EXPECT_EQ(form.Top, row.top);
        EXPECT_EQ(form.Left, row.left);
        // The caller's variable receives the same value as the form, so that it is there for the
        // next placement.
        EXPECT_EQ(formLeft, row.left);
    }
}

TEST(TaskbarFromWorkArea, TheStripTheWorkAreaLeavesOut) {
    const ScreenRect display{0, 0, 1024, 768};
    // The strip spans the full side of the display even if the work area is cut on two sides. For
    // 0, 0, 900, 744, both 124 columns and 24 rows are left out, and the answer is the bottom
    // strip over all 1024 columns. A work area reaching beyond the display is measured at the
    // display's own edges.
    const struct {
        ScreenRect workArea;
        std::optional<ScreenRect> strip;
    } rows[] = {
        {{0, 0, 1024, 744}, ScreenRect{0, 744, 1024, 768}}, // a toolbar along the bottom
        {{0, 0, 900, 744}, ScreenRect{0, 744, 1024, 768}},  // the bottom before the right
        {{60, 0, 1024, 768}, ScreenRect{0, 0, 60, 768}},    // a left one
        {{60, 30, 1024, 768}, ScreenRect{0, 0, 60, 768}},   // the left before the top
        {{0, 30, 1024, 768}, ScreenRect{0, 0, 1024, 30}},   // a top one
        {{0, 0, 990, 768}, ScreenRect{990, 0, 1024, 768}},  // a right one
        {{0, 0, 1024, 768}, std::nullopt},                  // nothing reserved
        {{-10, -10, 2048, 800}, std::nullopt},              // larger than the display
        {{0, 0, 2048, 744}, ScreenRect{0, 744, 1024, 768}}, // spanning a second monitor
        {{1024, 0, 2048, 768}, std::nullopt},               // another monitor's only
        {{100, 100, 100, 500}, std::nullopt},               // empty
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TaskbarFromWorkArea(display, row.workArea), row.strip)
            << row.workArea.Left << "," << row.workArea.Top << "," << row.workArea.Right << ","
            << row.workArea.Bottom;
    }
    // A display whose origin is not 0, 0 keeps its own coordinates.
    EXPECT_EQ(TaskbarFromWorkArea({1024, 0, 2304, 720}, {1024, 0, 2304, 690}),
              (ScreenRect{1024, 690, 2304, 720}));
}

TEST(ClassifyTaskbar, EdgeCases) {
    // A bottom bar must begin strictly below H div 2: on a display 601 high, 301 qualifies and 300
    // does not. EdgeTop is also the result when no other edge fits, as with the all-zero
    // rectangle. The last row feeds in the extreme values of int32_t, which the comparisons must
    // take without overflow.
    const struct {
        ScreenRect r;
        int32_t w, h;
        Edge edge;
    } rows[] = {
        {{0, 300, 800, 600}, 800, 600, Edge::EdgeTop},     // Top exactly at H div 2
        {{0, 290, 800, 600}, 800, 600, Edge::EdgeTop},     // taller than half the display
        {{500, 570, 780, 600}, 800, 600, Edge::EdgeRight}, // short of the right edge
        {{0, 570, 780, 600}, 800, 600, Edge::EdgeTop},
        {{0, 0, 60, 400}, 900, 400, Edge::EdgeTop}, // wide display: side bars count as top
        {{840, 0, 900, 400}, 900, 400, Edge::EdgeTop},
        {{0, 0, 600, 310}, 600, 800, Edge::EdgeLeft}, // portrait: a tall top bar counts as left
        {{0, 301, 801, 601}, 801, 601, Edge::EdgeBottom},
        {{0, 300, 801, 601}, 801, 601, Edge::EdgeTop},
        {{-2, -2, 62, 602}, 800, 600, Edge::EdgeLeft}, // a negative Top is fine for the left rule
        {{0, 1, 60, 600}, 800, 600, Edge::EdgeTop},    // a left bar not reaching the top
        {{0, 0, 0, 0}, 800, 600, Edge::EdgeTop},       // the hidden tray of a desktop without one
        {{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
          std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
         std::numeric_limits<int32_t>::min(),
         std::numeric_limits<int32_t>::min(),
         Edge::EdgeBottom},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ClassifyTaskbar(row.r, row.w, row.h), row.edge)
            << row.r.Left << "," << row.r.Top << "," << row.r.Right << "," << row.r.Bottom << " on " << row.w
            << "x" << row.h;
    }
}

TEST(TaskbarOffset, OddDisplaySizes) {
    World world;
    FakeDesktop desktop(world);
    desktop.Width = 801;
    desktop.Height = 601;
    desktop.Taskbar = ScreenRect{0, 301, 801, 601};
    int32_t formLeft = 0;
    SetLook(desktop, Look::Themed);
    // 301 lies just past 601 div 2 = 300, so this is a bottom bar and its height of 300 counts.
    // The classic look takes 2 off, which gives 298.
    EXPECT_EQ(TaskbarOffset(desktop, formLeft), 300);
    SetLook(desktop, Look::Classic);
    EXPECT_EQ(TaskbarOffset(desktop, formLeft), 298);
}

TEST(EdgeAdjust, ByVersionAndProbeAnswers) {
    // Which probes are asked depends on the version alone: visual styles on NT from 5.1
    // on, composition on NT from 6 on.
    const struct {
        VersionNumbers version;
        // A value counts only with the outcome Called: the NoExport row carries a 1 in both probes
        // and still gets the correction for neither.
        ProbeAnswer theme, composition;
        // Composition gives -2; without it, an active theme gives 0; with neither it is 2.
        int32_t adjust;
        bool asksStyles, asksComposition;
    } rows[] = {
        {{2, 6, 1}, Returned(1), Returned(1), -2, true, true},
        {{2, 6, 1}, Returned(0), Returned(1), -2, true, true}, // composition alone decides
        {{2, 6, 1}, Returned(1), Returned(0), 0, true, true},
        {{2, 6, 1}, Returned(-7), Returned(0), 0, true, true},    // any non-zero BOOL is "yes"
        {{2, 6, 1}, Returned(1), Returned(0x100), 0, true, true}, // ...but composition needs a low byte of
                                                                  // exactly 1
        {{2, 6, 1}, Returned(1), Returned(0x201), -2, true, true},
        {{2, 6, 1}, Returned(1), Returned(2), 0, true, true},
        {{2, 6, 1}, kNoLibrary, Returned(0), 2, true, true},
        {{2, 6, 1}, {ProbeAnswer::Outcome::NoExport, 1}, {ProbeAnswer::Outcome::NoExport, 1}, 2, true, true},
        {{2, 6, 0}, Returned(1), Returned(1), -2, true, true},   // Vista
        {{2, 10, 0}, Returned(1), Returned(0), 0, true, true},   // a two-digit major
        {{2, 5, 2}, Returned(1), Returned(1), 0, true, false},   // Server 2003
        {{2, 5, 1}, Returned(1), Returned(1), 0, true, false},   // XP: styles asked, composition not
        {{2, 5, 0}, Returned(1), Returned(1), 2, false, false},  // 2000: neither
        {{2, 4, 10}, Returned(1), Returned(1), 2, false, false}, // a minor above 1 before 5
        {{2, 3, 51}, Returned(1), Returned(1), 2, false, false}, // NT 3.51
        {{1, 4, 10}, Returned(1), Returned(1), 2, false, false}, // the older platform
        {{1, 6, 1}, Returned(1), Returned(1), 2, false, false},  // ...whatever numbers it gives
        {{0, 0, 0}, Returned(1), Returned(1), 2, false, false},  // version query failed at start-up
    };
    for (const auto& row : rows) {
        World world;
        FakeDesktop desktop(world);
        desktop.Startup = row.version;
        // Both versions are the row's own, so the result cannot come from a default of the fake.
        desktop.Queried = row.version;
        desktop.Theme = row.theme;
        desktop.Composition = row.composition;
        int32_t formLeft = 0;
        desktop.Taskbar = ScreenRect{0, 570, 800, 600};
        SCOPED_TRACE(std::to_string(row.version.PlatformId) + " " + std::to_string(row.version.Major) + "." +
                     std::to_string(row.version.Minor));
        // The bar is 30 high and the correction is subtracted, so -2 gives an offset of 32, 0
        // gives 30 and 2 gives 28.
        EXPECT_EQ(TaskbarOffset(desktop, formLeft), 30 - row.adjust);
        // The log tells a probe that was asked and said no from one that was not asked, which the
        // offset alone cannot show.
        EXPECT_EQ(world.Log.Contains("probe theme"), row.asksStyles);
        EXPECT_EQ(world.Log.Contains("probe composition"), row.asksComposition);
    }
}

TEST(CompositionEnabled, AFailedVersionQueryLoadsNothing) {
    World world;
    FakeDesktop desktop(world);
    // The start-up version is left as it was: CompositionEnabled depends on the fresh query, and
    // without its answer it must say no before the probe.
    desktop.Queried = std::nullopt;
    EXPECT_FALSE(CompositionEnabled(desktop));
    EXPECT_FALSE(world.Log.Contains("probe composition"));
}

TEST(PlaceWindow, CallsThePlatformInOrder) {
    World world;
    FakeDesktop desktop(world);
    FakeForm form(world);
    int32_t formLeft = 0;
    PlaceWindow(desktop, form, formLeft);
    // The first lookup, for an empty title, supplies the size, and the second, for any title, the
    // edge. The version query has to come before the composition probe, since it decides whether
    // that is asked. The height is read twice, once to classify the edge and once to work out Top,
    // which is set before Left.
    const std::vector<std::string> expected{"find taskbar \"\"", "taskbar rect",      "probe theme",
                                            "query version",     "probe composition", "find taskbar any",
                                            "taskbar rect",      "screen width",      "screen height",
                                            "screen height",     "set top 516",       "set left 0"};
    EXPECT_EQ(world.Log.Lines, expected);
}

TEST(PlaceWindow, ADesktopsOwnCorrectionReplacesVersionAndProbes) {
    // Version numbers and probes that would say "composited" (-2) are never asked.
    for (const int32_t own : {-2, 0, 2, 7}) {
        World world;
        FakeDesktop desktop(world);
        FakeForm form(world);
        SetLook(desktop, Look::Composited);
        desktop.Adjust = own;
        int32_t formLeft = 0;
        PlaceWindow(desktop, form, formLeft);
        // The fake's taskbar measures 20, so a correction of -2 gives 600 - 22 - 64 = 514 and one
        // of 7 gives 600 - 13 - 64 = 523.
        EXPECT_EQ(form.Top, 600 - (20 - own) - 64) << own;
        const std::vector<std::string> expected{
            "find taskbar \"\"", "taskbar rect",  "find taskbar any", "taskbar rect",
            "screen width",      "screen height", "screen height",    "set top " + std::to_string(form.Top),
            "set left 0"};
        EXPECT_EQ(world.Log.Lines, expected) << own;
    }
    // For a left-hand taskbar the own correction comes off its width.
    World world;
    FakeDesktop desktop(world);
    FakeForm form(world);
    desktop.Taskbar = ScreenRect{0, 0, 60, 600};
    desktop.Adjust = 3;
    int32_t formLeft = 0;
    PlaceWindow(desktop, form, formLeft);
    // 60 - 3 = 57: the same subtraction as for a height, this time on the width that becomes the
    // window's left side.
    EXPECT_EQ(formLeft, 57);
}

TEST(PlaceWindow, NoTaskbarWithAnEmptyTitleMeansNoProbesAndNoOffset) {
    World world;
    FakeDesktop desktop(world);
    FakeForm form(world);
    // The lookup for an empty title now finds nothing, and that ends the search: the second lookup
    // and the display width are missing from the expected log.
    desktop.TaskbarTitleEmpty = false;
    // A value other than 0 shows that formLeft is used as it stands when no taskbar is found.
    int32_t formLeft = 17;
    PlaceWindow(desktop, form, formLeft);
    EXPECT_EQ(form.Top, 600 - 64);
    EXPECT_EQ(form.Left, 17);
    const std::vector<std::string> expected{"find taskbar \"\"", "screen height", "set top 536",
                                            "set left 17"};
    EXPECT_EQ(world.Log.Lines, expected);
}

TEST(PlaceWindow, TheSecondLookupDecidesTheEdgeAndTheFirstTheSize) {
    // The taskbar moves from the bottom to the left between the two lookups.
    class MovingTaskbar final : public DesktopFacts {
    public:
        int lookups = 0;
        std::optional<ScreenRect> FindTaskbar(TitleRule) override {
            return ++lookups == 1 ? ScreenRect{0, 570, 800, 600} : ScreenRect{0, 0, 60, 600};
        }
        int32_t ScreenWidth() override { return 800; }
        int32_t ScreenHeight() override { return 600; }
        VersionNumbers StartupVersion() override { return {2, 6, 1}; }
        std::optional<VersionNumbers> QueryVersion() override { return VersionNumbers{2, 6, 1}; }
        ProbeAnswer ProbeThemeActive() override { return Returned(1); }
        ProbeAnswer ProbeCompositionEnabled() override { return Returned(0); }
    } desktop;
    int32_t formLeft = 0;
    // The second rectangle makes it a left-hand bar, so there is no vertical offset, and formLeft
    // takes the width. That width is from the first rectangle: 800, not 60.
    EXPECT_EQ(TaskbarOffset(desktop, formLeft), 0);
    EXPECT_EQ(formLeft, 800); // the first rectangle's width
}

TEST(PlaceWindow, FormLeftOutlivesALeftHandTaskbar) {
    World world;
    FakeDesktop desktop(world);
    FakeForm form(world);
    int32_t formLeft = 0;
    desktop.Taskbar = ScreenRect{0, 0, 60, 600};
    PlaceWindow(desktop, form, formLeft);
    EXPECT_EQ(form.Top, 600 - 64); // beside the taskbar, at the very bottom
    EXPECT_EQ(form.Left, 60);
    desktop.Taskbar = ScreenRect{0, 570, 800, 600};
    PlaceWindow(desktop, form, formLeft);
    EXPECT_EQ(form.Top, 570 - 64);
    // A bottom taskbar does not write formLeft, so the 60 from the earlier placement still
    // applies.
    EXPECT_EQ(form.Left, 60);
}

TEST(PlaceWindow, ExtremeValuesSaturateInsteadOfOverflowing) {
    World world;
    FakeDesktop desktop(world);
    FakeForm form(world);
    int32_t formLeft = 0;
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    desktop.Width = 800;
    desktop.Height = 600;
    desktop.Taskbar = ScreenRect{0, 301, 800, max};
    SetLook(desktop, Look::Composited);
    // The height is max - 301, and the composited correction of -2 adds 2, which gives max - 299
    // and still fits.
    EXPECT_EQ(TaskbarOffset(desktop, formLeft), max - 299);
    desktop.Height = min;
    desktop.Taskbar = std::nullopt;
    form.Height = max;
    PlaceWindow(desktop, form, formLeft);
    // Taking the form's height of max from a display height of min would go below the range, so
    // the result stops at min.
    EXPECT_EQ(form.Top, min);
    // An offset plus the height beyond the display gives a negative Top, unclamped.
    desktop.Height = 600;
    desktop.Taskbar = ScreenRect{0, 301, 800, 900};
    form.Height = 64;
    SetLook(desktop, Look::Themed);
    PlaceWindow(desktop, form, formLeft);
    // The bar is 900 - 301 = 599 high, so Top is 600 - 663 = -63.
    EXPECT_EQ(form.Top, 600 - (599 + 64));
    desktop.Taskbar = ScreenRect{min, 0, max, 600};
    PlaceWindow(desktop, form, formLeft);
    // The width from min to max does not fit in 32 bits and stops at max; the themed look then
    // subtracts nothing.
    EXPECT_EQ(formLeft, max);
}

} // namespace
} // namespace spacelet
