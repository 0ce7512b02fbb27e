#!/usr/bin/env bash
# Start-up and whole-run cost of the Linux program beside its peer, a minimal GTK3
# window that places itself (minimal_gtk.c): the time from exec to the window being
# mapped, and the CPU time of a whole five-second run. Each desktop is a virtual
# 800x600 screen with a tint2 panel at the bottom:
#   openbox-0, openbox-100, openbox-1000   openbox with 0, 100 or 1000 extra top-level
#                                          windows (the panel lookup reads every client)
#   fluxbox-0                              fluxbox, whose frame extents come late
# A round runs both programs once, one after the other, and the order alternates from
# round to round. The figures are the medians of each program's runs and the median of
# the rounds' paired ratios (Spacelet / peer) with their quartiles and range.
#
# Usage: desktop_bench.sh PATH/TO/spacelet [ROUNDS]
#   ROUNDS   rounds per desktop (default 15)
#   DESKTOPS the desktops to run (default all four, as above)
#   JOBS     how many desktops run at once (default 1; more is quicker on a machine
#            with cores to spare, and both programs of a pair still share conditions)
#   PEER     the program to pair with (default the minimal GTK3 window): another
#            build of Spacelet compares two builds, such as one without a start-up
#            measure against one with it
#   MEASURE  time (default), or instructions: each run under callgrind, counting the
#            user-mode instructions of the program and of every process it starts. A
#            run's CPU time varies by a fifth on a shared machine and a count by well
#            under a percent, so three rounds tell 5 % apart; the kernel's share, which
#            the count leaves out, only the time shows. GL is off for both programs in
#            this mode: under valgrind GTK loads the GL driver, which it does not
#            otherwise.
set -euo pipefail
spacelet=$(realpath "$1")
rounds=${2:-15}
measure=${MEASURE:-time}
case $measure in
time | instructions) ;;
*) echo "desktop_bench: MEASURE is time or instructions" >&2; exit 2 ;;
esac
desktops=${DESKTOPS:-openbox-0 openbox-100 openbox-1000 fluxbox-0}
jobs=${JOBS:-1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() {
  # Each desktop's processes are in its own process group, led by its subshell.
  for f in "$work"/*.pids; do
    [[ -e $f ]] || continue
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$f"
  done
  rm -rf "$work"
}
trap cleanup EXIT

gcc -O2 -o "$work/launch_measure" "$here/launch_measure.c" -lX11
gcc -O2 -o "$work/many_windows" "$here/many_windows.c" -lX11
gcc -O2 -o "$work/minimal_gtk" "$here/minimal_gtk.c" $(pkg-config --cflags --libs gtk+-3.0)
peer=$(realpath "${PEER:-$work/minimal_gtk}")

# The same quiet environment for both programs: no session bus, no accessibility.
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS=disabled:

# Waits (at most TENTHS tenths of a second) until COMMAND succeeds.
await_for() {
  local tenths=$1 i
  shift
  for i in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "desktop_bench: gave up waiting for: $*" >&2
  return 1
}
await() { await_for 200 "$@"; }
# grep reads to the end: with -q it would stop at the match, and the listing, cut
# off, would fail the pipe (pipefail) whenever the tree is longer than one write.
panel_up() { xwininfo -root -tree | grep '"tint2"' >/dev/null; }
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK | grep 'window id' >/dev/null; }

# One run of PROGRAM: "map_ms cpu_ms rss_kib status" (time), or "-1 instructions 0
# status" (instructions; no start-up time).
measure_run() {
  if [[ $measure == time ]]; then
    "$work/launch_measure" "$1"
    return
  fi
  local out=$work/callgrind.$BASHPID status=0
  rm -f "$out".*
  GDK_GL=disable valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out.%p" \
    "$1" >/dev/null 2>&1 || status=$?
  echo "-1 $(cat "$out".* | awk '/^summary:/ { n += $2 } END { print n + 0 }') 0 $status"
}

# Runs ROUNDS rounds on one desktop; writes "round program map_ms cpu_ms rss_kib" lines
# to $work/NAME.dat.
bench_desktop() {
  local name=$1 wm=${1%-*} extra=${1##*-}
  local pids=$work/$name.pids
  : >"$pids"
  local fd_file=$work/$name.display
  Xvfb -displayfd 3 -screen 0 800x600x24 -dpi 96 -nolisten tcp -noreset 3>"$fd_file" >/dev/null 2>&1 &
  echo $! >>"$pids"
  await test -s "$fd_file"
  export DISPLAY=:$(head -n1 "$fd_file")
  await xdpyinfo
  case $wm in
  openbox) openbox --sm-disable >/dev/null 2>&1 & ;;
  fluxbox)
    # A home of its own, where fluxbox keeps its settings, with its toolbar off:
    # tint2 is the panel.
    export HOME=$work/home-$name
    mkdir -p "$HOME/.fluxbox"
    echo 'session.screen0.toolbar.visible: false' >"$HOME/.fluxbox/init"
    fluxbox >/dev/null 2>&1 &
    ;;
  *) echo "desktop_bench: unknown desktop $name" >&2; return 1 ;;
  esac
  echo $! >>"$pids"
  await wm_up
  tint2 >/dev/null 2>&1 &
  echo $! >>"$pids"
  await panel_up
  if [[ $extra -gt 0 ]]; then
    # The windows stay while the pipe to it stays open.
    exec {keep}> >("$work/many_windows" "$extra" 120 >"$work/$name.many")
    echo $! >>"$pids"
    await_for 1500 grep -q ready "$work/$name.many"
  fi

  local -a programs=("$spacelet" "$peer") labels=(spacelet peer)
  # One warm-up run of each, so that both start from a warm file cache.
  measure_run "${programs[0]}" >/dev/null
  measure_run "${programs[1]}" >/dev/null
  local r i k
  for ((r = 1; r <= rounds; r++)); do
    for k in 0 1; do
      i=$(((r + k) % 2))
      echo "$r ${labels[i]} $(measure_run "${programs[i]}")" >>"$work/$name.dat"
    done
  done
  [[ -z ${keep:-} ]] || exec {keep}>&-
  while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$pids"
}

summarise() {
  local name=$1
  awk -v name="$name" -v instructions="$([[ $measure == instructions ]] && echo 1 || echo 0)" '
    function sort(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    }
    function q(a, n, p,   x, lo) { x = 1 + (n - 1) * p; lo = int(x); return lo >= n ? a[n] : a[lo] + (x - lo) * (a[lo + 1] - a[lo]) }
    # $1 round, $2 program, $3 map, $4 cpu, $5 rss, $6 exit status
    $6 != 0 || (!instructions && $3 < 0) { bad[$1] = 1; next }
    { map[$1, $2] = $3; cpu[$1, $2] = $4 }
    END {
      n = 0
      for (key in map) {
        split(key, part, SUBSEP); r = part[1]
        if (part[2] != "spacelet" || bad[r] || !((r, "peer") in map)) continue
        n++
        sm[n] = map[r, "spacelet"]; pm[n] = map[r, "peer"]; rm[n] = pm[n] ? sm[n] / pm[n] : 0
        sc[n] = cpu[r, "spacelet"]; pc[n] = cpu[r, "peer"]; rc[n] = sc[n] / pc[n]
      }
      if (n == 0) { printf "%-13s no complete rounds\n", name; exit }
      sort(sm, n); sort(pm, n); sort(rm, n); sort(sc, n); sort(pc, n); sort(rc, n)
      if (instructions) {
        printf "%-13s instructions %7.1f / %7.1f M  ratio %.3f (range %.3f-%.3f)   %d rounds\n", \
          name, q(sc, n, .5) / 1e6, q(pc, n, .5) / 1e6, q(rc, n, .5), rc[1], rc[n], n
        exit
      }
      printf "%-13s map %6.1f / %6.1f ms  ratio %.3f (quartiles %.3f-%.3f, range %.2f-%.2f)   ", \
        name, q(sm, n, .5), q(pm, n, .5), q(rm, n, .5), q(rm, n, .25), q(rm, n, .75), rm[1], rm[n]
      printf "cpu %6.1f / %6.1f ms  ratio %.3f (quartiles %.3f-%.3f, range %.2f-%.2f)   %d rounds\n", \
        q(sc, n, .5), q(pc, n, .5), q(rc, n, .5), q(rc, n, .25), q(rc, n, .75), rc[1], rc[n], n
    }' "$work/$name.dat"
}

running=0
for name in $desktops; do
  (bench_desktop "$name") &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

if [[ -n ${PEER:-} ]]; then
  echo "$spacelet / $peer; medians, paired ratios"
else
  echo "Spacelet / minimal GTK3 window that places itself; medians, paired ratios (target at most 1.05)"
fi
for name in $desktops; do
  summarise "$name"
done
