# shellcheck shell=bash
# End-to-end harness for the Windows program under Wine, sourced by run-e2e.sh.
#
# Debian packages: wine wine32 (i386 architecture) xvfb xauth.
#
# One Xvfb for the whole run (or one per case side by side); one fresh 32-bit Wine prefix per
# case, copied from a template made once per run and Windows version (wineboot
# takes 10-15 s, the copy ~0.1 s as C:\windows is hard-linked). Every process in
# a prefix joins the virtual desktop named "shell" through the prefix's
# registry, so the program and the driver share that desktop and its taskbar.
# Cases run one after another (all desktops would sit on the same X screen and
# share its pointer and keyboard), or side by side with an X screen each
# (e2e_parallel).
#
# E2E_KEEP=1 keeps the run's temp folder (prefixes, logs).

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$E2E_DIR/../common/report.sh"
. "$E2E_DIR/../common/session.sh"
. "$E2E_DIR/../common/expect.sh"
E2E_WIDTH=800
E2E_HEIGHT=600
E2E_PREFIXES=()
E2E_PID=
E2E_CASE=
E2E_CASE_PIDS=()  # background helpers of the current case, ended with it

# Sets up the run: temp folder, Xvfb, cleanup on every way out.
e2e_init() {
    e2e_need wine wineserver Xvfb xauth
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/spacelet-e2e.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
    # No Mono/Gecko install dialogs (nothing here needs them), and no menu
    # entries or file associations written into $HOME by winemenubuilder.
    E2E_DLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export WINEDLLOVERRIDES=$E2E_DLLOVERRIDES
    unset WINESERVER WINELOADER
    e2e_start_x
}

e2e_cleanup() {
    local p
    for p in "${E2E_PREFIXES[@]}"; do
        [ -d "$p" ] && e2e_stop_server "$p"
    done
    for p in "${E2E_MOUNTS[@]}"; do
        umount "$p" 2>/dev/null || umount -l "$p" 2>/dev/null
    done
    if [ -n "$E2E_XVFB_PID" ]; then
        kill "$E2E_XVFB_PID" 2>/dev/null
        wait "$E2E_XVFB_PID" 2>/dev/null
    fi
    if [ -n "${E2E_TMP:-}" ] && [ -d "$E2E_TMP" ]; then
        [ -f "$E2E_TMP/extra-dirs" ] && while read -r p; do rm -rf "$p"; done <"$E2E_TMP/extra-dirs"
        if [ "${E2E_KEEP:-0}" = 1 ]; then
            e2e_log "kept $E2E_TMP"
        else
            rm -rf "$E2E_TMP"
        fi
    fi
}

# A display of its own (common/session.sh), the desktop's size.
e2e_start_x() { e2e_start_xvfb "${E2E_WIDTH}x$E2E_HEIGHT" "$E2E_TMP"; }

# e2e_install_driver DRIVER.exe HOOK.dll: the driver and its hook DLL side by side
# in $E2E_BIN (the driver loads the DLL from its own folder).
e2e_install_driver() {
    E2E_BIN="$E2E_TMP/bin"
    mkdir -p "$E2E_BIN"
    cp "$1" "$E2E_BIN/driver.exe" || e2e_die "no driver $1"
    cp "$2" "$E2E_BIN/e2ehook.dll" || e2e_die "no hook DLL $2"
}

# e2e_tempdir PARENT: a new empty folder under PARENT, removed when the run
# ends. Prints its path.
e2e_tempdir() {
    local d
    d=$(mktemp -d "$1/spacelet-e2e-d.XXXXXX") || e2e_die "cannot make a folder in $1"
    printf '%s\n' "$d" >>"$E2E_TMP/extra-dirs"
    printf '%s\n' "$d"
}

