#!/usr/bin/env bash
# Spacelet on KDE Plasma's Wayland compositor (kwin_wayland, headless), whose panel
# is no layer surface: kwin would keep a layer surface clear of other layer surfaces
# only, and the window would sit on the panel. The program runs through kwin's
# Xwayland instead, where kwin publishes the work area the panel leaves: its frame
# sits on the panel's top (tint2 standing in for Plasma's panel) at the screen's
# left, or on the screen's bottom without a panel; the caption counts down, About
# from the context menu opens a modal dialog that OK dismisses, and the Close button
# ends it with 0.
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
    check_about "$name" "$pid" "$win"
    e2e_click "$win" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$pid" 5
    e2e_eq "$name: Close button ends it with 0" "$E2E_RC" 0
}

# The program's shown window of type _NET_WM_WINDOW_TYPE_DIALOG.
_dialog_of() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        [[ $(e2e_window_type "$w" 2>/dev/null) == *_NET_WM_WINDOW_TYPE_DIALOG* ]] && { echo "$w"; return 0; }
    done
    return 1
}
# check_about NAME PID WIN: held open, About from the context menu is a modal dialog
# over the window, and its OK dismisses it.
check_about() {
    local name=$1 pid=$2 win=$3 menu dlg
    e2e_double_click "$win" $(( SP_GAUGE_X + SP_GAUGE_W / 2 )) $(( SP_GAUGE_Y + SP_GAUGE_H / 2 ))
    e2e_check "$name: double-click holds it open" e2e_poll 5 eval '[[ $(e2e_title "$win") == *"(99 Seconds)" ]]'
    e2e_right_click "$win" 100 20
    menu=$(e2e_poll 5 e2e_popup_menu "$pid" && e2e_popup_menu "$pid") ||
        { e2e_check "$name: a context menu on a right-click" false; return; }
    local -a m; read -r -a m <<<"$(e2e_client_geom "$menu")"
    e2e_pointer_abs $(( m[0] + m[2] / 2 )) $(( m[1] + m[3] / 2 )) && xdotool click 1
    dlg=$(e2e_poll 5 _dialog_of "$pid" && _dialog_of "$pid") ||
        { e2e_check "$name: About opens from the menu" false; return; }
    e2e_eq "$name: About is captioned Spacelet" "$(e2e_title "$dlg")" Spacelet
    e2e_check "$name: About is modal" e2e_has_state "$dlg" _NET_WM_STATE_MODAL
    local -a d; read -r -a d <<<"$(e2e_client_geom "$dlg")"
    e2e_click "$dlg" $(( d[2] / 2 )) $(( d[3] - 16 ))
    e2e_check "$name: OK dismisses it" e2e_poll 5 eval '! _dialog_of "$pid"'
}

e2e_parallel "$JOBS" run_case bottom none
e2e_summary
