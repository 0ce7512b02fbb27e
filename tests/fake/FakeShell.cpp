/*
 * Runs the program against simulated devices on a manual clock, so waiting costs no real time. The
 * devices that share a World write to its trace and read or move its clock. FakeApp::Run attaches
 * the main form to the world, and World::Pump then feeds it ticks and scheduled actions until a
 * quit or the time limit; a modal message calls Pump again from within a handler. The volume fixes
 * each answer's due time when it is asked, and the clock moves there only when the answer is
 * awaited.
 */
#include "FakeShell.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace spacelet::fake {

namespace {

std::string Describe(const Bounds& b) {
    return std::to_string(b.Left) + "," + std::to_string(b.Top) + "," + std::to_string(b.Width) + "," +
           std::to_string(b.Height);
}

} // namespace

std::vector<std::string> Trace::Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines) {
        // Searching backwards from position 0 can match only at the start, so "caption" finds
        // "caption Spacelet" but not "button caption Close".
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

std::vector<std::string> Trace::MatchingAny(std::initializer_list<std::string_view> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines) {
        // A line that fits several prefixes is still added once, and the order of the trace is
        // kept.
        if (std::any_of(prefixes.begin(), prefixes.end(),
                        [&](std::string_view prefix) { return line.rfind(prefix, 0) == 0; })) {
            out.push_back(line);
        }
    }
    return out;
}

bool Trace::Contains(const std::string& line) const {
    return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
}

void World::At(int64_t timeMs, std::function<void(FormEvents&)> action) {
    // The multimap keeps actions with equal times in the order they were added.
    actions_.emplace(timeMs, std::move(action));
}

void World::Pump(int64_t untilMs) {
    // Both conditions are worked out afresh on each turn, because a handler may stop the timer,
    // schedule an action, post the quit or run a nested Pump.
    while (!QuitPosted) {
        const bool tickDue = TimerRunning && NextTickMs <= untilMs;
        const bool actionDue = !actions_.empty() && actions_.begin()->first <= untilMs;
        if (!tickDue && !actionDue) {
            break;
        }
        // A user action at the same moment as a tick comes first.
        if (actionDue && (!tickDue || actions_.begin()->first <= NextTickMs)) {
            // The action leaves the queue before it is called. It may open a modal message, whose
            // nested Pump would otherwise find the same action at the front and run it again.
            auto action = std::move(actions_.begin()->second);
            // A handler that waited for the drive may have moved the clock past this action's
            // time, and the clock must not run backwards.
            NowMs = std::max(NowMs, actions_.begin()->first);
            actions_.erase(actions_.begin());
            if (ModalDepth > 0) {
                // Input during a modal message is dropped, not kept for later.
                Log.Add("input ignored");
            } else if (Events != nullptr) {
                action(*Events);
            }
        } else {
            NowMs = std::max(NowMs, NextTickMs);
            // The next tick counts from the scheduled time, not from the present. With a 1000 ms
            // interval, a tick due at 1000 but handled at 3500 leaves the next due at 2000, so it
            // follows at once. This comes before the handler so that a nested Pump or a timer
            // restart works from the new value.
            NextTickMs += TimerIntervalMs;
            Log.Add("tick " + std::to_string(NowMs));
            if (Events != nullptr) {
                Events->TimerTicked();
            }
        }
    }
    // After a quit the clock stays at the moment the quit was handled.
    if (!QuitPosted) {
        NowMs = std::max(NowMs, untilMs);
    }
}

std::pair<int64_t, int64_t> FakeVolume::Current() {
    // With no readings both counts are -1, which stands for a failed query. Otherwise the index is
    // held at the last pair, which therefore repeats.
    return Readings.empty() ? std::pair<int64_t, int64_t>{-1, -1}
                            : Readings[std::min(next_, Readings.size() - 1)];
}

