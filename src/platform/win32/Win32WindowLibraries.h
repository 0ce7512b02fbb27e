// The window libraries, user32 and gdi32, bound by the program rather than by the loader.
#pragma once

namespace spacelet::win32 {

// Loads user32 and gdi32 and binds every function of theirs the program calls. The
// executable does not import them: the volume helper is this same executable, and a
// process that loads them pays for the window system's start (under Wine the helper
// reaches its entry point some 50 ms after its launch without them, 95 ms with them).
// The program calls this once, before its first call into either library (until then
// such a call goes through a null pointer), and again before the message it shows
// when its start fails; the calls after the first do nothing. On a system that lacks
// one of the functions it ends the process with a message naming it, as the loader
// does for a missing import.
void BindWindowLibraries();

} // namespace spacelet::win32
