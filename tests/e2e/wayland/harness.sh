# shellcheck shell=bash
# End-to-end harness for the Linux program on Wayland: a headless sway (pixman
# renderer, one output) run by the unprivileged user nobody in a runtime directory
# of its own, with waybar along an edge; a virtual mouse; screenshots by grim.
# The generic helpers (polling, checks, volumes, parallel cases) and the figures a
# window must show come from the X11 harness beside this one.
#
#   . "$(dirname "$0")/harness.sh"
#   w_tools DIR                 # e2e_vpointer and e2e_strip
#   w_start_sway bottom         # or left, none; optional WxH and "xwayland"
#   w_spawn PID "$APP"          # the program on that desktop
#   w_wait_window               # sets W_X W_Y W_W W_H (the window on screen)
#   ...                         # e2e_stop runs on EXIT
#
# Packages: sway waybar grim wtype jq imagemagick (mutter, kwin-wayland, weston,
# plasma-desktop, xwayland, dbus, x11-xserver-utils and xdotool for the other
# desktops).

W_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$W_HERE/../gtk/harness.sh"
. "$W_HERE/../gtk/expect.sh"

# The strip above the client area, and the close box's centre in it.
SP_STRIP_H=18 SP_CLOSEBOX_X=449 SP_CLOSEBOX_Y=9
SP_FACE="212 208 200"
W_BAR_COLOUR="51 102 153"           # waybar's background here (#336699)
W_VPOINTER="" W_STRIP=""
W_SWAY_PID="" W_SOCKET="" W_RUNTIME="" W_XDISPLAY="" W_XAUTHORITY=""
W_SHOTS=${E2E_SHOTS:-/tmp/spacelet-wayland-shots}
W_USER=65534                        # nobody: sway refuses to run as root

w_tools() {
    W_VPOINTER=$1/e2e_vpointer W_STRIP=$1/e2e_strip
    [[ -x $W_VPOINTER && -x $W_STRIP ]] || e2e_die "no helper programs in $1"
    mkdir -p "$W_SHOTS"
}

# w_bg_as_user LOG CMD...: CMD as nobody, with the session's environment only, in
# the background in a session of its own; W_BG_PID gets its PID, the id of its
# process group too, and the whole group (a compositor's Xwayland, a bus's daemon)
# is ended on exit.
W_BG_PID=""
w_bg_as_user() {
    local log=$1; shift
    setsid env -i PATH=/usr/bin:/bin HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$W_RUNTIME" \
        XDG_CONFIG_HOME="$E2E_TMP/config" XDG_CACHE_HOME="$E2E_TMP/cache" LANG=C.UTF-8 \
        ${W_SOCKET:+WAYLAND_DISPLAY=$W_SOCKET} \
        setpriv --reuid=$W_USER --regid=$W_USER --clear-groups "$@" >"$log" 2>&1 &
    W_BG_PID=$!
    E2E_PIDS+=("$W_BG_PID")
    e2e_at_exit "_w_end_group $W_BG_PID"
}
_w_end_group() {
    kill -TERM -- "-$1" 2>/dev/null || return 0
    local i
    for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        kill -0 -- "-$1" 2>/dev/null || return 0
        e2e_nap 0.05
    done
    kill -KILL -- "-$1" 2>/dev/null
}

