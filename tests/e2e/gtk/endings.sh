#!/usr/bin/env bash
# Spacelet ends on time with its context menu opened at 1.5 s and left open, and in
# an X session with no runtime directory says nothing on standard error; it tells a
# screen reader what its gauge shows: under a session bus of the test's own, an
# AT-SPI client finds the window named by its figures, its progress bar ("Free
# space", over the gauge, horizontal, the percentage as value and text) and hears
# the value change when the drive fills up.
#
# Usage: endings.sh SPACELET [TOOLDIR]   (TOOLDIR holds e2e_atspiprobe too)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: endings.sh SPACELET [TOOLDIR]}")
e2e_helper_programs "${2:-}"
E2E_ATSPIPROBE=${2:-}/e2e_atspiprobe
if [[ ! -x $E2E_ATSPIPROBE ]]; then
    E2E_ATSPIPROBE=$(mktemp -d /tmp/e2e-gtk-atspi.XXXXXX)/e2e_atspiprobe
    gcc -O2 -Wall -Wextra -Werror -o "$E2E_ATSPIPROBE" "$HERE/atspiprobe.c" \
        $(pkg-config --cflags --libs atspi-2 gobject-2.0) || e2e_die "cannot build the AT-SPI probe"
fi
command -v dbus-run-session >/dev/null || e2e_die "missing dbus-run-session (Debian: dbus-daemon)"
JOBS=${E2E_JOBS:-4}
T_START=$(e2e_ms)

# Starts the program on a fresh desktop with a bottom panel; sets PID, WIN and
# SHOWN (when its window was mapped).
PID="" WIN="" SHOWN=""
start_program() {
    e2e_start bottom
    e2e_record_start
    e2e_spawn PID "$APP"
    WIN=$(e2e_find_window_pid "$PID" 10) || { sed 's/^/    | /' "$E2E_TMP/app.err" >&2; return 1; }
    e2e_poll 5 eval '[[ -n $(e2e_map_ms "$WIN") ]]'
    SHOWN=$(e2e_map_ms "$WIN")
}

# The run ended by its countdown: exit 0 about five seconds after the show, the
# final caption last.
check_counted_out() {
    local name=$1
    e2e_wait_exit "$PID" 10
    e2e_eq "$name: exits 0" "$E2E_RC" 0
    e2e_wait_recorded_end "$WIN"
    local gone; gone=$(e2e_destroy_ms "$WIN")
    e2e_check "$name: window gone about 5 s after the show ($(( ${gone:-0} - SHOWN )) ms)" \
        test -n "$gone" -a $(( ${gone:-0} - SHOWN )) -ge 4500 -a $(( ${gone:-0} - SHOWN )) -le 5800
    e2e_check "$name: the final caption last ($(e2e_titles "$WIN" | tail -n1 | cut -f2))" \
        eval '[[ $(e2e_titles "$WIN" | tail -n1 | cut -f2) =~ ^Disk\ Space\ Available:\ [0-9]+MB\ /\ [0-9]+MB$ ]]'
}

check_menu_open_at_end() {
    local name="context menu open at the end"
    start_program || { e2e_check "$name: window appears" false; return; }
    e2e_nap_ms $(( SHOWN + 1500 - $(e2e_ms) ))
    e2e_right_click "$WIN" 100 20
    e2e_check "$name: the menu is open" e2e_poll 3 e2e_popup_menu "$PID"
    check_counted_out "$name"
}

# Inside its own session bus (the program starts its accessibility bridge only
# where one exists): the program on a 20 MiB volume with 5 MiB in use, the probe
# reading it, then 5 MiB more in use.
check_screen_reader() {
    local name="screen reader"
    e2e_start bottom
    local vol=$E2E_TMP/vol out=$E2E_TMP/atspi.out
    e2e_volume "$vol" 20m || { e2e_check "$name: volume" false; return; }
    e2e_volume_fill "$vol" 5
    local -a envs=()
    local line
    while IFS= read -r line; do
        case $line in NO_AT_BRIDGE=*|GTK_A11Y=*|DBUS_SESSION_BUS_ADDRESS=*) ;; *) envs+=("$line") ;; esac
    done < <(e2e_app_env)
    # The program and the probe share the session; the volume fills as soon as the
    # probe says it has read the first value and is listening.
    timeout 30 dbus-run-session -- bash -c '
        cd "$1" && shift
        vol=$1 app=$2 probe=$3 out=$4; shift 4
        env -i "$@" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$app" 2>/dev/null &
        pid=$!
        "$probe" "$pid" 8000 | while IFS= read -r line; do
            printf "%s\n" "$line" >>"$out"
            [ "$line" = ready=1 ] && head -c $((5 * 1024 * 1024)) /dev/zero >"$vol/more"
        done
        wait $pid
        echo "exit=$?" >>"$out"
    ' _ "$vol" "$vol" "$APP" "$E2E_ATSPIPROBE" "$out" "${envs[@]}" >/dev/null 2>&1
    sed 's/^/    atspi | /' "$out" >&2
    local -a st; read -r -a st <<<"$(e2e_statvfs "$vol")"
    e2e_eq "$name: the window's name is its caption without the countdown" \
        "$(sed -n 's/^frame_name=//p' "$out")" "Disk Space Available: 15MB / 20MB"
    e2e_eq "$name: a progress bar named Free space" \
        "$(sed -n 's/^role=//p' "$out")|$(sed -n 's/^name=//p' "$out")" "progress bar|Free space"
    e2e_eq "$name: the progress bar lies over the gauge, horizontal, focusable" \
        "$(sed -n 's/^\(extents\|horizontal\|focusable\)=//p' "$out" | tr '\n' ' ')" \
        "$SP_GAUGE_X,$SP_GAUGE_Y,$SP_GAUGE_W,$SP_GAUGE_H 1 1 "
    e2e_eq "$name: value 75 of 0 to 100, text 75%" \
        "$(sed -n 's/^\(value\|minimum\|maximum\|text\)=//p' "$out" | tr '\n' ' ')" "75 0 100 75% "
    e2e_eq "$name: the change is heard with the new value" "$(grep -m1 '^change ' "$out")" "change value=50 text=50%"
    e2e_eq "$name: exits 0" "$(sed -n 's/^exit=//p' "$out")" 0
}

# An X session with no runtime directory (under su, say) and no GDK_BACKEND: the
# program takes the X display as GTK would, without a word on standard error.
check_plain_x_session() {
    local name="X session without XDG_RUNTIME_DIR"
    E2E_ENV_DROP="GDK_BACKEND XDG_RUNTIME_DIR" start_program ||
        { e2e_check "$name: window appears" false; return; }
    check_counted_out "$name"
    e2e_eq "$name: nothing on standard error" "$(cat "$E2E_TMP/app.err")" ""
}

CASES=("menu" "reader" "plain-x")
run_case() {
    case $1 in
        menu) check_menu_open_at_end ;;
        plain-x) check_plain_x_session ;;
        reader) check_screen_reader ;;
    esac
}
e2e_parallel "$JOBS" run_case "${CASES[@]}"
e2e_log "endings: $(( $(e2e_ms) - T_START )) ms"
e2e_summary
