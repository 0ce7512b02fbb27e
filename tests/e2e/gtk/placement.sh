#!/usr/bin/env bash
# Where Spacelet puts itself on a desktop with a real window manager and a real
# panel, and how it presents itself: above a bottom panel (also one started after
# many other windows), beside a left one, at the bottom of the screen under a top
# one or with none; asked for there before the window manager had a say; a utility
# window kept off the taskbar and the pager, which offers the window manager
# closing only and cannot be dragged away.
#
# Usage: placement.sh SPACELET [TOOLDIR]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: placement.sh SPACELET [TOOLDIR]}")
e2e_helper_programs "${2:-}"
JOBS=${E2E_JOBS:-4}
T_START=$(e2e_ms)

# Desktops: panel edge | screen size | windows mapped before the panel starts.
# The panel is looked for among the oldest clients first, then among the rest.
DESKTOPS=(
    "bottom|1024x768|0"
    "left|800x600|0"
    "top|640x480|0"
    "none|1280x720|0"
    "bottom|800x600|60"
)

# The outer (frame) rectangle's expected left and bottom edges for PANEL,
# from the panel's window P=(x y w h) and the screen size.
expected_left_bottom() {
    local panel=$1; shift
    local -a p=("$@")
    case $panel in
        bottom) echo "0 ${p[1]}" ;;                              # sits on the panel's top
        left)   echo "$(( p[0] + p[2] )) $E2E_SCREEN_H" ;;       # beside it, at the bottom
        top|none) echo "0 $E2E_SCREEN_H" ;;                      # the screen's bottom-left corner
    esac
}

check_desktop() {
    local panel size windows
    IFS='|' read -r panel size windows <<<"$1"
    local name="panel $panel, $size"
    (( windows == 0 )) || name+=", started after $windows windows"
    e2e_start "$panel" "$size" "$windows"
    e2e_record_start
    local pid win
    e2e_spawn pid "$APP"
    # Among many windows the window manager's list is quicker to read than the tree.
    if (( windows == 0 )); then
        win=$(e2e_find_window_pid "$pid" 10)
    else
        win=$(e2e_find_client_pid "$pid" 10)
    fi || {
        e2e_check "$name: window appears" false
        sed 's/^/    | /' "$E2E_TMP/app.err"
        e2e_no_window_report "$pid"
        return
    }
    e2e_poll 5 e2e_frame_extents "$win"
    # Held open by a double-click on the percentage: the checks and drags below can
    # take longer than the five-second count on a loaded machine.
    e2e_check "$name: held open by a double-click" sp_hold_open "$win"

    local -a c f t e p=()
    read -r -a c <<<"$(e2e_client_geom "$win")"
    read -r -a f <<<"$(e2e_frame_geom "$win")"
    read -r -a t <<<"$(e2e_toplevel_geom "$win")"
    read -r -a e <<<"$(e2e_frame_extents "$win")"
    [[ $panel == none ]] || read -r -a p <<<"$(e2e_client_geom "$(e2e_panel_window)")"
    e2e_eq "$name: client area" "${c[2]}x${c[3]}" "${SP_CLIENT_W}x${SP_CLIENT_H}"
    e2e_eq "$name: frame from its extents is the WM's frame window" "${f[*]}" "${t[*]}"

    local want_left want_bottom
    read -r want_left want_bottom <<<"$(expected_left_bottom "$panel" "${p[@]}")"
    e2e_eq "$name: outer left and bottom edges" "${f[0]} $(( f[1] + f[3] ))" "$want_left $want_bottom"
    # The window manager keeps windows out of a panel's strut, so also look
    # at what the program itself asked for (the frame's top-left corner).
    # With the frame known before the show, the frame's top-left corner is asked
    # for (north-west gravity); a window manager that answered too late gets the
    # client's corner with south-west gravity, which keeps the frame's bottom edge.
    local asked gravity want_asked
    asked=$(e2e_asked_position "$win")
    gravity=$(xprop -id "$win" WM_NORMAL_HINTS | sed -n 's/.*window gravity: //p')
    want_asked="$want_left $(( want_bottom - SP_CLIENT_H - e[2] - e[3] ))"
    [[ $gravity == SouthWest ]] && want_asked="$want_left $(( want_bottom - SP_CLIENT_H ))"
    e2e_eq "$name: position asked for ($gravity gravity)" "$asked" "$want_asked"
    if (( windows > 0 )); then
        # Found as the panel it is, not only by the work area it leaves (which would
        # give the same place on this desktop).
        e2e_check "$name: the panel's strut was read" \
            eval 'e2e_requests "$(e2e_panel_window)" read | grep -q "_NET_WM_STRUT_PARTIAL$"'
        # The rest does not depend on where the panel is among the clients.
        close_and_check "$name" "$pid" "$win"
        return
    fi

    e2e_check "$name: skips the taskbar" e2e_has_state "$win" _NET_WM_STATE_SKIP_TASKBAR
    e2e_check "$name: skips the pager" e2e_has_state "$win" _NET_WM_STATE_SKIP_PAGER
    e2e_eq "$name: window type" "$(e2e_window_type "$win")" _NET_WM_WINDOW_TYPE_UTILITY
    local -a m; read -r -a m <<<"$(e2e_mwm_hints "$win")"
    e2e_eq "$name: MWM functions: close only" "$(( m[0] & 1 )) $(( m[1] ))" "1 32"
    local acts; acts=" $(e2e_allowed_actions "$win") "
    e2e_check "$name: window manager allows closing" eval '[[ $acts == *" _NET_WM_ACTION_CLOSE "* ]]'
    e2e_check "$name: window manager allows no move, resize or maximise" \
        eval '[[ $acts != *_NET_WM_ACTION_MOVE* && $acts != *_NET_WM_ACTION_RESIZE* && $acts != *_NET_WM_ACTION_MAXIMIZE* ]]'
    if [[ $panel != none ]]; then
        # tint2 draws a task's name in white on its plain blue; none is drawn.
        local shot=$E2E_TMP/shots/panel.png
        e2e_screenshot "$shot" "${p[@]}"
        e2e_eq "$name: panel shows no task for it" "$(e2e_colours "$shot" 0 0 "${p[2]}" "${p[3]}" | tr '\n' ';')" "51 102 153;"
    fi

    # A person trying to move it: the title bar, then Alt+drag anywhere.
    # Each attempt is judged at the next caption, by when the window manager has
    # handled the drag.
    local before t; before=$(e2e_frame_geom "$win")
    e2e_drag_title "$win" 120 -150
    t=$(e2e_ms)
    e2e_wait_titles_after "$win" "$t" 1
    e2e_eq "$name: dragging the title bar leaves it in place" "$(e2e_frame_geom "$win")" "$before"
    e2e_pointer_to "$win" 40 20 && xdotool keydown alt mousedown 1
    e2e_pointer_to "$win" 160 -130
    xdotool mouseup 1 keyup alt
    t=$(e2e_ms)
    e2e_wait_titles_after "$win" "$t" 1
    e2e_eq "$name: Alt+drag leaves it in place" "$(e2e_frame_geom "$win")" "$before"

    close_and_check "$name" "$pid" "$win"
}

