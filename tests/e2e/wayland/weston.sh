#!/usr/bin/env bash
# Spacelet in a weston session (weston's desktop shell with Xwayland), weston shown
# in a window of an X server of its own (its X11 backend) so that the mouse and the
# keyboard reach weston's clients through weston itself, as a user's input does:
# the program runs through weston's Xwayland (weston has no layer shell), its About
# box opens from the context menu as a modal dialog over the window and goes with
# Enter or its OK button, while weston's shell lives on (a modal dialog over a
# utility window crashes it); the Close button then ends the run with 0. Without
# X, on weston's Wayland alone, the program says the layer shell is missing and
# exits 1.
#
# Usage: weston.sh SPACELET TOOLDIR
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"

APP=$(realpath "${1:?usage: weston.sh SPACELET TOOLDIR}")
w_tools "${2:?usage: weston.sh SPACELET TOOLDIR}"
JOBS=${E2E_JOBS:-3}
command -v weston >/dev/null || e2e_die "missing tools: weston (see harness.sh header for packages)"

# weston's output, and the outer screen, larger by a margin the pointer leaves to.
WESTON_W=1024 WESTON_H=768
OUTER=""              # the outer X server (Xvfb) that shows weston's window
WESTON_PID="" WX=0 WY=0 # weston, and its window's place on the outer screen

# Starts Xvfb, then weston on it with Xwayland; sets W_RUNTIME, W_SOCKET, W_XDISPLAY.
start_weston() {
    E2E_TMP=$(mktemp -d /tmp/e2e-wayland.XXXXXX)
    mkdir -p "$E2E_TMP"/{home,cache,config,runtime}
    chmod 700 "$E2E_TMP/runtime"
    trap _e2e_on_exit EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    local t0; t0=$(e2e_ms)
    e2e_start_xvfb 1280x900 "$E2E_TMP"
    E2E_PIDS+=("$E2E_XVFB_PID")
    OUTER=$DISPLAY
    E2E_SCREEN_W=$WESTON_W E2E_SCREEN_H=$WESTON_H
    W_RUNTIME=$E2E_TMP/runtime W_SOCKET=wayland-e2e W_XDISPLAY="" W_XAUTHORITY=""
    setsid env -i PATH=/usr/bin:/bin HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$W_RUNTIME" \
        XDG_CONFIG_HOME="$E2E_TMP/config" XDG_CACHE_HOME="$E2E_TMP/cache" LANG=C.UTF-8 \
        DISPLAY="$OUTER" XAUTHORITY="$XAUTHORITY" \
        weston --backend=x11-backend.so --use-pixman --xwayland --width="$WESTON_W" --height="$WESTON_H" \
        --socket="$W_SOCKET" --idle-time=0 --log="$E2E_TMP/weston.log" >"$E2E_TMP/weston.out" 2>&1 &
    WESTON_PID=$!
    E2E_PIDS+=("$WESTON_PID")
    e2e_at_exit "_w_end_group $WESTON_PID"
    e2e_poll 30 _e2e_ready_or_gone "$WESTON_PID" _weston_ready
    _weston_ready || { cat "$E2E_TMP/weston.log" "$E2E_TMP/weston.out" >&2; e2e_die "weston did not come up"; }
    W_XDISPLAY=$(sed -nE 's/.*xserver listening on display (:[0-9]+).*/\1/p' "$E2E_TMP/weston.log" | head -n1)
    local -a g; read -r -a g <<<"$(_outer_window_place)"
    WX=${g[0]} WY=${g[1]}
    e2e_log "weston on $W_SOCKET and $W_XDISPLAY (in $OUTER) up in $(( $(e2e_ms) - t0 )) ms"
}
# Up once its Xwayland listens and its window shows on the outer screen.
_weston_ready() {
    grep -q 'xserver listening on display' "$E2E_TMP/weston.log" 2>/dev/null &&
        [[ -S $W_RUNTIME/$W_SOCKET ]] && [[ -n $(_outer_window_place) ]]
}
# "X Y" of weston's window on the outer screen (its child of the root).
_outer_window_place() {
    DISPLAY=$OUTER xwininfo -root -children 2>/dev/null |
        sed -nE 's/.*"Weston Compositor[^"]*".* [0-9]+x[0-9]+\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2/p' | grep .
}
weston_alive() { ! e2e_gone "$WESTON_PID"; }
# What weston said as it ended.
weston_said() { grep -h -iE -m3 'signal|segmentation|backtrace' "$E2E_TMP/weston.log" "$E2E_TMP/weston.out" | sed 's/^/    | /' >&2; }

# Input as a user gives it, on weston's window: the pointer comes into the window
# from outside at (X, Y) of weston's screen (weston takes a pointer's entry as its
# place and later motion as moves from there), then the buttons or keys.
w_enter() { DISPLAY=$OUTER xdotool mousemove --sync 1279 899 mousemove --sync $(( WX + $1 )) $(( WY + $2 )); }
wx_click() { w_enter "$1" "$2" && DISPLAY=$OUTER xdotool click "${3:-1}"; }
wx_double_click() { w_enter "$1" "$2" && DISPLAY=$OUTER xdotool click --repeat 2 --delay 80 1; }
wx_key() { DISPLAY=$OUTER xdotool key "$@"; }

