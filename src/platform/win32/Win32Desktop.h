// The desktop as placement sees it: the taskbar window, the screen, the version and
// the two desktop-library probes.
#pragma once

#include "placement/Placement.h"

namespace spacelet::win32 {

class Win32Desktop final : public DesktopFacts {
public:
    // Reads the version numbers once, as the program starts.
    Win32Desktop();

    // FindWindowA("Shell_TrayWnd", "" or NULL), then GetWindowRect; nothing when either fails.
    std::optional<ScreenRect> FindTaskbar(TitleRule rule) override;
    // GetSystemMetrics(SM_CXSCREEN).
    int32_t ScreenWidth() override;
    // GetSystemMetrics(SM_CYSCREEN).
    int32_t ScreenHeight() override;
    // The numbers read by the constructor.
    VersionNumbers StartupVersion() override;
    // GetVersionExA with a zeroed 148-byte record; nothing when it fails.
    std::optional<VersionNumbers> QueryVersion() override;
    // uxtheme.dll's IsThemeActive, the library loaded from the system folder and freed.
    ProbeAnswer ProbeThemeActive() override;
    // dwmapi.dll's DwmIsCompositionEnabled, the library loaded from the system folder and freed.
    ProbeAnswer ProbeCompositionEnabled() override;

private:
    VersionNumbers startup_;
};

} // namespace spacelet::win32
