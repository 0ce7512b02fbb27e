#!/usr/bin/env bash
# Spacelet on the desktops people use: openbox with tint2 or lxpanel, fluxbox
# with its toolbar, icewm with its taskbar, KDE Plasma (kwin with plasmashell),
# GNOME's mutter (with tint2 as its panel), MATE's marco with mate-panel, XFCE's xfwm4
# with xfce4-panel, and twm. On each the
# window's frame sits on the panel's top edge at the screen's left (the panel
# found by its dock window or, where it is none, by the work area it keeps; on
# twm, which keeps none, the screen's bottom), also once the window manager has
# drawn the frame it gives the window, with the designed client area, the MB
# figures and the countdown in its caption. Dragging its caption leaves it there,
# and minimised (as a pager or the window manager's key does) it comes back at
# once, in its place; a click on it gives it the focus, and the Close button ends
# it with 0. A screenshot of each is kept in E2E_SHOTS (default: the current
# directory's e2e-shots) for a person to look at the caption.
#
# Then the ends that are no click: SIGTERM, SIGINT and SIGHUP close the window
# and end the run with 0, also with the About message open; a display that goes
# away ends it with one line and 1. And the About message minimised, alone or
# with its owner, comes back at once (openbox, kwin, marco).
#
# Usage: desktops.sh SPACELET [TOOLDIR]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: desktops.sh SPACELET [TOOLDIR]}")
e2e_helper_programs "${2:-}"
JOBS=${E2E_JOBS:-4}
SHOTS=${E2E_SHOTS:-$PWD/e2e-shots}
mkdir -p "$SHOTS"
SHOTS=$(realpath "$SHOTS")
T_START=$(e2e_ms)

# Desktop | screen size | whether the window manager takes the window's word that it
# cannot be minimised (openbox lets the user minimise any window it may map again).
DESKTOPS=(
    "openbox|1024x768|no"
    "lxpanel|1024x768|no"
    "fluxbox|1024x768|yes"
    "icewm|1024x768|yes"
    "fluxbox|800x600|yes"
    "icewm|1280x720|yes"
    "kwin|1024x768|yes"
    "mutter|1024x768|yes"
    "marco|1024x768|yes"
    "xfwm4|1024x768|yes"
    "twm|800x600|no"
)