void FakeVolume::AskReading() {
    // One reading at a time: its answers must all be taken with Await, or the reading lost, before
    // the next is asked.
    if (!pending_.empty()) {
        throw std::logic_error("a reading asked while another is outstanding");
    }
    ++Asks;
    const bool lost = LoseNextAsks > 0;
    LoseNextAsks -= lost ? 1 : 0;
    for (const VolumeQueryKind kind : kReadingQueries) {
        ++Queries;
        const bool total = kind == VolumeQueryKind::Total;
        world_.Log.Add(total ? "query total" : "query free");
        const int64_t bytes = total ? Current().first : Current().second;
        if (!total) {
            // Half a reading is a total and then a free query; the next half reads the next pair.
            ++next_;
        }
        // The drive takes up the query once it has answered the one before.
        const int64_t start = std::max({world_.NowMs, lastDueMs_, ReadyAtMs});
        const bool hung = start >= HangFromMs && start < HangUntilMs;
        // With a latency of 300, queries asked together at 1000 fall due at 1300, 1600 and so on.
        // A query that starts within the hang waits for its end, while one started earlier keeps
        // its normal time. The comparison subtracts the latency instead of adding it, so a start
        // near INT64_MAX cannot overflow.
        const int64_t due = hung ? HangUntilMs
                            : start > std::numeric_limits<int64_t>::max() - LatencyMs
                                ? std::numeric_limits<int64_t>::max() // behind a hang that never ends
                                : start + LatencyMs;
        // Kept across readings, so a later reading queues behind this one, even when this one was
        // lost.
        lastDueMs_ = due;
        if (lost) {
            // The helper goes away where it would have answered, and with it the reading.
            pending_.push_back({due, Awaited{Awaited::Kind::Lost, {}}});
            // The remaining queries are never put, so a lost reading adds one to Queries and
            // leaves a single entry to await.
            break;
        }
        pending_.push_back({due, Awaited{Awaited::Kind::Answer,
                                         VolumeAnswer{bytes, bytes < 0 ? FailureText : std::string()}}});
    }
}

bool FakeVolume::AwaitReady(int64_t deadlineMs) {
    // The clock moves to whichever comes first, readiness or the deadline, but never back.
    if (ReadyAtMs > deadlineMs) {
        world_.NowMs = std::max(world_.NowMs, deadlineMs);
        return false;
    }
    world_.NowMs = std::max(world_.NowMs, ReadyAtMs);
    return true;
}

Awaited FakeVolume::Await(int64_t deadlineMs) {
    if (pending_.empty()) {
        throw std::logic_error("waiting with no reading outstanding");
    }
    // On a timeout the answer stays in the queue, so a later Await with a longer deadline can
    // still receive it.
    if (pending_.front().DueMs > deadlineMs) {
        world_.NowMs = std::max(world_.NowMs, deadlineMs);
        world_.Log.Add("no answer");
        return {};
    }
    world_.NowMs = std::max(world_.NowMs, pending_.front().DueMs);
    Awaited awaited = std::move(pending_.front().What);
    pending_.pop_front();
    if (awaited.What == Awaited::Kind::Lost) {
        world_.Log.Add("helper lost");
        pending_.clear();
    }
    return awaited;
}

std::optional<ScreenRect> FakeDesktop::FindTaskbar(TitleRule rule) {
    const bool empty = rule == TitleRule::EmptyTitle;
    world_.Log.Add(empty ? "find taskbar \"\"" : "find taskbar any");
    // A taskbar with a title is found only by the rule that accepts any title. The rectangle is
    // traced only when there is one to return.
    if (!Taskbar || (empty && !TaskbarTitleEmpty)) {
        return std::nullopt;
    }
    world_.Log.Add("taskbar rect");
    return Taskbar;
}

int32_t FakeDesktop::ScreenWidth() {
    world_.Log.Add("screen width");
    return Width;
}

int32_t FakeDesktop::ScreenHeight() {
    world_.Log.Add("screen height");
    return Height;
}

VersionNumbers FakeDesktop::StartupVersion() {
    return Startup;
}

std::optional<VersionNumbers> FakeDesktop::QueryVersion() {
    world_.Log.Add("query version");
    return Queried;
}

ProbeAnswer FakeDesktop::ProbeThemeActive() {
    world_.Log.Add("probe theme");
    return Theme;
}

ProbeAnswer FakeDesktop::ProbeCompositionEnabled() {
    world_.Log.Add("probe composition");
    return Composition;
}

bool FakeTimer::Start(uint32_t intervalMs) {
    world_.Log.Add("timer start");
    // A failed start is traced too, but leaves the timer state in the world as it was.
    if (Exhausted) {
        return false;
    }
    world_.TimerRunning = true;
    world_.TimerIntervalMs = intervalMs;
    // The first tick comes a full interval from now, and starting a running timer discards its
    // pending tick.
    world_.NextTickMs = world_.NowMs + intervalMs;
    return true;
}

void FakeTimer::Stop() {
    world_.Log.Add("timer stop");
    world_.TimerRunning = false;
}

void FakeForm::SetTop(int32_t y) {
    Top = y;
    world_.Log.Add("set top " + std::to_string(y));
}

