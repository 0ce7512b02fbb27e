// The application object: its title, the end of the run, and the error report that
// catches what a handler lets out.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "shell/Devices.h"

namespace spacelet {

class TApplication {
public:
    explicit TApplication(AppDevice& device) : device_(device) {}

    std::string Title;

    AppDevice& Device() { return device_; }

    // Ends the run: posts the quit request.
    void Terminate() {
        terminated_ = true;
        device_.PostQuit();
    }

    // Shows a modal message and returns once it is dismissed; once the run is ending
    // it returns at once, as a message box does with the quit request pending.
    void ShowMessage(std::string_view text, AppDevice::MessageKind kind);

    // Shows the error report for an error that left a handler. While one report is
    // open, further errors are not stacked on top of it (a measurement that keeps
    // failing would otherwise open one more every second); the run goes on.
    void ShowException(const std::exception& error);

    // Runs one event handler. No exception leaves it: whatever the handler throws is
    // shown by ShowException, and the program goes on with the next event.
    template <typename Handler> void Dispatch(Handler&& handler) noexcept {
        try {
            handler();
        } catch (const std::exception& error) {
            ReportSafely(error);
        } catch (...) {
            ReportUnknown();
        }
    }

private:
    void ReportSafely(const std::exception& error) noexcept;
    void ReportUnknown() noexcept;

    AppDevice& device_;
    bool reportOpen_ = false;
    bool terminated_ = false;
};

} // namespace spacelet
