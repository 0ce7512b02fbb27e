#include "report/Refresh.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "report/Ramp.h"

namespace spacelet {

namespace {

// A text of bounded length built in place: the pass allocates nothing. Whatever would
// go past the capacity is dropped, which no caption comes near (the longest is 82
// characters: two 20-character numbers and a two-digit count).
class ShortText {
public:
    void Append(std::string_view part) {
        const size_t count = std::min(part.size(), chars_.size() - size_);
        std::copy_n(part.data(), count, chars_.data() + size_);
        size_ += count;
    }
    void AppendNumber(int64_t value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        Append(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
    }
    void Truncate(size_t size) { size_ = std::min(size_, size); }
    std::string_view View() const { return {chars_.data(), size_}; }

private:
    std::array<char, 96> chars_{};
    size_t size_ = 0;
};

// The percentage label's text: the number's first three characters and "%".
ShortText PercentLabelText(int32_t percentDone) {
    ShortText text;
    text.AppendNumber(percentDone);
    text.Truncate(3);
    text.Append("%");
    return text;
}

// The caption for these figures, view and countdown; empty when the countdown leaves
// the caption unchanged (outside 0..99). At 0 it is the final caption, without a count.
ShortText CaptionText(const DiskFigures& figures, bool showUsed, int32_t countdown) {
    ShortText caption;
    if (countdown < 0 || countdown > 99) {
        return caption;
    }
    caption.Append(showUsed ? "Disk Space Used: " : "Disk Space Available: ");
    caption.AppendNumber(MbIntegerForm(showUsed ? figures.UsedMB : figures.FreeMB));
    caption.Append("MB / ");
    caption.AppendNumber(MbIntegerForm(figures.TotalMB));
    caption.Append("MB");
    if (countdown > 0) {
        caption.Append(" (");
        caption.AppendNumber(countdown);
        caption.Append(countdown == 1 ? " Second)" : " Seconds)");
    }
    return caption;
}

} // namespace

void RefreshDisplay(const RefreshSources& sources, RefreshTarget& window, int32_t& countdown) {
    const DiskFigures figures = MeasureDisk(sources.Reading);
    window.SetGaugeMaxValue(100);
    const bool showUsed = ShowUsedView(sources.Launch);
    window.SetGaugeProgress(showUsed ? figures.UsedPercent : figures.FreePercent);
    window.SetLabelCaption(PercentLabelText(window.GaugePercentDone()).View());
    const int32_t percent = window.GaugePercentDone();
    window.SetGaugeForeColor(showUsed ? UsedRamp(percent) : FreeRamp(percent));

    const ShortText caption = CaptionText(figures, showUsed, countdown);
    if (countdown == 0) {
        window.StopTimer();
        window.SetFormCaption(caption.View());
        window.CloseForm();
    } else if (!caption.View().empty()) {
        window.SetFormCaption(caption.View());
    }
    if (countdown > std::numeric_limits<int32_t>::min()) {
        --countdown;
    }
}

} // namespace spacelet
