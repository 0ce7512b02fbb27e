#!/usr/bin/env bash
# Spacelet started in hostile or unusual ways: with standard descriptors closed, a
# session bus address that asks D-Bus to start one, no runtime directory, a window
# manager that has died, a screen that shrinks, no /proc, too few descriptors,
# displays it cannot open, a Wayland socket that never answers, no fonts at all.
# Each start is a row of the table below: how the program is started, then what
# must hold. Every run either shows the true figures of its folder's volume and
# ends with 0, or says why not in one line on standard error and ends with 1; none
# hangs, writes a file or starts a program, and its window is on the screen, above
# the panel.
#
# Usage: starts.sh SPACELET [TOOLDIR]   (as root: the volumes it mounts, unshare)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: starts.sh SPACELET [TOOLDIR]}")
e2e_helper_programs "${2:-}"
(( EUID == 0 )) || e2e_die "needs root: it mounts volumes of known size and a /proc of its own"
JOBS=${E2E_JOBS:-4}
T_START=$(e2e_ms)

# Name | how the program is started | what must hold: checks, run in turn, apart by
# ";" ("error:RE" is exit 1 with one line on standard error that matches the extended
# regex RE, "note:RE" one such line from a run that otherwise goes as usual).
ROWS=(
    "stderr closed, unknown locale|closed_stderr|figures"
    "stdin and stderr closed, fontconfig complains|closed_stdin_stderr|figures"
    "session bus autolaunch:, a dbus-launch on PATH|autolaunch|figures;nothing_written"
    "no XDG_RUNTIME_DIR, gvfs installed|no_runtime_dir|figures;nothing_written"
    "window manager gone, its lists left behind|dead_wm|above_panel;figures"
    "screen shrinks to 800x600 while shown|shrink|back_above_panel"
    "no /proc|no_proc|figures"
    "ulimit -n 5|ulimit:5|error:too few file descriptors"
    "ulimit -n 6|ulimit:6|error:too few file descriptors"
    "X server refuses the cookie|bad_cookie|error:X11 \\(DISPLAY=:[0-9]+\\): the server refused the connection: .+"
    "GDK_BACKEND=wayland, no compositor|wayland_none|error:Wayland \\(WAYLAND_DISPLAY=wayland-0\\): no compositor"
    "GDK_BACKEND=bogus|bogus_backend|error:GDK_BACKEND names \"bogus\""
    "Wayland socket that never answers|silent_wayland|figures;note:Wayland compositor .* did not answer.*X display"
    "no fonts at all|no_fonts|layout_size;above_panel;figures"
)

# The variables of a desktop session that the harness sets to keep the toolkit from
# writing; the rows about those features drop them.
SESSION_KNOBS="NO_AT_BRIDGE GTK_A11Y GIO_USE_VFS GVFS_DISABLE_FUSE GIO_USE_VOLUME_MONITOR GSETTINGS_BACKEND DBUS_SESSION_BUS_ADDRESS HOME XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME"

# Set by the start, read by the checks.
PID="" WIN="" LOG="" USERHOME="" VOL="" NAME="" ERR_RC="" ERR_TEXT=""

# A fresh desktop with a bottom panel (30 px) and the volume the program measures:
# 64 MiB with 16 taken.
desktop() {
    e2e_start bottom "${1:-800x600}"
    e2e_record_start
    VOL=$E2E_TMP/vol
    e2e_volume "$VOL" 64m && e2e_volume_fill "$VOL" 16
}

