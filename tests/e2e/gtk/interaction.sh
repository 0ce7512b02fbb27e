#!/usr/bin/env bash
# Spacelet driven with the mouse and the keyboard as a person would: About
# from the context menu (right-click, Menu key, Shift+F10) freezes the
# countdown while its dialog is open, and the count goes on a full second
# after the dialog is dismissed (Enter, Esc or OK); a double-click on the
# percentage restarts the count at 99 seconds; the Close button, the frame's
# close box and Alt+F4 end it with 0.
#
# Usage: interaction.sh SPACELET [TOOLDIR]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: interaction.sh SPACELET [TOOLDIR]}")
e2e_helper_programs "${2:-}"
JOBS=${E2E_JOBS:-4}
T_START=$(e2e_ms)
# The gauge's centre (the percentage) and a point of the client area outside it.
GAUGE_MID_X=$(( SP_GAUGE_X + SP_GAUGE_W / 2 )) GAUGE_MID_Y=$(( SP_GAUGE_Y + SP_GAUGE_H / 2 ))
OUTSIDE_X=3 OUTSIDE_Y=38

# Starts the program on a fresh desktop with a bottom panel; sets PID and WIN.
PID="" WIN=""
start_program() {
    e2e_start bottom
    e2e_record_start
    e2e_spawn PID "$APP"
    WIN=$(e2e_find_window_pid "$PID" 10) || { sed 's/^/    | /' "$E2E_TMP/app.err" >&2; return 1; }
    e2e_poll 5 e2e_frame_extents "$WIN"
}

# Captions since MS: the recorded ones after that time, "MS<TAB>TITLE".
titles_after() { e2e_titles_after "$WIN" "$1"; }
countdown_of() { sed -nE 's/.*\(([0-9]+) Seconds?\)$/\1/p' <<<"$1"; }

# e2e_wait_title with the window of this run.
wait_caption() { e2e_wait_title "$WIN" "$1" "${2:-5}"; }

# Puts the pointer on (X, Y) in the window, waits for a caption seen within 0.3 s of
# its coming and prints its time: an input made at once then comes most of a second
# before the next tick. On a busy machine this test may see a caption late; it then
# waits for the next one, three at most.
pointer_after_tick() {
    e2e_pointer_to "$WIN" "$1" "$2" || return 1
    local try now tick
    for try in 1 2 3; do
        now=$(e2e_ms)
        e2e_wait_titles_after "$WIN" "$now" 1 3 || return 1
        tick=$(titles_after "$now" | head -n1 | cut -f1)
        (( $(e2e_ms) - tick <= 300 )) && { echo "$tick"; return 0; }
    done
    return 1
}

# Opens the context menu the way HOW says and picks About; prints the dialog.
open_about() {
    local how=$1 menu
    case $how in
        right-click) e2e_right_click "$WIN" 100 20 ;;
        Menu) e2e_key "$WIN" Menu ;;
        shift+F10) e2e_key "$WIN" shift+F10 ;;
    esac
    e2e_poll 3 e2e_popup_menu "$PID" || { echo "no context menu after $how" >&2; return 1; }
    menu=$(e2e_popup_menu "$PID")
    if [[ $how == shift+F10 ]]; then
        xdotool key Down Return          # from the keyboard, as it was opened
    else
        e2e_click_middle "$menu"
    fi
    e2e_find_window_name '^Spacelet$' 5
}

