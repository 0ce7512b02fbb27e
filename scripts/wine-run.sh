#!/usr/bin/env bash
# Runs a Windows console program (a test) under Wine, in a prefix of its own that is
# made once and reused. Used by CMake as the cross-compiling emulator.
set -euo pipefail
export WINEPREFIX=${SPACELET_WINEPREFIX:-${TMPDIR:-/tmp}/spacelet-wine-tests-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win32
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  # Several tests may start at once: one makes the prefix, the others wait.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    DISPLAY= wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  flock -u 9
fi
DISPLAY= exec wine "$@"
