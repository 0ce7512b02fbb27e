// The fake shell: fixed, realistic geometry (an 800 x 600 display with a 20-pixel
// taskbar along the bottom), a manual clock, and every operation recorded in one
// trace, in order. It implements the same interfaces as the real shells.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Spacelet.h"
#include "Unit1.h"
#include "placement/Placement.h"
#include "report/DiskFigures.h"
#include "report/ViewChoice.h"
#include "shell/Devices.h"
#include "shell/Events.h"
#include "shell/VolumeChannel.h"

namespace spacelet::fake {

// What happened, in order, as short lines such as "caption Spacelet" or "timer start".
struct Trace {
    std::vector<std::string> Lines;
    void Add(std::string line) { Lines.push_back(std::move(line)); }
    // The lines that start with prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) const;
    // The lines that start with any of prefixes, in order.
    std::vector<std::string> MatchingAny(std::initializer_list<std::string_view> prefixes) const;
    bool Contains(const std::string& line) const;
};

// The world the fake devices share: the clock, the trace and what is scheduled.
class World {
public:
    int64_t NowMs = 0;
    Trace Log;

    // A user action at a given time (ignored while a modal message is open, as the
    // windows take no input then).
    void At(int64_t timeMs, std::function<void(FormEvents&)> action);

    // Handles ticks and scheduled actions in time order up to untilMs, or until the
    // quit request is posted. Used by the message loop and by modal messages.
    void Pump(int64_t untilMs);

    FormEvents* Events = nullptr;
    bool QuitPosted = false;
    int ModalDepth = 0;

    // The timer, as the fake timer device keeps it.
    bool TimerRunning = false;
    int64_t NextTickMs = 0;
    uint32_t TimerIntervalMs = 0;

private:
    std::multimap<int64_t, std::function<void(FormEvents&)>> actions_;
};

// The drive, answering its queries one after the other, each LatencyMs after it is
// asked or after the one before it is answered, whichever is later; a query reached
// while the drive hangs (from HangFromMs until HangUntilMs) is answered only when the
// hang ends; INT64_MAX for a hang that never ends.
class FakeVolume final : public VolumeChannel {
public:
    explicit FakeVolume(World& world) : world_(world) {}
    // (total, free) pairs of byte counts, one pair for each half of a reading, returned
    // in turn; the last one repeats. Defaults to 999 MiB with 250.5 MiB free.
    std::vector<std::pair<int64_t, int64_t>> Readings{{999LL << 20, (250LL << 20) + (1LL << 19)}};
    // The system's reason for a count of -1.
    std::string FailureText = "Input/output error";
    int64_t LatencyMs = 0;
    int64_t HangFromMs = 0;
    int64_t HangUntilMs = 0;
    // When whatever answers the queries runs (a helper process that takes a while to
    // start).
    int64_t ReadyAtMs = 0;
    // The next readings asked whose helper goes away before the first answer, at the
    // time that answer would have come.
    int LoseNextAsks = 0;
    int Queries = 0; // the questions asked
    int Asks = 0;    // the exchanges they were asked in

    void AskReading() override;
    bool AwaitReady(int64_t deadlineMs) override;
    Awaited Await(int64_t deadlineMs) override;
    int64_t NowMs() override { return world_.NowMs; }

private:
    std::pair<int64_t, int64_t> Current();
    World& world_;
    size_t next_ = 0;
    int64_t lastDueMs_ = 0;
    struct Pending {
        int64_t DueMs;
        Awaited What;
    };
    std::deque<Pending> pending_;
};

class FakeLaunch final : public LaunchInfo {
public:
    std::string CommandLine = "spacelet.exe";
    std::string ExecutablePath = "C:\\Program Files\\Spacelet\\Spacelet.exe";
    std::string FirstArgument() const override { return FirstArgumentOf(CommandLine); }
    std::string ExecutableFileName() const override { return std::string(FileNameOf(ExecutablePath, "\\:")); }
    std::span<const std::string_view> UsedViewNames() const override { return kWindowsUsedViewNames; }
};

class FakeDesktop final : public DesktopFacts {
public:
    explicit FakeDesktop(World& world) : world_(world) {}
    int32_t Width = 800;
    int32_t Height = 600;
    // The taskbar window, its title empty; nothing for none.
    std::optional<ScreenRect> Taskbar = ScreenRect{0, 580, 800, 600};
    bool TaskbarTitleEmpty = true;
    VersionNumbers Startup{2, 6, 1};
    std::optional<VersionNumbers> Queried = VersionNumbers{2, 6, 1};
    ProbeAnswer Theme{ProbeAnswer::Outcome::Called, 1};
    ProbeAnswer Composition{ProbeAnswer::Outcome::Called, 0};
    // A desktop's own answers; nothing, as on Windows, leaves them to the numbers above.
    std::optional<bool> KeepAbove;
    std::optional<int32_t> Adjust;

