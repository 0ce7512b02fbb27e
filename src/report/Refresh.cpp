#include "report/Refresh.h"

#include <charconv>
#include <limits>

#include "report/Ramp.h"

namespace spacelet {

namespace {

void AppendNumber(std::string& text, int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

} // namespace

std::string PercentLabel(int32_t percentDone) {
    std::string text;
    AppendNumber(text, percentDone);
    text.resize(std::min<size_t>(text.size(), 3));
    text += '%';
    return text;
}

std::string CaptionFor(const DiskFigures& figures, bool showUsed, int32_t countdown) {
    if (countdown < 0 || countdown > 99) {
        return {};
    }
    std::string caption;
    caption.reserve(96); // room for the longest caption: one allocation per pass
    caption = showUsed ? "Disk Space Used: " : "Disk Space Available: ";
    AppendNumber(caption, MbIntegerForm(showUsed ? figures.UsedMB : figures.FreeMB));
    caption += "MB / ";
    AppendNumber(caption, MbIntegerForm(figures.TotalMB));
    caption += "MB";
    if (countdown > 0) {
        caption += " (";
        AppendNumber(caption, countdown);
        caption += countdown == 1 ? " Second)" : " Seconds)";
    }
    return caption;
}

void RefreshDisplay(const RefreshSources& sources, RefreshTarget& window, int32_t& countdown) {
    const DiskFigures figures = MeasureDisk(sources.Volume);
    window.SetGaugeMaxValue(100);
    const bool showUsed = ShowUsedView(sources.Launch);
    window.SetGaugeProgress(showUsed ? figures.UsedPercent : figures.FreePercent);
    window.SetLabelCaption(PercentLabel(window.GaugePercentDone()));
    const int32_t percent = window.GaugePercentDone();
    window.SetGaugeForeColor(showUsed ? UsedRamp(percent) : FreeRamp(percent));

    const std::string caption = CaptionFor(figures, showUsed, countdown);
    if (countdown == 0) {
        window.StopTimer();
        window.SetFormCaption(caption);
        window.CloseForm();
    } else if (!caption.empty()) {
        window.SetFormCaption(caption);
    }
    if (countdown > std::numeric_limits<int32_t>::min()) {
        --countdown;
    }
}

} // namespace spacelet
