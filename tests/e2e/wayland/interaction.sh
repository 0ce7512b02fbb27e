#!/usr/bin/env bash
# Spacelet on headless sway driven with the mouse as a person would: a double-click
# on the percentage restarts the count at 99 seconds; the Close button and the
# strip's close box end the run with 0 at once; About from the context menu (a
# right-click on the percentage or on the caption strip) opens a dialog, centred
# on the output over everything and modal for the window, that freezes the
# countdown until its OK dismisses it, after which the count goes on and the run
# ends with 0.
#
# Usage: interaction.sh SPACELET TOOLDIR
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"

APP=$(realpath "${1:?usage: interaction.sh SPACELET TOOLDIR}")
w_tools "${2:?usage: interaction.sh SPACELET TOOLDIR}"
JOBS=${E2E_JOBS:-4}

PID=""
start_program() {
    w_start_sway bottom
    e2e_volume "$E2E_TMP/vol" 64m || return 1
    sp_expect "$E2E_TMP/vol" free
    E2E_CWD=$E2E_TMP/vol w_spawn PID "$APP"
    w_wait_window 10 || { sed 's/^/    | /' "$E2E_TMP/app.err" >&2; return 1; }
}
# Screen points of the window's parts.
gauge_x() { echo $(( W_X + SP_GAUGE_X + SP_GAUGE_W / 2 )); }
gauge_y() { echo $(( W_Y + SP_STRIP_H + SP_GAUGE_Y + SP_GAUGE_H / 2 )); }

# ends_soon NAME T0: the run ends with 0 within 2 s of T0, long before its count.
ends_soon() {
    e2e_wait_exit "$PID" 5
    local took=$(( $(e2e_ms) - $2 ))
    e2e_eq "$1: exit code" "$E2E_RC" 0
    e2e_check "$1: ended at once ($took ms)" test "$took" -le 2000
}

# The bounding box "X Y W H" of what differs between two screenshots, the strip
# (whose countdown moves on) and the bar (whose clock may) left out.
changed_box() {
    local mask=(-fill black -draw "rectangle $W_X,$W_Y $(( W_X + SP_CLIENT_W - 1 )),$(( W_Y + SP_STRIP_H - 1 ))"
        -draw "rectangle 0,$(( E2E_SCREEN_H - 30 )) $E2E_SCREEN_W,$E2E_SCREEN_H")
    local g
    g=$("$E2E_CONVERT" \( "$1" "${mask[@]}" \) \( "$2" "${mask[@]}" \) -compose difference -composite \
        -threshold 0 -format '%@' info: 2>/dev/null) || return 1
    [[ $g =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    (( BASH_REMATCH[1] > 4 && BASH_REMATCH[2] > 4 )) || return 1
    echo "${BASH_REMATCH[3]} ${BASH_REMATCH[4]} ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}
_menu_up() { w_shot "$E2E_TMP/menu.png" && changed_box "$E2E_TMP/before.png" "$E2E_TMP/menu.png" >"$E2E_TMP/menu.box"; }
# The menu drawn in full: the same box in two screenshots one after the other (on a
# busy machine the first can catch it half drawn).
_menu_drawn() {
    local last; last=$(<"$E2E_TMP/menu.box")
    _menu_up && [[ $(<"$E2E_TMP/menu.box") == "$last" ]]
}
# The About box, a layer surface over the window's output; its box in dialog.box.
_dialog_open() { w_dialog_box "$E2E_TMP/before.png" >"$E2E_TMP/dialog.box"; }
_dialog_closed() { ! w_dialog_box "$E2E_TMP/before.png" >/dev/null; }

run_case() {
    local name=$1
    start_program || { e2e_check "$name: window shown" false; return; }
    local t0
    case $name in
        double-click)
            w_double_click "$(gauge_x)" "$(gauge_y)"
            e2e_check "$name: the strip shows (99 Seconds)" \
                e2e_poll 3 eval 'w_strip_shows "$(w_caption_ref 99)" || w_strip_shows "$(w_caption_ref 98)"'
            t0=$(e2e_ms)
            w_click $(( W_X + SP_CLOSE_X )) $(( W_Y + SP_STRIP_H + SP_CLOSE_Y ))
            ends_soon "$name then Close" "$t0"
            ;;
        close-button)
            t0=$(e2e_ms)
            w_click $(( W_X + SP_CLOSE_X )) $(( W_Y + SP_STRIP_H + SP_CLOSE_Y ))
            ends_soon "$name" "$t0"
            ;;
        close-box)
            t0=$(e2e_ms)
            w_click $(( W_X + SP_CLOSEBOX_X )) $(( W_Y + SP_CLOSEBOX_Y ))
            ends_soon "$name" "$t0"
            ;;
        about-*)
            # Right-clicked on the percentage, or on the caption strip as on a title bar.
            w_shot "$E2E_TMP/before.png"
            local where=${name#about-}
            if [[ $where == gauge ]]; then w_click "$(gauge_x)" "$(gauge_y)" 3
            else w_click $(( W_X + 100 )) $(( W_Y + SP_STRIP_H / 2 )) 3; fi
            if ! { e2e_poll 5 _menu_up && e2e_poll 5 _menu_drawn; }; then
                e2e_check "$name: a context menu opens on a right-click" false
                return
            fi
            local -a m; read -r -a m <<<"$(<"$E2E_TMP/menu.box")"
            cp "$E2E_TMP/menu.png" "$W_SHOTS/sway-menu-$where.png"
            w_click $(( m[0] + m[2] / 2 )) $(( m[1] + m[3] / 2 ))
            e2e_check "$name: the About dialog opens from the menu" e2e_poll 5 _dialog_open
            w_shot "$W_SHOTS/sway-about.png"
            local -a d; read -r -a d <<<"$(<"$E2E_TMP/dialog.box")"
            e2e_check "$name: the dialog is centred on the output (${d[*]})" w_centred_on HEADLESS-1 "${d[@]}"
            e2e_check "$name: the dialog is no window sway lists (a layer surface)" \
                eval '! w_views | grep -q " Spacelet$"'
            w_strip_grab "$E2E_TMP/frozen.ppm"
            # Modal: the window under it takes no clicks.
            w_click $(( W_X + SP_CLOSE_X )) $(( W_Y + SP_STRIP_H + SP_CLOSE_Y ))
            e2e_nap 2.2 # the count would have moved on twice meanwhile
            e2e_check "$name: the countdown stands still while it is open" w_strip_shows "$E2E_TMP/frozen.ppm"
            e2e_check "$name: the Close button under it does nothing meanwhile" eval '! e2e_gone "$PID"'
            w_click $(( d[0] + d[2] / 2 )) $(( d[1] + d[3] - 18 ))
            e2e_check "$name: OK dismisses it" e2e_poll 5 _dialog_closed
            e2e_check "$name: the count goes on" e2e_poll 3 eval '! w_strip_shows "$E2E_TMP/frozen.ppm"'
            e2e_wait_exit "$PID" 15
            e2e_eq "$name: exit code after the count ran out" "$E2E_RC" 0
            ;;
    esac
}

e2e_parallel "$JOBS" run_case double-click close-button close-box about-gauge about-strip
e2e_summary
