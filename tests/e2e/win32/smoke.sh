#!/usr/bin/env bash
# Proves the Wine harness on the stand-in program (dummy.cpp): captions,
# exit code, placement on the taskbar, screen capture, system menu, the Close
# button, the About box, and what GetVersionExA says per Windows version.
# Usage: smoke.sh [PROGRAM.exe]   (default: the stand-in, built here)
set -u
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

run_t0=$(e2e_ms)
e2e_init
e2e_build_driver
PROG=${1:-}
if [ -z "$PROG" ]; then
    e2e_build "$E2E_DIR/dummy.cpp" "$E2E_TMP/bin/dummy.exe" -mwindows -lgdi32
    PROG="$E2E_TMP/bin/dummy.exe"
fi
CAPTION_RE='^Disk Space Available: ([0-9]+)MB / ([0-9]+)MB'

# Starts the program in a fresh case and waits for its window: sets HWND.
start_program() {
    e2e_case "$@"
    e2e_start "$PROG"
    HWND=$(drv wait-window - "Disk Space Available:" 20000)
    if [ -n "$HWND" ]; then
        e2e_pass "window visible"
        e2e_log "    program start to window visible: $(( $(e2e_ms) - E2E_START_MS )) ms"
    else
        e2e_fail "window visible" "no window within 20 s"
    fi
}