# e2e_exact_volume TOTAL_KIB USED_KIB: E2E_VOLUME, a folder on a volume of its
# own with exactly these figures (a tmpfs of that size, e2e_volume, holding one file
# of that size), so the program's figures are known in advance and do not drift.
# Where mounting is not allowed: a folder on /dev/shm, whose real figures the checks
# then use (E2E_VOLUME_EXACT=0).
e2e_exact_volume() {
    local m="$E2E_TMP/vol-$1-$2"
    if e2e_volume "$m" "$1k" 2>/dev/null; then
        if head -c "$(( $2 * 1024 ))" /dev/zero >"$m/fill" 2>/dev/null; then
            E2E_VOLUME_EXACT=1
            E2E_VOLUME=$m
            return
        fi
    fi
    e2e_log "cannot mount a tmpfs of $1 KiB: using /dev/shm and its real figures"
    E2E_VOLUME_EXACT=0
    E2E_VOLUME=$(e2e_tempdir /dev/shm)
}

# Unix path -> Windows path through Z: (which Wine maps to /).
e2e_winpath() {
    local p
    p=$(realpath -m "$1")
    printf 'Z:%s\n' "${p//\//\\}"
}

# Stops a prefix's wineserver now. -k still saves the registry, and does not
# sit out the seconds the server lingers after its last program (-w alone).
e2e_stop_server() {
    WINEPREFIX=$1 wineserver -k >/dev/null 2>&1
    WINEPREFIX=$1 wineserver -w >/dev/null 2>&1
}

# e2e_copy_prefix FROM TO: C:\windows (almost all of a prefix's 600 MB, and
# never written by Wine after wineboot) is hard-linked; the registry, the
# user profiles and everything else is really copied.
e2e_copy_prefix() {
    local from=$1 to=$2 f
    mkdir -p "$to/drive_c" || e2e_die "cannot make $to"
    for f in "$from"/* "$from"/.[!.]*; do
        [ -e "$f" ] || [ -L "$f" ] || continue
        [ "${f##*/}" = drive_c ] || cp -a "$f" "$to/" || e2e_die "cannot copy $f"
    done
    for f in "$from"/drive_c/*; do
        if [ "${f##*/}" = windows ]; then
            cp -al "$f" "$to/drive_c/" || e2e_die "cannot link $f"
        else
            cp -a "$f" "$to/drive_c/" || e2e_die "cannot copy $f"
        fi
    done
}

