# shellcheck shell=bash
# The desktops besides openbox with tint2, for harness.sh (which sources this
# when E2E_DESKTOP asks for one): each from Debian's packages, started with a
# configuration of its own in the run's temporary home, its panel at the bottom
# (or none). Packages: lxpanel fluxbox icewm marco mate-panel xfwm4 xfce4-panel
# xfconf mutter kwin-x11 plasma-workspace plasma-desktop twm dbus-daemon.

# The window manager's name on its check window matches the extended regex.
_e2e_wm_named() {
    local w
    w=$(e2e_prop root _NET_SUPPORTING_WM_CHECK | awk '{print $NF}') || return 1
    [[ $w == 0x* ]] || return 1
    [[ $(e2e_prop "$w" _NET_WM_NAME) =~ $1 ]] || return 1
    e2e_prop root _NET_WORKAREA >/dev/null
}

# The work area leaves out a strip at the bottom of the screen (a panel that
# is no dock window), or covers the screen when there is to be no panel.
_e2e_workarea_bottom_kept() {
    local -a wa
    read -r -a wa <<<"$(e2e_workarea)" || return 1
    (( ${#wa[@]} == 4 )) || return 1
    if [[ $E2E_PANEL == none ]]; then (( wa[1] + wa[3] == E2E_SCREEN_H ))
    else (( wa[1] + wa[3] < E2E_SCREEN_H )); fi
}

# _e2e_run_desktop NAME LOG CMD...: starts CMD in the background as part of the
# desktop.
_e2e_run_desktop() {
    local log=$E2E_TMP/$1.log; shift
    _e2e_desktop_env "$@" >"$log" 2>&1 &
    E2E_PIDS+=("$!")
    E2E_LAST_PID=$!
}

# e2e_wait_desktop WHAT TIMEOUT CHECK...: until CHECK holds, failing at once if
# the last program started dies.
_e2e_wait_desktop() {
    local what=$1 timeout=$2; shift 2
    e2e_poll "$timeout" _e2e_ready_or_gone "$E2E_LAST_PID" "$@" || true
    "$@" || { cat "$E2E_TMP/$what.log" >&2; e2e_die "$what did not come up"; }
}

_e2e_start_lxpanel() {
    _e2e_start_wm
    [[ $1 == none ]] && return 0
    # A bar along the bottom with a task list, like Debian's default profile but
    # without its menu (whose cache daemon would outlive the run).
    local dir=$E2E_TMP/config/lxpanel/e2e/panels
    mkdir -p "$dir"
    cat >"$dir/panel" <<'EOT'
Global {
  edge=bottom
  align=center
  margin=0
  widthtype=percent
  width=100
  height=26
  transparent=0
  tintcolor=#000000
  alpha=0
  setdocktype=1
  setpartialstrut=1
  autohide=0
  usefontcolor=0
  background=0
}
Plugin {
  type=taskbar
  expand=1
  Config {
    tooltips=1
    IconsOnly=0
    ShowAllDesks=0
    UseMouseWheel=1
    UseUrgencyHint=1
    FlatButton=0
    MaxTaskWidth=150
    spacing=1
    GroupedTasks=0
  }
}
EOT
    _e2e_run_desktop lxpanel lxpanel --profile e2e
    _e2e_wait_desktop lxpanel 30 _e2e_panel_ready
}

_e2e_start_fluxbox() {
    local rc=$E2E_TMP/home/fluxbox-init visible=true
    [[ $1 == none ]] && visible=false
    mkdir -p "$E2E_TMP/home/.fluxbox"
    cat >"$rc" <<EOT
session.screen0.toolbar.visible: $visible
session.screen0.toolbar.placement: BottomCenter
session.screen0.toolbar.widthPercent: 100
session.screen0.workspaces: 1
session.screen0.focusModel: ClickFocus
EOT
    _e2e_run_desktop fluxbox fluxbox -rc "$rc"
    _e2e_wait_desktop fluxbox 30 eval '_e2e_wm_named "^\"Fluxbox\"$" && _e2e_workarea_bottom_kept'
}

_e2e_start_icewm() {
    local dir=$E2E_TMP/home/icewm show=1
    [[ $1 == none ]] && show=0
    mkdir -p "$dir"
    printf 'ShowTaskBar=%s\nTaskBarAtTop=0\nWorkspaceNames=" 1 "\n' "$show" >"$dir/preferences"
    _e2e_run_desktop icewm env ICEWM_PRIVCFG="$dir" icewm
    _e2e_wait_desktop icewm 30 eval '_e2e_wm_named "^\"IceWM" && _e2e_workarea_bottom_kept'
}

# marco, the MATE window manager (of the metacity family), with mate-panel's default
# layout: a menu bar at the top and a window list at the bottom.
_e2e_start_marco() {
    e2e_session_bus
    # Its theme from a settings file of the run's (no MATE theme is installed); the
    # rest are the defaults. The run's home takes what marco writes.
    mkdir -p "$E2E_TMP/config/glib-2.0/settings"
    printf '[org/mate/marco/general]\ntheme=%s\n' "'Atlanta'" >"$E2E_TMP/config/glib-2.0/settings/keyfile"
    _e2e_run_desktop marco env GSETTINGS_BACKEND=keyfile marco --no-composite --sm-disable
    _e2e_wait_desktop marco 30 _e2e_wm_named '^"Metacity \(Marco\)"$'
    [[ $1 == none ]] && return 0
    _e2e_run_desktop mate-panel mate-panel
    _e2e_wait_desktop mate-panel 30 _e2e_workarea_bottom_kept
}

# xfwm4 with an xfce4-panel along the bottom holding a window list, both with their
# settings from xfconfd, which the session bus starts.
_e2e_start_xfwm4() {
    local dir=$E2E_TMP/config/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$dir"
    cat >"$dir/xfce4-panel.xml" <<'EOT'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
  </property>
</channel>
EOT
    e2e_session_bus
    _e2e_run_desktop xfwm4 xfwm4 --compositor=off
    _e2e_wait_desktop xfwm4 30 _e2e_wm_named '^"Xfwm4"$'
    [[ $1 == none ]] && return 0
    _e2e_run_desktop xfce4-panel xfce4-panel
    _e2e_wait_desktop xfce4-panel 30 _e2e_workarea_bottom_kept_by_dock
}

# A dock window reserves a strip at the bottom and the work area leaves it out.
_e2e_workarea_bottom_kept_by_dock() {
    E2E_PANEL=bottom _e2e_panel_ready
}
# The window manager whose check window bears a name matching the extended regex,
# whether or not it publishes a work area yet (KWin and mutter do once a panel
# reserves an edge).
_e2e_wm_check_named() {
    local w
    w=$(e2e_prop root _NET_SUPPORTING_WM_CHECK | awk '{print $NF}') || return 1
    [[ $w == 0x* ]] || return 1
    [[ $(e2e_prop "$w" _NET_WM_NAME) =~ $1 ]]
}

# KDE Plasma: its window manager without compositing and its shell with the
# panel along the bottom, software-rendered, on a session bus of their own (the
# activity manager, which the session would start, first).
_e2e_start_kwin() {
    local bus=$E2E_TMP/runtime/bus
    _e2e_run_desktop dbus dbus-daemon --session --nofork --address="unix:path=$bus"
    _e2e_wait_desktop dbus 30 test -S "$bus"
    local plasma=(env DBUS_SESSION_BUS_ADDRESS="unix:path=$bus" KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb
        QT_QUICK_BACKEND=software LIBGL_ALWAYS_SOFTWARE=1)
    _e2e_run_desktop kwin "${plasma[@]}" kwin_x11
    _e2e_wait_desktop kwin 60 _e2e_wm_check_named '^"KWin"$'
    [[ $1 == none ]] && return 0
    _e2e_run_desktop kactivitymanagerd "${plasma[@]}" /usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd
    _e2e_run_desktop plasmashell "${plasma[@]}" plasmashell
    _e2e_wait_desktop plasmashell 90 _e2e_panel_ready
}

# mutter on its own as an X11 window manager (GNOME's, here without its shell), on a
# session bus of its own, with tint2 as its panel, or none.
_e2e_start_mutter() {
    e2e_session_bus
    _e2e_run_desktop mutter mutter --x11 --replace --sm-disable
    if [[ $1 == none ]]; then
        _e2e_wait_desktop mutter 60 eval '_e2e_wm_named "^\"Mutter\"$" && _e2e_workarea_bottom_kept'
        return 0
    fi
    _e2e_wait_desktop mutter 60 _e2e_wm_check_named '^"Mutter"$'
    _e2e_start_panel "$1"
}

# twm with its default configuration, which has the user place a window that
# names no position of its own; no panel. It publishes nothing: it is up once it
# redirects the root window's children.
_e2e_start_twm() {
    _e2e_run_desktop twm twm
    _e2e_wait_desktop twm 30 _e2e_redirected
}
_e2e_redirected() { LC_ALL=C xwininfo -root -events | grep -q SubstructureRedirect; }

