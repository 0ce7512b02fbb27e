/*
 * Turns errors that escape handlers into modal messages, one report at a time, and shows nothing
 * once the run is ending.
 */
#include "forms/Application.h"

#include "base/Error.h"

namespace spacelet {

void TApplication::ShowException(const std::exception& error) {
    if (reportOpen_) {
        return;
    }
    reportOpen_ = true;
    try {
        ShowMessage(error.what(), AppDevice::MessageKind::Error);
    } catch (...) {
        // Without this reset, one failed report would silence every later one.
        reportOpen_ = false;
        throw;
    }
    reportOpen_ = false;
}

void TApplication::ShowMessage(std::string_view text, AppDevice::MessageKind kind) {
    if (terminated_) {
        return;
    }
    device_.ShowMessage(Title, text, kind);
}

void TApplication::ReportSafely(const std::exception& error) noexcept {
    try {
        ShowException(error);
    } catch (...) {
        // Nothing is left to report with; the run goes on.
    }
}

void TApplication::ReportUnknown() noexcept {
    // A literal picks the Error constructor that allocates nothing, so building the error cannot
    // throw here.
    ReportSafely(Error("An unexpected error occurred."));
}

} // namespace spacelet