# e2e_template [WINVER [DESKTOP]]: template prefix, made once per run, then
# copied per case. WINVER as for winecfg -v ("default" = Wine's own, win7 for
# a 32-bit prefix in Wine 8). DESKTOP: "shell" (the virtual desktop with a
# taskbar) or another name (a virtual desktop without one).
e2e_template() {
    local ver=${1:-default} desk=${2:-shell} base="$E2E_TMP/template-base" t
    if [ ! -d "$base" ]; then
        local t0
        t0=$(e2e_ms)
        E2E_PREFIXES+=("$base")
        WINEPREFIX=$base wineboot -i >/dev/null 2>&1 || e2e_die "wineboot failed"
        # Wine 8.0 as packaged in Debian looks for its own fonts (Tahoma,
        # Marlett for the caption buttons) under a path it cannot resolve, so
        # they would be missing; the Windows font folder is always read.
        cp /usr/share/wine/fonts/* "$base/drive_c/windows/Fonts/" 2>/dev/null
        # Every program of the prefix joins the virtual desktop "shell" (the
        # one with a taskbar). A crash ends the program with a status and a
        # backtrace on stderr, instead of a dialog waiting in the desktop.
        cat >"$E2E_TMP/settings.reg" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="shell"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"shell"="${E2E_WIDTH}x${E2E_HEIGHT}"

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000
EOF
        WINEPREFIX=$base wine reg import "$(e2e_winpath "$E2E_TMP/settings.reg")" >/dev/null 2>&1 ||
            e2e_die "registry import failed"
        e2e_stop_server "$base"
        rm -f "$base/dosdevices/d:"
        e2e_log "template prefix made in $(( $(e2e_ms) - t0 )) ms"
    fi
    if [ "$ver" = default ] && [ "$desk" = shell ]; then
        E2E_TEMPLATE=$base
        return
    fi
    [[ $desk =~ ^[A-Za-z0-9_-]+$ ]] || e2e_die "bad desktop name '$desk'"
    t="$E2E_TMP/template-$ver-$desk"
    if [ ! -d "$t" ]; then
        e2e_copy_prefix "$base" "$t"
        E2E_PREFIXES+=("$t")
        if [ "$ver" != default ]; then
            WINEPREFIX=$t wine winecfg -v "$ver" >/dev/null 2>&1 || e2e_die "winecfg -v $ver failed"
        fi
        if [ "$desk" != shell ]; then
            local key='HKCU\Software\Wine\Explorer'
            WINEPREFIX=$t wine reg add "$key" /v Desktop /d "$desk" /f >/dev/null 2>&1 ||
                e2e_die "cannot set desktop $desk"
            WINEPREFIX=$t wine reg add "$key\Desktops" /v "$desk" \
                /d "${E2E_WIDTH}x${E2E_HEIGHT}" /f >/dev/null 2>&1 || e2e_die "cannot set desktop $desk"
        fi
        e2e_stop_server "$t"
    fi
    E2E_TEMPLATE=$t
}

# e2e_case NAME [WINVER [DESKTOP]]: fresh prefix (exported as WINEPREFIX), see
# e2e_template, with D: mapped to an empty folder $E2E_DDIR (e2e_map_d maps
# another one). Sets E2E_CASE_DIR.
e2e_case() {
    local name=$1 ver=${2:-default} desk=${3:-shell}
    [[ $name =~ ^[A-Za-z0-9_.-]+$ ]] || e2e_die "bad case name '$name'"
    E2E_CASE=$name
    E2E_CASE_DIR="$E2E_TMP/case-$name"
    E2E_CASE_T0=$(e2e_ms)
    [ -e "$E2E_CASE_DIR" ] && e2e_die "case $name used twice"
    e2e_template "$ver" "$desk"
    mkdir -p "$E2E_CASE_DIR/d"
    e2e_copy_prefix "$E2E_TEMPLATE" "$E2E_CASE_DIR/prefix"
    export WINEPREFIX="$E2E_CASE_DIR/prefix"
    export WINEDLLOVERRIDES=$E2E_DLLOVERRIDES
    E2E_PREFIXES+=("$WINEPREFIX")
    e2e_map_d "$E2E_CASE_DIR/d"
    e2e_log "--- $name$([ "$ver" = default ] || echo " ($ver)")$([ "$desk" = shell ] || echo " (desktop $desk)")"
}

# e2e_map_d FOLDER: D: is FOLDER; programs started by e2e_launch run in D:\.
e2e_map_d() {
    [ -d "$1" ] || e2e_die "no folder $1"
    E2E_DDIR=$(realpath "$1")
    ln -sfn "$E2E_DDIR" "$WINEPREFIX/dosdevices/d:"
}

# e2e_launch CMDLINE [FOLDER]: starts a program through the driver with exactly
# this Windows command line, in D:\ or in its FOLDER (Wine takes the drive and
# folder that hold the Unix working directory), in the background. The driver's
# report (pid, then the exit code) goes to $E2E_CASE_DIR/run.out.
e2e_launch() {
    E2E_RUN_OUT="$E2E_CASE_DIR/run.out"
    (cd "$E2E_DDIR/${2:-}" && exec wine "$E2E_BIN/driver.exe" run 60000 "$1" \
        >"$E2E_RUN_OUT" 2>"$E2E_CASE_DIR/run.err") &
    E2E_PID=$!
}
# e2e_prog_pid: the Windows process id of the program e2e_launch started.
e2e_prog_pid() { sed -n 's/^tick=[0-9]* pid=//p' "$E2E_RUN_OUT" 2>/dev/null; }

# e2e_wait_launched_exit SECONDS: waits for the end of the program e2e_launch
# started; E2E_RC = its exit code as the driver saw it, "running" if it did not end in
# time (the driver is then ended; status 1), "none" if it never started.
e2e_wait_launched_exit() {
    if ! e2e_wait_exit "$E2E_PID" "${1:-30}"; then
        E2E_RC=running
        return 1
    fi
    E2E_RC=$(sed -n 's/.* exit_code=//p' "$E2E_RUN_OUT")
    E2E_EXIT_TICK=$(sed -n 's/^tick=\([0-9]*\) exit_code=.*/\1/p' "$E2E_RUN_OUT")
    [ -n "$E2E_RC" ] || E2E_RC=none
}