# w_start_sway PANEL [WxH] [xwayland]   PANEL is bottom, left, both or none (on the
# first output; W_OUTPUTS=2 adds a second one right of it).
w_start_sway() {
    local panel=${1:-bottom} size=${2:-1024x768} xw=${3:-}
    case $panel in bottom|left|both|none) ;; *) e2e_die "panel must be bottom, left, both or none, not '$panel'";; esac
    [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || e2e_die "size must be WxH, not '$size'"
    E2E_SCREEN_W=${BASH_REMATCH[1]} E2E_SCREEN_H=${BASH_REMATCH[2]}
    E2E_PANEL=$panel
    e2e_need sway swaymsg waybar grim wtype jq setpriv
    E2E_TMP=$(mktemp -d /tmp/e2e-wayland.XXXXXX)
    chmod 755 "$E2E_TMP"
    mkdir -p "$E2E_TMP"/{home,cache,config,runtime}
    chown $W_USER:$W_USER "$E2E_TMP"/{home,cache,config,runtime}
    chmod 700 "$E2E_TMP/runtime"
    W_RUNTIME=$E2E_TMP/runtime W_SOCKET=""
    trap _e2e_on_exit EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    local t0 xwayland=disable; t0=$(e2e_ms)
    [[ -n $xw ]] && xwayland=enable
    # W_OUTPUTS=2 puts a second output of the same size right of the first.
    local outputs=${W_OUTPUTS:-1} second=""
    (( outputs > 1 )) && second="output HEADLESS-2 resolution $size position $E2E_SCREEN_W 0"
    cat >"$E2E_TMP/sway.conf" <<EOF
output HEADLESS-1 resolution $size position 0 0
$second
xwayland $xwayland
focus_follows_mouse no
EOF
    chmod 644 "$E2E_TMP/sway.conf"
    w_bg_as_user "$E2E_TMP/sway.log" \
        env WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$outputs" WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$E2E_TMP/sway.conf"
    W_SWAY_PID=$W_BG_PID
    e2e_poll 30 _e2e_ready_or_gone "$W_SWAY_PID" _w_sway_ready
    _w_sway_ready || { cat "$E2E_TMP/sway.log" >&2; e2e_die "sway did not come up"; }
    W_SOCKET=$(cd "$W_RUNTIME" && ls | grep -E '^wayland-[0-9]+$' | head -n1)
    export SWAYSOCK
    SWAYSOCK=$(ls "$W_RUNTIME"/sway-ipc.*.sock | head -n1)
    if [[ -n $xw ]]; then
        # sway hands its DISPLAY and XAUTHORITY to what it starts.
        swaymsg -q exec "echo \$DISPLAY \$XAUTHORITY > $E2E_TMP/home/display"
        e2e_poll 10 test -s "$E2E_TMP/home/display" || e2e_die "sway started no Xwayland"
        read -r W_XDISPLAY W_XAUTHORITY <"$E2E_TMP/home/display"
    fi
    case $panel in
        both) _w_start_waybar bottom && _w_start_waybar left ;;
        *) _w_start_waybar "$panel" ;;
    esac
    _w_start_pointer
    e2e_log "sway on $W_SOCKET up with waybar=$panel in $(( $(e2e_ms) - t0 )) ms"
}

_w_sway_ready() {
    local s
    s=$(ls "$W_RUNTIME"/sway-ipc.*.sock 2>/dev/null | head -n1)
    [[ -n $s ]] && SWAYSOCK=$s swaymsg -t get_outputs >/dev/null 2>&1
}

# The area the panels leave on the output: "X Y W H" (sway's workspace).
w_usable() { swaymsg -t get_workspaces | jq -r '.[0].rect | "\(.x) \(.y) \(.width) \(.height)"'; }

_w_start_waybar() {
    local panel=$1 size conf=$E2E_TMP/config/waybar-$1
    [[ $panel == none ]] && return 0
    mkdir -p "$conf"
    case $panel in
        bottom) size='"height": 30' ;;
        left)   size='"width": 100' ;;
    esac
    # A solid, odd colour so screenshots can tell the bar apart; a clock alone,
    # which needs no service.
    cat >"$conf/config" <<EOF
{ "layer": "top", "position": "$panel", $size, "exclusive": true,
  "modules-left": [], "modules-center": ["clock"], "modules-right": [],
  "clock": { "format": "{:%H:%M}" } }
EOF
    cat >"$conf/style.css" <<'EOF'
* { border: none; border-radius: 0; min-height: 0; font-family: sans-serif; font-size: 12px; }
window#waybar { background: #336699; color: #ffffff; }
EOF
    chown -R $W_USER:$W_USER "$conf"
    w_bg_as_user "$E2E_TMP/waybar-$panel.log" waybar -c "$conf/config" -s "$conf/style.css"
    local bar=$W_BG_PID
    W_BAR_EDGE=$panel
    e2e_poll 30 _e2e_ready_or_gone "$bar" _w_bar_reserved
    _w_bar_reserved || { cat "$E2E_TMP/waybar-$panel.log" >&2; e2e_die "waybar did not reserve its edge"; }
}

