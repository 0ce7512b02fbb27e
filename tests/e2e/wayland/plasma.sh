#!/usr/bin/env bash
# Spacelet on KDE Plasma's Wayland compositor (kwin_wayland, headless), whose panel
# is no layer surface: kwin would keep a layer surface clear of other layer surfaces
# only, and the window would sit on the panel. The program runs through kwin's
# Xwayland instead, where kwin publishes the work area the panel leaves: its frame
# sits on the panel's top (tint2 standing in for Plasma's panel) at the screen's
# left, or on the screen's bottom without a panel; the caption counts down and the
# Close button ends it with 0.
#
# Usage: plasma.sh SPACELET TOOLDIR
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"

APP=$(realpath "${1:?usage: plasma.sh SPACELET TOOLDIR}")
w_tools "${2:?usage: plasma.sh SPACELET TOOLDIR}"
JOBS=${E2E_JOBS:-2}

_caption_counting() { [[ $(e2e_title "$1") =~ \([1-4]\ Seconds?\)$ ]]; }

run_case() {
    local panel=$1 name="kwin_wayland, panel $1"
    w_start_kwin "$panel"
    export DISPLAY=$W_XDISPLAY
    local bottom=$E2E_SCREEN_H
    if [[ $panel == bottom ]]; then
        local -a wa; read -r -a wa <<<"$(e2e_workarea)"
        bottom=$(( wa[1] + wa[3] ))
        e2e_check "$name: kwin's work area leaves the panel out" test "$bottom" -lt "$E2E_SCREEN_H"
    fi
    local pid win
    W_APP_X=1 w_spawn pid "$APP"
    win=$(e2e_find_window_pid "$pid" 15) || {
        e2e_check "$name: a window on kwin's Xwayland" false
        sed 's/^/    | /' "$E2E_TMP/app.err" >&2
        return
    }
    e2e_pass "$name: a window on kwin's Xwayland"
    e2e_poll 5 e2e_frame_extents "$win"
    local caption
    caption=$(e2e_poll 5 _caption_counting "$win" && e2e_title "$win")
    e2e_check "$name: caption with the MB figures, counting down ($caption)" \
        eval '[[ $caption =~ ^Disk\ Space\ Available:\ [0-9]+MB\ /\ [0-9]+MB\ \([1-4]\ Seconds?\)$ ]]'
    local -a f; read -r -a f <<<"$(e2e_frame_geom "$win")"
    e2e_eq "$name: outer left and bottom edges on the panel's top" "${f[0]} $(( f[1] + f[3] ))" "0 $bottom"
    e2e_click "$win" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$pid" 5
    e2e_eq "$name: Close button ends it with 0" "$E2E_RC" 0
}

e2e_parallel "$JOBS" run_case bottom none
e2e_summary
