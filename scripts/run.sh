#!/usr/bin/env bash
# Installs what is missing, builds Spacelet for this Linux desktop and runs it in the
# current directory's drive. Arguments are passed on (e.g. /u for the used view).
#
# On a machine without a display (a server, CI) it starts a virtual screen with a
# window manager and a panel, shows the program there and saves a screenshot as a PNG.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

bash "$here/scripts/install-deps.sh" run
cd "$here"
cmake --preset app >/dev/null
cmake --build --preset app >/dev/null
cd - >/dev/null
program=$here/build/app/src/platform/gtk/spacelet

# A Wayland session, or an X display that answers: the program picks its own way.
if [[ -n ${WAYLAND_DISPLAY:-} ]] || { [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; }; then
  exec "$program" "$@"
fi

# No display: a virtual 800 x 600 desktop with openbox and a tint2 panel at the bottom.
shot=${SPACELET_SCREENSHOT:-$here/build/spacelet-screenshot.png}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=
for n in $(seq 90 120); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=:$n; break; fi
done
[[ -n $display ]] || { echo "run.sh: no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 800x600x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
tint2 >"$work/tint2.log" 2>&1 &
pids+=($!)
# Wait until the panel has reserved its edge of the screen.
for _ in $(seq 100); do
  xprop -root _NET_WORKAREA 2>/dev/null | grep -qv ' 600$' && xprop -root _NET_WORKAREA | grep -q '=' && break
  sleep 0.1
done

echo "No display found: showing Spacelet on a virtual screen ($display)."
"$program" "$@" &
app=$!
sleep 2.5
mkdir -p "$(dirname "$shot")"
/usr/bin/import -window root "$shot"
echo "Screenshot saved to $shot"
status=0
wait "$app" || status=$?
echo "Spacelet exited with code $status."
exit "$status"
