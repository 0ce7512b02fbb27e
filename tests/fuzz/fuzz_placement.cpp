// Taskbar edge, offset and show-time placement over arbitrary desktops, against a
// model written from the placement rules in 64-bit arithmetic.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "ExactRound.h"
#include "placement/Placement.h"

namespace {

using namespace spacelet;
using spacelet::fuzz::Check;

// A desktop read from the input; notes every question in order, one letter each:
// e/a (taskbar lookups), w/h (display size), s/q (versions), T/C (the probes).
class ScriptedDesktop final : public DesktopFacts {
public:
    std::optional<ScreenRect> EmptyTitleBar;
    std::optional<ScreenRect> AnyTitleBar;
    int32_t Width = 0;
    int32_t Height = 0;
    VersionNumbers Startup;
    std::optional<VersionNumbers> Queried;
    ProbeAnswer Theme;
    ProbeAnswer Composition;
    std::string Asked;

    std::optional<ScreenRect> FindTaskbar(TitleRule rule) override {
        Asked += rule == TitleRule::EmptyTitle ? 'e' : 'a';
        return rule == TitleRule::EmptyTitle ? EmptyTitleBar : AnyTitleBar;
    }
    int32_t ScreenWidth() override {
        Asked += 'w';
        return Width;
    }
    int32_t ScreenHeight() override {
        Asked += 'h';
        return Height;
    }
    VersionNumbers StartupVersion() override {
        Asked += 's';
        return Startup;
    }
    std::optional<VersionNumbers> QueryVersion() override {
        Asked += 'q';
        return Queried;
    }
    ProbeAnswer ProbeThemeActive() override {
        Asked += 'T';
        return Theme;
    }
    ProbeAnswer ProbeCompositionEnabled() override {
        Asked += 'C';
        return Composition;
    }
};

class RecordedWindow final : public PlacedWindow {
public:
    int32_t Height = 0;
    std::optional<int32_t> Top;
    std::optional<int32_t> Left;
    std::string Moves;
    int32_t OuterHeight() const override { return Height; }
    void SetTop(int32_t y) override {
        Moves += 't';
        Top = y;
    }
    void SetLeft(int32_t x) override {
        Moves += 'l';
        Left = x;
    }
};

int64_t Saturated(int64_t v) {
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    return v < low ? low : (v > high ? high : v);
}

// The edge a taskbar rectangle is docked to, from the rules as stated: of the four
// rules below, the first that holds decides; when none does, the top. A half is the
// screen size divided by two with the remainder dropped toward zero, worked out here
// on the magnitude so that no division is shared with the program.
Edge EdgeReference(const ScreenRect& r, int64_t w, int64_t h) {
    const auto half = [](int64_t v) { return v < 0 ? -((-v) >> 1) : v >> 1; };
    const int64_t halfW = half(w);
    const int64_t halfH = half(h);
    const struct {
        bool holds;
        Edge edge;
    } rules[] = {
        {r.Top > halfH && r.Right >= w, Edge::EdgeBottom},
        {r.Top < halfH && r.Bottom <= halfW, Edge::EdgeTop}, // half the width, not the height
        {r.Left < halfW && r.Top <= 0, Edge::EdgeLeft},
        {r.Left >= halfW, Edge::EdgeRight},
    };
    const auto first =
        std::find_if(std::begin(rules), std::end(rules), [](const auto& rule) { return rule.holds; });
    return first == std::end(rules) ? Edge::EdgeTop : first->edge;
}

bool AsksTheme(const VersionNumbers& v) {
    // (Major, Minor) at least (5, 1), as one number.
    return v.PlatformId == 2 && ((uint64_t{v.Major} << 32) | v.Minor) >= ((uint64_t{5} << 32) | 1);
}

bool AsksComposition(const std::optional<VersionNumbers>& v) {
    return v && v->PlatformId == 2 && v->Major >= 6;
}

bool ThemeYes(const ProbeAnswer& a) {
    return a.Result == ProbeAnswer::Outcome::Called && a.Value != 0;
}

bool CompositionYes(const ProbeAnswer& a) {
    return a.Result == ProbeAnswer::Outcome::Called && (a.Value & 0xFF) == 1;
}

struct Expected {
    int64_t Offset = 0;
    int64_t FormLeft = 0;
    bool Theme = false;       // the theme probe runs
    bool Composition = false; // the composition probe runs
};

Expected OffsetReference(const ScriptedDesktop& d, int64_t formLeft) {
    Expected x;
    x.FormLeft = formLeft;
    if (!d.EmptyTitleBar) {
        return x;
    }
    x.Theme = AsksTheme(d.Startup);
    x.Composition = AsksComposition(d.Queried);
    const bool themed = x.Theme && ThemeYes(d.Theme);
    const bool composited = x.Composition && CompositionYes(d.Composition);
    const int64_t adjust = composited ? -2 : (themed ? 0 : 2);
    if (!d.AnyTitleBar) {
        return x; // no edge: a top taskbar
    }
    const ScreenRect& r = *d.EmptyTitleBar;
    switch (EdgeReference(*d.AnyTitleBar, d.Width, d.Height)) {
    case Edge::EdgeBottom:
        x.Offset = Saturated((int64_t{r.Bottom} - r.Top) - adjust);
        break;
    case Edge::EdgeLeft:
        x.FormLeft = Saturated((int64_t{r.Right} - r.Left) - adjust);
        break;
    default:
        break;
    }
    return x;
}

// The probe questions asked: each once when due, theme before composition, both
// after the first lookup.
void CheckProbes(const std::string& asked, const Expected& x) {
    const size_t theme = asked.find('T');
    const size_t composition = asked.find('C');
    Check((theme != std::string::npos) == x.Theme && asked.rfind('T') == theme);
    Check((composition != std::string::npos) == x.Composition && asked.rfind('C') == composition);
    if (x.Theme && x.Composition) {
        Check(theme < composition);
    }
    if (x.Theme || x.Composition) {
        Check(asked.find('e') < std::min(theme, composition));
    }
}

ScreenRect ConsumeRect(FuzzedDataProvider& in) {
    ScreenRect r;
    r.Left = in.ConsumeIntegral<int32_t>();
    r.Top = in.ConsumeIntegral<int32_t>();
    r.Right = in.ConsumeIntegral<int32_t>();
    r.Bottom = in.ConsumeIntegral<int32_t>();
    return r;
}

ProbeAnswer ConsumeAnswer(FuzzedDataProvider& in) {
    ProbeAnswer a;
    a.Result = static_cast<ProbeAnswer::Outcome>(in.ConsumeIntegralInRange(0, 2));
    a.Value = in.ConsumeIntegral<int32_t>();
    return a;
}

VersionNumbers ConsumeVersion(FuzzedDataProvider& in) {
    VersionNumbers v;
    v.PlatformId = in.ConsumeIntegralInRange<uint32_t>(0, 3);
    v.Major = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(4, 7) : in.ConsumeIntegral<uint32_t>();
    v.Minor = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 3) : in.ConsumeIntegral<uint32_t>();
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    ScriptedDesktop desktop;
    const bool hasEmpty = in.ConsumeBool();
    const bool hasAny = in.ConsumeBool();
    const bool sameBar = in.ConsumeBool();
    const ScreenRect first = ConsumeRect(in);
    const ScreenRect second = sameBar ? first : ConsumeRect(in);
    if (hasEmpty) {
        desktop.EmptyTitleBar = first;
    }
    if (hasAny) {
        desktop.AnyTitleBar = second;
    }
    desktop.Width = in.ConsumeIntegral<int32_t>();
    desktop.Height = in.ConsumeIntegral<int32_t>();
    desktop.Startup = ConsumeVersion(in);
    if (in.ConsumeBool()) {
        desktop.Queried = ConsumeVersion(in);
    }
    desktop.Theme = ConsumeAnswer(in);
    desktop.Composition = ConsumeAnswer(in);
    RecordedWindow window;
    window.Height = in.ConsumeIntegral<int32_t>();
    const int32_t initialLeft = in.ConsumeIntegral<int32_t>();