# Ready once the workspace has shrunk by the bar along W_BAR_EDGE.
_w_bar_reserved() {
    local -a u; read -r -a u <<<"$(w_usable)" || return 1
    case $W_BAR_EDGE in
        bottom) (( u[3] == E2E_SCREEN_H - 30 )) ;;
        left)   (( u[0] == 100 && u[2] == E2E_SCREEN_W - 100 )) ;;
    esac
}

# The virtual mouse, plugged in for the whole session, over every output.
_w_start_pointer() {
    coproc W_VP { exec env XDG_RUNTIME_DIR="$W_RUNTIME" WAYLAND_DISPLAY="$W_SOCKET" \
        "$W_VPOINTER" "$(( E2E_SCREEN_W * ${W_OUTPUTS:-1} ))" "$E2E_SCREEN_H" 2>"$E2E_TMP/vpointer.err"; }
    E2E_PIDS+=("$W_VP_PID")
    local line=""
    read -r -t 10 line <&"${W_VP[0]}"
    [[ $line == ready ]] || { cat "$E2E_TMP/vpointer.err" >&2; e2e_die "no virtual pointer"; }
    w_park
}

# w_mouse CMD...: each of "move X Y", "down N", "up N", once sway has taken it.
w_mouse() {
    local c line
    for c in "$@"; do
        printf '%s\n' "$c" >&"${W_VP[1]}" || return 1
        read -r -t 5 line <&"${W_VP[0]}" && [[ $line == ok ]] || return 1
    done
}
# w_click X Y [BUTTON] / w_double_click X Y: at screen point (X, Y); the pointer
# then goes to the far corner, out of the screenshots' way.
w_park() { w_mouse "move $(( E2E_SCREEN_W - 1 )) 0"; }
w_click() { w_mouse "move $1 $2" "down ${3:-1}" "up ${3:-1}" && w_park; }
w_double_click() { w_mouse "move $1 $2" "down 1" "up 1" "down 1" "up 1" && w_park; }

# The program's environment: the Wayland session and nothing of X unless asked
# (W_APP_X=1), every per-user place pointed at an empty read-only directory.
w_app_env() {
    local ro=$E2E_TMP/ro
    if [[ ! -d $ro ]]; then mkdir -p "$ro"; chmod 555 "$ro"; fi
    printf '%s\n' "XDG_RUNTIME_DIR=$W_RUNTIME" "WAYLAND_DISPLAY=$W_SOCKET" \
        "HOME=$ro" "XDG_CACHE_HOME=$ro" "XDG_CONFIG_HOME=$ro" "XDG_DATA_HOME=$ro" "XDG_STATE_HOME=$ro" \
        "GSETTINGS_BACKEND=memory" "NO_AT_BRIDGE=1" "GTK_A11Y=none" "GIO_USE_VFS=local" \
        "GVFS_DISABLE_FUSE=1" "GIO_USE_VOLUME_MONITOR=unix" "DBUS_SESSION_BUS_ADDRESS=disabled:" \
        "LANG=C.UTF-8" "LC_ALL=C.UTF-8" "PATH=/usr/bin:/bin" "TZ=UTC"
    if [[ -n ${W_XDISPLAY:-} && ${W_APP_X:-0} == 1 ]]; then echo "DISPLAY=$W_XDISPLAY"; fi
    if [[ -n ${W_XAUTHORITY:-} && ${W_APP_X:-0} == 1 ]]; then echo "XAUTHORITY=$W_XAUTHORITY"; fi
    if [[ -n ${W_APP_BACKEND:-} ]]; then echo "GDK_BACKEND=$W_APP_BACKEND"; fi
}
# w_spawn OUTVAR CMD...: like e2e_spawn, in this session.
w_spawn() { e2e_spawn_with w_app_env "${E2E_CWD:-$E2E_TMP}" "$@"; }