    std::optional<ScreenRect> FindTaskbar(TitleRule rule) override;
    int32_t ScreenWidth() override;
    int32_t ScreenHeight() override;
    VersionNumbers StartupVersion() override;
    std::optional<VersionNumbers> QueryVersion() override;
    ProbeAnswer ProbeThemeActive() override;
    ProbeAnswer ProbeCompositionEnabled() override;
    std::optional<bool> OwnKeepAbove() override { return KeepAbove; }
    std::optional<int32_t> OwnEdgeAdjust() override { return Adjust; }

private:
    World& world_;
};

class FakeTimer final : public TimerDevice {
public:
    explicit FakeTimer(World& world) : world_(world) {}
    bool Exhausted = false; // no timer left on the platform
    bool Start(uint32_t intervalMs) override;
    void Stop() override;

private:
    World& world_;
};

class FakeForm final : public FormDevice {
public:
    explicit FakeForm(World& world) : world_(world) {}
    // A tool window's frame and small caption around the 41-pixel client area.
    int32_t Height = 64;
    int32_t Top = 138;
    int32_t Left = 0;
    std::string Caption;
    bool StayOnTop = false;
    std::vector<std::pair<uint32_t, std::string>> MenuItems;
    Bounds Button;
    std::string ButtonCaption;

    int32_t OuterHeight() const override { return Height; }
    void SetTop(int32_t y) override;
    void SetLeft(int32_t x) override;
    void SetCaption(std::string_view text) override;
    void SetStayOnTop() override;
    void AppendWindowMenuItem(uint32_t id, std::string_view text) override;
    void SetButtonCaption(std::string_view text) override;
    void SetButtonBounds(const Bounds& bounds) override;
    void Invalidate(const Bounds& bounds) override;
    // Recorded with the value text the window then describes ("gauge value 25%").
    void GaugeValueChanged() override;

private:
    World& world_;
};

// Text as a fixed-pitch block font: 7 x 16 per character, each glyph a 5 x 9 block
// starting 2 pixels from the cell's left and 4 from its top.
class FakePaint final : public PaintDevice {
public:
    TextMask RenderText(std::string_view text) override;
    int Renders = 0;
    Rgb FaceColor() override { return {212, 208, 200}; }
    Rgb HighlightColor() override { return {255, 255, 255}; }
};

class FakeApp final : public AppDevice, public MessageLoop {
public:
    explicit FakeApp(World& world) : world_(world) {}
    // How long the user takes to dismiss a message of each kind.
    int64_t AboutOpenMs = 0;
    int64_t ErrorOpenMs = 0;
    // The loop gives up after this much time (a run that never ends).
    int64_t LimitMs = 300'000;

    struct Message {
        std::string Title;
        std::string Text;
        MessageKind Kind;
        int64_t OpenedMs;
    };
    std::vector<Message> Messages;
    std::string Title;
    bool HiddenFromTaskbar = false;

    void SetTitle(std::string_view title) override;
    void ShowMessage(std::string_view title, std::string_view text, MessageKind kind) override;
    void HideFromTaskbar() override;
    void PostQuit() override;
    void Run(FormEvents& mainForm) override;

private:
    World& world_;
};

// One whole fake desktop, wired up for the program.
struct FakeShell {
    World Desk;
    FakeVolume Volume{Desk};
    FakeLaunch Launch;
    FakeDesktop Desktop{Desk};
    FakeTimer Timer{Desk};
    FakeForm Form{Desk};
    FakePaint Paint;
    FakeApp App{Desk};

    FormPlatform Platform() { return {Form, Timer, Paint, Desktop, Volume, Launch}; }
    ProgramPlatform Program() { return {App, App, Platform(), FormLayout{}}; }
    // Runs the whole program on this desktop, its globals as at a program's start
    // (Countdown and FormLeft 0); returns its exit code.
    int Run();
};

// Volume readings in bytes for a volume of totalKiB with freeKiB free.
std::pair<int64_t, int64_t> KiB(int64_t totalKiB, int64_t freeKiB);

} // namespace spacelet::fake