close_and_check() {
    local name=$1 pid=$2 win=$3
    e2e_click "$win" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$pid" 5
    e2e_eq "$name: Close button ends it with 0" "$E2E_RC" 0
}

# The panel check must be able to see a task: a window that does not skip
# the taskbar gets one.
check_panel_shows_tasks() {
    e2e_start bottom
    local pid win p
    e2e_spawn pid "$E2E_REFDIALOG" "a task on the panel"
    win=$(e2e_find_window_name '^Reference$' 10) || {
        e2e_check "reference dialog appears" false
        sed 's/^/    | /' "$E2E_TMP/app.err"
        return
    }
    e2e_poll 5 e2e_frame_extents "$win"
    read -r -a p <<<"$(e2e_client_geom "$(e2e_panel_window)")"
    local shot=$E2E_TMP/shots/panel.png
    e2e_check "the panel shows a task for a window that does not skip the taskbar" \
        e2e_poll 5 panel_shows_task "$shot" "${p[@]}"
}
# panel_shows_task SHOT X Y W H: the panel's picture holds more than its plain colour.
panel_shows_task() {
    local shot=$1; shift
    e2e_screenshot "$shot" "$@" && (( $(e2e_colours "$shot" 0 0 "$3" "$4" | wc -l) > 1 ))
}

run_row() { if [[ $1 == tasks ]]; then check_panel_shows_tasks; else check_desktop "$1"; fi; }
e2e_parallel "$JOBS" run_row "${DESKTOPS[@]}" tasks
e2e_log "placement: $(( $(e2e_ms) - T_START )) ms"
e2e_summary
