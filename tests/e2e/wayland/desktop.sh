#!/usr/bin/env bash
# Spacelet on a Wayland desktop (headless sway) as a layer surface: with waybar at
# the bottom it sits just above the bar, with waybar at the left just right of it,
# with both in the corner they leave, with no bar in the bottom-left corner. Its own
# caption strip shows the figures of the volume it runs on (the free view, the used
# view by /u and by the name fillmark) counting down from 5 seconds, the gauge shows
# them too, the compositor lists no window of it (no taskbar entry), and the run
# ends by itself with 0 about five seconds after it showed. A screenshot of each
# desktop is kept in $E2E_SHOTS (default /tmp/spacelet-wayland-shots).
#
# Usage: desktop.sh SPACELET TOOLDIR
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"

APP=$(realpath "${1:?usage: desktop.sh SPACELET TOOLDIR}")
w_tools "${2:?usage: desktop.sh SPACELET TOOLDIR}"
JOBS=${E2E_JOBS:-3}

# NAME PANEL VIEW VOLUME_SIZE FILLED_MB (VIEW fillmark: started under that name,
# which shows the used view)
ROWS=(
    "bottom-free bottom free 64m 24"
    "left-used left used 40m 10"
    "both-free both free 64m 8"
    "none-fillmark none fillmark 100m 30"
)

# watch_captions PID REF1 ... REF5: from the start of PID until it ends (20 s at
# most), which of the countdown's strips (REFn: the one counting n) the screen shows
# at W_X, W_Y, in order, each once, into $E2E_TMP/seen; when it first saw one and
# when it saw PID gone into $E2E_TMP/times.
watch_captions() {
    local pid=$1; shift
    local -a refs=("" "$@")
    local seen="" last="" n first="" grab=$E2E_TMP/grab.ppm t0; t0=$(e2e_ms)
    while ! e2e_gone "$pid" && (( $(e2e_ms) - t0 < 20000 )); do
        w_strip_grab "$grab" || continue
        for n in 5 4 3 2 1; do
            if w_same_strip "$grab" "${refs[n]}"; then
                [[ -z $first ]] && first=$(e2e_ms)
                [[ $n != "$last" ]] && seen+="$n " last=$n
                break
            fi
        done
    done
    echo "${first:-0} $(e2e_ms)" >"$E2E_TMP/times"
    echo "$seen" >"$E2E_TMP/seen"
}

run_case() {
    local name panel view size fill
    read -r name panel view size fill <<<"$1"
    w_start_sway "$panel"
    local vol=$E2E_TMP/vol
    e2e_volume "$vol" "$size" || { e2e_check "$name: volume mounted" false; return; }
    (( fill > 0 )) && e2e_volume_fill "$vol" "$fill"
    local program=$APP
    if [[ $view == fillmark ]]; then program=$(dirname "$APP")/fillmark view=used; fi
    sp_expect "$vol" "$view"
    local n refs=()
    for n in 5 4 3 2 1; do refs[n]=$(w_caption_ref "$n"); done
    local args=() pid
    [[ $view == used ]] && args=(/u)
    # Where the window must appear: the bottom-left corner of the area the bars
    # leave. Its strip is watched there from the start, so that a busy machine misses
    # none of the captions; the whole screen is looked at afterwards.
    local -a u; read -r -a u <<<"$(w_usable)"
    local want_x=${u[0]} want_y=$(( u[1] + u[3] - SP_CLIENT_H - SP_STRIP_H ))
    W_X=$want_x W_Y=$want_y
    E2E_CWD=$vol w_spawn pid "$program" "${args[@]}"
    watch_captions "$pid" "${refs[@]}" &
    local watcher=$!
    if ! w_wait_window 10; then
        e2e_check "$name: window shown" false
        sed 's/^/    | /' "$E2E_TMP/app.err" >&2
        return
    fi
    "$E2E_CONVERT" "$E2E_TMP/window.ppm" "$W_SHOTS/sway-$panel.png"
    e2e_log "screenshot $W_SHOTS/sway-$panel.png"

    case $panel in
        bottom) e2e_eq "$name: the bar reserves 30 rows" "$(( E2E_SCREEN_H - u[3] ))" 30 ;;
        left)   e2e_eq "$name: the bar reserves 100 columns" "${u[0]}" 100 ;;
        both)   e2e_eq "$name: the bars reserve 100 columns and 30 rows" "${u[0]} $(( E2E_SCREEN_H - u[3] ))" "100 30" ;;
    esac
    e2e_eq "$name: window (strip and client area) in the bottom-left corner the bar leaves" \
        "$W_X $W_Y $W_W $W_H" "$want_x $want_y $SP_CLIENT_W $(( SP_CLIENT_H + SP_STRIP_H ))"
    if [[ $panel != none ]]; then
        local edge
        if [[ $panel != left ]]; then
            edge=$(e2e_colours "$E2E_TMP/window.ppm" "$W_X" $(( W_Y + W_H )) "$W_W" 1)
            e2e_eq "$name: the bottom bar is right below it" "$edge" "$W_BAR_COLOUR"
        fi
        if [[ $panel != bottom ]]; then
            edge=$(e2e_colours "$E2E_TMP/window.ppm" $(( W_X - 1 )) "$W_Y" 1 "$W_H")
            e2e_eq "$name: the left bar is right beside it" "$edge" "$W_BAR_COLOUR"
        fi
    fi
    sp_check_gauge "$name" "$E2E_TMP/window.ppm" "$W_X" $(( W_Y + SP_STRIP_H ))
    e2e_check "$name: no window of it in the compositor's list" eval '! w_views | grep -q spacelet'

    wait "$watcher"
    e2e_wait_exit "$pid" 5
    local seen shown_ms end_ms; seen=$(<"$E2E_TMP/seen")
    read -r shown_ms end_ms <"$E2E_TMP/times"
    e2e_eq "$name: the strip counts down '$SP_BASE (5 Seconds)' to (1 Second)" "$seen" "5 4 3 2 1 "
    e2e_eq "$name: exit code" "$E2E_RC" 0
    local run=$(( end_ms - shown_ms ))
    e2e_check "$name: ends about 5 s after it showed (${run} ms)" test "$run" -ge 3500 -a "$run" -le 8000
}

e2e_parallel "$JOBS" run_case "${ROWS[@]}"
e2e_summary
