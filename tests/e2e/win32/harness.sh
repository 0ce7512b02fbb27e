# shellcheck shell=bash
# End-to-end harness for the Windows build under Wine, sourced by test scripts.
#
# Debian packages: wine wine32 (i386 architecture) xvfb g++-mingw-w64-i686-posix
# imagemagick (only for looking at screen captures).
#
# One Xvfb for the whole run; one fresh 32-bit Wine prefix per case, copied
# from a template made once per run (wineboot takes >10 s, a copy <1 s).
# Every process in a prefix joins the virtual desktop named "shell" through
# the prefix's registry, so the program and the driver share that desktop
# (with its taskbar) and each is started as a plain `wine X.exe`, which
# returns the program's own exit code.
#
# Typical case:
#   source harness.sh; e2e_init
#   e2e_build "$E2E_DIR/driver.cpp" ...     (or e2e_build_driver)
#   e2e_case NAME [WINVER]                  fresh prefix, D: mapped to an empty folder
#   e2e_start PROG.exe; hwnd=$(drv wait-window CLASS "Disk Space" 15000)
#   drv info "$hwnd"; e2e_wait_exit 20; e2e_check "exit 0" test "$E2E_RC" = 0
#   e2e_case_end
#   e2e_summary

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_WIDTH=800
E2E_HEIGHT=600
E2E_PASSED=0
E2E_FAILED=0
E2E_PREFIXES=()
E2E_XVFB_PID=
E2E_PID=
E2E_RC=

e2e_log() { printf '%s\n' "$*" >&2; }
e2e_die() { printf 'e2e: %s\n' "$*" >&2; exit 2; }
e2e_ms() { echo $(( $(date +%s%N) / 1000000 )); }

e2e_need() {
    local t
    for t in wine wineserver Xvfb i686-w64-mingw32-g++; do
        command -v "$t" >/dev/null || e2e_die "missing $t (Debian: wine wine32 xvfb g++-mingw-w64-i686-posix)"
    done
}

# Sets up the run: temp dir, Xvfb, cleanup on exit. E2E_KEEP=1 keeps the temp dir.
e2e_init() {
    e2e_need
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/spacelet-e2e.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
    # No Mono/Gecko install dialogs; nothing of ours needs them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset WINESERVER WINELOADER
    e2e_start_x
}

e2e_cleanup() {
    local p
    for p in "${E2E_PREFIXES[@]}"; do
        [ -d "$p" ] && WINEPREFIX=$p wineserver -k >/dev/null 2>&1
    done
    for p in "${E2E_PREFIXES[@]}"; do
        [ -d "$p" ] && WINEPREFIX=$p wineserver -w >/dev/null 2>&1
    done
    if [ -n "$E2E_XVFB_PID" ]; then
        kill "$E2E_XVFB_PID" 2>/dev/null
        wait "$E2E_XVFB_PID" 2>/dev/null
    fi
    if [ -n "$E2E_TMP" ] && [ -d "$E2E_TMP" ]; then
        if [ "${E2E_KEEP:-0}" = 1 ]; then e2e_log "kept $E2E_TMP"; else rm -rf "$E2E_TMP"; fi
    fi
}

