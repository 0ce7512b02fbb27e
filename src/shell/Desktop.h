// What the desktop tells the program about where its window may go: the taskbar, the
// display's size, and the platform version and desktop libraries that decide how the
// taskbar's frame is counted and whether the window is kept above.
#pragma once

#include <cstdint>
#include <optional>

namespace spacelet {

// Screen rectangle in pixels; Right and Bottom are exclusive.
struct ScreenRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The platform's version numbers, as the system's version query reports them.
struct VersionNumbers {
    uint32_t PlatformId = 0; // 2 is the NT platform
    uint32_t Major = 0;
    uint32_t Minor = 0;
};
inline constexpr uint32_t kPlatformNt = 2;

// What a desktop-library probe found: the library missing, the export missing, or
// the BOOL the export gave back.
struct ProbeAnswer {
    enum class Outcome { NoLibrary, NoExport, Called };
    Outcome Result = Outcome::NoLibrary;
    int32_t Value = 0;
};

// The facts about the desktop that placement asks of the platform.
class DesktopFacts {
public:
    virtual ~DesktopFacts() = default;
    // Which taskbar windows a lookup accepts.
    enum class TitleRule {
        EmptyTitle, // only a taskbar window whose title is empty
        AnyTitle,   // a taskbar window with any title
    };
    // Finds the taskbar window and reads its rectangle; nothing when there is no such
    // window (or it vanished before its rectangle could be read).
    virtual std::optional<ScreenRect> FindTaskbar(TitleRule rule) = 0;
    // The primary display's size in pixels, read anew on every call.
    virtual int32_t ScreenWidth() = 0;
    virtual int32_t ScreenHeight() = 0;
    // The version numbers read once at program start (all 0 when that failed).
    virtual VersionNumbers StartupVersion() = 0;
    // The version query asked anew; nothing when it fails.
    virtual std::optional<VersionNumbers> QueryVersion() = 0;
    // Loads the visual-styles library, asks whether styles are active, releases it.
    virtual ProbeAnswer ProbeThemeActive() = 0;
    // Loads the composition library, asks whether composition is on with a BOOL that
    // holds FALSE beforehand, releases it.
    virtual ProbeAnswer ProbeCompositionEnabled() = 0;

    // A desktop without the version numbers and probes above answers their two
    // questions itself. Nothing (the default) leaves them to those numbers and probes.
    // Whether the window is kept above every window that is not kept above.
    virtual std::optional<bool> OwnKeepAbove() { return std::nullopt; }
    // The pixels subtracted from the taskbar's height or width.
    virtual std::optional<int32_t> OwnEdgeAdjust() { return std::nullopt; }
};

} // namespace spacelet
