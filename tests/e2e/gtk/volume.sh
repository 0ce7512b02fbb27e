#!/usr/bin/env bash
# Spacelet on a drive that answers late, fails or never answers: a FUSE file
# system of our own (stallfs) whose statfs does what the test says. Whatever the
# drive does, the window is drawn, answers the mouse, and ends with 0 within a
# second of Close; a silent drive is reported once, after 5 seconds; a drive that
# fails is reported at once; a drive that answers after a while shows its figures
# then and counts down from five.
#
# Usage: volume.sh SPACELET [TOOLDIR] [STALLFS]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: volume.sh SPACELET [TOOLDIR] [STALLFS]}")
e2e_helper_programs "${2:-}"
STALLFS=${3:-}
if [[ -z $STALLFS ]]; then
    STALLFS=$(mktemp -d /tmp/e2e-stallfs.XXXXXX)/stallfs
    e2e_at_exit "rm -rf '${STALLFS%/*}'"
    gcc -O2 -Wall -Wextra -Werror -o "$STALLFS" "$HERE/../stallfs/stallfs.c" $(pkg-config --cflags --libs fuse3) ||
        e2e_die "cannot build stallfs"
fi
[[ -e /dev/fuse ]] && command -v fusermount3 >/dev/null || e2e_die "needs /dev/fuse and fusermount3 (fuse3)"
JOBS=${E2E_JOBS:-4}
T_START=$(e2e_ms)
BASE="Disk Space Available: 250MB / 999MB"

# mount_stall MODE: the drive at $MNT, its control file at $CTL. The file system
# process and the mount are ended by the harness's cleanup, the mount lazily, so
# that nothing hangs on the machine after the test: killing stallfs fails every
# call still waiting on it.
MNT="" CTL=""
mount_stall() {
    MNT=$E2E_TMP/drive CTL=$E2E_TMP/stall.ctl
    mkdir -p "$MNT"
    echo "$1" >"$CTL"
    "$STALLFS" "$CTL" "$MNT" >"$E2E_TMP/stallfs.log" 2>&1 &
    E2E_PIDS+=("$!")
    E2E_MOUNTS+=("$MNT")
    e2e_at_exit "{ echo answer >'$CTL'; fusermount3 -u -z '$MNT'; } 2>/dev/null"
    e2e_poll 10 grep -qs " $MNT fuse" /proc/mounts || { cat "$E2E_TMP/stallfs.log" >&2; return 1; }
}
statfs_calls() { [[ -f $CTL.calls ]] && wc -l <"$CTL.calls" || echo 0; }

# Starts the program in the drive; sets PID, WIN, STARTED (when it was started, after
# its desktop came up) and MAPPED (ms).
PID="" WIN="" STARTED="" MAPPED=""
start_program() {
    e2e_start bottom
    mount_stall "$1" || return 1
    e2e_record_start
    STARTED=$(e2e_ms)
    E2E_CWD=$MNT e2e_spawn PID "$APP"
    WIN=$(e2e_find_window_pid "$PID" 10) || { sed 's/^/    | /' "$E2E_TMP/app.err" >&2; return 1; }
    e2e_poll 5 e2e_frame_extents "$WIN"
    MAPPED=$(e2e_map_ms "$WIN")
}

# The captions with figures (the toolkit's and the program's names left out).
figure_titles() { e2e_titles "$WIN" | cut -f2 | grep -v -e '^Spacelet$' -e '^spacelet$'; }
titles_after() { e2e_titles_after "$WIN" "$1"; }
# The program's open report: a dialog window of its own titled Spacelet.
report_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$PID" --name '^Spacelet$' 2>/dev/null); do
        [[ -n $WIN ]] && (( w == WIN )) && continue
        [[ $(e2e_window_type "$w") == _NET_WM_WINDOW_TYPE_DIALOG ]] && { echo "$w"; return 0; }
    done
    return 1
}
wait_report() { e2e_poll "$1" report_window && report_window; }

