#!/usr/bin/env bash
# Spacelet writes nothing and talks to no network: under `strace -f`, through
# a whole run and through a run that double-clicks, opens About and is closed,
# no file is opened for writing, created, renamed or removed, no IP socket is
# made and no other program is started. And without any display it says so
# and exits non-zero.
#
# Usage: nowrites.sh SPACELET [TOOLDIR]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: nowrites.sh SPACELET [TOOLDIR]}")
e2e_helper_programs "${2:-}"
JOBS=${E2E_JOBS:-4}
T_START=$(e2e_ms)

# Starts the program under strace on a fresh desktop; sets PID, WIN, LOG.
PID="" WIN="" LOG=""
start_traced() {
    e2e_start bottom
    e2e_record_start
    LOG=$E2E_TMP/app.strace
    e2e_strace_spawn PID "$LOG" "$APP" "$@"
    WIN=$(e2e_find_window_class '^spacelet$' 20) || { sed 's/^/    | /' "$E2E_TMP/app.err" >&2; return 1; }
    e2e_poll 5 e2e_frame_extents "$WIN"
}

check_trace() {
    local name=$1
    local bad; bad=$(e2e_writes "$LOG")
    e2e_eq "$name: no file written, created, renamed or removed, no IP socket, nothing started" "$bad" ""
    # The trace is real: it saw the program reach the X server and read the volume.
    e2e_check "$name: the trace saw the X connection" grep -q 'connect(.*X11-unix' "$LOG"
}

run_whole() {
    local name="whole run, used view"
    start_traced /u || { e2e_check "$name: window appears" false; return; }
    e2e_wait_exit "$PID" 20
    e2e_eq "$name: exits 0" "$E2E_RC" 0
    e2e_wait_recorded_end "$WIN"
    e2e_check "$name: final caption written" eval 'e2e_titles "$WIN" | tail -n1 | grep -qP "\tDisk Space Used: \d+MB / \d+MB$"'
    check_trace "$name"
}

dialog_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

run_driven() {
    local name="double-click, About, Close"
    start_traced || { e2e_check "$name: window appears" false; return; }
    e2e_wait_title "$WIN" ' \(4 Seconds\)$' 10 >/dev/null
    # The double-click first holds it open: under the trace, on a busy machine, the
    # menu and the dialog can take seconds to come.
    e2e_check "$name: double-click counted" sp_hold_open "$WIN"
    e2e_right_click "$WIN" 100 20
    local menu dlg
    e2e_poll 5 e2e_popup_menu_of_class '^spacelet$' && menu=$(e2e_popup_menu_of_class '^spacelet$')
    if [[ -n ${menu:-} ]]; then
        e2e_click_middle "$menu"
        dlg=$(e2e_find_window_name '^Spacelet$' 10) && e2e_key "$dlg" Return
    fi
    e2e_check "$name: About dialog came and went" eval '[[ -n ${dlg:-} ]] && e2e_poll 5 dialog_gone "$dlg"'
    e2e_click "$WIN" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$PID" 10
    e2e_eq "$name: exits 0" "$E2E_RC" 0
    check_trace "$name"
}

# The detector itself must flag real writes, sockets and programs started.
run_probes() {
    E2E_TMP=$(mktemp -d /tmp/e2e-gtk.XXXXXX)
    mkdir -p "$E2E_TMP/ro"
    DISPLAY="" XAUTHORITY=""   # none needed
    local p=$E2E_TMP/probe row name cmd pid
    local -a probes=(
        "file creation|sh -c ': > $p'"
        "file opened for writing|sh -c ': >> $p.keep'"
        "mkdir|mkdir $p.d"
        "rename|mv $p.keep $p.moved"
        "removal|rm $p.keep"
        "IP socket|bash -c 'exec 3<>/dev/tcp/127.0.0.1/9' "
        "program started|sh -c '/bin/true; :'"
    )
    for row in "${probes[@]}"; do
        name=${row%%|*} cmd=${row#*|}
        rm -rf "$p"*; : >"$p.keep"
        eval "e2e_strace_spawn pid \"$p.log\" $cmd"
        e2e_wait_exit "$pid" 10
        e2e_check "the check flags: $name" eval '! e2e_writes "$p.log" >/dev/null'
    done
}

run_no_display() {
    local err rc
    err=$(cd / && timeout 20 env -i PATH=/usr/bin:/bin HOME=/nonexistent LANG=C.UTF-8 "$APP" 2>&1 >/dev/null)
    rc=$?
    e2e_check "no display: exits non-zero (status $rc)" test "$rc" -ne 0 -a "$rc" -ne 124
    e2e_check "no display: says so ($err)" eval '[[ ${err,,} == *display* ]]'
}

run_row() { "run_$1"; }
e2e_parallel "$JOBS" run_row whole driven probes no_display
e2e_log "nowrites: $(( $(e2e_ms) - T_START )) ms"
e2e_summary