# --- countdown, placement, capture, system menu --------------------------------
start_program countdown
if [ -n "$HWND" ]; then
    # Watch from the first moment, alongside the other checks.
    drv watch-captions "$HWND" 15000 >"$E2E_CASE_DIR/captions" &
    watch_pid=$!

    info=$(drv info "$HWND")
    tray=$(drv taskbar)
    printf '%s\n' "$info" >"$E2E_CASE_DIR/info"
    printf '%s\n' "$tray" >"$E2E_CASE_DIR/taskbar"
    e2e_eq "driver shares the desktop" shell "$(kv desktop <<<"$tray")"
    e2e_eq "client area" 459x41 "$(kv client_size <<<"$info")"
    e2e_eq "tool window" 1 "$(kv toolwindow <<<"$info")"

    wr=$(kv window_rect <<<"$info")
    tr=$(kv tray_any_title_rect <<<"$tray")
    e2e_eq "taskbar visible" 1 "$(kv tray_any_title_visible <<<"$tray")"
    e2e_eq "window bottom on taskbar top" "$(e2e_rect_field "$tr" 2)" "$(e2e_rect_field "$wr" 4)"
    left=$(e2e_rect_field "$wr" 1)
    right=$(e2e_rect_field "$wr" 3)
    e2e_check "window inside the screen width" test "$left" -ge 0 -a "$right" -le "$E2E_WIDTH"

    shot="$E2E_CASE_DIR/window.bmp"
    w=$(( right - left ))
    h=$(( $(e2e_rect_field "$wr" 4) - $(e2e_rect_field "$wr" 2) ))
    drv capture "$left" "$(e2e_rect_field "$wr" 2)" "$w" "$h" "$(e2e_winpath "$shot")" >/dev/null
    e2e_eq "capture size" "${w}x${h}" "$(identify -format '%wx%h' "$shot" 2>/dev/null)"
    colors=$(identify -format '%k' "$shot" 2>/dev/null)
    e2e_check "capture shows drawing ($colors colours)" test "${colors:-0}" -gt 4
    # Stand-in draws the free part of the bar in pure blue from client x=4.
    origin=$(kv client_origin <<<"$info")
    px=$(drv pixel $(( ${origin%,*} + 6 )) $(( ${origin#*,} + 20 )) | kv rgb)
    e2e_eq "bar colour on screen" 0000C0 "$px"

    menu=$(drv sysmenu "$HWND")
    printf '%s\n' "$menu" >"$E2E_CASE_DIR/sysmenu"
    e2e_check "system menu has item 1025" grep -q '^item=.* id=1025 ' <<<"$menu"

    e2e_wait_exit 20
    e2e_eq "exit code" 0 "$E2E_RC"
    wait "$watch_pid"

    # Distinct non-empty captions in order (the title reads empty while the
    # window is being destroyed).
    mapfile -t seen < <(sed -n 's/^t=[0-9]* caption=\(..*\)$/\1/p' "$E2E_CASE_DIR/captions")
    mapfile -t times < <(sed -n 's/^t=\([0-9]*\) caption=..*$/\1/p' "$E2E_CASE_DIR/captions")
    got=$(printf '%s\n' "${seen[@]}" | sed -E "s|$CAPTION_RE|X|")
    want=$(printf 'X (%d Seconds)\n' 5 4 3 2 1; echo X)
    e2e_eq "caption sequence" "$want" "$got"
    e2e_check "window gone after the last caption" grep -q ' gone$' "$E2E_CASE_DIR/captions"
    # Steps between changes; the first caption was up before watching began.
    steady=1
    for i in 2 3 4 5; do
        d=$(( ${times[i]:-0} - ${times[i-1]:-0} ))
        [ "$d" -ge 700 ] && [ "$d" -le 1500 ] || steady=0
    done
    e2e_check "countdown steps about a second apart (${times[*]})" test "$steady" = 1

    # The numbers are D:'s, which is the case's folder.
    if [[ ${seen[0]:-} =~ $CAPTION_RE ]]; then
        read -r size avail < <(df -B1 --output=size,avail "$E2E_DDIR" | tail -n 1)
        e2e_eq "total MB is D:'s" $(( size / 1048576 )) "${BASH_REMATCH[2]}"
        diff=$(( avail / 1048576 - BASH_REMATCH[1] ))
        e2e_check "free MB is D:'s (off by $diff)" test "${diff#-}" -le 64
    else
        e2e_fail "caption has the sizes" "${seen[0]:-none}"
    fi
fi
e2e_case_end

# --- the Close button, clicked with the mouse ----------------------------------
start_program close-button
if [ -n "$HWND" ]; then
    btn=$(drv children "$HWND" | grep ' text=Close$' | head -n 1)
    r=$(sed 's/.* rect=\([^ ]*\) .*/\1/' <<<"$btn")
    if [ -n "$btn" ]; then
        x=$(( ($(e2e_rect_field "$r" 1) + $(e2e_rect_field "$r" 3)) / 2 ))
        y=$(( ($(e2e_rect_field "$r" 2) + $(e2e_rect_field "$r" 4)) / 2 ))
        drv click "$x" "$y" >/dev/null
        e2e_check "window gone soon after the click" drv wait-gone "$HWND" 2000
        e2e_wait_exit 10
        e2e_eq "exit code" 0 "$E2E_RC"
    else
        e2e_fail "Close button found"
    fi
fi
e2e_case_end

# --- the About box from system-menu item 1025 ----------------------------------
start_program about
if [ -n "$HWND" ]; then
    drv syscommand "$HWND" 1025 >/dev/null
    dlg=$(drv find-dialog About 5000)
    if [ -n "$dlg" ]; then
        e2e_pass "About box shown"
        e2e_eq "About box owned by the window" "$HWND" "$(drv info "$dlg" | kv owner)"
        e2e_check "About box has an OK button" grep -qx 'button=OK' < <(drv dialog-text "$dlg")
        drv foreground "$dlg" >/dev/null
        drv key enter >/dev/null
        e2e_check "Enter closes the About box" drv wait-gone "$dlg" 3000
    else
        e2e_fail "About box shown"
    fi
    e2e_wait_exit 20
    e2e_eq "exit code" 0 "$E2E_RC"
fi
e2e_case_end

# --- what a program without a manifest is told, per winecfg -v -----------------
while read -r ver want; do
    e2e_case "version-$ver" "$ver"
    e2e_eq "GetVersionExA under $ver" "$want" "$(drv taskbar | kv version | cut -d. -f1,2)"
    e2e_case_end
done <<'EOF'
winxp 5.1
win7 6.1
win10 6.2
EOF

e2e_log "whole run: $(( $(e2e_ms) - run_t0 )) ms"
e2e_summary
