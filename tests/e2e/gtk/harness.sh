# shellcheck shell=bash
# End-to-end harness for the Linux (GTK3/X11) program: a private Xvfb with
# openbox and a tint2 panel, plus helpers that look at and drive a window the
# way a person (or a panel) would. Source it from a bash test script:
#
#   . "$(dirname "$0")/harness.sh"
#   e2e_helper_programs "${2:-}"  # the helper programs (built here if not given)
#   e2e_start bottom            # or left, top, none; optional WxH second arg
#                               # E2E_DESKTOP picks the desktop (see e2e_start)
#   e2e_record_start            # what clients ask of the server, from now on
#   ...
#   e2e_stop                    # also runs on EXIT through the trap
#
# Everything started here is recorded by PID and ended by PID on exit.
# Packages: xvfb xauth openbox tint2 xdotool x11-utils imagemagick strace
# e2fsprogs (and libgtk-3-dev gcc for the helpers xrecord.c, refdialog.c).

E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TMP=""
E2E_PIDS=()           # everything we started, ended in reverse order
E2E_WM_PID="" E2E_PANEL_PID=""
E2E_PANEL=""          # bottom|left|top|none
E2E_SCREEN_W=0 E2E_SCREEN_H=0
E2E_VERBOSE=${E2E_VERBOSE:-0}
# Debian's ImageMagick by its full path, whatever else comes first on PATH.
if [[ -x /usr/bin/convert ]]; then E2E_CONVERT=/usr/bin/convert; else E2E_CONVERT=convert; fi
if [[ -x /usr/bin/import ]]; then E2E_IMPORT=/usr/bin/import; else E2E_IMPORT=import; fi
if [[ -x /usr/bin/compare ]]; then E2E_COMPARE=/usr/bin/compare; else E2E_COMPARE=compare; fi

. "$E2E_HERE/../common/report.sh"
. "$E2E_HERE/../common/session.sh"

# ---------------------------------------------------------------- helpers

# e2e_helper_programs [DIR]: where e2e_xrecord, e2e_refdialog and e2e_many_windows
# are (the build puts them next to its test files); without DIR they are built into a
# temporary directory from their sources.
E2E_XRECORD="" E2E_REFDIALOG=""
e2e_helper_programs() {
    local dir=${1:-}
    if [[ -z $dir ]]; then
        dir=$(mktemp -d /tmp/e2e-gtk-tools.XXXXXX)
        e2e_at_exit "rm -rf '$dir'"
        gcc -O2 -Wall -Wextra -Werror -o "$dir/e2e_xrecord" "$E2E_HERE/xrecord.c" -lX11 -lXtst &&
            gcc -O2 -Wall -Wextra -Werror -o "$dir/e2e_refdialog" "$E2E_HERE/refdialog.c" \
                $(pkg-config --cflags --libs gtk+-3.0) &&
            gcc -O2 -Wall -Wextra -Werror -o "$dir/e2e_many_windows" "$E2E_HERE/../../../bench/many_windows.c" \
                -lX11 || e2e_die "cannot build the helper programs"
    fi
    # Absolute: the programs under test start in folders of their own.
    dir=$(realpath "$dir")
    E2E_XRECORD=$dir/e2e_xrecord E2E_REFDIALOG=$dir/e2e_refdialog E2E_MANY_WINDOWS=$dir/e2e_many_windows
    [[ -x $E2E_XRECORD && -x $E2E_REFDIALOG && -x $E2E_MANY_WINDOWS ]] || e2e_die "no helper programs in $dir"
}

# ---------------------------------------------------------------- session

