#!/usr/bin/env bash
# Which display Spacelet takes, by what the session offers: on sway (layer shell)
# a layer surface even with Xwayland at hand (writing nothing there either), on the
# output the user works on where there are two, its About box on that output too
# when the user has gone on to work on the other, unless GDK_BACKEND=x11 asks for X11;
# on GNOME's mutter (no layer shell) through Xwayland, where it runs its count and
# ends with 0; on mutter without Xwayland, and with GDK_BACKEND=wayland there, a
# message that names the missing protocol, and exit 1.
#
# Usage: backends.sh SPACELET TOOLDIR
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"

APP=$(realpath "${1:?usage: backends.sh SPACELET TOOLDIR}")
w_tools "${2:?usage: backends.sh SPACELET TOOLDIR}"
JOBS=${E2E_JOBS:-4}

_is_view() { w_views | grep -q "^$1 spacelet "; }
_x_window() { DISPLAY=$W_XDISPLAY XAUTHORITY=$W_XAUTHORITY xdotool search --class spacelet >/dev/null 2>&1; }

# The program's one-line complaint and exit code, for a session it cannot use.
refuses() {
    local name=$1 pid
    w_spawn pid "$APP"
    e2e_wait_exit "$pid" 15
    e2e_eq "$name: exit code" "$E2E_RC" 1
    local err; err=$(grep -v WARNING "$E2E_TMP/app.err" | grep -v '^$')
    e2e_log "$name says: $err"
    e2e_check "$name: says the layer-shell protocol is missing" grep -q 'layer-shell protocol (zwlr_layer_shell_v1)' <<<"$err"
    e2e_check "$name: does not ask for DISPLAY to be set" eval '! grep -q "set DISPLAY" <<<"$err"'
    e2e_eq "$name: one line" "$(wc -l <<<"$err")" 1
    [[ -n ${2:-} ]] && e2e_check "$name: $2" grep -q -- "$3" <<<"$err"
    :
}