void FakeForm::SetLeft(int32_t x) {
    Left = x;
    world_.Log.Add("set left " + std::to_string(x));
}

void FakeForm::SetCaption(std::string_view text) {
    Caption = text;
    world_.Log.Add("caption " + std::string(text));
}

void FakeForm::SetStayOnTop() {
    StayOnTop = true;
    world_.Log.Add("stay on top");
}

void FakeForm::AppendWindowMenuItem(uint32_t id, std::string_view text) {
    // Each call adds two entries, a separator recorded as id 0 with empty text and then the item
    // itself.
    MenuItems.emplace_back(0, "");
    MenuItems.emplace_back(id, std::string(text));
    world_.Log.Add("menu item " + std::to_string(id) + " " + std::string(text));
}

void FakeForm::SetButtonCaption(std::string_view text) {
    ButtonCaption = text;
    world_.Log.Add("button caption " + std::string(text));
}

void FakeForm::SetButtonBounds(const Bounds& bounds) {
    Button = bounds;
    world_.Log.Add("button " + Describe(bounds));
}

void FakeForm::Invalidate(const Bounds& bounds) {
    world_.Log.Add("invalidate " + Describe(bounds));
}

void FakeForm::GaugeValueChanged() {
    // The value is asked back from the attached form, so the trace shows what the form reports at
    // this moment. Outside FakeApp::Run there is no form and "?" is recorded.
    world_.Log.Add("gauge value " + (world_.Events != nullptr ? world_.Events->GaugeFacts().ValueText : "?"));
}

TextMask FakePaint::RenderText(std::string_view text) {
    ++Renders;
    TextMask mask;
    // Each byte takes a 7-pixel cell, so "25%" gives a mask 21 wide and 16 high.
    mask.Width = static_cast<int32_t>(text.size()) * 7;
    mask.Height = 16;
    mask.Coverage.assign(static_cast<size_t>(mask.Width) * 16, 0);
    for (size_t c = 0; c < text.size(); ++c) {
        for (int y = 4; y < 13; ++y) {
            for (int x = 2; x < 7; ++x) {
                // Row offset, then cell, then column: in "25%" the first covered pixel of the
                // second glyph is 4 * 21 + 7 + 2 = 93.
                mask.Coverage[static_cast<size_t>(y) * static_cast<size_t>(mask.Width) + c * 7 +
                              static_cast<size_t>(x)] = 255;
            }
        }
    }
    return mask;
}

void FakeApp::SetTitle(std::string_view title) {
    Title = title;
    world_.Log.Add("app title " + Title);
}

void FakeApp::ShowMessage(std::string_view title, std::string_view text, MessageKind kind) {
    Messages.push_back({std::string(title), std::string(text), kind, world_.NowMs});
    world_.Log.Add(std::string(kind == MessageKind::About ? "about " : "error ") + std::string(text));
    // A modal message runs a loop of its own until the user dismisses it.
    ++world_.ModalDepth;
    // Ticks still reach the form while the message is open, and may open another one, so the depth
    // is a count and not a flag. Even with an open time of 0, whatever is already due gets
    // handled.
    world_.Pump(world_.NowMs + (kind == MessageKind::About ? AboutOpenMs : ErrorOpenMs));
    --world_.ModalDepth;
    world_.Log.Add("dismissed " + std::to_string(world_.NowMs));
}

void FakeApp::HideFromTaskbar() {
    HiddenFromTaskbar = true;
    world_.Log.Add("hide from taskbar");
}

void FakeApp::PostQuit() {
    world_.QuitPosted = true;
    world_.Log.Add("quit");
}

void FakeApp::Run(FormEvents& mainForm) {
    // The form is attached before Shown, so a message opened there can already deliver ticks to
    // it.
    world_.Events = &mainForm;
    mainForm.Shown();
    world_.Log.Add("visible");
    world_.Pump(LimitMs);
    // Detached so that a later Pump cannot call into a form that may no longer exist.
    world_.Events = nullptr;
}

int FakeShell::Run() {
    // These globals outlive a shell, so without the reset a second run in the same process would
    // start from the first one's values.
    Countdown = 0;
    FormLeft = 0;
    ProgramPlatform program = Program();
    return RunSpacelet(program);
}

std::pair<int64_t, int64_t> KiB(int64_t totalKiB, int64_t freeKiB) {
    return {totalKiB * 1024, freeKiB * 1024};
}

} // namespace spacelet::fake