# spawn CMD...: the program (CMD...) started in the volume, in the test environment
# less E2E_ENV_DROP; then its window, found by PID or, under strace, by class.
spawn() {
    E2E_CWD=$VOL e2e_spawn PID "$@"
    find_window
}
# spawn_traced VAR=VALUE...: the program under strace -f, with those variables.
spawn_traced() {
    LOG=$E2E_TMP/app.strace
    E2E_CWD=$VOL e2e_spawn PID env "$@" strace -f -qq -s 256 -o "$LOG" -e "$E2E_STRACE_SET" "$APP"
    find_window
}
find_window() {
    if [[ -n $LOG ]]; then WIN=$(e2e_find_window_class '^spacelet$' 20)
    else WIN=$(e2e_find_window_pid "$PID" 20); fi || {
        e2e_no_window_report "$PID"
        sed 's/^/    | /' "$E2E_TMP/app.err"
        WIN=""
    }
}

# A user's own empty, writable home, so that anything written there shows.
user_home() {
    USERHOME=$E2E_TMP/userhome
    mkdir -p "$USERHOME"
}

# run_sync CMD...: the program run to its end (20 s at most) with no display of the
# harness's; sets ERR_RC and ERR_TEXT (its standard error).
run_sync() {
    local -a envs=()
    local line
    while IFS= read -r line; do
        [[ " ${E2E_ENV_DROP:-} " == *" ${line%%=*} "* ]] || envs+=("$line")
    done < <(e2e_app_env)
    ERR_TEXT=$(cd "$VOL" && timeout 20 env -i "${envs[@]}" "$@" 2>&1 >/dev/null)
    ERR_RC=$?
}

# ------------------------------------------------------------------ starts

start_closed_stderr() {
    desktop
    E2E_ENV_DROP="LANG LC_ALL" spawn bash -c 'exec 2>&- "$0" "$@"' env LANG=xx_XX.UTF-8 "$APP"
}

start_closed_stdin_stderr() {
    desktop
    spawn bash -c 'exec <&- 2>&- "$0" "$@"' env FONTCONFIG_FILE=/nonexistent/fonts.conf "$APP"
}

# A dbus-launch earlier on PATH that would leave its mark.
start_autolaunch() {
    desktop
    local bin=$E2E_TMP/bin
    mkdir -p "$bin"
    printf '#!/bin/sh\n: >"%s/dbus-launch-ran"\nexit 1\n' "$E2E_TMP" >"$bin/dbus-launch"
    chmod +x "$bin/dbus-launch"
    user_home
    E2E_ENV_DROP="$SESSION_KNOBS PATH" spawn_traced HOME="$USERHOME" PATH="$bin:/usr/bin:/bin" \
        DBUS_SESSION_BUS_ADDRESS=autolaunch:
}

start_no_runtime_dir() {
    desktop
    [[ -e /usr/lib/x86_64-linux-gnu/gio/modules/libgvfsdbus.so || -n $(find /usr/lib -name libgvfsdbus.so -print -quit) ]] ||
        e2e_log "no gvfs module installed: the case is weaker"
    user_home
    E2E_ENV_DROP="$SESSION_KNOBS XDG_RUNTIME_DIR" spawn_traced HOME="$USERHOME"
}

# openbox ends as it would on logout (SIGTERM), leaving its client list (now empty)
# and a work area of the whole screen on the root window; tint2 keeps running.
start_dead_wm() {
    desktop 1024x768
    local check
    check=$(e2e_prop root _NET_SUPPORTING_WM_CHECK | awk '{print $NF}')
    kill -TERM "$E2E_WM_PID"
    e2e_poll 10 e2e_gone "$E2E_WM_PID"
    e2e_poll 5 eval '! xwininfo -id "$check" >/dev/null 2>&1'
    # The panel, back on the root window, still shown and still reserving its edge.
    e2e_poll 10 tint2_shown || e2e_log "$NAME: tint2 is not shown"
    e2e_log "$NAME: root left with $(e2e_prop root _NET_WORKAREA) / $(e2e_prop root _NET_CLIENT_LIST)"
    spawn "$APP"
}

tint2_shown() {
    local w
    for w in $(xdotool search --onlyvisible --class tint2 2>/dev/null); do
        e2e_panel_strut "$(printf '0x%x' "$w")" >/dev/null && return 0
    done
    return 1
}

