# shellcheck shell=bash
# End-to-end harness for the Linux (GTK3/X11) program: a private Xvfb with
# openbox and a tint2 panel, plus helpers that look at and drive a window the
# way a person (or a panel) would. Source it from a bash test script:
#
#   . "$(dirname "$0")/harness.sh"
#   e2e_start bottom            # or left, top, none; optional WxH second arg
#   ...
#   e2e_stop                    # also runs on EXIT through the trap
#
# Everything started here is recorded by PID and ended by PID on exit.
# Packages: xvfb xauth openbox tint2 xdotool x11-utils wmctrl imagemagick
# strace (and libgtk-3-dev pkg-config gcc to build the stand-in program).

E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TMP=""
E2E_DISPLAY=""
E2E_PIDS=()           # everything we started, ended in reverse order
E2E_XVFB_PID="" E2E_WM_PID="" E2E_PANEL_PID=""
E2E_PANEL=""          # bottom|left|top|none
E2E_SCREEN_W=0 E2E_SCREEN_H=0
E2E_PASS=0 E2E_FAIL=0
E2E_VERBOSE=${E2E_VERBOSE:-0}
# The shim in /usr/local/bin may stand in for ImageMagick; use the real one.
if [[ -x /usr/bin/convert ]]; then E2E_CONVERT=/usr/bin/convert; else E2E_CONVERT=convert; fi
if [[ -x /usr/bin/import ]]; then E2E_IMPORT=/usr/bin/import; else E2E_IMPORT=import; fi

e2e_log() { printf '[e2e %s] %s\n' "$(date +%T.%3N)" "$*" >&2; }
e2e_die() { e2e_log "FATAL: $*"; exit 1; }
e2e_ms() { local t=${EPOCHREALTIME/./}; echo $(( t / 1000 )); }

# Poll CMD... every 20 ms until it succeeds or TIMEOUT_S passes.
e2e_poll() {
    local timeout=$1; shift
    local end=$(( $(e2e_ms) + ${timeout%.*} * 1000 ))
    until "$@" >/dev/null 2>&1; do
        (( $(e2e_ms) >= end )) && return 1
        sleep 0.02
    done
}

# ---------------------------------------------------------------- session