# w_shot OUT.png [X Y W H]: the screen (or that part of it) as the compositor shows it
# (OUT.ppm: uncompressed, for a quick look).
w_shot() {
    local env=(env XDG_RUNTIME_DIR="$W_RUNTIME" WAYLAND_DISPLAY="$W_SOCKET" grim)
    [[ $1 == *.ppm ]] && env+=(-t ppm)
    if (( $# == 5 )); then "${env[@]}" -g "$2,$3 ${4}x$5" "$1"
    else "${env[@]}" "$1"; fi
}

# The window on screen: the bounding box "X Y W H" of the face colour, which
# nothing else here shows.
w_window_rect() {
    local g
    g=$("$E2E_CONVERT" "$1" -fill black +opaque "rgb(${SP_FACE// /,})" -format '%@' info: 2>/dev/null) || return 1
    [[ $g =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    (( BASH_REMATCH[1] > 1 && BASH_REMATCH[2] > 1 )) || return 1
    echo "${BASH_REMATCH[3]} ${BASH_REMATCH[4]} ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}
# w_wait_window [TIMEOUT_S]: until the window is on screen with its gauge drawn;
# sets W_X W_Y W_W W_H and leaves the screenshot in $E2E_TMP/window.ppm.
W_X=0 W_Y=0 W_W=0 W_H=0
w_wait_window() { e2e_poll "${1:-10}" _w_window_up; _w_window_up; }
_w_window_up() {
    w_shot "$E2E_TMP/window.ppm" || return 1
    local -a r; read -r -a r <<<"$(w_window_rect "$E2E_TMP/window.ppm")" || return 1
    (( ${#r[@]} == 4 && r[2] >= SP_CLIENT_W && r[3] >= SP_CLIENT_H + SP_STRIP_H )) || return 1
    W_X=${r[0]} W_Y=${r[1]} W_W=${r[2]} W_H=${r[3]}
}

# w_dialog_box BEFORE.png [X Y W H]: "X Y W H" of the message box on the screen (or
# in that part of it) now, a layer surface that sway lists nowhere: what differs
# from BEFORE (a screenshot from before it opened) by more than a shadow, the
# window's caption strip and a bottom bar (whose counts may move on) left out.
w_dialog_box() {
    w_shot "$E2E_TMP/dialog.png" || return 1
    local -a r=(0 0 $(( 2 * E2E_SCREEN_W )) "$E2E_SCREEN_H")
    (( $# == 5 )) && r=("$2" "$3" "$4" "$5")
    local mask=(-fill black -draw "rectangle $W_X,$W_Y $(( W_X + SP_CLIENT_W - 1 )),$(( W_Y + SP_STRIP_H - 1 ))")
    [[ ${W_BAR_EDGE:-} == bottom ]] &&
        mask+=(-draw "rectangle 0,$(( E2E_SCREEN_H - 30 )) $(( 2 * E2E_SCREEN_W )),$E2E_SCREEN_H")
    mask+=(-crop "${r[2]}x${r[3]}+${r[0]}+${r[1]}" +repage)
    local g
    g=$("$E2E_CONVERT" \( "$1" "${mask[@]}" \) \( "$E2E_TMP/dialog.png" "${mask[@]}" \) -compose difference \
        -composite -colorspace gray -threshold 12% -format '%@' info: 2>/dev/null) || return 1
    [[ $g =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    (( BASH_REMATCH[1] > 40 && BASH_REMATCH[2] > 20 )) || return 1
    echo "$(( r[0] + BASH_REMATCH[3] )) $(( r[1] + BASH_REMATCH[4] )) ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}
# w_centred_on NAME X Y W H: whether the rectangle is centred on output NAME's area
# that the panels leave (its workspace), within 4 pixels.
w_centred_on() {
    local -a u
    read -r -a u <<<"$(swaymsg -t get_workspaces | jq -r --arg o "$1" \
        '.[] | select(.output == $o) | .rect | "\(.x) \(.y) \(.width) \(.height)"' | head -n1)"
    (( ${#u[@]} == 4 )) || return 1
    local dx=$(( 2 * $2 + $4 - 2 * u[0] - u[2] )) dy=$(( 2 * $3 + $5 - 2 * u[1] - u[3] ))
    (( ${dx#-} <= 8 && ${dy#-} <= 8 ))
}

# w_strip_ref OUT CAPTION: the strip the window must show for CAPTION (PPM), drawn
# from the design by e2e_strip, not by the program.
w_strip_ref() { "$W_STRIP" "$2" >"$1"; }
# w_strip_grab OUT.ppm: the strip on screen now.
w_strip_grab() {
    env XDG_RUNTIME_DIR="$W_RUNTIME" WAYLAND_DISPLAY="$W_SOCKET" \
        grim -t ppm -g "$W_X,$W_Y ${SP_CLIENT_W}x$SP_STRIP_H" "$1" 2>/dev/null
}
# w_same_strip A.ppm B.ppm: the same pixels (headers aside).
w_same_strip() {
    local n=$(( SP_CLIENT_W * SP_STRIP_H * 3 ))
    cmp -s <(tail -c "$n" "$1") <(tail -c "$n" "$2")
}
# w_strip_shows REF.ppm: whether the strip on screen now is exactly REF.
w_strip_shows() { w_strip_grab "$E2E_TMP/now.ppm" && w_same_strip "$E2E_TMP/now.ppm" "$1"; }
# w_caption_ref N: the reference strip for the caption counting N, from SP_BASE.
w_caption_ref() {
    local f=$E2E_TMP/caption.$1.ppm
    if [[ ! -s $f ]]; then
        if (( $1 == 1 )); then w_strip_ref "$f" "$SP_BASE (1 Second)"
        else w_strip_ref "$f" "$SP_BASE ($1 Seconds)"; fi
    fi
    echo "$f"
}
# w_views: the windows sway lists (its tree's views), "SHELL APP_ID-OR-INSTANCE NAME".
w_views() {
    swaymsg -t get_tree | jq -r '.. | objects | select(.type? == "con" or .type? == "floating_con")
        | select(.pid? != null) | "\(.shell) \(.app_id // .window_properties.instance) \(.name)"'
}
# w_view_rect NAME: "X Y W H" of the view sway lists under that title.
w_view_rect() {
    swaymsg -t get_tree | jq -r --arg n "$1" '.. | objects | select(.name? == $n and .pid? != null)
        | .rect | "\(.x) \(.y) \(.width) \(.height)"' | head -n1
}

# w_start_mutter [no-x11]: GNOME's compositor, headless with one virtual monitor
# (a Wayland session without the layer shell), run by nobody on a bus of its own;
# with Xwayland unless no-x11. Sets W_RUNTIME, W_SOCKET and, with Xwayland,
# W_XDISPLAY and W_XAUTHORITY.
w_start_mutter() {
    local x11=${1:-}
    E2E_SCREEN_W=1024 E2E_SCREEN_H=768
    command -v mutter >/dev/null && command -v dbus-run-session >/dev/null ||
        e2e_die "missing tools: mutter dbus-run-session (see harness.sh header for packages)"
    E2E_TMP=$(mktemp -d /tmp/e2e-wayland.XXXXXX)
    chmod 755 "$E2E_TMP"
    mkdir -p "$E2E_TMP"/{home,cache,config,runtime}
    chown $W_USER:$W_USER "$E2E_TMP"/{home,cache,config,runtime}
    chmod 700 "$E2E_TMP/runtime"
    W_RUNTIME=$E2E_TMP/runtime W_SOCKET="" W_XDISPLAY="" W_XAUTHORITY=""
    trap _e2e_on_exit EXIT
    local args=(--headless --virtual-monitor "${E2E_SCREEN_W}x$E2E_SCREEN_H" --wayland)
    [[ $x11 == no-x11 ]] && args+=(--no-x11)
    w_bg_as_user "$E2E_TMP/mutter.log" dbus-run-session -- mutter "${args[@]}"
    local pid=$W_BG_PID
    W_MUTTER_X11=$x11
    e2e_poll 30 _e2e_ready_or_gone "$pid" _w_mutter_ready
    _w_mutter_ready || { cat "$E2E_TMP/mutter.log" >&2; e2e_die "mutter did not come up"; }
    W_SOCKET=$(sed -nE "s/.*Using Wayland display name '([^']+)'.*/\1/p" "$E2E_TMP/mutter.log" | head -n1)
    if [[ $x11 != no-x11 ]]; then
        W_XDISPLAY=$(sed -nE 's/.*Using public X11 display (:[0-9]+).*/\1/p' "$E2E_TMP/mutter.log" | head -n1)
        W_XAUTHORITY=$(ls "$W_RUNTIME"/.mutter-Xwaylandauth.* | head -n1)
    fi
}
_w_mutter_ready() {
    grep -q "Using Wayland display name" "$E2E_TMP/mutter.log" || return 1
    [[ $W_MUTTER_X11 == no-x11 ]] || ls "$W_RUNTIME"/.mutter-Xwaylandauth.* >/dev/null 2>&1
}

# w_start_kwin PANEL: KDE Plasma's compositor, kwin_wayland, on its virtual (headless)
# output with Xwayland, run by nobody on a bus of its own, software-rendered; with
# PANEL bottom, tint2 on its Xwayland stands in for Plasma's panel (on X11 both are a
# dock window reserving the edge; like Plasma's, it is no layer surface). Sets
# W_RUNTIME, W_SOCKET and W_XDISPLAY (open to root). kwin_wayland is run from a copy:
# the installed one carries a file capability that a process of nobody's may not take.
w_start_kwin() {
    local panel=${1:-bottom}
    E2E_SCREEN_W=1024 E2E_SCREEN_H=768 E2E_PANEL=$panel
    command -v kwin_wayland >/dev/null && command -v dbus-run-session >/dev/null ||
        e2e_die "missing tools: kwin_wayland dbus-run-session (see harness.sh header for packages)"
    E2E_TMP=$(mktemp -d /tmp/e2e-wayland.XXXXXX)
    chmod 755 "$E2E_TMP"
    mkdir -p "$E2E_TMP"/{home,cache,config,runtime,bin}
    chown $W_USER:$W_USER "$E2E_TMP"/{home,cache,config,runtime}
    chmod 700 "$E2E_TMP/runtime"
    # kwin loads its own platform plugin only into a program named kwin_wayland.
    cp "$(command -v kwin_wayland)" "$E2E_TMP/bin/kwin_wayland"
    chmod 755 "$E2E_TMP/bin/kwin_wayland"
    W_RUNTIME=$E2E_TMP/runtime W_SOCKET=wayland-e2e W_XDISPLAY="" W_XAUTHORITY=""
    trap _e2e_on_exit EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    local t0; t0=$(e2e_ms)
    # What kwin starts can reach its Xwayland: that lets root's programs (the panel,
    # the program under test) in too, and says which display it is.
    local socket=$W_SOCKET; W_SOCKET=""
    w_bg_as_user "$E2E_TMP/kwin.log" env KWIN_COMPOSE=Q QT_QUICK_BACKEND=software LIBGL_ALWAYS_SOFTWARE=1 \
        dbus-run-session -- "$E2E_TMP/bin/kwin_wayland" --virtual --width "$E2E_SCREEN_W" \
        --height "$E2E_SCREEN_H" --xwayland --socket "$socket" \
        "sh -c 'xhost +si:localuser:root && echo \$DISPLAY >$E2E_TMP/home/display.new && mv $E2E_TMP/home/display.new $E2E_TMP/home/display'"
    W_SOCKET=$socket
    e2e_poll 60 _e2e_ready_or_gone "$W_BG_PID" test -s "$E2E_TMP/home/display"
    [[ -s $E2E_TMP/home/display ]] || { cat "$E2E_TMP/kwin.log" >&2; e2e_die "kwin_wayland did not come up"; }
    read -r W_XDISPLAY <"$E2E_TMP/home/display"
    [[ $panel == none ]] || DISPLAY=$W_XDISPLAY _e2e_start_panel "$panel"
    e2e_log "kwin_wayland on $W_SOCKET and $W_XDISPLAY up with panel=$panel in $(( $(e2e_ms) - t0 )) ms"
}