# Held open by a double-click (the five seconds could pass before the screen has
# changed); the screen then goes from 1024x768 to 800x600 through RandR, as a
# person changing the resolution would.
start_shrink() {
    desktop 1024x768
    spawn "$APP"
    [[ -n $WIN ]] || return
    e2e_check "$NAME: double-click holds it open" sp_hold_open "$WIN"
    xrandr --newmode 800x600_e2e 0 800 0 0 0 600 0 0 0 &&
        xrandr --addmode screen 800x600_e2e &&
        xrandr --output screen --mode 800x600_e2e
    e2e_check "$NAME: the screen is 800x600" eval '[[ $(xdpyinfo | grep -o "dimensions: *[0-9x]*") == *800x600 ]]'
}

# A mount namespace whose /proc is an empty tmpfs.
start_no_proc() {
    desktop
    # /proc alone is made private in the namespace (unshare's default, every mount
    # from /, fails where / is no mount point, as in a chroot), and the empty /proc is
    # mounted only once it is, so it is never seen outside.
    spawn unshare -m --propagation unchanged \
        sh -c 'mount --make-private /proc && mount -t tmpfs none /proc && exec "$0" "$@"' "$APP"
}

start_ulimit() {
    desktop
    run_sync bash -c 'ulimit -n "$0" && exec "$1"' "$1" "$APP"
}

start_bad_cookie() {
    desktop
    E2E_ENV_DROP="XAUTHORITY" run_sync env XAUTHORITY=/dev/null "$APP"
}

start_wayland_none() {
    desktop
    E2E_ENV_DROP="GDK_BACKEND" run_sync env GDK_BACKEND=wayland "$APP"
}

start_bogus_backend() {
    desktop
    E2E_ENV_DROP="GDK_BACKEND" run_sync env GDK_BACKEND=bogus "$APP"
}

# A socket where the Wayland display would be that takes connections and never
# says anything (a compositor hung or stopped); no GDK_BACKEND.
start_silent_wayland() {
    desktop
    local socket=$E2E_TMP/runtime/wayland-0
    perl -MIO::Socket::UNIX -e '
        my $s = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Local => $ARGV[0], Listen => 5) or die "$!";
        my @held; while (my $c = $s->accept) { push @held, $c }' "$socket" &
    E2E_PIDS+=("$!")
    e2e_poll 5 test -S "$socket" || { e2e_check "$NAME: silent socket made" false; return; }
    E2E_ENV_DROP="GDK_BACKEND" spawn "$APP"
}

# A fontconfig configuration with no fonts in it.
start_no_fonts() {
    desktop
    printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$E2E_TMP/no-fonts.conf"
    spawn env FONTCONFIG_FILE="$E2E_TMP/no-fonts.conf" "$APP"
}

# ------------------------------------------------------------------ checks

# The window counts down with the volume's true figures and the run ends with 0.
check_figures() {
    sp_expect "$VOL" free || { e2e_check "$NAME: expected figures" false; return; }
    [[ -n $WIN ]] || { e2e_check "$NAME: window appears" false; return; }
    e2e_wait_exit "$PID" 15
    e2e_eq "$NAME: exits 0" "$E2E_RC" 0
    e2e_wait_recorded_end "$WIN"
    e2e_eq "$NAME: captions count down with '$SP_BASE'" \
        "$(e2e_titles "$WIN" | grep -P '\tDisk Space ' | cut -f2)" "$(sp_countdown_titles "$SP_BASE")"
}

# Nothing written, no program started (under strace), and the user's home empty.
check_nothing_written() {
    e2e_eq "$NAME: no file written, nothing started" "$(e2e_writes "$LOG")" ""
    e2e_eq "$NAME: the home folder stays empty" "$(find "$USERHOME" -mindepth 1 | head -n5)" ""
    e2e_check "$NAME: no dbus-launch ran" test ! -e "$E2E_TMP/dbus-launch-ran"
}