# First free display in :50-:69; Xvfb itself refuses a taken one, so a race
# with another run just moves on to the next number.
e2e_start_x() {
    local n i
    for n in $(seq 50 69); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "${E2E_WIDTH}x${E2E_HEIGHT}x24" -nolisten tcp -noreset \
            >"$E2E_TMP/xvfb-$n.log" 2>&1 &
        E2E_XVFB_PID=$!
        for i in $(seq 100); do
            [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null && {
                export DISPLAY=":$n"
                return 0
            }
            kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
        kill "$E2E_XVFB_PID" 2>/dev/null
        wait "$E2E_XVFB_PID" 2>/dev/null
        E2E_XVFB_PID=
    done
    e2e_die "no free X display in :50-:69"
}

# e2e_build SRC OUT [extra g++ args...]: cross-compile one file, statically.
e2e_build() {
    local src=$1 out=$2
    shift 2
    i686-w64-mingw32-g++ -std=c++20 -O1 -Wall -Wextra -static -o "$out" "$src" "$@" ||
        e2e_die "build of $src failed"
}

# driver.exe and its e2ehook.dll into $E2E_TMP/bin.
e2e_build_driver() {
    mkdir -p "$E2E_TMP/bin"
    e2e_build "$E2E_DIR/driver.cpp" "$E2E_TMP/bin/driver.exe" -lgdi32 -lpsapi -lshell32
    e2e_build "$E2E_DIR/driver.cpp" "$E2E_TMP/bin/e2ehook.dll" -shared -DE2E_HOOK_DLL -Wl,--kill-at
}

# Unix path -> Windows path through Z: (which Wine maps to /).
e2e_winpath() {
    local p
    p=$(realpath -m "$1")
    printf 'Z:%s\n' "${p//\//\\}"
}

# Template prefix for a Windows version ("" = Wine's default, win7 for a
# 32-bit prefix in Wine 8). Made once per run, then copied per case.
e2e_template() {
    local ver=${1:-default} base="$E2E_TMP/template-base" t
    if [ ! -d "$base" ]; then
        local t0
        t0=$(e2e_ms)
        E2E_PREFIXES+=("$base")
        WINEPREFIX=$base wineboot -i >/dev/null 2>&1 || e2e_die "wineboot failed"
        # Wine 8.0 as packaged in Debian looks for its own fonts (Tahoma,
        # Marlett for the caption buttons) under a path it cannot resolve, so
        # they would be missing; the Windows font folder is always read.
        cp /usr/share/wine/fonts/* "$base/drive_c/windows/Fonts/" 2>/dev/null
        WINEPREFIX=$base wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
        WINEPREFIX=$base wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell \
            /d "${E2E_WIDTH}x${E2E_HEIGHT}" /f >/dev/null 2>&1
        WINEPREFIX=$base wineserver -w
        rm -f "$base/dosdevices/d:"
        E2E_TEMPLATE_MS=$(( $(e2e_ms) - t0 ))
        e2e_log "template prefix made in ${E2E_TEMPLATE_MS} ms"
    fi
    if [ "$ver" = default ]; then
        E2E_TEMPLATE=$base
        return
    fi
    t="$E2E_TMP/template-$ver"
    if [ ! -d "$t" ]; then
        cp -a "$base" "$t"
        E2E_PREFIXES+=("$t")
        WINEPREFIX=$t wine winecfg -v "$ver" >/dev/null 2>&1 || e2e_die "winecfg -v $ver failed"
        WINEPREFIX=$t wineserver -w
    fi
    E2E_TEMPLATE=$t
}

# e2e_case NAME [WINVER]: fresh prefix (exported as WINEPREFIX) with D: mapped
# to an empty folder $E2E_DDIR; another folder can be mapped with e2e_map_d.
e2e_case() {
    local name=$1 ver=${2:-}
    E2E_CASE=$name
    E2E_CASE_DIR="$E2E_TMP/case-$name"
    E2E_CASE_T0=$(e2e_ms)
    [ -e "$E2E_CASE_DIR" ] && e2e_die "case $name used twice"
    e2e_template "$ver"
    mkdir -p "$E2E_CASE_DIR/d"
    local t0
    t0=$(e2e_ms)
    cp -a "$E2E_TEMPLATE" "$E2E_CASE_DIR/prefix"
    e2e_log "    prefix copied in $(( $(e2e_ms) - t0 )) ms"
    export WINEPREFIX="$E2E_CASE_DIR/prefix"
    E2E_PREFIXES+=("$WINEPREFIX")
    e2e_map_d "$E2E_CASE_DIR/d"
    e2e_log "--- case $name${ver:+ ($ver)}"
}

# e2e_map_d FOLDER: D: is FOLDER; programs started by e2e_start run in D:\.
e2e_map_d() {
    [ -d "$1" ] || e2e_die "no folder $1"
    E2E_DDIR=$(realpath "$1")
    ln -sfn "$E2E_DDIR" "$WINEPREFIX/dosdevices/d:"
}

# e2e_start PROG.exe [ARGS...]: run it in the background in D:\ (Wine picks
# the drive whose folder holds the Unix working directory). E2E_PID is the
# wine process, whose exit status is the program's.
e2e_start() {
    local exe=$1
    shift
    E2E_START_MS=$(e2e_ms)
    (cd "$E2E_DDIR" && exec wine "$exe" "$@" >"$E2E_CASE_DIR/prog.out" 2>"$E2E_CASE_DIR/prog.err") &
    E2E_PID=$!
    E2E_RC=
}

# e2e_wait_exit SECONDS: E2E_RC = exit status, or 124 if it had to be killed.
e2e_wait_exit() {
    local limit=$(( $(e2e_ms) + ${1:-30} * 1000 ))
    while kill -0 "$E2E_PID" 2>/dev/null; do
        if [ "$(e2e_ms)" -ge "$limit" ]; then
            kill "$E2E_PID" 2>/dev/null
            wait "$E2E_PID" 2>/dev/null
            E2E_RC=124
            return 1
        fi
        sleep 0.05
    done
    wait "$E2E_PID"
    E2E_RC=$?
}

# drv SUBCOMMAND ARGS...: run the driver in the current prefix (so in the
# same desktop as the program). Output on stdout, status as the driver's.
drv() {
    (cd "$E2E_TMP" && exec wine "$E2E_TMP/bin/driver.exe" "$@")
}

# kv KEY: the value of the first KEY=... line on stdin.
kv() { sed -n "s/^$1=//p" | head -n 1; }

# e2e_rect_field RECT N: Nth (1-4: left top right bottom) number of "l,t,r,b".
e2e_rect_field() { cut -d, -f"$2" <<<"$1"; }

e2e_pass() { E2E_PASSED=$((E2E_PASSED + 1)); e2e_log "PASS ${E2E_CASE:+$E2E_CASE: }$1"; }
e2e_fail() { E2E_FAILED=$((E2E_FAILED + 1)); e2e_log "FAIL ${E2E_CASE:+$E2E_CASE: }$1${2:+ -- $2}"; }

# e2e_check NAME COMMAND...: pass if COMMAND succeeds.
e2e_check() {
    local name=$1
    shift
    if "$@" >/dev/null; then e2e_pass "$name"; else e2e_fail "$name" "$*"; fi
}

# e2e_eq NAME EXPECTED ACTUAL
e2e_eq() {
    if [ "$2" = "$3" ]; then e2e_pass "$1"; else e2e_fail "$1" "expected '$2', got '$3'"; fi
}

# Stops everything of the current case; its files stay until the run ends.
e2e_case_end() {
    if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
        kill "$E2E_PID" 2>/dev/null
        wait "$E2E_PID" 2>/dev/null
    fi
    E2E_PID=
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    e2e_log "    case took $(( $(e2e_ms) - E2E_CASE_T0 )) ms"
    E2E_CASE=
}

e2e_summary() {
    printf '%d passed, %d failed\n' "$E2E_PASSED" "$E2E_FAILED"
    [ "$E2E_FAILED" -eq 0 ]
}
