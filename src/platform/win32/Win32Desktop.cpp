#include "Win32Desktop.h"

#include <windows.h>

#include <string>

#include "Win32ProcAddress.h"
#include "Win32SystemLibrary.h"

namespace spacelet::win32 {

namespace {

// The record size the version query is given: the ANSI record without the service-pack
// extension, as the program has always asked.
constexpr DWORD kVersionRecordSize = 148;
static_assert(sizeof(OSVERSIONINFOA) == kVersionRecordSize);

} // namespace

Win32Desktop::Win32Desktop() : startup_(QueryVersion().value_or(VersionNumbers{})) {}

std::optional<ScreenRect> Win32Desktop::FindTaskbar(TitleRule rule) {
    const HWND tray = FindWindowA("Shell_TrayWnd", rule == TitleRule::EmptyTitle ? "" : nullptr);
    if (tray == nullptr) {
        return std::nullopt;
    }
    RECT r;
    if (!GetWindowRect(tray, &r)) {
        // The taskbar went away between the lookup and the reading.
        return std::nullopt;
    }
    return ScreenRect{r.left, r.top, r.right, r.bottom};
}

int32_t Win32Desktop::ScreenWidth() {
    return GetSystemMetrics(SM_CXSCREEN);
}

int32_t Win32Desktop::ScreenHeight() {
    return GetSystemMetrics(SM_CYSCREEN);
}

VersionNumbers Win32Desktop::StartupVersion() {
    return startup_;
}

std::optional<VersionNumbers> Win32Desktop::QueryVersion() {
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof info);
    info.dwOSVersionInfoSize = kVersionRecordSize;
    if (!GetVersionExA(&info)) {
        return std::nullopt;
    }
    return VersionNumbers{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

ProbeAnswer Win32Desktop::ProbeThemeActive() {
    using IsThemeActiveFn = BOOL(WINAPI*)();
    const SystemLibrary library("uxtheme.dll");
    if (!library.Loaded()) {
        return {ProbeAnswer::Outcome::NoLibrary, 0};
    }
    const auto isThemeActive = ProcAs<IsThemeActiveFn>(library.Export("IsThemeActive"));
    if (isThemeActive == nullptr) {
        return {ProbeAnswer::Outcome::NoExport, 0};
    }
    return {ProbeAnswer::Outcome::Called, isThemeActive()};
}

ProbeAnswer Win32Desktop::ProbeCompositionEnabled() {
    using DwmIsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);
    const SystemLibrary library("dwmapi.dll");
    if (!library.Loaded()) {
        return {ProbeAnswer::Outcome::NoLibrary, 0};
    }
    const auto isCompositionEnabled =
        ProcAs<DwmIsCompositionEnabledFn>(library.Export("DwmIsCompositionEnabled"));
    if (isCompositionEnabled == nullptr) {
        return {ProbeAnswer::Outcome::NoExport, 0};
    }
    // FALSE beforehand, so a call that fails without storing reads as off; the
    // HRESULT says nothing more than that.
    BOOL enabled = FALSE;
    (void)isCompositionEnabled(&enabled);
    return {ProbeAnswer::Outcome::Called, enabled};
}

} // namespace spacelet::win32