# The report says TEXT: its text is as wide and as high as the same text in a
# dialog the toolkit draws by itself (the report's icon stands to its left).
# The report is dismissed with Return first, so that nothing covers the other.
report_says() {
    local dlg=$1 text=$2 shot=$E2E_TMP/shots/report.png ref=$E2E_TMP/shots/ref.png
    local -a g r pi ri
    read -r -a g <<<"$(e2e_client_geom "$dlg")"
    e2e_screenshot "$shot" "${g[@]}"
    e2e_key "$dlg" Return
    e2e_poll 3 eval '! report_window'
    e2e_reference_shot "$ref" "$text" || return 1
    read -r -a r <<<"$E2E_REF_GEOM"
    read -r -a pi <<<"$(e2e_ink_box "$shot" 0 0 "${g[2]}" $(( g[3] - 40 )))"
    read -r -a ri <<<"$(e2e_ink_box "$ref" 0 0 "${r[2]}" $(( r[3] - 40 )))"
    (( ${#pi[@]} == 4 && ${#ri[@]} == 4 )) || return 1
    local dw=$(( (pi[2] - pi[0]) - (ri[2] - ri[0]) )) dh=$(( (pi[3] - pi[1]) - (ri[3] - ri[1]) ))
    e2e_log "report text: $(( pi[2] - pi[0] ))x$(( pi[3] - pi[1] )), reference $(( ri[2] - ri[0] ))x$(( ri[3] - ri[1] ))"
    (( ${dw#-} <= 2 && ${dh#-} <= 2 ))
}

# The window is drawn (the gauge's frame) and takes input (its context menu opens).
check_alive() {
    local name=$1 shot=$E2E_TMP/shots/alive.png
    local -a c; read -r -a c <<<"$(e2e_client_geom "$WIN")"
    e2e_screenshot "$shot" "${c[@]}"
    e2e_eq "$name: the gauge is drawn" \
        "$(e2e_colours "$shot" "$SP_GAUGE_X" "$SP_GAUGE_Y" "$SP_GAUGE_W" 1 | tr '\n' ';')" "0 0 0;"
    e2e_right_click "$WIN" 100 20
    e2e_check "$name: the window answers a right-click" e2e_poll 3 e2e_popup_menu "$PID"
    xdotool key Escape
    e2e_poll 3 eval '! e2e_popup_menu "$PID"'
}

# Ends it the way HOW says and checks that it exits 0 within a second.
close_and_check() {
    local name=$1 how=$2 t0
    t0=$(e2e_ms)
    sp_close "$WIN" "$how"
    e2e_wait_exit "$PID" 3
    local took=$(( $(e2e_ms) - t0 ))
    e2e_eq "$name: $how ends it with 0" "$E2E_RC" 0
    e2e_check "$name: ... within a second (${took} ms from $how to exit)" test "$took" -le 1000
}

# Silent from the start: the caption stays, one report after 5 s, one query only.
check_hang_from_start() {
    local name="silent from the start"
    start_program hang || { e2e_check "$name: window appears" false; return; }
    local dlg; dlg=$(wait_report 12) || { e2e_check "$name: a report appears" false; return; }
    # From the program's start: a busy machine takes seconds to bring up the desktop.
    local at=$(( $(e2e_map_ms "$dlg") - STARTED ))
    e2e_check "$name: the report comes about 5 s after the start ($at ms)" test "$at" -ge 4500 -a "$at" -le 7500
    e2e_check "$name: it says the drive has not answered for 5 seconds" \
        report_says "$dlg" "The current drive has not answered for 5 seconds."
    check_alive "$name"
    e2e_check "$name: no second report" eval '! wait_report 3 >/dev/null'
    e2e_eq "$name: the caption stays" "$(figure_titles)" ""
    e2e_eq "$name: one query asked, none started while it hangs" "$(statfs_calls)" 1
    local helper; helper=$(pgrep -P "$PID" -x spacelet-volume)
    e2e_check "$name: the query waits in the helper" test -n "$helper"
    close_and_check "$name" "Close button"
    # A drive that holds the call even against SIGKILL (as this one does) keeps the
    # helper until it answers; it is killed all the same, and ends then.
    e2e_check "$name: the stuck helper is killed with the program" \
        e2e_poll 5 helper_killed "${helper:-0}"
    echo answer >"$CTL"
    e2e_check "$name: ... and gone once the drive answers" e2e_poll 5 eval "! kill -0 ${helper:-0} 2>/dev/null"
}
# PID has ended, or has SIGKILL pending.
helper_killed() {
    local pending
    kill -0 "$1" 2>/dev/null || return 0
    pending=$(awk '/^(ShdPnd|SigPnd):/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 0
    local p; for p in $pending; do (( (16#$p >> 8) & 1 )) && return 0; done
    return 1
}

# Stops answering after two captions: the count freezes, one report 5 s later.
check_hang_mid_run() {
    local name="silent from mid-run"
    start_program answer || { e2e_check "$name: window appears" false; return; }
    e2e_wait_title "$WIN" ' \(4 Seconds\)$' 5 >/dev/null || { e2e_check "$name: counting" false; return; }
    echo hang >"$CTL"
    local t0; t0=$(e2e_ms)
    local dlg; dlg=$(wait_report 12) || { e2e_check "$name: a report appears" false; return; }
    local at=$(( $(e2e_ms) - t0 ))
    e2e_check "$name: the report comes 5-7 s after the drive stopped ($at ms)" test "$at" -ge 4000 -a "$at" -le 7500
    e2e_check "$name: at most one caption after it stopped" test "$(titles_after "$t0" | wc -l)" -le 1
    e2e_key "$dlg" Return
    e2e_poll 3 eval '! report_window'
    check_alive "$name"
    close_and_check "$name" Alt+F4
}

# A disk that takes 3 s to spin up, or answers again after the report: the
# figures come when it answers, then the usual five-second count and the end.
check_late_answer() {
    local after=$1 name="answers after $1 s"
    start_program hang || { e2e_check "$name: window appears" false; return; }
    local now; now=$(e2e_ms)
    e2e_nap_ms $(( MAPPED + after * 1000 - now ))
    if (( after > 5 )); then
        local dlg; dlg=$(wait_report 3) || { e2e_check "$name: a report before it answers" false; return; }
        e2e_key "$dlg" Return
        e2e_poll 3 eval '! report_window'
    fi
    echo answer >"$CTL"
    local t0; t0=$(e2e_ms)
    local first; first=$(e2e_wait_title "$WIN" " \(5 Seconds\)$" 4) ||
        { e2e_check "$name: the figures appear" false; return; }
    e2e_check "$name: the figures appear within 1.5 s of the answer" test $(( ${first%%$'\t'*} - t0 )) -le 1500
    e2e_wait_exit "$PID" 9
    e2e_eq "$name: counts down and ends with 0" "$E2E_RC" 0
    e2e_eq "$name: the whole count" "$(figure_titles)" "$(sp_countdown_titles "$BASE")"
}

# A slow share, MS milliseconds a query: every reading it completes is shown, a
# pass or a few late when a reading takes longer than a pass waits, so the whole
# count runs and the program ends with 0.
check_slow() {
    local ms=$1 name="answers in $1 ms"
    start_program "delay $ms" || { e2e_check "$name: window appears" false; return; }
    e2e_wait_exit "$PID" 30
    e2e_eq "$name: counts down and ends with 0" "$E2E_RC" 0
    e2e_eq "$name: the whole count" "$(figure_titles)" "$(sp_countdown_titles "$BASE")"
}

# A report opened mid-run (the drive fails for a while) and left open while the
# drive recovers: the ticks go on under it, and the run ends by itself.
check_report_left_open() {
    local name="report left open"
    start_program answer || { e2e_check "$name: window appears" false; return; }
    e2e_wait_title "$WIN" ' \(4 Seconds\)$' 5 >/dev/null || { e2e_check "$name: counting" false; return; }
    echo eio >"$CTL"
    wait_report 5 >/dev/null || { echo answer >"$CTL"; e2e_check "$name: a report appears" false; return; }
    echo answer >"$CTL"
    e2e_wait_exit "$PID" 10
    e2e_eq "$name: the run ends by itself with 0, the report still open" "$E2E_RC" 0
    e2e_eq "$name: the whole count" "$(figure_titles)" "$(sp_countdown_titles "$BASE")"
}

# Fails with EIO: reported at once with the system's reason, before the window
# is shown (the first pass runs before it is); Close works once it answers.
check_eio() {
    local name="fails with EIO"
    e2e_start bottom
    mount_stall eio || { e2e_check "$name: drive mounted" false; return; }
    e2e_record_start
    local t0; t0=$(e2e_ms)
    E2E_CWD=$MNT e2e_spawn PID "$APP"
    local dlg; dlg=$(wait_report 10) || { e2e_check "$name: a report appears" false; return; }
    local at=$(( $(e2e_map_ms "$dlg") - t0 ))
    e2e_check "$name: reported at once ($at ms after start)" test "$at" -le 3000
    e2e_check "$name: it gives the system's reason" \
        eval 'echo answer >"$CTL"; report_says "$dlg" "The size of the current drive cannot be read: Input/output error."'
    WIN=$(e2e_find_window_pid "$PID" 10) || { e2e_check "$name: window appears" false; return; }
    e2e_check "$name: figures once it answers" eval 'e2e_wait_title "$WIN" " \(5 Seconds\)$" 4 >/dev/null'
    e2e_poll 5 e2e_frame_extents "$WIN"
    close_and_check "$name" "close box"
}

read -r -a CASES <<<"${E2E_CASES:-hang-start hang-mid late:3 late:7 slow:100 slow:400 report-open eio}"
run_case() {
    case $1 in
        hang-start) check_hang_from_start ;;
        hang-mid) check_hang_mid_run ;;
        late:*) check_late_answer "${1#late:}" ;;
        slow:*) check_slow "${1#slow:}" ;;
        report-open) check_report_left_open ;;
        eio) check_eio ;;
    esac
}
e2e_parallel "$JOBS" run_case "${CASES[@]}"
e2e_log "all cases in $(( $(e2e_ms) - T_START )) ms"
e2e_summary