# e2e_start PANEL [WxH [WINDOWS]]   PANEL is bottom, left, top or none. The desktop
# is E2E_DESKTOP: openbox (with tint2, the default), lxpanel (openbox with lxpanel),
# fluxbox (its own toolbar), icewm (its own taskbar), kwin (with plasmashell), marco
# (with mate-panel), xfwm4 (with xfce4-panel), mutter (with tint2, or none) or twm (no
# panel); all but openbox and mutter have their panel at the bottom or none; marco,
# xfwm4 and mutter run on a session bus of their own (E2E_BUS, see e2e_session_bus),
# kwin on one of its own making. On openbox, WINDOWS plain windows (default 0)
# are mapped before the panel starts, so that it is not among the first clients.
E2E_DESKTOP=${E2E_DESKTOP:-openbox}
e2e_start() {
    local panel=${1:-bottom} size=${2:-800x600} windows=${3:-0}
    case $panel in bottom|left|top|none) ;; *) e2e_die "panel must be bottom, left, top or none, not '$panel'";; esac
    [[ $windows =~ ^[0-9]+$ ]] || e2e_die "windows must be a count, not '$windows'"
    (( windows == 0 )) || [[ $E2E_DESKTOP == openbox ]] || e2e_die "windows before the panel need openbox"
    case $E2E_DESKTOP in
        openbox) ;;
        lxpanel|fluxbox|icewm|kwin|marco|xfwm4) [[ $panel == bottom || $panel == none ]] ||
            e2e_die "the $E2E_DESKTOP desktop has its panel at the bottom or none, not '$panel'" ;;
        mutter) ;;
        twm) [[ $panel == none ]] || e2e_die "twm has no panel, not '$panel'" ;;
        *) e2e_die "E2E_DESKTOP must be openbox, lxpanel, fluxbox, icewm, kwin, marco, xfwm4, mutter or twm, not '$E2E_DESKTOP'" ;;
    esac
    [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || e2e_die "size must be WxH, not '$size'"
    E2E_SCREEN_W=${BASH_REMATCH[1]} E2E_SCREEN_H=${BASH_REMATCH[2]}
    E2E_PANEL=$panel
    e2e_need Xvfb xauth openbox tint2 xdotool xprop xwininfo strace stdbuf "$E2E_CONVERT"
    E2E_TMP=$(mktemp -d /tmp/e2e-gtk.XXXXXX)
    mkdir -p "$E2E_TMP"/{home,cache,config,data,state,runtime,shots}
    chmod 700 "$E2E_TMP/runtime"
    trap _e2e_on_exit EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    local t0; t0=$(e2e_ms)
    e2e_start_xvfb "$size" "$E2E_TMP"
    E2E_PIDS+=("$E2E_XVFB_PID")
    case $E2E_DESKTOP in
        openbox) _e2e_start_wm; _e2e_start_windows "$windows"; _e2e_start_panel "$panel" ;;
        *) . "$E2E_HERE/desktops-kit.sh"; "_e2e_start_$E2E_DESKTOP" "$panel" ;;
    esac
    e2e_log "display $DISPLAY up with $E2E_DESKTOP and panel=$panel in $(( $(e2e_ms) - t0 )) ms"
}

# The environment the desktop's own programs get (and the session bus): everything per-user in the
# run's temporary directory.
_e2e_desktop_env() {
    env ${E2E_BUS:+DBUS_SESSION_BUS_ADDRESS="$E2E_BUS"} GSETTINGS_BACKEND=memory HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/config" XDG_CACHE_HOME="$E2E_TMP/cache" \
        XDG_DATA_HOME="$E2E_TMP/data" XDG_RUNTIME_DIR="$E2E_TMP/runtime" "$@"
}

# e2e_session_bus: a D-Bus session bus for this run (once), its address in E2E_BUS,
# started with the desktop's environment, so that the services it starts on demand
# (the accessibility bus, xfconfd) keep to the run's temporary home too.
E2E_BUS=""
e2e_session_bus() {
    [[ -n $E2E_BUS ]] && return 0
    local out=$E2E_TMP/bus.address
    : >"$out"
    _e2e_desktop_env dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$out" >"$E2E_TMP/bus.log" 2>&1 &
    E2E_PIDS+=("$!")
    e2e_poll 30 _e2e_ready_or_gone "$!" test -s "$out"
    E2E_BUS=$(head -n1 "$out")
    [[ -n $E2E_BUS ]] || { cat "$E2E_TMP/bus.log" >&2; e2e_die "the session bus did not start"; }
}

