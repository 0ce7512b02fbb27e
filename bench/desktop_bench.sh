#!/usr/bin/env bash
# Start-up and run cost of the Linux program against a minimal GTK3 window and
# zenity: time from start to the window being mapped, CPU time of a whole five-second
# run, and peak memory. Medians of RUNS runs each, on a virtual screen with openbox.
# Usage: desktop_bench.sh PATH/TO/spacelet [RUNS]
set -euo pipefail
spacelet=$(realpath "$1")
runs=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

gcc -O2 -o "$work/launch_measure" "$here/launch_measure.c" -lX11
gcc -O2 -o "$work/minimal_gtk" "$here/minimal_gtk.c" $(pkg-config --cflags --libs gtk+-3.0)

display=
for n in $(seq 121 150); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 800x600x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
# The same quiet environment for every program: no session bus, no accessibility.
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS=disabled:

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

measure() {
  local name=$1
  shift
  : >"$work/$name.dat"
  # One warm-up run so that every program starts from a warm file cache.
  "$work/launch_measure" "$@" >/dev/null
  for _ in $(seq "$runs"); do
    "$work/launch_measure" "$@" >>"$work/$name.dat"
  done
  local map cpu rss
  map=$(cut -d' ' -f1 "$work/$name.dat" | median)
  cpu=$(cut -d' ' -f2 "$work/$name.dat" | median)
  rss=$(cut -d' ' -f3 "$work/$name.dat" | median)
  printf '%-12s map %8.1f ms   cpu %8.1f ms   peak %8d KiB\n' "$name" "$map" "$cpu" "$rss"
  echo "$name $map $cpu $rss" >>"$work/summary"
}

cd "$work"
measure spacelet "$spacelet"
measure minimal_gtk "$work/minimal_gtk"
measure zenity zenity --info --timeout=5 --text=Spacelet

awk '
  {map[$1]=$2; cpu[$1]=$3; rss[$1]=$4}
  END {
    printf "\nspacelet / minimal GTK3: map %.2f, cpu %.2f, memory %.2f (target at most 1.15 each)\n",
      map["spacelet"]/map["minimal_gtk"], cpu["spacelet"]/cpu["minimal_gtk"], rss["spacelet"]/rss["minimal_gtk"]
    printf "spacelet / zenity: map %.2f (target under 0.6)\n", map["spacelet"]/map["zenity"]
  }' "$work/summary"
