#!/usr/bin/env bash
# Start-up of the Windows program under Wine beside its peer, a minimal Win32 window
# (minimal_win32.c: a tool window with a static text and a five-second timer): the
# time from CreateProcess to the window being visible, in Wine's virtual desktop with
# its taskbar on a virtual 800x600 screen. A round runs both programs once, one after
# the other, and the order alternates from round to round (wine_launch.c). The figures
# are the medians of each program's runs and the median of the rounds' paired ratios
# (Spacelet / peer) with their quartiles and range.
#
# Usage: wine_bench.sh PATH/TO/Spacelet.exe [ROUNDS]
#   ROUNDS   rounds (default 24)
# Needs wine, wine32, Xvfb and the MinGW-w64 cross compiler (the win32 preset's).
set -euo pipefail
spacelet=$(realpath "$1")
rounds=${2:-24}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=""
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

i686-w64-mingw32-gcc -O2 -municode -o "$work/wine_launch.exe" "$here/wine_launch.c"
i686-w64-mingw32-gcc -O2 -mwindows -o "$work/minimal_win32.exe" "$here/minimal_win32.c"
cp "$spacelet" "$work/Spacelet.exe"

export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
Xvfb -displayfd 3 -screen 0 800x600x24 -dpi 96 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")
wineboot -i >/dev/null 2>&1
# Debian's Wine 8 does not find the fonts of fonts-wine by itself.
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# The programs measure the drive of this folder.
mkdir -p "$work/drive"
(cd "$work/drive" && wine explorer /desktop=shell,800x600 "$(winpath "$work/wine_launch.exe")" "$rounds" \
  "$(winpath "$work/runs.txt")" "$(winpath "$work/Spacelet.exe")" "$(winpath "$work/minimal_win32.exe")" \
  >/dev/null 2>&1)

echo "Spacelet.exe / minimal Win32 window under Wine, launch to visible; medians, paired ratios (target at most 1.3)"
awk '
  function sort(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
  }
  function q(a, n, p,   x, lo) { x = 1 + (n - 1) * p; lo = int(x); return lo >= n ? a[n] : a[lo] + (x - lo) * (a[lo + 1] - a[lo]) }
  $3 < 0 { bad[$1] = 1; next }
  { ms[$1, $2] = $3; if ($1 > last) last = $1 }
  END {
    n = 0
    for (r = 1; r <= last; r++) {
      if (bad[r] || !((r, "a") in ms) || !((r, "b") in ms)) continue
      n++; s[n] = ms[r, "a"]; p[n] = ms[r, "b"]; ratio[n] = s[n] / p[n]
    }
    if (n == 0) { print "no complete rounds"; exit 1 }
    sort(s, n); sort(p, n); sort(ratio, n)
    printf "visible %6.1f / %6.1f ms  ratio %.3f (quartiles %.3f-%.3f, range %.2f-%.2f)   %d rounds\n", \
      q(s, n, .5), q(p, n, .5), q(ratio, n, .5), q(ratio, n, .25), q(ratio, n, .75), ratio[1], ratio[n], n
  }' "$work/runs.txt"
