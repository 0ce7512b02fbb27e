#!/usr/bin/env bash
# Spacelet.exe under Wine on a drive that stops answering: D: is a FUSE file
# system of our own (stallfs) whose statfs hangs until told otherwise, as a dead
# network share would. The count freezes, the silence is reported once after 5
# seconds, Close ends the program with 0 within a second and leaves no helper
# behind, and a drive that answers again lets the count go on to the end, as does
# one that is slow, even one slower than a pass waits. A library that comes into
# the program once the drive is silent (as an input method's or a screen reader's
# would) does not freeze its window: under Wine a library is looked for in the
# current directory too. (The drive answers at first: Wine itself does not start
# a program whose current directory hangs.) The hang protection holds with pipe
# names taken by another process and with a helper killed on a share whose file
# lookups hang too; folders outside the code page are measured right; the window
# shows with its figures on a loaded machine; and a report left open does not
# stop the count.
#
# Usage: volume.sh SPACELET.exe DRIVER.exe E2EHOOK.dll [STALLFS [CASE...]]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

[ $# -ge 3 ] || e2e_die "usage: volume.sh SPACELET.exe DRIVER.exe E2EHOOK.dll [STALLFS]"
SPACELET=$(realpath "$1")
STALLFS=${4:-}
[ -e /dev/fuse ] && command -v fusermount3 >/dev/null || e2e_die "needs /dev/fuse and fusermount3 (fuse3)"

# mount_stall MODE: D: is a stallfs mount whose statfs does MODE (see stallfs.c);
# its control file is $CTL. end_stall releases every waiting call and unmounts.
MNT="" CTL="" STALL_PID=""
mount_stall() {
    MNT=$E2E_CASE_DIR/drive CTL=$E2E_CASE_DIR/stall.ctl
    mkdir -p "$MNT"
    echo "$1" >"$CTL"
    "$STALLFS" "$CTL" "$MNT" >"$E2E_CASE_DIR/stallfs.log" 2>&1 &
    STALL_PID=$!
    e2e_poll 10 grep -qs " $MNT fuse" /proc/mounts || return 1
    e2e_map_d "$MNT"
}
end_stall() {
    [ -n "$CTL" ] && echo answer >"$CTL" 2>/dev/null
    [ -n "$MNT" ] && fusermount3 -u -z "$MNT" 2>/dev/null
    if [ -n "$STALL_PID" ]; then
        kill "$STALL_PID" 2>/dev/null
        wait "$STALL_PID" 2>/dev/null
    fi
    MNT="" CTL="" STALL_PID=""
}

# start_prog [EXE [FOLDER]]: the program (by default a copy in the case's own
# folder; EXE a Windows path) started in D:\ or its FOLDER; sets HWND and
# SHOWN_TICK (from its window).
start_prog() {
    local exe=${1:-}
    if [ -z "$exe" ]; then
        PROG_DIR="$E2E_CASE_DIR/bin"
        mkdir -p "$PROG_DIR"
        cp "$SPACELET" "$PROG_DIR/Spacelet.exe"
        exe=$(e2e_winpath "$PROG_DIR/Spacelet.exe")
    fi
    CAPTIONS="$E2E_CASE_DIR/captions"
    e2e_launch "\"$exe\"" "${2:-}"
    HWND=$(drv wait-window SpaceletForm "Disk Space" 30000) || { e2e_fail "window shown"; return 1; }
    SHOWN_TICK=$(drv tick | kv tick)
    e2e_bg "$CAPTIONS" drv watch-captions "$HWND" 60000
}

# counting_on_stall N: D: is a drive that answers (stallfs), the program started on it
# counts N seconds in its caption; status 1, the failure reported, where any of that
# does not come about.
counting_on_stall() {
    mount_stall answer || { e2e_fail "drive mounted"; return 1; }
    start_prog || return 1
    e2e_wait_line 10 "$CAPTIONS" "\\($1 Seconds\\)\$" || { e2e_fail "counting"; return 1; }
}

# helper_running: a second Spacelet.exe runs, started by the program: its helper.
helper_running() { drv processes Spacelet.exe | grep -q "parent=$(e2e_prog_pid)\$"; }
# no_helper_left: no Spacelet.exe runs in the prefix any more (the program has ended).
no_spacelet_left() { ! drv processes Spacelet.exe; }
check_no_helper_left() {
    e2e_check "no helper process left behind" e2e_poll 10 no_spacelet_left
}
no_report_within() { ! drv find-dialog Spacelet "$1"; }
captions() { sed -n 's/^tick=[0-9]* caption=//p' "$CAPTIONS"; }

# click_close: clicks the Close button; prints the tick of the click.
click_close() {
    local c
    c=$(drv children "$HWND" | grep ' text=Close$' | sed 's/.* rect=\([^ ]*\) .*/\1/')
    drv click $(( ($(e2e_rect_field "$c" 1) + $(e2e_rect_field "$c" 3)) / 2 )) \
        $(( ($(e2e_rect_field "$c" 2) + $(e2e_rect_field "$c" 4)) / 2 )) | kv tick
}

# close_ends_it: the Close button ends the program with 0 within a second, even while
# the drive hangs, and leaves no helper behind.
close_ends_it() {
    local tick
    tick=$(click_close)
    e2e_wait_launched_exit 5
    e2e_eq "exit code" "$E2E_RC" 0
    e2e_within "ended after the Close button (ms)" -20 1000 $(( ${E2E_EXIT_TICK:-0} - ${tick:-0} ))
    check_no_helper_left
}

# check_report SECONDS_FROM TO TEXT: the report appears within the times (ms
# after the window showed) and says TEXT; it is dismissed with Enter.
check_report() {
    local dlg at text
    dlg=$(drv find-dialog Spacelet 12000) || { e2e_fail "report shown"; return 1; }
    at=$(( $(drv tick | kv tick) - SHOWN_TICK ))
    e2e_within "report shown after the window (ms)" "$1" "$2" "$at"
    text=$(drv dialog-text "$dlg")
    e2e_eq "report text" "$(kv static <<<"$text")" "$3"
    drv foreground "$dlg" >/dev/null
    drv key enter >/dev/null
    drv wait-gone "$dlg" 3000 >/dev/null
}

BASE="Disk Space Available: 250MB / 999MB"

# late_library: the test's hook DLL, copied to a folder of its own so that the
# program has not loaded it yet, comes into the program and lists its window
# menu from there.
late_library() {
    local dir=$E2E_CASE_DIR/late
    mkdir -p "$dir"
    cp "$E2E_BIN/driver.exe" "$E2E_BIN/e2ehook.dll" "$dir/" || return 1
    (cd "$dir" && exec wine "$dir/driver.exe" sysmenu "$HWND") | grep -q '^count=[1-9]'
}

# stall_mid_run: the program counting on an answering D:, which then stops
# answering; the count freezes and the silence is reported 5-7 s later.
stall_mid_run() {
    counting_on_stall 4 || return 1
    echo hang >"$CTL"
    SHOWN_TICK=$(drv tick | kv tick)
    e2e_check "a library loaded once the drive is silent: the window answers" late_library
    check_report 4000 7500 "The current drive has not answered for 5 seconds."
    e2e_check "the count froze" bash -c "! grep -q '(1 Second)$' '$CAPTIONS'"
}

# Silent from mid-run: reported once, and Close ends it at once.
case_hang() {
    e2e_case hang
    if stall_mid_run; then
        e2e_check "no second report" no_report_within 2500
        close_ends_it
    fi
    end_stall
    e2e_case_end
}

# Silent, reported, then answering again: the count goes on to the end.
case_recovery() {
    e2e_case recovery
    if stall_mid_run; then
        echo answer >"$CTL"
        e2e_wait_launched_exit 12
        e2e_eq "exit code after counting down" "$E2E_RC" 0
        e2e_eq "the count goes on where it froze" "$(captions | tail -n 2 | paste -sd '|')" \
            "$BASE (1 Second)|$BASE"
    fi
    end_stall
    e2e_case_end
}

# Slow shares: a query takes DELAY ms. At a tenth of a second each answer comes
# within the pass's quarter second; at 0.4 s a reading outlasts its pass and is
# used by a later one. Either way every figure shown is true and the count runs
# to the end. Rows: NAME DELAY_MS SECONDS_TO_END.
SLOW_ROWS=(
    "slow 100 15"
    "late 400 40"
)
slow_row() {
    local name delay limit
    read -r name delay limit <<<"$1"
    e2e_case "$name"
    if { mount_stall "delay $delay" || { e2e_fail "drive mounted"; false; }; } && start_prog; then
        e2e_wait_launched_exit "$limit"
        e2e_eq "exit code after counting down" "$E2E_RC" 0
        e2e_eq "the count goes on to the end" "$(captions | tail -n 2 | paste -sd '|')" \
            "$BASE (1 Second)|$BASE"
        e2e_eq "every caption shown has the drive's figures" \
            "$(captions | grep -v -x -e "$BASE" -e "$BASE ([0-9]* Seconds\?)")" ""
    fi
    end_stall
    e2e_case_end
}
case_slow() { slow_row "${SLOW_ROWS[0]}"; }
case_late() { slow_row "${SLOW_ROWS[1]}"; }

# Folders outside the code page (a Western one here): the start folder, the
# program's own folder, or both, in Cyrillic and in Japanese, on a volume of known
# figures. The window shows that volume's figures, measured by a helper. Rows:
# NAME START_FOLDER PROGRAM_FOLDER (under D:\; "-": the case's own folder on Z:).
PATH_ROWS=(
    "folder-cyrillic Данные -"
    "folder-japanese データ -"
    "exe-cyrillic . Данные"
    "exe-japanese データ データ"
)
path_row() {
    local name start exe_dir exe
    read -r name start exe_dir <<<"$1"
    e2e_case "$name"
    e2e_map_d "$PATHS_VOLUME"
    exe=
    [ "$exe_dir" = - ] || exe="D:\\$exe_dir\\Spacelet.exe"
    [ "$start" = . ] && start=
    if start_prog "$exe" "$start"; then
        e2e_wait_line 10 "$CAPTIONS" '^tick=[0-9]+ caption='
        e2e_eq "the figures of the volume" "$(captions | head -n 1 | sed 's/ ([0-9]* Seconds\?)$//')" "$PATHS_BASE"
        e2e_check "measured by a helper" helper_running
        end_prog_wait
        e2e_eq "exit code" "$E2E_RC" 0
    fi
    e2e_case_end
}
case_folder_cyrillic() { path_row "${PATH_ROWS[0]}"; }
case_folder_japanese() { path_row "${PATH_ROWS[1]}"; }
case_exe_cyrillic() { path_row "${PATH_ROWS[2]}"; }
case_exe_japanese() { path_row "${PATH_ROWS[3]}"; }
end_prog_wait() {
    drv close "$HWND" >/dev/null 2>&1
    e2e_wait_launched_exit 10
}

# Another process holds the pipe names a helper's pipe would have had if they
# were made of the program's process id and a serial number (every id a fresh
# prefix gives, the first 40 serials): the program still asks through a helper,
# so a drive that stops answering does not hold it.
case_squat() {
    e2e_case squat
    local held=$E2E_CASE_DIR/held
    e2e_bg "$held" drv hold-pipes spacelet-volume- 0 1020 4 40 120000
    if ! e2e_wait_line 30 "$held" '^held=[1-9]'; then
        e2e_fail "pipe names held" "$(cat "$held")"
    elif stall_mid_run; then
        local pid
        pid=$(e2e_prog_pid)
        e2e_check "the names held are the program's ($pid)" test $(( pid % 4 )) -eq 0 -a "$pid" -le 1020
        close_ends_it
    fi
    end_stall
    e2e_case_end
}

# A dead share whose file lookups hang as well as its size: the helper stuck on
# it is killed (as a user might). Another takes its place without the window
# waiting on the drive, the silence is reported as one, and Close ends the
# program at once, with no helper left.
case_killed_helper() {
    e2e_case killed_helper
    if counting_on_stall 3; then
        local calls program p
        calls=$(wc -l <"$CTL.calls")
        # The program's own process is the one Wine keeps in the drive (see stallfs.c).
        for p in $(pgrep -x Spacelet.exe); do
            [ "$(readlink "/proc/$p/cwd")" = "$MNT" ] && program=$p
        done
        echo "hangall ${program:-0}" >"$CTL"
        SHOWN_TICK=$(drv tick | kv tick)
        # The helper is the process whose query is held.
        e2e_poll 5 test "$(wc -l <"$CTL.calls")" -gt "$calls"
        local helper
        helper=$(tail -n 1 "$CTL.calls" | sed -n 's/.* tgid=\([0-9]*\) comm=Spacelet.exe .*/\1/p')
        e2e_check "the helper held by the drive is killed" kill -KILL "${helper:-0}"
        e2e_check "a library loaded after the helper's end: the window answers" late_library
        check_report 4000 7500 "The current drive has not answered for 5 seconds."
        close_ends_it
    fi
    end_stall
    e2e_case_end
}

# A report opened mid-run (the drive fails with EIO for a while) and left open
# while the drive recovers: the count goes on under it and the run ends by itself.
case_report_open() {
    e2e_case report_open
    if counting_on_stall 4; then
        echo eio >"$CTL"
        local dlg
        if dlg=$(drv find-dialog Spacelet 12000); then
            e2e_pass "report shown"
            echo answer >"$CTL"
            e2e_wait_launched_exit 20
            e2e_eq "exit code, the report never dismissed" "$E2E_RC" 0
            e2e_eq "the count went on to the end" "$(captions | tail -n 2 | paste -sd '|')" \
                "$BASE (1 Second)|$BASE"
        else
            e2e_fail "report shown"
        fi
    fi
    end_stall
    e2e_case_end
}

# The window shows with its figures: the first caption a visible window has is
# the show-time pass's, in each of SHOW_RUNS runs beside a load of four busy
# processors (on top of whatever else the machine runs).
SHOW_RUNS=20
case_show_time() {
    e2e_case show_time
    e2e_bg /dev/null stress-ng --cpu 4 --timeout 300
    mkdir -p "$E2E_CASE_DIR/bin"
    cp "$SPACELET" "$E2E_CASE_DIR/bin/Spacelet.exe"
    local run watch first missed=""
    for (( run = 1; run <= SHOW_RUNS; run++ )); do
        watch=$E2E_CASE_DIR/watch-$run
        e2e_bg "$watch" drv watch-window "" 30000 30000 SpaceletForm
        e2e_wait_line 30 "$watch" '^tick=[0-9]+ watching$' || { missed+=" $run(no watcher)"; continue; }
        e2e_launch "\"$(e2e_winpath "$E2E_CASE_DIR/bin/Spacelet.exe")\""
        e2e_wait_line 30 "$watch" '^tick=[0-9]+ caption=' "$E2E_PID"
        first=$(sed -n 's/^tick=[0-9]* caption=//p' "$watch" | head -n 1)
        [[ $first =~ ^Disk\ Space\ Available:\ [0-9]+MB\ /\ [0-9]+MB\ \(5\ Seconds\)$ ]] ||
            missed+=" $run($first)"
        drv close "$(sed -n 's/^tick=[0-9]* shown=//p' "$watch")" >/dev/null 2>&1
        e2e_wait_launched_exit 10
        [ "$E2E_RC" = 0 ] || missed+=" $run(exit $E2E_RC)"
    done
    e2e_eq "the first caption of each of $SHOW_RUNS windows has the figures; runs without:" "$missed" ""
    e2e_case_end
}

e2e_case_cleanup() { end_stall; }

run_t0=$(e2e_ms)
e2e_init
# Whatever happens, nothing stays hung on the machine (and the prefixes' servers
# can then end).
trap 'end_stall; e2e_cleanup' EXIT
e2e_install_driver "$2" "$3"
if [ -z "$STALLFS" ]; then
    STALLFS=$E2E_TMP/stallfs
    gcc -O2 -Wall -Wextra -Werror -o "$STALLFS" "$E2E_DIR/../stallfs/stallfs.c" $(pkg-config --cflags --libs fuse3) ||
        e2e_die "cannot build stallfs"
fi
# The volume of the folder cases: its folders and the program's copies in them
# are made first, so its figures are known before any case runs.
e2e_exact_volume 61440 38400
PATHS_VOLUME=$E2E_VOLUME
for f in Данные データ; do
    mkdir -p "$PATHS_VOLUME/$f" && cp "$SPACELET" "$PATHS_VOLUME/$f/Spacelet.exe" || e2e_die "cannot fill $PATHS_VOLUME"
done
sp_expect "$PATHS_VOLUME" free || e2e_die "cannot work out the figures of $PATHS_VOLUME"
PATHS_BASE="Disk Space Available: ${SP_FREE_MB}MB / ${SP_TOTAL_MB}MB"
shift 3
[ $# -gt 0 ] && shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(hang recovery slow late folder_cyrillic folder_japanese exe_cyrillic exe_japanese
    squat killed_helper report_open show_time)
for c in "${cases[@]}"; do
    declare -F "case_$c" >/dev/null || e2e_die "no case $c"
done
# Four at a time, each on an X screen of its own; the case with a load of its own
# comes after the others, whose times it would stretch.
timed=() loaded=()
for c in "${cases[@]}"; do
    if [ "$c" = show_time ]; then loaded+=("$c"); else timed+=("$c"); fi
done
[ ${#timed[@]} -eq 0 ] || e2e_parallel "${E2E_JOBS:-4}" "${timed[@]}"
[ ${#loaded[@]} -eq 0 ] || e2e_parallel 1 "${loaded[@]}"
e2e_log "whole run: $(( ($(e2e_ms) - run_t0) / 1000 )) s"
e2e_summary