check_desktop() {
    local desktop size honours
    IFS='|' read -r desktop size honours <<<"$1"
    local name="$desktop, $size" panel=bottom
    [[ $desktop == twm ]] && panel=none
    E2E_DESKTOP=$desktop e2e_start "$panel" "$size"
    local -a wa
    local panel_top=$E2E_SCREEN_H
    if [[ $panel == bottom ]]; then
        read -r -a wa <<<"$(e2e_workarea)"
        panel_top=$(( wa[1] + wa[3] ))
        e2e_check "$name: the desktop keeps a strip at the bottom" test "$panel_top" -lt "$E2E_SCREEN_H"
    fi

    e2e_record_start
    local t0 pid win
    t0=$(e2e_ms)
    e2e_spawn pid "$APP"
    win=$(e2e_find_window_pid "$pid" 10) ||
        { e2e_check "$name: window appears" false; sed 's/^/    | /' "$E2E_TMP/app.err"; return; }
    e2e_log "$name: mapped $(( $(e2e_ms) - t0 )) ms after the start"
    # The checks below outlast the five-second count on a loaded machine (where the
    # window manager can take seconds to frame the window): the window is held open
    # first, by a person's double-click, and a second one where the first came too
    # late for the toolkit to see two clicks in it.
    e2e_check "$name: held open by a double-click" hold_open "$win"
    # twm publishes no frame.
    [[ $desktop == twm ]] || e2e_poll 5 e2e_frame_extents "$win"
    # The window manager may still be settling the frame: the caption counting
    # down comes a second after the show, by which time it has.
    local caption
    caption=$(e2e_poll 5 _caption_counting "$win" && e2e_title "$win")
    e2e_check "$name: caption with the MB figures, counting down ($caption)" \
        eval '[[ $caption =~ ^Disk\ Space\ Available:\ [0-9]+MB\ /\ [0-9]+MB\ \(9[0-8]\ Seconds\)$ ]]'

    local -a c f
    read -r -a c <<<"$(e2e_client_geom "$win")"
    read -r -a f <<<"$(outer_geom "$win")"
    e2e_eq "$name: client area" "${c[2]}x${c[3]}" "${SP_CLIENT_W}x${SP_CLIENT_H}"
    e2e_eq "$name: outer left and bottom edges on the panel's top" "${f[0]} $(( f[1] + f[3] ))" "0 $panel_top"
    e2e_check "$name: kept above" e2e_has_state "$win" _NET_WM_STATE_ABOVE
    local placed; placed=$(outer_geom "$win")
    if [[ $honours == yes ]]; then
        local acts; acts=$(e2e_allowed_actions "$win")
        e2e_check "$name: no minimising offered ($acts)" eval '[[ $acts != *_NET_WM_ACTION_MINIMIZE* ]]'
    fi

    # A person trying to move it by its caption (where the window manager says where
    # the caption is), judged at the next caption but one: by then a window manager
    # that let the drag move it has seen it go back.
    local t
    if e2e_frame_extents "$win" >/dev/null; then
        # Paced as a person's hand: a press on the caption within a double-click's
        # time of the double-click above would be a double-click on it (fluxbox
        # shades the window).
        e2e_nap 0.6
        e2e_drag_title "$win" 120 -150
        t=$(e2e_ms)
        e2e_wait_titles_after "$win" "$t" 2
        e2e_eq "$name: dragging the caption leaves it in place" "$(outer_geom "$win")" "$placed"
    fi
    # Minimised as a pager or a panel asks (WM_CHANGE_STATE): it has no taskbar entry
    # to come back from, so it comes back by itself, where it was, and counts on.
    xdotool windowminimize "$win"
    t=$(e2e_ms)
    e2e_wait_titles_after "$win" "$t" 1
    e2e_check "$name: minimised, it comes back at once" e2e_poll 3 shown "$win"
    e2e_eq "$name: back in its place" "$(outer_geom "$win")" "$placed"
    # The user clicks it, and it takes the focus (a single click does nothing else).
    e2e_click "$win" 60 4
    e2e_check "$name: a click gives it the focus" e2e_poll 3 focused "$win"

    # The window with its frame and the panel below it.
    local shot=$SHOTS/desktop-$desktop-$size.png top=$(( f[1] > 10 ? f[1] - 10 : 0 ))
    e2e_screenshot "$shot" 0 "$top" "$(( f[2] + 60 < E2E_SCREEN_W ? f[2] + 60 : E2E_SCREEN_W ))" \
        "$(( E2E_SCREEN_H - top ))"
    e2e_log "$name: screenshot $shot"

    e2e_click "$win" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$pid" 5
    e2e_eq "$name: Close button ends it with 0" "$E2E_RC" 0
}
# hold_open WIN: sp_hold_open, with a second double-click where the first has not
# restarted the count within 2 s (some two seconds are left of it then).
hold_open() {
    local x=$(( SP_GAUGE_X + SP_GAUGE_W / 2 )) y=$(( SP_GAUGE_Y + SP_GAUGE_H / 2 ))
    e2e_double_click "$1" "$x" "$y"
    e2e_wait_title "$1" ' \(99 Seconds\)$' 2 >/dev/null && return 0
    e2e_double_click "$1" "$x" "$y"
    e2e_wait_title "$1" ' \(99 Seconds\)$' 5 >/dev/null
}
_caption_counting() { [[ $(e2e_title "$1") =~ \(9[0-8]\ Seconds\)$ ]]; }
# The outer rectangle "x y w h": by the extents the window manager publishes, or
# where it publishes none (twm) its frame window's, the frame's border included.
outer_geom() {
    if e2e_frame_extents "$1" >/dev/null; then e2e_frame_geom "$1"; return; fi
    local w=$1 parent root
    root=$(LC_ALL=C xwininfo -root | awk '/Window id:/ {print $4; exit}')
    while parent=$(LC_ALL=C xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id:/ {print $4; exit}') &&
        [[ -n $parent && $parent != "$root" ]]; do
        w=$parent
    done
    LC_ALL=C xwininfo -id "$w" | awk '/Relative upper-left X:/ {x=$NF} /Relative upper-left Y:/ {y=$NF}
        /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} /Border width:/ {b=$NF}
        END { if (w == "") exit 1; print x, y, w + 2 * b, h + 2 * b }'
}
# WIN is viewable and in the normal state (not iconic).
shown() {
    [[ $(LC_ALL=C xwininfo -id "$1" 2>/dev/null) == *"Map State: IsViewable"* ]] &&
        [[ $(LC_ALL=C xprop -id "$1" WM_STATE 2>/dev/null) == *"window state: Normal"* ]]
}
# WIN has the focus: the active window where the window manager says which that is,
# else the X input focus (twm).
focused() {
    if e2e_prop root _NET_ACTIVE_WINDOW >/dev/null; then _e2e_is_active "$1"
    else [[ $(( $(xdotool getwindowfocus 2>/dev/null || echo 0) )) == $(( $1 )) ]]; fi
}