# _e2e_ready_or_gone PID CHECK...: CHECK holds, or PID is dead (so a crash fails at
# once, not after the timeout).
_e2e_ready_or_gone() { local pid=$1; shift; "$@" || e2e_gone "$pid"; }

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
    _e2e_desktop_env openbox --config-file "$rc" >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_WM_PID=$!
    E2E_PIDS+=("$E2E_WM_PID")
    e2e_poll 30 _e2e_ready_or_gone "$E2E_WM_PID" _e2e_wm_ready
    _e2e_wm_ready || { cat "$E2E_TMP/openbox.log" >&2; e2e_die "openbox did not come up"; }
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
    _e2e_desktop_env tint2 -c "$conf" >"$E2E_TMP/tint2.log" 2>&1 &
    E2E_PANEL_PID=$!
    E2E_PIDS+=("$E2E_PANEL_PID")
    e2e_poll 30 _e2e_ready_or_gone "$E2E_PANEL_PID" _e2e_panel_ready
    _e2e_panel_ready || { cat "$E2E_TMP/tint2.log" >&2; e2e_die "tint2 did not reserve its edge"; }
}

# COUNT small top-level windows, mapped and listed by the window manager among its
# clients, kept until the session ends.
_e2e_start_windows() {
    local count=$1
    (( count > 0 )) || return 0
    mkfifo "$E2E_TMP/windows.in"
    # Standard input is a pipe that stays open (read-write) and never says anything.
    "$E2E_MANY_WINDOWS" "$count" 30 <>"$E2E_TMP/windows.in" >"$E2E_TMP/windows.out" 2>&1 &
    E2E_PIDS+=("$!")
    e2e_poll 30 _e2e_ready_or_gone "$!" _e2e_windows_ready
    _e2e_windows_ready || { cat "$E2E_TMP/windows.out" >&2; e2e_die "the $count windows were not listed"; }
}
_e2e_windows_ready() { grep -q '^ready ' "$E2E_TMP/windows.out"; }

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
# Only the sourcing shell runs them, not a $(...) subshell that exits.
E2E_AT_EXIT=()
E2E_MAIN_SHELL=$BASHPID
e2e_at_exit() { E2E_AT_EXIT+=("$1"); trap _e2e_on_exit EXIT; }
_e2e_on_exit() {
    local h
    e2e_stop
    [[ $BASHPID == "$E2E_MAIN_SHELL" ]] || return 0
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
        for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; e2e_nap 0.05; done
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

# e2e_spawn OUTVAR CMD...  runs CMD in the background in the test environment
# (without the variables E2E_ENV_DROP names),
# in the directory E2E_CWD (default: an empty one); OUTVAR gets its PID. Its
# stdout/stderr go to $E2E_TMP/app.{out,err} (the latest spawn's).
e2e_spawn() { e2e_spawn_with e2e_app_env "${E2E_CWD:-$E2E_TMP/ro}" "$@"; }
# e2e_spawn_with ENV_FN DIR OUTVAR CMD...: the same with the environment ENV_FN prints
# (one VAR=VALUE a line), in DIR: for another session's environment.
e2e_spawn_with() {
    local __fn=$1 __cwd=$2 __var=$3; shift 3
    local __envs=() __line
    while IFS= read -r __line; do
        [[ " ${E2E_ENV_DROP:-} " == *" ${__line%%=*} "* ]] || __envs+=("$__line")
    done < <("$__fn")
    ( cd "$__cwd" && exec env -i "${__envs[@]}" "$@" ) >"$E2E_TMP/app.out" 2>"$E2E_TMP/app.err" &
    E2E_PIDS+=("$!")
    printf -v "$__var" '%s' "$!"
}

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
# e2e_find_client_pid PID [TIMEOUT_S]: like e2e_find_window_pid, but among the
# window manager's clients, newest first, for a desktop of many windows: there a
# walk of the whole tree (thousands of frame parts) takes seconds, and one window
# that goes away under it spoils the walk.
e2e_find_client_pid() {
    e2e_poll "${2:-10}" _e2e_client_of_pid "$1" && printf '%d\n' "$_E2E_CLIENT"
}
_E2E_CLIENT=""
_e2e_client_of_pid() {
    local w
    for w in $(e2e_prop_nums root _NET_CLIENT_LIST | tr ' ' '\n' | tac); do
        [[ $(e2e_prop_nums "$w" _NET_WM_PID) == "$1" ]] && { _E2E_CLIENT=$w; return 0; }
    done
    return 1
}
# e2e_no_window_report PID: what became of a program whose window did not appear,
# for the log: whether it runs and where each thread waits, and its windows.
e2e_no_window_report() {
    local pid=$1 t w
    if [[ ! -d /proc/$pid ]]; then
        echo "    | the program has ended"
        return
    fi
    for t in /proc/"$pid"/task/*; do
        echo "    | thread ${t##*/}: $(cut -d' ' -f3 "$t/stat" 2>/dev/null) in $(cat "$t/wchan" 2>/dev/null)"
    done
    for w in $(xdotool search --pid "$pid" 2>/dev/null); do
        echo "    | window $w: $(xwininfo -id "$w" 2>/dev/null | grep -o 'Map State: .*')"
    done
}
e2e_find_window_class() { _e2e_search "${2:-10}" --class "$1"; }
e2e_find_window_name()  { _e2e_search "${2:-10}" --name "$1"; }
# Polls rather than `search --sync`: a search walks the whole tree and gives
# up on an X error when some other window vanishes under it (a program that
# just exited), so one failed walk must not end the wait.
_e2e_search() {
    local t=$1 end w; shift
    end=$(( $(e2e_ms) + t * 1000 ))
    while :; do
        w=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1)
        [[ -n $w ]] && { echo "$w"; return 0; }
        (( $(e2e_ms) >= end )) && return 1
        e2e_nap 0.05
    done
}