# The About dialog's text begins with "Spacelet: ": its first characters are
# drawn exactly as the same toolkit draws "Spacelet:" in a dialog of its own,
# and a blank follows. Its text is centred, so no icon stands beside it.
# SHOT is the dialog's client area; the reference is shown once nothing of the
# program's is left on the screen to cover it.
check_about_text() {
    local name=$1 shot=$2
    local -a d r; read -r -a d <<<"0 0 $("$E2E_CONVERT" "$shot" -format '%w %h' info:)"
    local ref=$E2E_TMP/shots/ref.png
    e2e_reference_shot "$ref" "Spacelet:" || { e2e_check "$name: reference dialog appears" false; return; }
    read -r -a r <<<"$E2E_REF_GEOM"
    # The text lies above the button row.
    local -a pi ri
    read -r -a pi <<<"$(e2e_ink_box "$shot" 0 0 "${d[2]}" $(( d[3] - 40 )))"
    read -r -a ri <<<"$(e2e_ink_box "$ref" 0 0 "${r[2]}" $(( r[3] - 40 )))"
    (( ${#pi[@]} == 4 && ${#ri[@]} == 4 )) || { e2e_check "$name: dialog shows text" false; return; }
    local w=$(( ri[2] - ri[0] + 1 )) h=$(( ri[3] - ri[1] + 1 )) diff
    "$E2E_CONVERT" "$shot" -crop "$(( w + 2 ))x$(( h + 2 ))+$(( pi[0] - 1 ))+$(( ri[1] - 1 ))" +repage "$shot.prefix.png"
    "$E2E_CONVERT" "$ref" -crop "$(( w + 2 ))x$(( h + 2 ))+$(( ri[0] - 1 ))+$(( ri[1] - 1 ))" +repage "$ref.prefix.png"
    diff=$("$E2E_COMPARE" -metric AE -fuzz 10% "$shot.prefix.png" "$ref.prefix.png" null: 2>&1)
    e2e_eq "$name: dialog text starts with \"Spacelet:\" (pixels that differ)" "$diff" 0
    local gap; gap=$(e2e_ink_box "$shot" $(( pi[0] + w )) "${ri[1]}" 3 "$h")
    e2e_eq "$name: a blank follows \"Spacelet:\"" "$gap" ""
    local left=${pi[0]} right=$(( d[2] - 1 - pi[2] ))
    e2e_check "$name: text centred in the dialog, no icon (margins $left and $right)" \
        test $(( left - right )) -ge -8 -a $(( left - right )) -le 8
}

# About opened with HOW while counting, held open for HOLD seconds, dismissed
# with DISMISS; then the count goes on from where it stood.
check_about() {
    local how dismiss hold end
    IFS='|' read -r how dismiss hold end <<<"$1"
    local name="About by $how, dismissed by $dismiss"
    start_program || { e2e_check "$name: window appears" false; return; }
    wait_caption ' \(4 Seconds\)$' >/dev/null || { e2e_check "$name: counting" false; return; }
    if [[ $end != runs-out ]]; then
        # Held open: on a busy machine the menu and the dialog can take seconds to come.
        sp_hold_open "$WIN" || { e2e_check "$name: held open by a double-click" false; return; }
    fi
    local dlg; dlg=$(open_about "$how") || { e2e_check "$name: About dialog appears" false; return; }
    local opened; opened=$(e2e_map_ms "$dlg")
    # The count where the dialog stopped it: the last caption before the dialog showed
    # (once its map is recorded, every earlier request of the program is too).
    local frozen; frozen=$(countdown_of "$(e2e_titles "$WIN" | awk -F'\t' -v t="$opened" '$1 <= t' | tail -n1 | cut -f2)")
    [[ -n $frozen ]] || { e2e_check "$name: counting when the dialog showed" false; return; }

    e2e_eq "$name: dialog type" "$(e2e_window_type "$dlg")" _NET_WM_WINDOW_TYPE_DIALOG
    e2e_check "$name: dialog is modal" e2e_has_state "$dlg" _NET_WM_STATE_MODAL
    e2e_eq "$name: dialog belongs to the window" "$(( $(e2e_prop "$dlg" WM_TRANSIENT_FOR | awk '{print $NF}') ))" "$(( WIN ))"
    local -a f; read -r -a f <<<"$(e2e_frame_geom "$dlg")"
    local dx=$(( 2 * f[0] + f[2] - E2E_SCREEN_W )) dy=$(( 2 * f[1] + f[3] - E2E_SCREEN_H ))
    e2e_check "$name: dialog centred on the screen (twice the offset: $dx, $dy)" \
        test "${dx#-}" -le 4 -a "${dy#-}" -le 32
    local shot=$E2E_TMP/shots/about.png
    if [[ $how == right-click ]]; then
        local -a g; read -r -a g <<<"$(e2e_client_geom "$dlg")"
        e2e_screenshot "$shot" "${g[@]}"
        # Modal: the window under it takes no clicks.
        e2e_click "$WIN" "$SP_CLOSE_X" "$SP_CLOSE_Y"
        e2e_double_click "$WIN" "$GAUGE_MID_X" "$GAUGE_MID_Y"
        # Those clicks may have taken the focus to the window (icewm gives it there, not
        # to its modal dialog): as a person would, back to the dialog with a click on
        # its text, away from its button.
        e2e_click "$dlg" $(( g[2] / 2 )) 12
    fi
    local now; now=$(e2e_ms)
    e2e_nap_ms $(( hold * 1000 - (now - opened) ))
    e2e_check "$name: still running with the dialog open" eval '! e2e_gone "$PID"'
    e2e_eq "$name: no caption while the dialog is open" "$(titles_after "$opened")" ""

    case $dismiss in
        Enter) e2e_key "$dlg" Return ;;
        Esc) e2e_key "$dlg" Escape ;;
        OK)
            local -a d; read -r -a d <<<"$(e2e_client_geom "$dlg")"
            e2e_click "$dlg" $(( d[2] / 2 )) $(( d[3] - 16 )) ;;
    esac
    e2e_poll 3 eval '[[ -n $(e2e_destroy_ms "$dlg") ]]' || { e2e_check "$name: dialog goes when dismissed" false; return; }
    local closed next want; closed=$(e2e_destroy_ms "$dlg")
    # The next count, or the final figures when the dialog came at the last second.
    if (( frozen > 1 )); then want=" \\($(( frozen - 1 )) Seconds?\\)$"; else want='MB$'; fi
    e2e_wait_titles_after "$WIN" "$closed" 1 3
    next=$(titles_after "$closed" | head -n1)
    local caption=${next#*$'\t'}
    e2e_check "$name: count goes on from $frozen after the dialog ($caption)" \
        eval '[[ -n $next && $caption =~ $want ]]'
    [[ -n $next ]] || return
    local after=$(( ${next%%$'\t'*} - closed ))
    e2e_check "$name: next caption a full second after the dialog went ($after ms)" \
        test "$after" -ge 950 -a "$after" -le 1500

    if [[ $end == runs-out ]]; then
        e2e_wait_exit "$PID" 8
        e2e_wait_recorded_end "$WIN"
        e2e_eq "$name: runs out and exits 0" "$E2E_RC" 0
        # The counts alone: the figures of the disk under test may move between captions.
        e2e_eq "$name: every caption once, in order" \
            "$(e2e_titles "$WIN" | grep -P '\tDisk Space ' | cut -f2 | sed -E 's/^Disk Space Available: [0-9]+MB \/ [0-9]+MB//')" \
            "$(sp_countdown_titles "")"
        check_about_text "$name" "$shot"
    else
        e2e_click "$WIN" "$SP_CLOSE_X" "$SP_CLOSE_Y"
        e2e_wait_exit "$PID" 3
        e2e_eq "$name: Close button then ends it with 0" "$E2E_RC" 0
    fi
}

# A double-click on the percentage restarts the count at 99, anywhere on the
# gauge and again and again; outside the gauge it does nothing.
check_double_click() {
    local name="double-click"
    start_program || { e2e_check "$name: window appears" false; return; }
    wait_caption ' \(4 Seconds\)$' >/dev/null || { e2e_check "$name: counting" false; return; }
    # Clicked just after a tick: the pass it runs at once comes before the next tick,
    # which comes at its regular time and counts on from 98. A pass left to the next
    # tick would show 99 a second later, and a timer started again by the click would
    # bring 98 a second after the 99.
    local tick got next
    tick=$(pointer_after_tick "$GAUGE_MID_X" "$GAUGE_MID_Y") || { e2e_check "$name: a tick seen in time to act on it" false; return; }
    e2e_double_click "$WIN" "$GAUGE_MID_X" "$GAUGE_MID_Y"
    got=$(e2e_wait_title "$WIN" ' \(99 Seconds\)$' 3) got=${got%%$'\t'*}
    next=$(e2e_wait_title "$WIN" ' \(98 Seconds\)$' 3) next=${next%%$'\t'*}
    e2e_check "$name: on the percentage shows (99 Seconds) at once (${got:+$(( got - tick )) ms after the tick before the click})" \
        test -n "$got" -a "$(titles_after "$tick" | head -n1 | cut -f1)" = "${got:-none}"
    e2e_check "$name: the count goes on from 98 at the next tick (${next:+$(( next - tick )) ms after the tick before})" \
        test -n "$next" -a -n "$got" -a "${next:-0}" -gt "${got:-0}" -a $(( ${next:-0} - tick )) -le 1350
    local t1; t1=$(e2e_ms)
    e2e_double_click "$WIN" $(( SP_GAUGE_X + SP_GAUGE_W - 2 )) $(( SP_GAUGE_Y + SP_GAUGE_H - 2 ))
    e2e_poll 3 eval '[[ $(titles_after "$t1" | grep -c " (99 Seconds)$") == 1 ]]'
    e2e_eq "$name: again, at the gauge's far corner, shows (99 Seconds)" \
        "$(titles_after "$t1" | grep -c ' (99 Seconds)$')" 1
    local t2; t2=$(e2e_ms)
    e2e_double_click "$WIN" "$OUTSIDE_X" "$OUTSIDE_Y"
    # Two captions later the double-click has long been handled.
    e2e_wait_titles_after "$WIN" "$t2" 2
    e2e_eq "$name: outside the gauge does nothing" "$(titles_after "$t2" | grep -c ' (99 Seconds)$')" 0
    e2e_click "$WIN" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$PID" 3
    e2e_eq "$name: Close button then ends it with 0" "$E2E_RC" 0
}

# Ways to end it early: each ends it with 0 at once. The Close button stops
# the count first, so no caption comes after the click.
check_close() {
    local way=$1 name="closed by $1"
    start_program || { e2e_check "$name: window appears" false; return; }
    wait_caption ' \(4 Seconds\)$' >/dev/null || { e2e_check "$name: counting" false; return; }
    # The Close button is clicked just after a tick, most of a second before the next.
    local tick=""
    if [[ $way == "Close button" ]]; then
        tick=$(pointer_after_tick "$SP_CLOSE_X" "$SP_CLOSE_Y") || { e2e_check "$name: a tick seen in time to act on it" false; return; }
    fi
    local t0; t0=$(e2e_ms)
    sp_close "$WIN" "$way"
    e2e_wait_exit "$PID" 3
    e2e_eq "$name: exits 0 at once" "$E2E_RC" 0
    local gone; gone=$(e2e_destroy_ms "$WIN")
    e2e_check "$name: window gone within a second (${gone:+$(( gone - t0 )) ms})" \
        test -n "$gone" -a $(( ${gone:-0} - t0 )) -le 1000
    [[ $way == "Close button" ]] &&
        e2e_eq "$name: no caption after the click" "$(titles_after "$tick")" ""
}

# The keyboard cannot reach the Close button: Return, space and Tab leave it
# counting.
check_keys_inert() {
    local name="keys"
    start_program || { e2e_check "$name: window appears" false; return; }
    wait_caption ' \(4 Seconds\)$' >/dev/null || { e2e_check "$name: counting" false; return; }
    e2e_key "$WIN" Return space Tab Return Tab space
    e2e_check "$name: Return, space and Tab leave it counting" \
        eval 'wait_caption " \(3 Seconds\)$" 3 >/dev/null && ! e2e_gone "$PID"'
    e2e_click "$WIN" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$PID" 3
    e2e_eq "$name: Close button then ends it with 0" "$E2E_RC" 0
}

# how | dismissed by | seconds open | end (runs-out or Close button)
CASES=(
    "about:right-click|Enter|3|runs-out"
    "about:Menu|Esc|2|close"
    "about:shift+F10|OK|2|close"
    "double-click"
    "close:Close button"
    "close:close box"
    "close:Alt+F4"
    "keys"
)
run_case() {
    case $1 in
        about:*) check_about "${1#about:}" ;;
        close:*) check_close "${1#close:}" ;;
        double-click) check_double_click ;;
        keys) check_keys_inert ;;
    esac
}
e2e_parallel "$JOBS" run_case "${CASES[@]}"
e2e_log "interaction: $(( $(e2e_ms) - T_START )) ms"
e2e_summary
