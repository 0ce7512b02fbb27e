// The main window: a slim strip with the gauge, the percentage over it and a Close
// button, counting down from five seconds before it closes itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "forms/Accessible.h"
#include "forms/Application.h"
#include "forms/Gauge.h"
#include "forms/Layout.h"
#include "forms/Timer.h"
#include "placement/Placement.h"
#include "report/Refresh.h"
#include "report/VolumeReader.h"
#include "shell/Devices.h"
#include "shell/Events.h"
#include "shell/Launch.h"
#include "shell/VolumeChannel.h"

namespace spacelet {

// Seconds left before the window closes itself: 5 at show time, 99 after a
// double-click, one lower after every pass that measured (so it ends at -1).
extern int32_t Countdown;
// The window's left edge at show time: 0 until a left-hand taskbar has been seen.
extern int32_t FormLeft;
// The window-menu item "About Spacelet..." and the system command it sends.
inline constexpr uint32_t AboutCommandId = 1025;
// The About message.
inline constexpr const char* kAboutText = "Spacelet: written by the Spacelet developers.";

// The percentage, a windowless control laid over the gauge.
struct TLabel {
    Bounds BoundsRect;
    std::string Caption;
};

// The Close button; the platform draws it.
struct TButton {
    Bounds BoundsRect;
    std::string Caption = "Close";
};

// The platform pieces the window is built on.
struct FormPlatform {
    FormDevice& Window;
    TimerDevice& Timer;
    PaintDevice& Paint;
    DesktopFacts& Desktop;
    VolumeChannel& Volume;
    const LaunchInfo& Launch;
};

class TForm1 final : public FormEvents, private RefreshTarget {
public:
    // Sets Form1, applies the stored properties and runs FormCreate.
    TForm1(TApplication& application, const FormPlatform& platform, const FormLayout& layout);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    TButton Button1;
    TGauge Gauge1;
    TTimer Timer1;
    TLabel Label1;

    // The window's caption, as last set.
    const std::string& Caption() const { return caption_; }

    // Handlers.
    void FormShow();
    void Button1Click();
    void Timer1Timer();
    void FormCreate();
    void Label1DblClick();
    // True for the About command, which the window answers itself.
    bool OnSystemCommand(uint32_t command);
    void RefreshDisplay();

    // Closing, whoever asks: the main window's close ends the run. Returns at once.
    void Close();

    // FormEvents.
    void Shown() noexcept override;
    void TimerTicked() noexcept override;
    void DoubleClicked(int32_t x, int32_t y) noexcept override;
    void ButtonClicked() noexcept override;
    bool SystemCommand(uint32_t command) noexcept override;
    void CloseRequested() noexcept override;
    Image PaintClient() noexcept override;
    AccessibleFacts GaugeFacts() noexcept override;
    std::string WindowAccessibleName() noexcept override;

private:
    // RefreshTarget.
    void SetGaugeMaxValue(int32_t value) override;
    void SetGaugeProgress(int32_t value) override;
    int32_t GaugePercentDone() const override;
    void SetGaugeForeColor(Rgb colour) override;
    void SetLabelCaption(std::string_view text) override;
    void SetFormCaption(std::string_view text) override;
    void StopTimer() override;
    void CloseForm() override;

    void SetCaption(std::string_view text);
    // The text in the gauge's font; the last one is kept, as the percentage rarely
    // changes between repaints.
    const TextMask& MaskOf(const std::string& text);

    TApplication& application_;
    FormPlatform platform_;
    VolumeReader volume_;
    int32_t clientWidth_;
    int32_t clientHeight_;
    std::string caption_;
    std::string maskText_;
    TextMask mask_;
    bool maskValid_ = false;
};

// The one main window, from before FormCreate runs to the end of the run.
extern TForm1* Form1;

} // namespace spacelet