# Queries of weston's Xwayland.
xw() { DISPLAY=$W_XDISPLAY XAUTHORITY="" "$@"; }
# "X Y W H" of a window's client area in weston's screen.
xw_geom() {
    xw xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} END {if (w) print x, y, w, h}'
}
# The shown window of PID whose type is one of TYPES ("NORMAL|UTILITY").
xw_window_of() {
    local w re="_NET_WM_WINDOW_TYPE_($2)(,|$)"
    for w in $(xw xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        [[ $(xw xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null) =~ $re ]] && { echo "$w"; return 0; }
    done
    return 1
}
# "X Y W H" of the program's client area where weston shows it: the face colour's
# box in a screenshot of weston's window. weston may show a managed window
# elsewhere than its X position says.
shown_client() {
    DISPLAY=$OUTER e2e_screenshot "$E2E_TMP/screen.ppm" "$WX" "$WY" "$WESTON_W" "$WESTON_H" &&
        w_window_rect "$E2E_TMP/screen.ppm"
}
_shown_at_size() { local -a r; read -r -a r <<<"$(shown_client)" && (( r[2] == SP_CLIENT_W && r[3] == SP_CLIENT_H )); }
xw_title() { xw xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -nE 's/^[^=]*= "(.*)"$/\1/p'; }
_title_is() { [[ $(xw_title "$1") =~ $2 ]]; }
_gone_window() { ! xw xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }

# hold_open WIN X Y: double-clicks the percentage of the client area shown at X, Y
# until the caption says "(99 Seconds)", twice at most: a person tries again where
# the first has not restarted the count within 2 s (a busy machine may take it as
# two clicks).
hold_open() {
    local try
    for try in 1 2; do
        wx_double_click $(( $2 + SP_GAUGE_X + SP_GAUGE_W / 2 )) $(( $3 + SP_GAUGE_Y + SP_GAUGE_H / 2 ))
        e2e_poll 2 _title_is "$1" ' \(99 Seconds\)$' && return 0
    done
    return 1
}

run_case() {
    local name=$1 pid win
    start_weston
    e2e_volume "$E2E_TMP/vol" 64m || return 1
    if [[ $name == no-x ]]; then
        E2E_CWD=$E2E_TMP/vol w_spawn pid "$APP"
        e2e_wait_exit "$pid" 15
        e2e_eq "$name: exit code" "$E2E_RC" 1
        local err; err=$(grep -v '^$' "$E2E_TMP/app.err")
        e2e_log "$name says: $err"
        e2e_check "$name: says the layer-shell protocol is missing" \
            grep -q 'layer-shell protocol (zwlr_layer_shell_v1)' <<<"$err"
        e2e_eq "$name: one line" "$(wc -l <<<"$err")" 1
        return
    fi
    local how=${name%%,*} dismiss=${name#*,}
    E2E_CWD=$E2E_TMP/vol W_APP_X=1 w_spawn pid "$APP"
    win=$(e2e_poll 15 xw_window_of "$pid" 'NORMAL|UTILITY' && xw_window_of "$pid" 'NORMAL|UTILITY') || {
        e2e_check "$name: a window on weston's Xwayland" false
        sed 's/^/    | /' "$E2E_TMP/app.err" >&2
        return
    }
    e2e_pass "$name: a window on weston's Xwayland"
    e2e_log "$name: the window's type: $(xw xprop -id "$win" _NET_WM_WINDOW_TYPE)"
    e2e_check "$name: shown by weston" e2e_poll 5 _shown_at_size
    local -a g; read -r -a g <<<"$(shown_client)"
    # Held open, for a menu and a dialog that may take seconds on a busy machine.
    e2e_check "$name: a double-click through weston holds it open (99 Seconds)" hold_open "$win" "${g[@]}"
    case $how in
        right-click) wx_click $(( g[0] + 100 )) $(( g[1] + 20 )) 3 ;;
        Menu) w_enter $(( g[0] + 100 )) $(( g[1] + 20 )) && wx_key Menu ;;
    esac
    local menu
    menu=$(e2e_poll 5 xw_window_of "$pid" POPUP_MENU && xw_window_of "$pid" POPUP_MENU) || {
        e2e_check "$name: a context menu opens" false
        return
    }
    local -a m; read -r -a m <<<"$(xw_geom "$menu")"
    wx_click $(( m[0] + m[2] / 2 )) $(( m[1] + m[3] / 2 ))
    local dlg
    dlg=$(e2e_poll 5 xw_window_of "$pid" DIALOG && xw_window_of "$pid" DIALOG) || {
        e2e_check "$name: the About dialog opens" false
        e2e_check "$name: weston lives on" weston_alive
        weston_alive || weston_said
        return
    }
    e2e_eq "$name: the About dialog is captioned Spacelet" "$(xw_title "$dlg")" Spacelet
    e2e_eq "$name: it belongs to the window" \
        "$(( $(xw xprop -id "$dlg" WM_TRANSIENT_FOR | awk '{print $NF}') ))" "$(( win ))"
    # The dialog, unlike the utility window, shows where Xwayland has it.
    local -a d; read -r -a d <<<"$(xw_geom "$dlg")"
    case $dismiss in
        Enter) w_enter $(( d[0] + d[2] / 2 )) $(( d[1] + 12 )) && wx_key Return ;;
        OK) wx_click $(( d[0] + d[2] / 2 )) $(( d[1] + d[3] - 16 )) ;;
    esac
    e2e_check "$name: $dismiss dismisses it" e2e_poll 5 _gone_window "$dlg"
    e2e_check "$name: weston lives on after the dialog" weston_alive
    weston_alive || weston_said
    e2e_check "$name: the window still counts" e2e_poll 5 _title_is "$win" ' \(9[0-8] Seconds\)$'
    read -r -a g <<<"$(shown_client)"
    wx_click $(( g[0] + SP_CLOSE_X )) $(( g[1] + SP_CLOSE_Y ))
    e2e_wait_exit "$pid" 5
    e2e_eq "$name: Close then ends it with 0" "$E2E_RC" 0
    e2e_check "$name: weston lives on at the end" weston_alive
    weston_alive || weston_said
}

e2e_parallel "$JOBS" run_case "right-click,Enter" "Menu,OK" no-x
e2e_summary
