# shellcheck shell=bash
# What every platform's harness needs to set up a run and see it end, with one meaning
# each wherever it is used: the tools a run needs, an X server of its own, the end of a
# process it started, a volume of known size. Sourced after report.sh (e2e_die,
# e2e_poll, e2e_gone).

# e2e_need TOOL...: every TOOL is a command here (a name on PATH or a path), else the
# run cannot be made: e2e_die names the missing ones. The harnesses' headers list the
# Debian packages that bring them.
e2e_need() {
    local missing=() c
    for c in "$@"; do
        command -v "$c" >/dev/null || missing+=("$c")
    done
    (( ${#missing[@]} == 0 )) || e2e_die "missing tools: ${missing[*]} (see the harness's header for the packages)"
}

# e2e_start_xvfb WxH DIR: an X server of the run's own, Xvfb with one WxH screen at 24
# bits and 96 pixels per inch (font and so widget sizes the same everywhere), a black
# root, no TCP, never reset, open only to clients that hold its cookie. It takes a free
# display from :70 to :399 (runs and cases side by side never share one, and the low
# numbers stay free for a compositor's own Xwayland). Exports DISPLAY and XAUTHORITY
# (a file in DIR), sets E2E_DISPLAY and E2E_XVFB_PID (the caller ends it); its log is
# in DIR. Dies when no display could be had.
E2E_XVFB_PID="" E2E_DISPLAY=""
e2e_start_xvfb() {
    local size=$1 dir=$2 n cookie ready log
    export XAUTHORITY=$dir/Xauthority.$BASHPID
    : >"$XAUTHORITY"
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    ready=$dir/xvfb.$BASHPID.ready log=$dir/xvfb.$BASHPID.log
    for n in $(shuf -i 70-399); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        xauth -q -f "$XAUTHORITY" add ":$n" MIT-MAGIC-COOKIE-1 "$cookie"
        : >"$ready"
        # -displayfd writes the number once the server accepts clients.
        Xvfb ":$n" -screen 0 "${size}x24" -dpi 96 -nolisten tcp -br -noreset \
            -auth "$XAUTHORITY" -displayfd 3 3>"$ready" >"$log" 2>&1 &
        E2E_XVFB_PID=$!
        # Stop waiting as soon as it dies (another run took this number).
        e2e_poll 30 _e2e_xvfb_settled "$ready" "$E2E_XVFB_PID"
        if [[ -s $ready ]]; then
            E2E_DISPLAY=":$n"
            export DISPLAY=$E2E_DISPLAY
            return 0
        fi
        # Lost a race for this number (or Xvfb failed): try another.
        kill "$E2E_XVFB_PID" 2>/dev/null
        wait "$E2E_XVFB_PID" 2>/dev/null
        E2E_XVFB_PID=""
    done
    cat "$log" >&2
    e2e_die "no free display in :70-:399"
}
_e2e_xvfb_settled() { [[ -s $1 ]] || e2e_gone "$2"; }

# e2e_wait_exit PID TIMEOUT_S: waits until process PID, a child of this shell, has
# ended; E2E_RC is its exit status. If it still runs after TIMEOUT_S (default 30) it is
# killed, E2E_RC is 124 and the status 1. Not in $(...): only this shell can reap its
# own children.
E2E_RC=""
e2e_wait_exit() {
    local pid=$1 timeout=${2:-30}
    if e2e_poll "$timeout" e2e_gone "$pid"; then
        wait "$pid" 2>/dev/null
        E2E_RC=$?
        return 0
    fi
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    E2E_RC=124
    return 1
}

# e2e_volume DIR SIZE: a fresh tmpfs of SIZE (mount's units: 200m, 10752k) mounted at
# DIR, a volume whose figures are exact (statvfs of it: f_bsize 4096, no reserved
# blocks) and that is unmounted when the run or case ends (E2E_MOUNTS). Status 1 where
# it cannot be mounted (not root).
E2E_MOUNTS=()
e2e_volume() {
    local dir=$1 size=$2
    mkdir -p "$dir"
    mount -t tmpfs -o "size=$size,mode=0755" tmpfs "$dir" || return 1
    E2E_MOUNTS+=("$dir")
}