e2e_need() {
    local missing=() c
    for c in Xvfb xauth openbox tint2 xdotool xprop xwininfo wmctrl strace; do
        command -v "$c" >/dev/null || missing+=("$c")
    done
    [[ -x $E2E_CONVERT ]] || command -v "$E2E_CONVERT" >/dev/null || missing+=(convert)
    (( ${#missing[@]} == 0 )) || e2e_die "missing tools: ${missing[*]} (see harness.sh header for packages)"
}

# e2e_start PANEL [WxH]   PANEL is bottom, left, top or none.
e2e_start() {
    local panel=${1:-bottom} size=${2:-800x600}
    case $panel in bottom|left|top|none) ;; *) e2e_die "panel must be bottom, left, top or none, not '$panel'";; esac
    [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || e2e_die "size must be WxH, not '$size'"
    E2E_SCREEN_W=${BASH_REMATCH[1]} E2E_SCREEN_H=${BASH_REMATCH[2]}
    E2E_PANEL=$panel
    e2e_need
    E2E_TMP=$(mktemp -d /tmp/e2e-gtk.XXXXXX)
    mkdir -p "$E2E_TMP"/{home,cache,config,data,state,runtime,shots}
    chmod 700 "$E2E_TMP/runtime"
    trap _e2e_on_exit EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    local t0; t0=$(e2e_ms)
    _e2e_start_xvfb "$size"
    _e2e_start_wm
    _e2e_start_panel "$panel"
    e2e_log "display $DISPLAY up with openbox and panel=$panel in $(( $(e2e_ms) - t0 )) ms"
}

_e2e_start_xvfb() {
    local size=$1 n cookie fd_out
    export XAUTHORITY=$E2E_TMP/Xauthority
    : >"$XAUTHORITY"
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    for n in $(shuf -i 70-89); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        xauth -q -f "$XAUTHORITY" add ":$n" MIT-MAGIC-COOKIE-1 "$cookie"
        fd_out=$E2E_TMP/xvfb.ready
        : >"$fd_out"
        # -displayfd writes the number once the server accepts clients;
        # -dpi 96 keeps font sizes (and so widget sizes) the same everywhere.
        Xvfb ":$n" -screen 0 "${size}x24" -dpi 96 -nolisten tcp -br -noreset \
            -auth "$XAUTHORITY" -displayfd 3 3>"$fd_out" >"$E2E_TMP/xvfb.log" 2>&1 &
        E2E_XVFB_PID=$!
        E2E_PIDS+=("$E2E_XVFB_PID")
        if e2e_poll 30 test -s "$fd_out"; then
            E2E_DISPLAY=":$n"
            export DISPLAY=$E2E_DISPLAY
            return 0
        fi
        # Lost a race for this number (or Xvfb failed): try another.
        kill "$E2E_XVFB_PID" 2>/dev/null; wait "$E2E_XVFB_PID" 2>/dev/null
        unset 'E2E_PIDS[-1]'
    done
    cat "$E2E_TMP/xvfb.log" >&2
    e2e_die "no free display in :70-:89"
}

_e2e_start_wm() {
    local rc=$E2E_TMP/config/openbox/rc.xml
    mkdir -p "${rc%/*}"
    # Minimal: no autostart (plain `openbox` never runs it anyway), one
    # desktop, click-to-focus, a title bar drag to move, Alt+F4 to close and a
    # frame close button, like a person's desktop would have.
    cat >"$rc" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout><keepBorder>yes</keepBorder><animateIconify>no</animateIconify></theme>
  <desktops><number>1</number></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <doubleClickTime>500</doubleClickTime>
    <context name="Frame">
      <mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="A-Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
  <applications/>
</openbox_config>
XML
    HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/config XDG_CACHE_HOME=$E2E_TMP/cache \
        XDG_DATA_HOME=$E2E_TMP/data XDG_RUNTIME_DIR=$E2E_TMP/runtime \
        openbox --config-file "$rc" >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_WM_PID=$!
    E2E_PIDS+=("$E2E_WM_PID")
    e2e_poll 30 _e2e_wm_ready || { cat "$E2E_TMP/openbox.log" >&2; e2e_die "openbox did not come up"; }
}

_e2e_wm_ready() {
    local w
    w=$(e2e_prop root _NET_SUPPORTING_WM_CHECK | awk '{print $NF}') || return 1
    [[ $w == 0x* ]] || return 1
    [[ $(e2e_prop "$w" _NET_WM_NAME) == '"Openbox"' ]] || return 1
    # The work area exists once the WM has finished managing the screen.
    e2e_prop root _NET_WORKAREA >/dev/null
}

_e2e_start_panel() {
    local panel=$1 pos size
    [[ $panel == none ]] && return 0
    case $panel in
        bottom) pos="bottom center horizontal"; size="100% 30" ;;
        top)    pos="top center horizontal";    size="100% 30" ;;
        left)   pos="center left vertical";     size="100% 120" ;;
    esac
    local conf=$E2E_TMP/config/tint2rc
    # A solid, odd colour so screenshots can tell the panel apart; the strut
    # follows the panel size, so the WM's work area shrinks by exactly it.
    cat >"$conf" <<EOF
