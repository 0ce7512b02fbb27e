#!/usr/bin/env bash
# Spacelet.exe under Wine on a drive that stops answering: D: is a FUSE file
# system of our own (stallfs) whose statfs hangs until told otherwise, as a dead
# network share would. The count freezes, the silence is reported once after 5
# seconds, Close ends the program with 0 within a second, and a drive that
# answers again lets the count go on to the end, as does one that is slow. A library that comes into the
# program once the drive is silent (as an input method's or a screen reader's
# would) does not freeze its window: under Wine a library is looked for in the
# current directory too. (The drive answers at first: Wine itself does not start
# a program whose current directory hangs.)
#
# Usage: volume.sh SPACELET.exe DRIVER.exe E2EHOOK.dll [STALLFS]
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

# start_prog: the program in D:\; sets HWND and SHOWN_TICK (from its window).
start_prog() {
    PROG_DIR="$E2E_CASE_DIR/bin"
    mkdir -p "$PROG_DIR"
    cp "$SPACELET" "$PROG_DIR/Spacelet.exe"
    CAPTIONS="$E2E_CASE_DIR/captions"
    e2e_launch "\"$(e2e_winpath "$PROG_DIR/Spacelet.exe")\""
    HWND=$(drv wait-window SpaceletForm "Disk Space" 30000) || { e2e_fail "window shown"; return 1; }
    SHOWN_TICK=$(drv tick | kv tick)
    e2e_bg "$CAPTIONS" drv watch-captions "$HWND" 60000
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
    mount_stall answer || { e2e_fail "drive mounted"; return 1; }
    start_prog || return 1
    e2e_wait_line 10 "$CAPTIONS" '\(4 Seconds\)$' || { e2e_fail "counting"; return 1; }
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
        local tick
        tick=$(click_close)
        e2e_wait_exit 5
        e2e_eq "exit code" "$E2E_RC" 0
        e2e_within "ended after the Close button (ms)" -20 1000 $(( ${E2E_EXIT_TICK:-0} - ${tick:-0} ))
    fi
    end_stall
    e2e_case_end
}

# Silent, reported, then answering again: the count goes on to the end.
case_recovery() {
    e2e_case recovery
    if stall_mid_run; then
        echo answer >"$CTL"
        e2e_wait_exit 12
        e2e_eq "exit code after counting down" "$E2E_RC" 0
        e2e_eq "the count goes on where it froze" "$(captions | tail -n 2 | paste -sd '|')" \
            "$BASE (1 Second)|$BASE"
    fi
    end_stall
    e2e_case_end
}

# A slow share, a tenth of a second a query: each answer comes within a quarter
# second of the one before, so every pass shows the figures and the count ends.
case_slow() {
    e2e_case slow
    if { mount_stall "delay 100" || { e2e_fail "drive mounted"; false; }; } && start_prog; then
        e2e_wait_exit 15
        e2e_eq "exit code after counting down" "$E2E_RC" 0
        e2e_eq "the count goes on to the end" "$(captions | tail -n 2 | paste -sd '|')" \
            "$BASE (1 Second)|$BASE"
    fi
    end_stall
    e2e_case_end
}

run_t0=$(e2e_ms)
e2e_init
# Whatever happens, nothing stays hung on the machine (and the prefixes' servers
# can then end).
trap 'end_stall; e2e_cleanup' EXIT
e2e_tools "$2" "$3"
if [ -z "$STALLFS" ]; then
    STALLFS=$E2E_TMP/stallfs
    gcc -O2 -Wall -Wextra -Werror -o "$STALLFS" "$E2E_DIR/../stallfs/stallfs.c" $(pkg-config --cflags --libs fuse3) ||
        e2e_die "cannot build stallfs"
fi
shift 3
[ $# -gt 0 ] && shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(hang recovery slow)
for c in "${cases[@]}"; do "case_$c"; done
e2e_log "whole run: $(( ($(e2e_ms) - run_t0) / 1000 )) s"
e2e_summary