e2e_wm_state() { e2e_prop "$1" _NET_WM_STATE | tr -d ','; }   # atom names
e2e_has_state() { local s; s=" $(e2e_wm_state "$1") "; [[ $s == *" $2 "* ]]; }
e2e_window_type() { e2e_prop "$1" _NET_WM_WINDOW_TYPE | tr -d ','; }
e2e_allowed_actions() { e2e_prop "$1" _NET_WM_ALLOWED_ACTIONS | tr -d ','; }
# _MOTIF_WM_HINTS as "flags functions decorations input_mode status".
e2e_mwm_hints() { e2e_prop_nums "$1" _MOTIF_WM_HINTS; }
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

# ------------------------------------------------- what programs asked for

# The X server's own record of the requests of every client that connects
# after e2e_record_start (see xrecord.c): exact titles, however short-lived,
# and the position a program asked for before the window manager had a say.
E2E_REQUESTS=""
e2e_record_start() {
    [[ -n $E2E_XRECORD ]] || e2e_die "e2e_helper_programs first"
    E2E_REQUESTS=$E2E_TMP/requests.log
    stdbuf -oL "$E2E_XRECORD" >"$E2E_REQUESTS" 2>"$E2E_TMP/xrecord.err" &
    E2E_PIDS+=("$!")
    e2e_poll 10 grep -qx ready "$E2E_REQUESTS" ||
        { cat "$E2E_TMP/xrecord.err" >&2; e2e_die "the request recorder did not start"; }
}
# e2e_requests WIN [KIND]: the recorded requests on WIN ("MS KIND WIN ...").
e2e_requests() {
    local w; w=$(printf '0x%x' "$1")
    awk -F'\t' -v w="$w" -v k="${2:-}" '$3 == w && (k == "" || $2 == k)' "$E2E_REQUESTS"
}
# e2e_titles WIN: "MS<TAB>TITLE" for each title WIN was given, in order.
e2e_titles() { e2e_requests "$1" title | cut -f1,4-; }
# e2e_map_ms WIN / e2e_destroy_ms WIN: when it was first mapped / destroyed.
e2e_map_ms() { e2e_requests "$1" map | awk -F'\t' 'NR == 1 {print $1}'; }
e2e_destroy_ms() { e2e_requests "$1" destroy | awk -F'\t' 'NR == 1 {print $1}'; }
# e2e_asked_position WIN: "X Y" the program last asked for before it first
# mapped WIN (the window manager may put it elsewhere afterwards).
e2e_asked_position() {
    e2e_requests "$1" | awk -F'\t' '
        $2 == "map" { exit }
        $2 == "create" { x = $5; y = $6 }
        $2 == "configure" { for (i = 4; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "x") x = kv[2]; if (kv[1] == "y") y = kv[2] } }
        END { if (x == "") exit 1; print x, y }'
}
# e2e_wait_recorded_end WIN [TIMEOUT_S]: until the recorder has written WIN's
# destruction. The server hands the recorder a client's requests a little after it
# takes them, so a program that has just exited may still have some on the way;
# once the destroy is in, every request before it is too.
e2e_wait_recorded_end() { e2e_poll "${2:-10}" _e2e_destroyed "$1"; }
_e2e_destroyed() { [[ -n $(e2e_destroy_ms "$1") ]]; }
# e2e_wait_title WIN PATTERN [TIMEOUT_S]: until WIN has been given a title
# matching the extended regex PATTERN; prints its line "MS<TAB>TITLE".
e2e_wait_title() {
    local w=$1 re=$2 t=${3:-10}
    e2e_poll "$t" _e2e_has_title "$w" "$re" || return 1
    _e2e_has_title "$w" "$re"
}
# e2e_wait_titles_after WIN MS N [TIMEOUT_S]: waits until the program has set N
# captions of WIN after MS (an e2e_ms time). The countdown is the program's own
# clock: a check that some input had no effect is made a caption or two later.
e2e_wait_titles_after() { e2e_poll "${4:-5}" _e2e_titles_since "$1" "$2" "$3"; }
_e2e_titles_since() { (( $(e2e_titles_after "$1" "$2" | wc -l) >= $3 )); }
# e2e_titles_after WIN MS: the captions of WIN set after MS, "MS<TAB>TITLE".
e2e_titles_after() { e2e_titles "$1" | awk -F'\t' -v t="$2" '$1 > t'; }
_e2e_has_title() { e2e_titles "$1" | awk -F'\t' -v re="$2" '$2 ~ re { print; found = 1; exit } END { exit !found }'; }