# The window's bottom edge (its frame's, where there is a window manager) lies on
# the panel's top edge.
bottom_on_panel() {
    local -a f
    read -r -a f <<<"$(e2e_frame_geom "$WIN")" || return 1
    (( ${#f[@]} == 4 && f[1] + f[3] == $1 ))
}

check_above_panel() {
    [[ -n $WIN ]] || { e2e_check "$NAME: window appears" false; return; }
    local h=$E2E_SCREEN_H
    e2e_check "$NAME: bottom edge at the panel's top, $(( h - 30 )) ($(e2e_frame_geom "$WIN"))" \
        e2e_poll 5 bottom_on_panel $(( h - 30 ))
}

# After the screen has shrunk the window comes back, above the panel at its new
# place; Close then ends the run.
check_back_above_panel() {
    [[ -n $WIN ]] || { e2e_check "$NAME: window appears" false; return; }
    e2e_check "$NAME: bottom edge at the panel's top, 570 ($(e2e_frame_geom "$WIN"))" e2e_poll 10 bottom_on_panel 570
    local -a g; read -r -a g <<<"$(e2e_frame_geom "$WIN")"
    e2e_eq "$NAME: left edge at the screen's, 0 (${g[*]})" "${g[0]:-}" 0
    e2e_click "$WIN" "$SP_CLOSE_X" "$SP_CLOSE_Y"
    e2e_wait_exit "$PID" 10
    e2e_eq "$NAME: Close ends it with 0" "$E2E_RC" 0
}

# The client area at the layout's size.
check_layout_size() {
    [[ -n $WIN ]] || { e2e_check "$NAME: window appears" false; return; }
    local -a c; read -r -a c <<<"$(e2e_client_geom "$WIN")"
    e2e_eq "$NAME: client area ${SP_CLIENT_W}x$SP_CLIENT_H" "${c[2]:-}x${c[3]:-}" "${SP_CLIENT_W}x$SP_CLIENT_H"
}

# check_error RE: exit 1 with one line on standard error, which says why.
check_error() {
    local wanted=$1
    e2e_eq "$NAME: exits 1, in time" "$ERR_RC" 1
    e2e_eq "$NAME: one line on standard error" "$(printf '%s\n' "$ERR_TEXT" | wc -l)" 1
    e2e_check "$NAME: which says why ($ERR_TEXT)" eval '[[ $ERR_TEXT =~ ^spacelet:\ .*$wanted ]]'
}

# check_note RE: the run's standard error is one line saying what happened.
check_note() {
    local wanted=$1 said
    said=$(cat "$E2E_TMP/app.err")
    e2e_eq "$NAME: one line on standard error" "$(printf '%s\n' "$said" | wc -l)" 1
    e2e_check "$NAME: which says what happened ($said)" eval '[[ $said =~ ^spacelet:\ .*$wanted ]]'
}

run_row() {
    local start checks check
    IFS='|' read -r NAME start checks <<<"$1"
    local -a args=()
    [[ $start == *:* ]] && args=("${start#*:}")
    "start_${start%%:*}" "${args[@]}"
    local -a list
    IFS=';' read -r -a list <<<"$checks"
    for check in "${list[@]}"; do
        case $check in
            error:*) check_error "${check#error:}" ;;
            note:*) check_note "${check#note:}" ;;
            *) "check_$check" ;;
        esac
    done
}

# E2E_ROWS (an extended regex) picks rows by name, to run a few on their own.
PICKED=()
for row in "${ROWS[@]}"; do
    [[ ${row%%|*} =~ ${E2E_ROWS:-.} ]] && PICKED+=("$row")
done
e2e_parallel "$JOBS" run_row "${PICKED[@]}"
e2e_log "starts: $(( $(e2e_ms) - T_START )) ms"
e2e_summary