    // The classification on its own, and the edge lookup.
    Check(ClassifyTaskbar(second, desktop.Width, desktop.Height) ==
          EdgeReference(second, desktop.Width, desktop.Height));
    const Edge edge = TaskbarEdge(desktop);
    Check(edge == (hasAny ? EdgeReference(second, desktop.Width, desktop.Height) : Edge::EdgeTop));

    // The probes on their own.
    desktop.Asked.clear();
    Check(ThemeActive(desktop) == (AsksTheme(desktop.Startup) && ThemeYes(desktop.Theme)));
    Check(CompositionEnabled(desktop) ==
          (AsksComposition(desktop.Queried) && CompositionYes(desktop.Composition)));
    Check((desktop.Asked.find('T') != std::string::npos) == AsksTheme(desktop.Startup));
    Check((desktop.Asked.find('C') != std::string::npos) == AsksComposition(desktop.Queried));
    for (const bool themed : {false, true}) {
        for (const bool composited : {false, true}) {
            Check(EdgeAdjust(themed, composited) == (composited ? -2 : (themed ? 0 : 2)));
        }
    }

    const Expected x = OffsetReference(desktop, initialLeft);

    // The offset.
    desktop.Asked.clear();
    int32_t formLeft = initialLeft;
    Check(TaskbarOffset(desktop, formLeft) == x.Offset);
    Check(formLeft == x.FormLeft);
    CheckProbes(desktop.Asked, x);

    // The placement: Top from the offset as returned (already saturated), then Left.
    desktop.Asked.clear();
    formLeft = initialLeft;
    PlaceWindow(desktop, window, formLeft);
    CheckProbes(desktop.Asked, x);
    Check(window.Moves == "tl");
    Check(*window.Top == Saturated(int64_t{desktop.Height} - (x.Offset + window.Height)));
    Check(*window.Left == x.FormLeft && formLeft == x.FormLeft);
    return 0;
}