# A signal while counting (or with the About message open) closes the window:
# exit 0, and no caption after the signal.
check_signal() {
    local sig=$1 about=${2:-}
    local name="SIG$sig${about:+ with About open}"
    e2e_start bottom
    e2e_record_start
    local pid win
    e2e_spawn pid "$APP"
    win=$(e2e_find_window_pid "$pid" 10) || { e2e_check "$name: window appears" false; return; }
    e2e_wait_title "$win" ' \(4 Seconds\)$' 5 >/dev/null || { e2e_check "$name: counting" false; return; }
    if [[ -n $about ]]; then
        e2e_right_click "$win" 100 20
        e2e_poll 3 e2e_popup_menu "$pid" || { e2e_check "$name: context menu" false; return; }
        e2e_click_middle "$(e2e_popup_menu "$pid")"
        e2e_find_window_name '^Spacelet$' 5 >/dev/null || { e2e_check "$name: About appears" false; return; }
    fi
    local t0; t0=$(e2e_ms)
    kill -s "$sig" "$pid"
    e2e_wait_exit "$pid" 5
    e2e_eq "$name: ends with 0" "$E2E_RC" 0
    e2e_wait_recorded_end "$win"
    e2e_check "$name: the window is closed" eval '[[ -n $(e2e_destroy_ms "$win") ]]'
    e2e_eq "$name: no caption after the signal" \
        "$(e2e_titles "$win" | awk -F'\t' -v t="$t0" '$1 > t' | grep -c Seconds)" 0
}

# The About message minimised (by the window manager's key, or with its owner):
# it comes back at once, for while it is open the window takes no input. Where the
# window manager takes its word (not openbox, not kwin), it offers no minimising.
check_about_minimised() {
    local desktop=${1%:*} honours=${1#*:}
    local name="$desktop: About minimised"
    E2E_DESKTOP=$desktop e2e_start bottom 1024x768
    e2e_record_start
    local pid win about
    e2e_spawn pid "$APP"
    win=$(e2e_find_window_pid "$pid" 10) || { e2e_check "$name: window appears" false; return; }
    e2e_wait_title "$win" ' \(4 Seconds\)$' 5 >/dev/null || { e2e_check "$name: counting" false; return; }
    e2e_right_click "$win" 100 20
    e2e_poll 3 e2e_popup_menu "$pid" || { e2e_check "$name: context menu" false; return; }
    e2e_click_middle "$(e2e_popup_menu "$pid")"
    about=$(e2e_find_window_name '^Spacelet$' 5) || { e2e_check "$name: About appears" false; return; }
    if [[ $honours == yes ]]; then
        local acts; acts=$(e2e_allowed_actions "$about")
        e2e_check "$name: the message offers no minimising ($acts)" eval '[[ $acts != *_NET_WM_ACTION_MINIMIZE* ]]'
    fi
    xdotool windowminimize "$about"
    e2e_check "$name: the message comes back at once" e2e_poll 3 shown "$about"
    xdotool windowminimize "$win"
    e2e_check "$name: minimised with its owner, both come back" e2e_poll 3 eval 'shown "$win" && shown "$about"'
    # Dismissed with a click on the message first, then Return: the count goes on.
    local -a a; read -r -a a <<<"$(e2e_client_geom "$about")"
    e2e_pointer_abs $(( a[0] + a[2] / 2 )) $(( a[1] + 10 )) && xdotool click 1
    e2e_key "$about" Return
    e2e_check "$name: dismissed, the count goes on" e2e_wait_title "$win" ' \(3 Seconds\)$' 5
    e2e_click "$win" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$pid" 5
    e2e_eq "$name: Close button ends it with 0" "$E2E_RC" 0
}

# The X server goes away under the running program.
check_display_lost() {
    local name="display lost"
    e2e_start bottom
    local pid win
    e2e_spawn pid "$APP"
    win=$(e2e_find_window_pid "$pid" 10) || { e2e_check "$name: window appears" false; return; }
    kill "$E2E_XVFB_PID"
    e2e_wait_exit "$pid" 10
    e2e_eq "$name: ends with 1" "$E2E_RC" 1
    e2e_eq "$name: one line on standard error" "$(grep -v '^$' "$E2E_TMP/app.err")" \
        "spacelet: lost the connection to the display"
}

run_row() {
    case $1 in
        signal:*) check_signal "${1#signal:}" ;;
        about:*) check_signal "${1#about:}" about ;;
        lost) check_display_lost ;;
        about-minimised:*) check_about_minimised "${1#about-minimised:}" ;;
        *) check_desktop "$1" ;;
    esac
}
e2e_parallel "$JOBS" run_row "${DESKTOPS[@]}" signal:TERM signal:INT signal:HUP about:TERM lost \
    about-minimised:openbox:no about-minimised:kwin:no about-minimised:marco:yes
e2e_log "desktops: $(( $(e2e_ms) - T_START )) ms"
e2e_summary
