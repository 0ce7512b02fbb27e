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
# How long each part of the desktop may take to come up (a cold machine is slow).
limit=${SPACELET_DESKTOP_TIMEOUT:-60}
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# fail WHAT LOG: the desktop did not come up; says so, shows the log, exit status 1.
fail() {
  echo "run.sh: $1 (waited up to $limit s)." >&2
  [[ -s ${2:-} ]] && sed 's/^/  | /' "$2" >&2
  exit 1
}

# until_seen SECONDS PATTERN CMD...: reads what CMD prints (an `xprop -spy`, which
# prints a window's properties again whenever one changes; all of them, as one not
# yet named on the server could not be followed by name) until a line matches the extended regex
# PATTERN (and, given a last word naming a function, that function accepts the line)
# or SECONDS pass.
until_seen() {
  local seconds=$1 pattern=$2 line found=1 fd spy accept=
  shift 2
  if declare -F -- "${*: -1}" >/dev/null; then accept=${*: -1}; set -- "${@:1:$#-1}"; fi
  exec {fd}< <(exec timeout "$seconds" "$@" 2>/dev/null)
  spy=$!
  while IFS= read -r -u "$fd" line; do
    if [[ $line =~ $pattern ]] && { [[ -z $accept ]] || "$accept" "$line"; }; then found=0; break; fi
  done
  kill "$spy" 2>/dev/null || true
  exec {fd}<&-
  return "$found"
}

# Xvfb picks a free display itself and writes its number once it takes clients.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 800x600x24 -dpi 96 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
pids+=($!)
number=
read -r -t "$limit" number <"$work/displayfd" || true
[[ $number =~ ^[0-9]+$ ]] || fail "the virtual screen (Xvfb) did not start" "$work/xvfb.log"
export DISPLAY=:$number

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager is running once it names its check window on the root.
until_seen "$limit" '^_NET_SUPPORTING_WM_CHECK\(WINDOW\): window id # 0x' xprop -root -spy ||
  fail "the window manager (openbox) did not start" "$work/openbox.log"

tint2 >"$work/tint2.log" 2>&1 &
pids+=($!)
# The panel has reserved its edge once the work area ends above the screen's bottom.
until_seen "$limit" '^_NET_WORKAREA\(CARDINAL\) = 0, 0, 800, (5[0-9][0-9]|[1-4]?[0-9]?[0-9])(,|$)' xprop -root -spy ||
  fail "the panel (tint2) did not reserve its edge of the screen" "$work/tint2.log"

echo "No display found: showing Spacelet on a virtual screen ($DISPLAY)."
"$program" "$@" 2>"$work/spacelet.log" &
app=$!
pids+=("$app")
# The window: the window manager's client of class "spacelet". It shows and paints
# before its first second is counted, so the screenshot waits for "(4 Seconds)".
spacelet_window() {
  local w
  for w in $(grep -o '0x[0-9a-f]*' <<<"$1"); do
    if xprop -id "$w" WM_CLASS 2>/dev/null | grep -q '"spacelet"'; then window=$w; return 0; fi
  done
  return 1
}
window=
until_seen "$limit" '^_NET_CLIENT_LIST\(WINDOW\): window id # .*' xprop -root -spy spacelet_window ||
  fail "Spacelet's window did not appear" "$work/spacelet.log"
until_seen "$limit" '^_NET_WM_NAME\(UTF8_STRING\) = ".* \(4 Seconds\)"$' xprop -id "$window" -spy ||
  fail "Spacelet's window did not count down" "$work/spacelet.log"
mkdir -p "$(dirname "$shot")"
/usr/bin/import -window root "$shot"
echo "Screenshot saved to $shot"
status=0
wait "$app" || status=$?
cat "$work/spacelet.log" >&2
echo "Spacelet exited with code $status."
exit "$status"