rounded = 0
border_width = 0
background_color = #336699 100
border_color = #336699 100
panel_items = T
panel_position = $pos
panel_size = $size
panel_margin = 0 0
panel_padding = 0 0 0
panel_background_id = 1
panel_layer = top
panel_monitor = all
panel_dock = 0
wm_menu = 0
autohide = 0
strut_policy = follow_size
panel_window_name = tint2
disable_transparency = 1
mouse_effects = 0
taskbar_mode = single_desktop
taskbar_hide_if_empty = 0
task_text = 1
task_icon = 0
task_maximum_size = 140 30
task_font = DejaVu Sans 8
task_font_color = #ffffff 100
EOF
    HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/config XDG_CACHE_HOME=$E2E_TMP/cache \
        XDG_DATA_HOME=$E2E_TMP/data XDG_RUNTIME_DIR=$E2E_TMP/runtime \
        tint2 -c "$conf" >"$E2E_TMP/tint2.log" 2>&1 &
    E2E_PANEL_PID=$!
    E2E_PIDS+=("$E2E_PANEL_PID")
    e2e_poll 30 _e2e_panel_ready || { cat "$E2E_TMP/tint2.log" >&2; e2e_die "tint2 did not reserve its edge"; }
}

# Ready when a dock window has a strut and the work area has shrunk by it.
_e2e_panel_ready() {
    local w strut wa
    w=$(e2e_panel_window) || return 1
    strut=$(e2e_panel_strut "$w") || return 1
    read -r -a s <<<"$strut"
    read -r -a wa <<<"$(e2e_workarea)" || return 1
    case $E2E_PANEL in
        bottom) (( s[3] > 0 && wa[3] == E2E_SCREEN_H - s[3] )) ;;
        top)    (( s[2] > 0 && wa[1] == s[2] && wa[3] == E2E_SCREEN_H - s[2] )) ;;
        left)   (( s[0] > 0 && wa[0] == s[0] && wa[2] == E2E_SCREEN_W - s[0] )) ;;
    esac
}

# e2e_at_exit CMD: run CMD (eval'd) when the script exits, after e2e_stop.
E2E_AT_EXIT=()
e2e_at_exit() { E2E_AT_EXIT+=("$1"); trap _e2e_on_exit EXIT; }
_e2e_on_exit() {
    local h
    e2e_stop
    for h in "${E2E_AT_EXIT[@]}"; do eval "$h"; done
}

