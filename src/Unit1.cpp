#include "Unit1.h"

namespace spacelet {

namespace {

// What the gauge is called for an assistive technology, by the view it shows.
std::string_view GaugeAccessibleName(bool showUsed) {
    return showUsed ? "Used space" : "Free space";
}

} // namespace

int32_t Countdown = 0;
int32_t FormLeft = 0;
TForm1* Form1 = nullptr;

TForm1::TForm1(TApplication& application, const FormPlatform& platform, const FormLayout& layout)
    : Gauge1([this] { platform_.Window.Invalidate(Gauge1.BoundsRect); }), Timer1(platform.Timer),
      application_(application), platform_(platform), volume_(platform.Volume),
      clientWidth_(layout.ClientWidth), clientHeight_(layout.ClientHeight) {
    Form1 = this;
    Gauge1.BoundsRect = layout.Gauge;
    Gauge1.BackColor = platform_.Paint.HighlightColor();
    Label1.BoundsRect = layout.Label;
    Button1.BoundsRect = layout.Button;
    platform_.Window.SetButtonCaption(Button1.Caption);
    SetCaption("Spacelet");
    FormCreate();
}

TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::FormCreate() {
    if (KeepAbove(platform_.Desktop)) {
        platform_.Window.SetStayOnTop();
    }
    application_.Device().HideFromTaskbar();
    platform_.Window.AppendWindowMenuItem(AboutCommandId, "&About Spacelet...");
    // An odd height puts the gauge's own text and the label's on the same row.
    if (Gauge1.BoundsRect.Height % 2 == 0) {
        Gauge1.BoundsRect.Height += 1;
    }
    Label1.BoundsRect = Gauge1.BoundsRect;
    Button1.BoundsRect.Height = Gauge1.BoundsRect.Height;
    platform_.Window.SetButtonBounds(Button1.BoundsRect);
}

void TForm1::FormShow() {
    PlaceWindow(platform_.Desktop, platform_.Window, FormLeft);
    Countdown = 5;
    Timer1.SetEnabled(true);
    RefreshDisplay();
}

void TForm1::Timer1Timer() {
    RefreshDisplay();
}

void TForm1::Label1DblClick() {
    if (!Timer1.Enabled()) {
        return;
    }
    Countdown = 99;
    RefreshDisplay();
}

void TForm1::Button1Click() {
    Timer1.SetEnabled(false);
    Close();
}

bool TForm1::OnSystemCommand(uint32_t command) {
    if (command != AboutCommandId) {
        return false;
    }
    Timer1.SetEnabled(false);
    application_.ShowMessage(kAboutText, AppDevice::MessageKind::About);
    Timer1.SetEnabled(true);
    return true;
}

void TForm1::RefreshDisplay() {
    // A drive that has no reading ready ends the pass as a failed measurement does,
    // but without a report until it has been silent a while.
    const std::optional<VolumeReading> reading = volume_.Read();
    if (reading) {
        spacelet::RefreshDisplay({*reading, platform_.Launch}, *this, Countdown);
    }
}

void TForm1::Close() {
    // Nothing vetoes the close, and closing the main window ends the run instead of
    // hiding it.
    application_.Terminate();
}

void TForm1::Shown() noexcept {
    application_.Dispatch([this] { FormShow(); });
}

void TForm1::TimerTicked() noexcept {
    application_.Dispatch([this] { Timer1Timer(); });
}

void TForm1::DoubleClicked(int32_t x, int32_t y) noexcept {
    // The label lies over the gauge and takes every mouse event inside it.
    if (Label1.BoundsRect.Contains(x, y)) {
        application_.Dispatch([this] { Label1DblClick(); });
    }
}

void TForm1::ButtonClicked() noexcept {
    application_.Dispatch([this] { Button1Click(); });
}

bool TForm1::SystemCommand(uint32_t command) noexcept {
    bool handled = false;
    application_.Dispatch([&] { handled = OnSystemCommand(command); });
    // An About command whose handler failed was still the window's own.
    return handled || command == AboutCommandId;
}

void TForm1::CloseRequested() noexcept {
    application_.Dispatch([this] { Close(); });
}

Image TForm1::PaintClient() noexcept {
    try {
        PaintDevice& paint = platform_.Paint;
        Image client(clientWidth_, clientHeight_, paint.FaceColor());
        const Bounds& g = Gauge1.BoundsRect;
        const std::string gaugeText = GaugeText(Gauge1.PercentDone());
        const TextMask& gaugeMask = MaskOf(gaugeText);
        client.Draw(Gauge1.Render(gaugeMask), g.Left, g.Top);
        const Bounds& l = Label1.BoundsRect;
        // The label shows the same text as the gauge unless it was cut short.
        TextMask cutShort;
        const TextMask& labelMask =
            Label1.Caption == gaugeText ? gaugeMask : (cutShort = paint.RenderText(Label1.Caption));
        DrawBlackText(client, labelMask,
                      static_cast<int32_t>(l.Left + (int64_t{l.Width} - labelMask.Width) / 2),
                      static_cast<int32_t>(l.Top + (int64_t{l.Height} - labelMask.Height) / 2), l);
        return client;
    } catch (...) {
        return {};
    }
}

AccessibleFacts TForm1::GaugeFacts() noexcept {
    try {
        AccessibleFacts facts;
        facts.Role = AccessibleRole::ProgressBar;
        facts.Name = GaugeAccessibleName(ShowUsedView(platform_.Launch));
        // The label is what a sighted user reads, so it is what is announced.
        facts.ValueText = Label1.Caption;
        facts.Value = Gauge1.PercentDone();
        facts.Minimum = 0;
        facts.Maximum = 100;
        facts.BoundsRect = Gauge1.BoundsRect;
        return facts;
    } catch (...) {
        return {};
    }
}

std::string TForm1::WindowAccessibleName() noexcept {
    try {
        return CaptionWithoutCountdown(caption_);
    } catch (...) {
        return {};
    }
}

const TextMask& TForm1::MaskOf(const std::string& text) {
    if (!maskValid_ || maskText_ != text) {
        mask_ = platform_.Paint.RenderText(text);
        maskText_ = text;
        maskValid_ = true;
    }
    return mask_;
}

void TForm1::SetGaugeMaxValue(int32_t value) {
    Gauge1.SetMaxValue(value);
}
void TForm1::SetGaugeProgress(int32_t value) {
    Gauge1.SetProgress(value);
}
int32_t TForm1::GaugePercentDone() const {
    return Gauge1.PercentDone();
}
void TForm1::SetGaugeForeColor(Rgb colour) {
    Gauge1.SetForeColor(colour);
}

void TForm1::SetLabelCaption(std::string_view text) {
    if (Label1.Caption != text) {
        Label1.Caption = text;
        platform_.Window.Invalidate(Label1.BoundsRect);
        // The label follows the gauge's percentage, so this is the value's change.
        platform_.Window.GaugeValueChanged();
    }
}

void TForm1::SetFormCaption(std::string_view text) {
    SetCaption(text);
}
void TForm1::StopTimer() {
    Timer1.SetEnabled(false);
}
void TForm1::CloseForm() {
    Close();
}

void TForm1::SetCaption(std::string_view text) {
    caption_ = text;
    platform_.Window.SetCaption(text);
}

} // namespace spacelet