# about_on_window_output NAME PID: with the window on the second output and the
# user at work in a window on the first, About (a right-click on the caption strip,
# then the menu's item) opens centred on the second output, the window's, and OK
# dismisses it.
about_on_window_output() {
    local name=$1 pid=$2 other
    local gx=$(( W_X + SP_GAUGE_X + SP_GAUGE_W / 2 )) gy=$(( W_Y + SP_STRIP_H + SP_GAUGE_Y + SP_GAUGE_H / 2 ))
    w_double_click "$gx" "$gy" # held open (99 seconds) for what follows
    swaymsg -q focus output HEADLESS-1
    W_APP_BACKEND=wayland w_spawn other zenity --info --text="Another program"
    e2e_poll 10 _focused_on HEADLESS-1 zenity ||
        { e2e_fail "$name: a window of another program on the first output, focused"; return; }
    e2e_pass "$name: a window of another program on the first output, focused"
    e2e_check "$name: still shown, held open" eval '! e2e_gone "$pid"'
    local held=$E2E_TMP/held.png
    w_shot "$held"
    # On the caption strip, as on a title bar: the menu opens above it, clear of the window.
    w_click $(( W_X + 100 )) $(( W_Y + SP_STRIP_H / 2 )) 3
    # What changes on the second output: the menu, then the box.
    local second=("$E2E_SCREEN_W" 0 "$E2E_SCREEN_W" "$E2E_SCREEN_H") box
    if ! box=$(e2e_poll 5 w_dialog_box "$held" "${second[@]}" && w_dialog_box "$held" "${second[@]}"); then
        e2e_check "$name: a context menu opens" false
        return
    fi
    # The menu's one item is About.
    local -a m; read -r -a m <<<"$box"
    w_click $(( m[0] + m[2] / 2 )) $(( m[1] + m[3] / 2 ))
    local -a d
    if ! e2e_poll 5 eval \
        'w_dialog_box "$held" "${second[@]}" >"$E2E_TMP/dialog.box" && [[ $(<"$E2E_TMP/dialog.box") != "$box" ]]'; then
        e2e_fail "$name: About opens on the window's output" "the views: $(w_views | tr '\n' ';')"
        return
    fi
    e2e_pass "$name: About opens on the window's output"
    read -r -a d <<<"$(<"$E2E_TMP/dialog.box")"
    w_shot "$W_SHOTS/sway-two-outputs-about.png"
    e2e_check "$name: About centred on that output, HEADLESS-2 (${d[*]})" \
        w_centred_on HEADLESS-2 "${d[@]}"
    e2e_check "$name: no window of the program on the first output" \
        eval '! swaymsg -t get_tree | jq -e ".. | objects | select(.type? == \"output\" and .name == \"HEADLESS-1\")
            | .. | objects | select(.app_id? == \"spacelet\")" >/dev/null'
    w_click $(( d[0] + d[2] / 2 )) $(( d[1] + d[3] - 18 ))
    e2e_check "$name: OK dismisses it" e2e_poll 5 eval '! w_dialog_box "$held" "${second[@]}" >/dev/null'
    w_click $(( W_X + SP_CLOSE_X )) $(( W_Y + SP_STRIP_H + SP_CLOSE_Y ))
}
# Whether the focused view is on output NAME and its app id is APP.
_focused_on() {
    swaymsg -t get_tree | jq -e --arg o "$1" --arg a "$2" '.nodes[] | select(.name == $o)
        | .. | objects | select(.focused? == true and .app_id? == $a)' >/dev/null
}

run_case() {
    local name=$1 pid
    case $name in
        sway-default)
            w_start_sway bottom 1024x768 xwayland
            W_APP_X=1 w_spawn pid "$APP"
            e2e_check "$name: shown as a layer surface though X is there" w_wait_window 10
            e2e_check "$name: no Xwayland window" eval '! w_views | grep -q spacelet'
            e2e_wait_exit "$pid" 15
            e2e_eq "$name: exit code" "$E2E_RC" 0
            ;;
        sway-x11)
            w_start_sway bottom 1024x768 xwayland
            # Xwayland here lets in only clients of its own user, who may not reach the
            # build tree: a copy of the program, with its volume helper beside it, where
            # that user can run it.
            install -m 755 "$APP" "$(dirname "$APP")/spacelet-volume" "$E2E_TMP/"
            W_APP_X=1 W_APP_BACKEND=x11 w_spawn pid \
                setpriv --reuid=$W_USER --regid=$W_USER --clear-groups "$E2E_TMP/spacelet"
            e2e_check "$name: GDK_BACKEND=x11 gives an Xwayland window" e2e_poll 10 _is_view xwayland
            e2e_wait_exit "$pid" 15
            e2e_eq "$name: exit code" "$E2E_RC" 0
            ;;
        sway-nowrites)
            w_start_sway bottom
            w_spawn pid strace -f -qq -s 256 -o "$E2E_TMP/trace.log" -e "$E2E_STRACE_SET" "$APP"
            e2e_wait_exit "$pid" 20
            e2e_eq "$name: exit code" "$E2E_RC" 0
            e2e_check "$name: as a layer surface it writes no file, opens no IP socket, starts nothing" \
                e2e_writes "$E2E_TMP/trace.log"
            ;;
        sway-two-outputs)
            # The user works on the second output: the window goes there, to the
            # output the compositor picks, not to the first one it advertises.
            W_OUTPUTS=2 w_start_sway none
            swaymsg -q focus output HEADLESS-2
            w_spawn pid "$APP"
            if w_wait_window 10; then
                e2e_pass "$name: shown"
                e2e_eq "$name: in the second output's bottom-left corner" "$W_X $(( W_Y + W_H ))" \
                    "$E2E_SCREEN_W $E2E_SCREEN_H"
                about_on_window_output "$name" "$pid"
            else
                e2e_fail "$name: shown"
            fi
            e2e_wait_exit "$pid" 15
            e2e_eq "$name: exit code" "$E2E_RC" 0
            ;;
        mutter)
            w_start_mutter
            W_APP_X=1 w_spawn pid "$APP"
            e2e_check "$name: runs through Xwayland" e2e_poll 10 _x_window
            e2e_wait_exit "$pid" 15
            e2e_eq "$name: exit code" "$E2E_RC" 0
            ;;
        mutter-no-x11)
            w_start_mutter no-x11
            refuses "$name"
            ;;
        mutter-wayland-asked)
            w_start_mutter
            W_APP_X=1 W_APP_BACKEND=wayland refuses "$name" "points to GDK_BACKEND=x11" "GDK_BACKEND=x11"
            ;;
    esac
}

e2e_parallel "$JOBS" run_case sway-default sway-x11 sway-nowrites sway-two-outputs mutter mutter-no-x11 mutter-wayland-asked
e2e_summary