# e2e_bg OUTFILE COMMAND...: runs COMMAND in the background for the current
# case (ended with it), stdout into OUTFILE.
e2e_bg() {
    local out=$1
    shift
    "$@" >"$out" 2>>"$E2E_CASE_DIR/bg.err" &
    E2E_CASE_PIDS+=($!)
}

# drv SUBCOMMAND ARGS...: run the driver in the current prefix (so in the
# same desktop as the program). Output on stdout, status as the driver's.
# E2E_TRACE=1 logs each call and its time.
drv() {
    if [ "${E2E_TRACE:-0}" = 1 ]; then
        local t0 rc
        t0=$(e2e_ms)
        (cd "$E2E_BIN" && exec wine "$E2E_BIN/driver.exe" "$@")
        rc=$?
        e2e_log "    drv $* -> $rc in $(( $(e2e_ms) - t0 )) ms"
        return "$rc"
    fi
    (cd "$E2E_BIN" && exec wine "$E2E_BIN/driver.exe" "$@")
}

# kv KEY: the value of the first KEY=... line on stdin.
kv() { sed -n "s/^$1=//p" | head -n 1; }

# e2e_rect_field RECT N: Nth (1-4: left top right bottom) number of "l,t,r,b".
e2e_rect_field() { cut -d, -f"$2" <<<"$1"; }

# e2e_parallel JOBS CASE...: runs case_CASE for every CASE, JOBS at a time, each
# in a subshell with an X screen of its own, so that their pointers and keyboards
# are apart; then prints their reports in CASE order and adds them to the totals.
# Whatever the cases mount or start is theirs to end (e2e_case_end, or a function
# e2e_case_cleanup the script defines); the template prefix is made first, once.
e2e_parallel() {
    local jobs=$1 dir=$E2E_TMP/parallel
    shift
    mkdir -p "$dir"
    e2e_template
    e2e_side_by_side "$jobs" "$dir" always _e2e_run_case "$@"
}
# One case, NAME, in a subshell of its own (e2e_side_by_side): a fresh report, its
# own X server, and its Wine servers and mounts ended with it.
_e2e_run_case() {
    E2E_PASS=0 E2E_FAIL=0 E2E_FAILED=() E2E_PREFIXES=() E2E_MOUNTS=() E2E_XVFB_PID=
    trap '{ declare -F e2e_case_cleanup >/dev/null && e2e_case_cleanup; } ;
          for p in "${E2E_PREFIXES[@]}"; do e2e_stop_server "$p"; done
          [ -n "$E2E_XVFB_PID" ] && kill "$E2E_XVFB_PID" 2>/dev/null' EXIT
    e2e_start_x
    "case_$1"
}

# Stops everything of the current case; its logs stay until the run ends.
e2e_case_end() {
    if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
        kill "$E2E_PID" 2>/dev/null
        wait "$E2E_PID" 2>/dev/null
    fi
    E2E_PID=
    local p
    for p in "${E2E_CASE_PIDS[@]}"; do
        kill "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    E2E_CASE_PIDS=()
    e2e_stop_server "$WINEPREFIX"
    [ "${E2E_KEEP:-0}" = 1 ] || rm -rf "$WINEPREFIX"
    e2e_log "    ($(( $(e2e_ms) - E2E_CASE_T0 )) ms)"
    E2E_CASE=
}