e2e_stop() {
    local i pid
    for (( i = ${#E2E_PIDS[@]} - 1; i >= 0; i-- )); do
        pid=${E2E_PIDS[i]}
        kill "$pid" 2>/dev/null
    done
    for pid in "${E2E_PIDS[@]}"; do
        # Give each a moment, then make sure.
        for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    E2E_PIDS=()
    for d in "${E2E_MOUNTS[@]}"; do umount -l "$d" 2>/dev/null; done
    E2E_MOUNTS=()
    if [[ -n $E2E_TMP && -d $E2E_TMP ]]; then
        if [[ ${E2E_KEEP:-0} == 1 ]]; then e2e_log "kept $E2E_TMP"
        else rm -rf "$E2E_TMP"; fi
    fi
    E2E_TMP=""
}

# ------------------------------------------------------- running programs

# The environment a program under test gets: the private display, and every
# per-user place GTK/GLib might write to pointed at an empty directory, with
# the features that write (a11y bus, dconf, gvfs) switched off.
e2e_app_env() {
    local ro=$E2E_TMP/ro
    if [[ ! -d $ro ]]; then
        mkdir -p "$ro"
        chmod 555 "$ro"
    fi
    printf '%s\n' \
        "DISPLAY=$DISPLAY" "XAUTHORITY=$XAUTHORITY" \
        "HOME=$ro" "XDG_CACHE_HOME=$ro" "XDG_CONFIG_HOME=$ro" "XDG_DATA_HOME=$ro" \
        "XDG_STATE_HOME=$ro" "XDG_RUNTIME_DIR=$E2E_TMP/runtime" \
        "GDK_BACKEND=x11" "GDK_SCALE=1" "GDK_DPI_SCALE=1" \
        "GSETTINGS_BACKEND=memory" "NO_AT_BRIDGE=1" "GTK_A11Y=none" \
        "GIO_USE_VFS=local" "GVFS_DISABLE_FUSE=1" "GIO_USE_VOLUME_MONITOR=unix" \
        "DBUS_SESSION_BUS_ADDRESS=disabled:" \
        "LANG=C.UTF-8" "LC_ALL=C.UTF-8" "PATH=/usr/bin:/bin" "TZ=UTC"
}

# e2e_spawn OUTVAR CMD...  runs CMD in the background in the test environment;
# OUTVAR gets its PID. Its stdout/stderr go to $E2E_TMP/app.<pid>.{out,err}.
e2e_spawn() {
    local __var=$1; shift
    local __envs=() __line
    while IFS= read -r __line; do __envs+=("$__line"); done < <(e2e_app_env)
    env -i "${__envs[@]}" "$@" >"$E2E_TMP/app.out" 2>"$E2E_TMP/app.err" &
    E2E_PIDS+=("$!")
    printf -v "$__var" '%s' "$!"
}

# e2e_wait_exit PID TIMEOUT_S: sets E2E_RC to its exit status, or 124 if it
# was still running (then it is killed). Not in $(...): only this shell can
# reap its own children.
E2E_RC=""
e2e_wait_exit() {
    local pid=$1 timeout=${2:-30}
    if e2e_poll "$timeout" _e2e_gone "$pid"; then
        wait "$pid" 2>/dev/null; E2E_RC=$?
    else
        kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; E2E_RC=124
    fi
}
_e2e_gone() { ! kill -0 "$1" 2>/dev/null || [[ $(ps -o stat= -p "$1") == Z* ]]; }

# ------------------------------------------------------------- properties

# e2e_prop WIN|root PROP: the value part of `xprop -notype`, fails if unset.
e2e_prop() {
    local w=$1 p=$2 out
    if [[ $w == root ]]; then out=$(LC_ALL=C.UTF-8 xprop -root -notype "$p" 2>/dev/null)
    else out=$(LC_ALL=C.UTF-8 xprop -id "$w" -notype "$p" 2>/dev/null); fi || return 1
    [[ $out == *" = "* || $out == *": window id # "* ]] || return 1
    out=${out#*$p}; out=${out# = }; out=${out#: }
    printf '%s\n' "$out"
}
# Numbers of a CARDINAL list, space separated.
e2e_prop_nums() { local v; v=$(e2e_prop "$@") || return 1; echo "${v//,/}"; }

# Title (_NET_WM_NAME), unquoted. Fails when the window is gone or untitled.
e2e_title() {
    local v; v=$(e2e_prop "$1" _NET_WM_NAME) || return 1
    v=${v#\"}; v=${v%\"}; v=${v//\\\"/\"}; v=${v//\\\\/\\}
    printf '%s\n' "$v"
}

# Find a mapped top-level client window. TIMEOUT_S default 10.
e2e_find_window_pid()   { _e2e_search "${2:-10}" --pid "$1"; }
e2e_find_window_class() { _e2e_search "${2:-10}" --class "$1"; }
e2e_find_window_name()  { _e2e_search "${2:-10}" --name "$1"; }
_e2e_search() {
    local t=$1; shift
    timeout "$t" xdotool search --sync --onlyvisible "$@" 2>/dev/null | head -n1 | grep . || return 1
}

e2e_wm_state() { e2e_prop "$1" _NET_WM_STATE | tr -d ','; }   # atom names
e2e_has_state() { local s; s=" $(e2e_wm_state "$1") "; [[ $s == *" $2 "* ]]; }
e2e_window_type() { e2e_prop "$1" _NET_WM_WINDOW_TYPE | tr -d ','; }
e2e_allowed_actions() { e2e_prop "$1" _NET_WM_ALLOWED_ACTIONS | tr -d ','; }
# _MOTIF_WM_HINTS as "flags functions decorations input_mode status".
e2e_mwm_hints() { e2e_prop_nums "$1" _MOTIF_WM_HINTS; }
e2e_wm_class() { e2e_prop "$1" WM_CLASS; }
# Frame extents "left right top bottom".
e2e_frame_extents() { e2e_prop_nums "$1" _NET_FRAME_EXTENTS; }

# Client area geometry "x y w h" on the root window.
e2e_client_geom() {
    LC_ALL=C xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ {x=$NF} /Absolute upper-left Y:/ {y=$NF}
        /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF}
        END { if (w == "") exit 1; print x, y, w, h }'
}
# Outer geometry "x y w h" from the client geometry and _NET_FRAME_EXTENTS.
e2e_frame_geom() {
    local c e
    read -r -a c <<<"$(e2e_client_geom "$1")" || return 1
    read -r -a e <<<"$(e2e_frame_extents "$1")" || e=(0 0 0 0)
    (( ${#c[@]} == 4 )) || return 1
    echo $(( c[0] - e[0] )) $(( c[1] - e[2] )) $(( c[2] + e[0] + e[1] )) $(( c[3] + e[2] + e[3] ))
}
# Outer geometry "x y w h" of the WM's frame window itself (the top-level
# ancestor), as a cross-check of the extents the WM publishes.
e2e_toplevel_geom() {
    local w=$1 parent root
    root=$(LC_ALL=C xwininfo -root | awk '/Window id:/ {print $4; exit}')
    while :; do
        parent=$(LC_ALL=C xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id:/ {print $4; exit}')
        [[ -n $parent ]] || return 1
        [[ $parent == "$root" ]] && break
        w=$parent
    done
    e2e_client_geom "$w"
}

# The panel's window: the client listed by the WM whose type is DOCK.
e2e_panel_window() {
    local w
    for w in $(e2e_prop root _NET_CLIENT_LIST 2>/dev/null | tr -d ',' | sed 's/window id # //'); do
        [[ $(e2e_window_type "$w" 2>/dev/null) == *_NET_WM_WINDOW_TYPE_DOCK* ]] && { echo "$w"; return 0; }
    done
    # Some WMs keep docks out of the client list; look by class.
    w=$(xdotool search --class tint2 2>/dev/null | head -n1)
    [[ -n $w ]] && printf '0x%x\n' "$w"
}
# _NET_WM_STRUT_PARTIAL as 12 numbers: left right top bottom, then
# left_start_y left_end_y right_start_y right_end_y top_start_x top_end_x
# bottom_start_x bottom_end_x.
e2e_panel_strut() { e2e_prop_nums "${1:-$(e2e_panel_window)}" _NET_WM_STRUT_PARTIAL; }
# First desktop's work area "x y w h".
e2e_workarea() { local v; v=$(e2e_prop_nums root _NET_WORKAREA) || return 1; set -- $v; echo "$1 $2 $3 $4"; }

# e2e_watch_titles WIN [TIMEOUT_S]: until WIN is gone, print each distinct
# title as "MS<TAB>TITLE", MS since the watch began. Polls every ~20 ms, so a
# title that lasts less than that may be missed.
e2e_watch_titles() {
    local w=$1 timeout=${2:-30} t0 last=$'\001' cur end
    t0=$(e2e_ms); end=$(( t0 + timeout * 1000 ))
    while (( $(e2e_ms) < end )); do
        cur=$(e2e_title "$w") || { xwininfo -id "$w" >/dev/null 2>&1 || break; cur=""; }
        if [[ $cur != "$last" ]]; then
            printf '%d\t%s\n' $(( $(e2e_ms) - t0 )) "$cur"
            last=$cur
        fi
        sleep 0.02
    done
}

# ------------------------------------------------------------------ input

# Coordinates are relative to the client area of WIN.
e2e_click()        { xdotool mousemove --sync --window "$1" "$2" "$3" click "${4:-1}"; }
e2e_double_click() { xdotool mousemove --sync --window "$1" "$2" "$3" click --repeat 2 --delay 80 1; }
e2e_right_click()  { e2e_click "$1" "$2" "$3" 3; }
# e2e_key WIN KEY... (xdotool key names: Return Escape Menu shift+F10 alt+F4)
# Real (XTEST) key presses to the focused window; GTK ignores synthetic ones.
e2e_key() {
    local w=$1; shift
    e2e_focus "$w" || return 1
    xdotool key --clearmodifiers "$@"
}
e2e_focus() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null
    e2e_poll 2 _e2e_is_active "$1"
}
_e2e_is_active() { [[ $(( $(xdotool getactivewindow 2>/dev/null || echo 0) )) == $(( $1 )) ]]; }
# Ask the WM to close WIN (_NET_CLOSE_WINDOW; the WM sends WM_DELETE_WINDOW).
e2e_wm_close() { wmctrl -i -c "$1"; }
# Drag the title bar by DX DY, as a person trying to move the window would.
e2e_drag_title() {
    local w=$1 dx=$2 dy=$3 f e
    read -r -a f <<<"$(e2e_frame_geom "$w")"
    read -r -a e <<<"$(e2e_frame_extents "$w")"
    local x=$(( f[0] + f[2] / 3 )) y=$(( f[1] + e[2] / 2 ))
    xdotool mousemove --sync "$x" "$y" mousedown 1 mousemove --sync $(( x + dx / 2 )) $(( y + dy / 2 )) \
        mousemove --sync $(( x + dx )) $(( y + dy )) mouseup 1
}

# ------------------------------------------------------------ screenshots

# e2e_screenshot OUT.png [X Y W H]  (root coordinates)
e2e_screenshot() {
    local out=$1
    if (( $# == 5 )); then
        "$E2E_IMPORT" -window root -crop "${4}x${5}+${2}+${3}" +repage "$out"
    else
        "$E2E_IMPORT" -window root "$out"
    fi
}
# e2e_pixel PNG X Y: prints "R G B" (0..255).
e2e_pixel() {
    "$E2E_CONVERT" "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | awk 'NR == 2 {
        s = $2; gsub(/[()]/, "", s); split(s, c, ","); print int(c[1]), int(c[2]), int(c[3]) }'
}
# e2e_color_near "R G B" "R G B" [TOLERANCE]: each channel within TOLERANCE.
e2e_color_near() {
    local -a a b; read -r -a a <<<"$1"; read -r -a b <<<"$2"
    local tol=${3:-8} i d
    for i in 0 1 2; do d=$(( a[i] - b[i] )); (( d < 0 )) && d=$(( -d )); (( d <= tol )) || return 1; done
}

# ------------------------------------------------------------ writes check

# Syscalls that create, change or remove files, open sockets or start
# programs.
E2E_STRACE_SET='trace=open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,link,linkat,symlink,symlinkat,truncate,chmod,fchmodat,chown,fchownat,lchown,utimensat,utimes,utime,mknod,mknodat,socket,connect,bind,execve,execveat'

# e2e_strace_spawn OUTVAR LOG CMD...: like e2e_spawn, under strace -f.
# OUTVAR gets strace's PID; find the window by class, not by this PID.
e2e_strace_spawn() {
    local __var=$1 __log=$2; shift 2
    e2e_spawn "$__var" strace -f -qq -s 256 -o "$__log" -e "$E2E_STRACE_SET" "$@"
}

# e2e_writes LOG: prints each call in LOG that wrote or tried to write to the
# file system (a failed attempt counts: it shows intent), made an IP or raw
# socket, or started another program; status 1 if any.
# Not counted: read-only opens, opening /dev/null and terminals, AF_UNIX
# sockets (the X server, D-Bus), and the first execve (the program itself).
e2e_writes() {
    awk '
        /^[0-9]+ +(execve|execveat)\(/ { if (seen_exec++) { print; bad = 1 }; next }
        /^[0-9]+ +(open|openat|openat2)\(/ {
            if ($0 ~ /O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|O_TMPFILE/ &&
                $0 !~ /"\/dev\/(null|tty|pts\/[0-9]+)"/) { print; bad = 1 }
            next
        }
        /^[0-9]+ +(creat|mkdir|mkdirat|rename|renameat|renameat2|unlink|unlinkat|rmdir|link|linkat|symlink|symlinkat|truncate|chmod|fchmodat|chown|fchownat|lchown|utimensat|utimes|utime|mknod|mknodat)\(/ {
            print; bad = 1; next
        }
        /^[0-9]+ +socket\(/ {
            if ($0 !~ /socket\(AF_UNIX/) { print; bad = 1 }
            next
        }
        /^[0-9]+ +(connect|bind)\(/ {
            if ($0 ~ /sa_family=AF_INET/) { print; bad = 1 }
            next
        }
        END { exit bad }
    ' "$1"
}

# ---------------------------------------------------------------- volumes

# A volume of known size the program can be pointed at. tmpfs works here as
# root; statvfs of it is exact (f_bsize 4096, no reserved blocks).
E2E_MOUNTS=()
# e2e_volume DIR SIZE_MB: mount a fresh tmpfs of SIZE_MB MiB at DIR.
e2e_volume() {
    local dir=$1 mb=$2
    mkdir -p "$dir"
    mount -t tmpfs -o "size=${mb}m,mode=0755" tmpfs "$dir" || return 1
    E2E_MOUNTS+=("$dir")
}
# e2e_volume_fill DIR MB: take MB MiB of it, so "available" drops by that.
e2e_volume_fill() {
    local f=$1/.fill.$RANDOM
    fallocate -l "$(( $2 * 1024 * 1024 ))" "$f" 2>/dev/null ||
        head -c "$(( $2 * 1024 * 1024 ))" /dev/zero >"$f"
}
# e2e_volume_loop DIR SIZE_MB [RESERVED_PCT]: an ext2 image loop-mounted at
# DIR. Unlike tmpfs it keeps blocks for root (f_bfree > f_bavail), which is
# what tells "free" from "available"; its totals are not round numbers.
e2e_volume_loop() {
    local dir=$1 mb=$2 res=${3:-5} img
    img=$E2E_TMP/vol.$RANDOM.img
    truncate -s "${mb}M" "$img" && mkfs.ext2 -q -F -m "$res" "$img" >/dev/null || return 1
    mkdir -p "$dir"
    mount -o loop "$img" "$dir" || return 1
    E2E_MOUNTS+=("$dir")
}
e2e_volume_drop() {
    local dir=$1 i
    umount "$dir" || return 1
    for i in "${!E2E_MOUNTS[@]}"; do [[ ${E2E_MOUNTS[i]} == "$dir" ]] && unset 'E2E_MOUNTS[i]'; done
}
# e2e_statvfs DIR: "block_size total_blocks free_blocks avail_blocks" as
# statvfs(2) reports them (f_frsize f_blocks f_bfree f_bavail).
e2e_statvfs() { stat -f -c '%S %b %f %a' "$1"; }

# ------------------------------------------------------------- assertions

# e2e_check NAME CMD...: runs CMD; records and prints the result.
e2e_check() {
    local name=$1; shift
    if "$@"; then
        E2E_PASS=$(( E2E_PASS + 1 )); printf 'ok   %s\n' "$name"
    else
        E2E_FAIL=$(( E2E_FAIL + 1 )); printf 'FAIL %s\n' "$name"
    fi
}
# e2e_eq NAME GOT WANT
e2e_eq() {
    if [[ $2 == "$3" ]]; then
        E2E_PASS=$(( E2E_PASS + 1 )); printf 'ok   %s\n' "$1"
    else
        E2E_FAIL=$(( E2E_FAIL + 1 )); printf 'FAIL %s: got [%s] want [%s]\n' "$1" "$2" "$3"
    fi
}
e2e_summary() {
    printf '%d passed, %d failed\n' "$E2E_PASS" "$E2E_FAIL"
    (( E2E_FAIL == 0 ))
}
