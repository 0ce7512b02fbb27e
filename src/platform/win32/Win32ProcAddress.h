// Calling system functions that may be missing: looked up at run time by name.
#pragma once

#include <windows.h>

namespace spacelet::win32 {

// The export's address as a function pointer of type Fn (nullptr stays nullptr).
// FARPROC goes through void (*)() first, the one cast GCC accepts between unrelated
// function types without a warning.
template <typename Fn> Fn ProcAs(FARPROC proc) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

} // namespace spacelet::win32