# ------------------------------------------------------------------ input

# Coordinates are relative to the client area of WIN.
e2e_click()        { e2e_pointer_to "$1" "$2" "$3" && xdotool click "${4:-1}"; }
e2e_double_click() { e2e_pointer_to "$1" "$2" "$3" && xdotool click --repeat 2 --delay 80 1; }
e2e_right_click()  { e2e_click "$1" "$2" "$3" 3; }
# Move the pointer to (X, Y) in WIN's client area and wait until it is there.
# (`mousemove --sync` never returns when the pointer is already in place.)
e2e_pointer_to() {
    local -a c; read -r -a c <<<"$(e2e_client_geom "$1")" || return 1
    e2e_pointer_abs $(( c[0] + $2 )) $(( c[1] + $3 ))
}
e2e_pointer_abs() {
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell 2>/dev/null)"
    [[ ${X:-} == "$1" && ${Y:-} == "$2" ]] && return 0
    timeout 5 xdotool mousemove --sync "$1" "$2"
}
# e2e_key WIN KEY... (xdotool key names: Return Escape Menu shift+F10 alt+F4)
# Real (XTEST) key presses to the focused window; GTK ignores synthetic ones. WIN
# has to be the active window (_NET_ACTIVE_WINDOW) within 5 s by itself, as the
# window manager or a click of the test's made it: the test never activates a window.
e2e_key() {
    local w=$1; shift
    e2e_poll 5 _e2e_is_active "$w" ||
        { echo "e2e_key: $w is not the active window ($(xdotool getactivewindow 2>/dev/null) is)" >&2; return 1; }
    xdotool key --clearmodifiers "$@"
}
_e2e_is_active() { [[ $(( $(xdotool getactivewindow 2>/dev/null || echo 0) )) == $(( $1 )) ]]; }
# Click the close box on WIN's frame: the rightmost title-bar button (the
# theme's title layout ends in C), as a person closing it would.
e2e_click_close_box() {
    local -a f e
    read -r -a f <<<"$(e2e_frame_geom "$1")" || return 1
    read -r -a e <<<"$(e2e_frame_extents "$1")" || return 1
    e2e_pointer_abs $(( f[0] + f[2] - e[1] - 9 )) $(( f[1] + e[2] / 2 )) && xdotool click 1
}
# e2e_popup_menu PID: a mapped pop-up menu window of PID, if one is open.
e2e_popup_menu() { _e2e_popup_menu_among --pid "$1"; }
# e2e_popup_menu_of_class REGEX: the same among the windows of that class (a program
# run under strace, whose PID is strace's).
e2e_popup_menu_of_class() { _e2e_popup_menu_among --class "$1"; }
_e2e_popup_menu_among() {
    local w
    for w in $(xdotool search --onlyvisible "$@" 2>/dev/null); do
        [[ $(e2e_window_type "$w" 2>/dev/null) == *_NET_WM_WINDOW_TYPE_POPUP_MENU* ]] && { echo "$w"; return 0; }
    done
    return 1
}
# e2e_click_middle WIN: a click in the middle of WIN (a pop-up menu's one item).
e2e_click_middle() {
    local -a m
    read -r -a m <<<"$(e2e_client_geom "$1")"
    (( ${#m[@]} == 4 )) || return 1
    e2e_pointer_abs $(( m[0] + m[2] / 2 )) $(( m[1] + m[3] / 2 )) && xdotool click 1
}
# Drag the title bar by DX DY, as a person trying to move the window would.
e2e_drag_title() {
    local w=$1 dx=$2 dy=$3 f e
    read -r -a f <<<"$(e2e_frame_geom "$w")"
    read -r -a e <<<"$(e2e_frame_extents "$w")"
    local x=$(( f[0] + f[2] / 3 )) y=$(( f[1] + e[2] / 2 ))
    e2e_pointer_abs "$x" "$y" || return 1
    xdotool mousedown 1
    e2e_pointer_abs $(( x + dx / 2 )) $(( y + dy / 2 ))
    e2e_pointer_abs $(( x + dx )) $(( y + dy ))
    xdotool mouseup 1
}

# ------------------------------------------------------------ screenshots

# e2e_reference_shot OUT.png TEXT: TEXT in a dialog of the toolkit's own making
# (e2e_refdialog), as it draws it: its client area's screenshot in OUT and geometry
# "X Y W H" in E2E_REF_GEOM; the dialog is then dismissed with Return. Status 1 if it
# did not appear. Not in $(...): the dialog is this shell's child.
E2E_REF_GEOM=""
e2e_reference_shot() {
    local out=$1 text=$2 rpid rwin
    e2e_spawn rpid "$E2E_REFDIALOG" "$text"
    rwin=$(e2e_find_window_name '^Reference$' 10) || return 1
    e2e_wait_line 10 "$E2E_TMP/app.out" '^painted$' "$rpid"
    E2E_REF_GEOM=$(e2e_client_geom "$rwin")
    local -a r
    read -r -a r <<<"$E2E_REF_GEOM"
    e2e_screenshot "$out" "${r[@]}"
    e2e_key "$rwin" Return
    e2e_wait_exit "$rpid" 5
}

# e2e_screenshot OUT.png [X Y W H]  (root coordinates)
e2e_screenshot() {
    local out=$1
    if (( $# == 5 )); then
        "$E2E_IMPORT" -window root -crop "${4}x${5}+${2}+${3}" +repage "$out"
    else
        "$E2E_IMPORT" -window root "$out"
    fi
}
# e2e_colours PNG X Y W H: the distinct colours "R G B" in that rectangle.
e2e_colours() {
    "$E2E_CONVERT" "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 -unique-colors txt:- | awk 'NR > 1 {
        s = $2; gsub(/[()]/, "", s); split(s, c, ","); print int(c[1]), int(c[2]), int(c[3]) }'
}
# e2e_ink_box PNG X Y W H: bounding box "X0 Y0 X1 Y1" (inclusive, in PNG
# coordinates) of the black and near-black pixels in that rectangle.
e2e_ink_box() {
    local g
    g=$("$E2E_CONVERT" "$1" -crop "${4}x${5}+${2}+${3}" +repage -fuzz 30% -fill white +opaque black \
        -bordercolor white -border 1 -format '%@' info: 2>/dev/null) || return 1
    [[ $g =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
    (( w > 0 && h > 0 && w < ${4} + 2 )) || return 1   # all white: no ink
    echo $(( $2 + x - 1 )) $(( $3 + y - 1 )) $(( $2 + x + w - 2 )) $(( $3 + y + h - 2 ))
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
# sockets (the X server, D-Bus), the first execve (the program itself) and the
# program's volume helper, spacelet-volume.
e2e_writes() {
    awk '
        /^[0-9]+ +(execve|execveat)\(/ {
            # Besides its volume helper, the program starts nothing.
            if (seen_exec++ && $0 !~ /execve\("[^"]*\/spacelet-volume", \["spacelet-volume"\]/) { print; bad = 1 }
            next
        }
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

# Volumes of known size the program can be pointed at: e2e_volume (common/session.sh)
# mounts a tmpfs; these fill one, or give a volume that keeps blocks for root.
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
# e2e_statvfs DIR: "block_size total_blocks free_blocks avail_blocks" as
# statvfs(2) reports them (f_frsize f_blocks f_bfree f_bavail).
e2e_statvfs() { stat -f -c '%S %b %f %a' "$1"; }

# ------------------------------------------------------------- assertions

# e2e_parallel JOBS FUNC ROW...: runs FUNC ROW for every ROW, JOBS at a time,
# each in a subshell of its own (so each starts its own desktop on its own
# display), then prints their results in ROW order and adds them to the
# totals. A run that dies without printing a result counts as a failure.
e2e_parallel() {
    local jobs=$1 dir
    dir=$(mktemp -d /tmp/e2e-gtk-par.XXXXXX)
    E2E_PARALLEL_FN=$2
    shift 2
    e2e_side_by_side "$jobs" "$dir" on-failure _e2e_run_case "$@"
    rm -rf "$dir"
}
# One case, ROW, in a subshell of its own (e2e_side_by_side): a fresh report and
# harness state, everything it started stopped with it.
_e2e_run_case() {
    E2E_PIDS=() E2E_MOUNTS=() E2E_AT_EXIT=() E2E_TMP="" E2E_PASS=0 E2E_FAIL=0 E2E_FAILED=()
    E2E_MAIN_SHELL=$BASHPID
    "$E2E_PARALLEL_FN" "$1"
    e2e_stop
}
