#!/usr/bin/env bash
# End-to-end tests of Spacelet.exe under Wine: the real program in Wine's virtual
# desktop (with its taskbar), its current directory on D:, which is a volume of
# known size, watched and driven by driver.exe as a person would: reading the
# caption and the screen, clicking, double-clicking, dragging, pressing keys and
# choosing window-menu commands.
#
# Usage: run-e2e.sh SPACELET.exe DRIVER.exe E2EHOOK.dll PLANT.dll ACCPROBE.exe [CASE...]
# (no CASE: all of them; a CASE is a function name below without "case_").
# Reports as every end-to-end script does (../common/report.sh): a line per
# check and "N passed, N failed" last on stdout; status 1 on any failure.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

[ $# -ge 5 ] || e2e_die "usage: run-e2e.sh SPACELET.exe DRIVER.exe E2EHOOK.dll PLANT.dll ACCPROBE.exe [CASE...]"
SPACELET=$(realpath "$1")
PLANT=$(realpath "$4")
ACCPROBE=$(realpath "$5")
[ -f "$SPACELET" ] || e2e_die "no program $1"
[ -f "$PLANT" ] || e2e_die "no DLL $4"

# D: for most cases. 60 MiB with 37.5 MiB in use leaves 22.5 MiB free: a tie in
# the MB figures (22.5 is shown as 22, 37.5 as 38) and an exact half in the
# percentage (37.5 % free is shown as 37, and 63 % used).
VOL_TOTAL_KIB=61440
VOL_USED_KIB=38400

# ---- the figures the program should show -----------------------------------

# figures DIR: FIG_* for the volume DIR is on, from statfs, by the shared rules.
figures() {
    sp_expect "$1" free || e2e_die "cannot work out the figures of $1"
    FIG_TOTAL_KIB=$SP_TOTAL_KIB FIG_FREE_KIB=$SP_FREE_KIB FIG_USED_KIB=$SP_USED_KIB
    FIG_TOTAL_MB=$SP_TOTAL_MB FIG_FREE_MB=$SP_FREE_MB FIG_USED_MB=$SP_USED_MB
    FIG_FREE_PCT=$SP_FREE_PERCENT
    FIG_USED_PCT=$(( 100 - FIG_FREE_PCT ))
}

# caption_for VIEW COUNT: the caption for the current FIG_* (COUNT "" = final).
caption_for() {
    local base="Disk Space Available: ${FIG_FREE_MB}MB / ${FIG_TOTAL_MB}MB"
    [ "$1" = used ] && base="Disk Space Used: ${FIG_USED_MB}MB / ${FIG_TOTAL_MB}MB"
    sp_caption "$base" "${2:-}"
}

# ramp VIEW PERCENT: the gauge colour as RRGGBB.
ramp() { sp_hex "$(sp_ramp "$1" "$2")"; }

# ---- the program -------------------------------------------------------------

# watch_window WAIT_S: follows the program's window in CAPTIONS from the moment
# it shows (for at most WAIT_S) and returns once the driver is looking, so the
# program is started only then: a driver slow to start on a busy machine would
# otherwise miss a window that lives for five seconds. Status 1 if the driver
# was not looking within WAIT_S.
watch_window() {
    CAPTIONS="$E2E_CASE_DIR/captions"
    e2e_bg "$CAPTIONS" drv watch-window "Disk Space " $(( $1 * 1000 )) 60000
    e2e_wait_line "$1" "$CAPTIONS" '^tick=[0-9]+ watching$' "${E2E_CASE_PIDS[-1]}"
}

# start_prog NAME [ARGS]: a copy of the program named NAME in the case's own
# folder, started with the command line "PATH" ARGS in D:\; its caption is
# followed from the moment its window shows (CAPTIONS). Sets HWND, SHOWN_TICK,
# ORIGIN_X/Y (the client area's top-left on the screen). Fails the case's
# "window shown" check and returns 1 if no window shows.
start_prog() {
    local name=$1 args=${2:-}
    PROG_DIR="$E2E_CASE_DIR/bin"
    mkdir -p "$PROG_DIR"
    [ -f "$PROG_DIR/$name" ] || cp "$SPACELET" "$PROG_DIR/$name"
    if ! watch_window 30; then
        e2e_fail "window shown" "the driver was not watching within 30 s ($(cat "$E2E_CASE_DIR/bg.err" 2>/dev/null))"
        return 1
    fi
    e2e_launch "\"$(e2e_winpath "$PROG_DIR/$name")\"${args:+ $args}"
    e2e_wait_line 30 "$CAPTIONS" '^tick=[0-9]+ shown=' "$E2E_PID"
    HWND=$(sed -n 's/^tick=[0-9]* shown=//p' "$CAPTIONS")
    if [ -z "$HWND" ]; then
        e2e_fail "window shown" "no window titled 'Disk Space ...' within 30 s ($(cat "$E2E_RUN_OUT" 2>/dev/null))"
        return 1
    fi
    SHOWN_TICK=$(sed -n 's/^tick=\([0-9]*\) shown=.*/\1/p' "$CAPTIONS")
    INFO=$(drv info "$HWND")
    local o
    o=$(kv client_origin <<<"$INFO")
    ORIGIN_X=${o%,*}
    ORIGIN_Y=${o#*,}
}

# The captions seen so far, one per line, and the tick of each.
captions() { sed -n 's/^tick=[0-9]* caption=//p' "$CAPTIONS"; }
caption_ticks() { sed -n 's/^tick=\([0-9]*\) caption=.*/\1/p' "$CAPTIONS"; }
gone_tick() { sed -n 's/^tick=\([0-9]*\) gone$/\1/p' "$CAPTIONS"; }

# wait_caption TEXT MS: waits until a caption holding TEXT has been seen; prints
# the tick it was first seen at.
wait_caption() { e2e_follow "$(e2e_ms_to_s "$2")" "$CAPTIONS" -- _first_caption_with "$1"; }
_first_caption_with() {
    local line
    while IFS= read -r line; do
        [[ $line =~ ^tick=([0-9]+)\ caption=(.*)$ && ${BASH_REMATCH[2]} == *"$1"* ]] &&
            { echo "${BASH_REMATCH[1]}"; return 0; }
    done
    return 1
}

# wait_change_after TICK MS: waits until a caption set after TICK has been seen.
wait_change_after() { e2e_follow "$(e2e_ms_to_s "$2")" "$CAPTIONS" -- _caption_after "$1"; }
_caption_after() {
    local line
    while IFS= read -r line; do
        [[ $line =~ ^tick=([0-9]+)\ caption= ]] && (( BASH_REMATCH[1] > $1 )) && return 0
    done
    return 1
}

# caption_at TICK: the caption showing at that tick.
caption_at() {
    awk -v t="$1" '/^tick=[0-9]* caption=/ {
        n = substr($1, 6) + 0; if (n > t) exit; c = substr($0, index($0, "caption=") + 8)
    } END { print c }' "$CAPTIONS"
}

# first_change_after TICK: tick of the first caption change after TICK.
first_change_after() {
    awk -v t="$1" '/^tick=[0-9]* caption=/ { n = substr($1, 6) + 0; if (n > t) { print n; exit } }' "$CAPTIONS"
}

# screen CX CY: client point -> "X Y" on the screen.
screen() { echo "$(( ORIGIN_X + $1 )) $(( ORIGIN_Y + $2 ))"; }

# hold_open: restarts the count from 99 seconds by a double-click on the
# percentage, as a person who wants to look longer would, so that checks which
# take a while on a busy machine find the window still there.
hold_open() {
    drv dblclick $(screen 188 20) >/dev/null
    wait_caption "(99 Seconds)" 5000 >/dev/null || e2e_fail "count restarted from 99 to hold the window open"
}

# end_prog: asks the window to close (WM_CLOSE) and waits for the exit code.
end_prog() {
    drv close "$HWND" >/dev/null 2>&1
    e2e_wait_launched_exit 10
}

# ---- checks shared by several cases -----------------------------------------

# check_gauge VIEW PERCENT: the gauge on the screen, at its 96-dpi place in the
# client area (7,8 to 370,33): a black one-pixel frame, columns 8 .. 6+f filled
# with the ramp colour (f, the fill length by sp_fill), the rest in the
# button-highlight colour, and the percentage over it in black (the label) or
# in complemented colours (the gauge's own text, where the label leaves it).
check_gauge() {
    local view=$1 pct=$2 f col face hi want got x y
    f=$(sp_fill "$pct")
    col=$(ramp "$view" "$pct")
    face=$(kv btnface <<<"$DESKTOP")
    hi=$(kv btnhighlight <<<"$DESKTOP")
    # A row above the text: frame, fill, rest, frame.
    want="run=0+1 000000"
    [ "$f" -gt 1 ] && want+=$'\n'"run=1+$(( f - 1 )) $col"
    [ "$f" -lt "$SP_FILL_MAX" ] && want+=$'\n'"run=$f+$(( SP_FILL_MAX - f )) $hi"
    want+=$'\n'"run=$SP_FILL_MAX+1 000000"
    read -r x y < <(screen 7 10)
    got=$(drv runs "$x" "$y" 1 0 363)
    e2e_eq "gauge row: frame, $pct% filled ($(( f - 1 )) columns of $col), rest $hi" "$got" "$want"
    # Columns through the filled and the unfilled part, from the face above
    # the gauge to the face below it.
    local cx fill
    for cx in 10 366; do
        fill=$hi
        [ "$cx" -le $(( 6 + f )) ] && fill=$col
        read -r x y < <(screen "$cx" 7)
        got=$(drv runs "$x" "$y" 0 1 27 | tr '\n' ' ')
        e2e_eq "gauge column $cx: face, frame, $fill, frame, face" \
            "$got" "run=0+1 $face run=1+1 000000 run=2+23 $fill run=25+1 000000 run=26+1 $face "
    done
    # The text rows: only the gauge's colours, black glyphs and complemented ones.
    read -r x y < <(screen 8 12)
    local colours ok=1 black cfill chi c
    colours=$(drv colours "$x" "$y" 361 16)
    cfill=$(sp_complement "$col")
    chi=$(sp_complement "$hi")
    while read -r c; do
        case ${c#colour=} in "$col"|"$hi"|000000|"$cfill"|"$chi") ;; *) ok=0 ;; esac
    done < <(grep -o '^colour=[0-9A-F]*' <<<"$colours")
    e2e_check "text rows hold only fill, rest, black and complemented pixels: $(tr '\n' ' ' <<<"$colours")" \
        test "$ok" = 1
    black=$(grep '^colour=000000 ' <<<"$colours")
    local count box
    count=$(sed -n 's/.* count=\([0-9]*\).*/\1/p' <<<"$black")
    box=$(sed -n 's/.* box=//p' <<<"$black")
    e2e_within "black label glyphs in the text rows" 40 2000 "${count:-0}"
    # The label's text is centred over the gauge (client x 188.5), so the
    # glyphs' box is too, within a pixel or two.
    if [ -n "$box" ]; then
        e2e_within "percentage centred: glyph box mid-point (client x * 2)" $(( 2 * 188 - 4 )) $(( 2 * 189 + 4 )) \
            $(( 8 + $(cut -d, -f1 <<<"$box") + 8 + $(cut -d, -f3 <<<"$box") ))
    fi
}

# ---- cases --------------------------------------------------------------------

# A normal run in the free view: the caption counts 5..1 once a second with
# D:'s figures, the final caption, the close five seconds after the show, exit
# code 0. (The gauge is checked by the views, with the window held open.)
case_countdown() {
    e2e_case countdown
    e2e_map_d "$E2E_VOLUME"
    figures "$E2E_DDIR"
    local cwd
    cwd=$(cd "$E2E_DDIR" && wine "$E2E_BIN/driver.exe" cwd)
    e2e_eq "programs started in the case's folder run in D:\\" "$(kv cwd <<<"$cwd")" 'D:\'
    e2e_eq "D: is the volume under test" "$(kv total_bytes <<<"$cwd")" $(( FIG_TOTAL_KIB * 1024 ))
    e2e_log "    D: $FIG_TOTAL_KIB KiB, $FIG_FREE_KIB KiB free: ${FIG_FREE_MB}MB / ${FIG_TOTAL_MB}MB, $FIG_FREE_PCT% free"
    DESKTOP=$(drv desktop)
    start_prog Spacelet.exe || { e2e_case_end; return; }
    e2e_wait_launched_exit 15
    e2e_eq "exit code" "$E2E_RC" 0
    local want
    want=$(sp_countdown_titles "$(caption_for free)")
    e2e_eq "captions in order" "$(captions)" "$want"
    local -a t
    mapfile -t t < <(caption_ticks)
    # The first step is measured from when the driver saw the window, which
    # may be a little late; the ticks after it are the timer's own.
    local i steps=""
    for i in 2 3 4 5; do steps+="$(( ${t[i]:-0} - ${t[i-1]:-0} )) "; done
    e2e_check "a caption a second: steps $steps ms" \
        awk -v s="$steps" 'BEGIN { n = split(s, a, " "); if (n != 4) exit 1;
            for (i = 1; i <= n; i++) if (a[i] < 850 || a[i] > 1250) exit 1 }'
    e2e_within "window gone after the show (ms)" 4500 5700 $(( $(gone_tick) - SHOWN_TICK ))
    e2e_case_end
}

# The view by command line and by the program's file name: the lead text and
# figures of the caption, and the gauge in that view's figure and ramp.
case_views() {
    local name exe args view
    while IFS='|' read -r name exe args view; do
        e2e_case "view-$name"
        e2e_map_d "$E2E_VOLUME"
        figures "$E2E_DDIR"
        DESKTOP=$(drv desktop)
        e2e_log "    $exe $args"
        if start_prog "$exe" "$args"; then
            e2e_eq "caption" "$(captions | head -n 1)" "$(caption_for "$view" 5)"
            hold_open
            if [ "$view" = used ]; then check_gauge used "$FIG_USED_PCT"; else check_gauge free "$FIG_FREE_PCT"; fi
            end_prog
            e2e_eq "exit code" "$E2E_RC" 0
        fi
        e2e_case_end
    done <<'EOF'
switch|Spacelet.exe|/u|used
quoted-switch|Spacelet.exe|"/u"|used
empty-quotes-first|Spacelet.exe|"" /u|used
upper-case-switch|Spacelet.exe|/U|free
second-argument|Spacelet.exe|/x /u|free
switch-with-more|Spacelet.exe|/ux|free
file-name|FiLlMaRk.ExE||used
file-name-and-upper-switch|FiLlMaRk.ExE|/U|used
EOF
}

# Window styles, window menu and placement, per reported Windows version and
# desktop: topmost exactly below version 6; a tool window owned by a hidden tool
# window (so no taskbar button); opaque layered; client 459 x 41; the window where
# PLACEMENTS states for the desktop.
case_styles() {
    local ver desk topmost
    while read -r ver desk topmost; do
        e2e_case "styles-$ver-$desk" "$ver" "$desk"
        DESKTOP=$(drv desktop)
        local tray version
        tray=$(drv taskbar)
        version=$(kv version <<<"$tray")
        e2e_log "    Windows $version, $(tr '\n' ' ' <<<"$DESKTOP")"
        if start_prog Spacelet.exe; then
            hold_open
            e2e_eq "client size" "$(kv client_size <<<"$INFO")" "${SP_CLIENT_W}x${SP_CLIENT_H}"
            e2e_eq "topmost (version $version)" "$(kv topmost <<<"$INFO")" "$topmost"
            e2e_eq "tool window" "$(kv toolwindow <<<"$INFO")" 1
            e2e_eq "layered, alpha 255 (LWA_ALPHA)" "$(kv layered <<<"$INFO") $(kv layered_alpha <<<"$INFO") $(kv layered_flags <<<"$INFO")" \
                "1 255 0x00000002"
            e2e_eq "owner is the hidden application window" "$(kv owner_title <<<"$INFO") $(kv owner_visible <<<"$INFO")" \
                "Spacelet 0"
            e2e_check "owner is a tool window ($(kv owner_exstyle <<<"$INFO"))" \
                test $(( $(kv owner_exstyle <<<"$INFO") & 0x80 )) -ne 0
            local menu tail
            menu=$(drv sysmenu "$HWND")
            # Wine puts its own "About Wine" into every window menu; it is left out.
            tail=$(grep '^item=' <<<"$menu" | grep -v ' id=61761 ' | sed 's/^item=[0-9]* //' | tail -n 2)
            e2e_eq "window menu ends with a separator and the About item" \
                "$tail" "id=0 separator=1 disabled=1 checked=0 default=0 text=
id=1025 separator=0 disabled=0 checked=0 default=0 text=&About Spacelet..."
            check_placement "$tray" "$version"
            if [ "$desk" = shell ]; then
                local trayhwnd buttons
                trayhwnd=$(kv tray_any_title <<<"$tray")
                buttons=$(drv children "$trayhwnd" | grep ' visible=1 ' | grep -v ' id=0 ')
                e2e_eq "no taskbar button" "$buttons" ""
            fi
            end_prog
            e2e_eq "exit code" "$E2E_RC" 0
        fi
        e2e_case_end
    done <<'EOF'
default shell 0
winxp shell 1
win10 shell 0
default plain 0
EOF
}

# Where the window must stand on the 800 x 600 screen, for each desktop the cases
# meet: "TASKBAR STYLES COMPOSITION VERSION WINDOW". TASKBAR is the taskbar window's
# rectangle (left,top,right,bottom); STYLES and COMPOSITION are the desktop's
# answers about visual styles and composition; VERSION is the Windows version the
# program is told; WINDOW is the window's rectangle.
PLACEMENTS=(
    # A taskbar 20 high along the bottom, with visual styles and no composition: the
    # window (465 x 63 with its frame) stands right on it, on 5.1, which asks about
    # visual styles, and on 6.1, which also asks about composition.
    "0,580,800,600 1 0 5.1 0,517,465,580"
    "0,580,800,600 1 0 6.1 0,517,465,580"
    # The same with composition on (6.2 asks): 2 pixels higher.
    "0,580,800,600 1 1 6.2 0,515,465,578"
    # The taskbar of a virtual desktop without one, hidden at 0,0,0,0, is no bottom or
    # left one: the screen's bottom-left corner.
    "0,0,0,0 1 0 6.1 0,537,465,600"
)

# check_placement TASKBAR-REPORT VERSION: the window where PLACEMENTS says for this
# desktop (its taskbar, its answers, its version); a desktop not in the table fails.
check_placement() {
    local tray=$1 version=$2 rect tr desk want="" row
    rect=$(kv window_rect <<<"$INFO")
    tr=$(kv tray_empty_title_rect <<<"$tray")
    desk="${tr:-none} $(kv theme_active <<<"$DESKTOP") $(kv composition <<<"$DESKTOP") $(cut -d. -f1,2 <<<"$version")"
    for row in "${PLACEMENTS[@]}"; do
        [ "${row% *}" = "$desk" ] && want=${row##* }
    done
    e2e_eq "window rectangle on this desktop (taskbar, styles, composition, version: $desk)" "$rect" "${want:-(none stated)}"
}

# About from the window menu's command 1025: the message, its text and button;
# the count frozen while it is open, the next tick a full second after it is
# dismissed; Enter, Esc and a click on OK each dismiss it. The box itself can be
# moved (by the same drag and keys that must not move the main window).
case_about() {
    e2e_case about
    e2e_map_d "$E2E_VOLUME"
    figures "$E2E_DDIR"
    DESKTOP=$(drv desktop)
    start_prog Spacelet.exe || { e2e_case_end; return; }
    wait_caption "(4 Seconds)" 3000 >/dev/null
    local how open_tick dlg text r0 r1 x y c close_tick next frozen
    local -A dismiss=([1]=enter [2]=esc [3]=click)
    for how in 1 2 3; do
        open_tick=$(drv syscommand "$HWND" 1025 | kv tick)
        dlg=$(drv find-dialog Spacelet 10000)
        if [ -z "$dlg" ]; then
            e2e_fail "About message shown (${dismiss[$how]})"
            continue
        fi
        text=$(drv dialog-text "$dlg")
        e2e_eq "About message: one OK button" "$(grep '^button=' <<<"$text")" "button=OK"
        e2e_check "About text starts with 'Spacelet: ' ($(kv static <<<"$text"))" \
            grep -q '^static=Spacelet: .' <<<"$text"
        e2e_eq "About message owned by the window, which takes no input meanwhile" "$(drv info "$dlg" | kv owner) $(drv info "$HWND" | kv enabled)" \
            "$HWND 0"
        r0=$(drv info "$dlg" | kv window_rect)
        e2e_within "About message centred on the screen (mid x * 2)" 799 801 \
            $(( $(e2e_rect_field "$r0" 1) + $(e2e_rect_field "$r0" 3) ))
        if [ "$how" = 1 ]; then
            # The drag and the keyboard move that the main window must ignore
            # do move an ordinary window.
            c=$(drv hit "$dlg" 2)
            x=$(kv x <<<"$c")
            y=$(kv y <<<"$c")
            drv drag "$x" "$y" $(( x - 60 )) $(( y - 40 )) >/dev/null
            r1=$(drv info "$dlg" | kv window_rect)
            e2e_check "the About message moves when dragged ($r0 -> $r1)" test -n "$r1" -a "$r0" != "$r1"
            drv syscommand "$dlg" 0xF010 move-loop >/dev/null
            drv key right right right enter >/dev/null
            r0=$(drv info "$dlg" | kv window_rect)
            e2e_check "the About message moves by Move and the arrow keys ($r1 -> $r0)" test -n "$r0" -a "$r0" != "$r1"
            e2e_nap_ms $(( open_tick + 3000 - $(drv tick | kv tick) ))
        fi
        case ${dismiss[$how]} in
        click)
            c=$(drv children "$dlg" | grep ' text=OK$' | sed 's/.* rect=\([^ ]*\) .*/\1/')
            close_tick=$(drv click $(( ($(e2e_rect_field "$c" 1) + $(e2e_rect_field "$c" 3)) / 2 )) \
                $(( ($(e2e_rect_field "$c" 2) + $(e2e_rect_field "$c" 4)) / 2 )) | kv tick)
            ;;
        *)
            drv foreground "$dlg" >/dev/null
            close_tick=$(drv key "${dismiss[$how]}" | kv tick)
            ;;
        esac
        e2e_check "${dismiss[$how]} dismisses the About message" drv wait-gone "$dlg" 10000
        frozen=$(caption_at "$open_tick")
        e2e_eq "no caption change while the message was open ($(( close_tick - open_tick )) ms)" \
            "$(first_change_after "$open_tick" | awk -v e="$close_tick" '$1 <= e')" ""
        wait_caption "$(sed -n 's/.*(\([0-9]*\) Second.*/\1/p' <<<"$frozen" | awk '{ print $1 - 1 }') Second" 3000 >/dev/null
        next=$(first_change_after "$close_tick")
        e2e_within "next tick after the message is dismissed (ms)" 900 1300 $(( ${next:-0} - close_tick ))
    done
    e2e_wait_launched_exit 10
    e2e_eq "exit code" "$E2E_RC" 0
    e2e_eq "captions in order, none skipped" \
        "$(captions)" "$(sp_countdown_titles "$(caption_for free)")"
    e2e_case_end
}

# Move from the window menu (with the arrow keys after it) and a drag of the
# caption bar leave the window where it is.
case_move() {
    e2e_case move
    start_prog Spacelet.exe || { e2e_case_end; return; }
    hold_open
    local r0 r c x y
    r0=$(kv window_rect <<<"$INFO")
    drv syscommand "$HWND" 0xF010 sent >/dev/null
    drv key right right right down enter >/dev/null
    r=$(drv info "$HWND" | kv window_rect)
    e2e_eq "SC_MOVE and arrow keys leave the window" "$r" "$r0"
    c=$(drv hit "$HWND" 2)
    x=$(kv x <<<"$c")
    y=$(kv y <<<"$c")
    drv drag "$x" "$y" $(( x + 100 )) $(( y - 150 )) >/dev/null
    r=$(drv info "$HWND" | kv window_rect)
    e2e_eq "a drag of the caption bar leaves the window" "$r" "$r0"
    end_prog
    e2e_eq "exit code" "$E2E_RC" 0
    e2e_case_end
}

# Every way to close ends the program at once with exit code 0.
case_close() {
    local how tick c x y
    for how in button close-box sc-close alt-f4; do
        e2e_case "close-$how"
        start_prog Spacelet.exe || { e2e_case_end; continue; }
        case $how in
        button)
            c=$(drv children "$HWND" | grep ' text=Close$' | sed 's/.* rect=\([^ ]*\) .*/\1/')
            tick=$(drv click $(( ($(e2e_rect_field "$c" 1) + $(e2e_rect_field "$c" 3)) / 2 )) \
                $(( ($(e2e_rect_field "$c" 2) + $(e2e_rect_field "$c" 4)) / 2 )) | kv tick)
            ;;
        close-box)
            c=$(drv hit "$HWND" 20)
            tick=$(drv click "$(kv x <<<"$c")" "$(kv y <<<"$c")" | kv tick)
            ;;
        sc-close) tick=$(drv syscommand "$HWND" 0xF060 | kv tick) ;;
        alt-f4)
            drv foreground "$HWND" >/dev/null
            tick=$(drv key alt f4 | kv tick)
            ;;
        esac
        e2e_wait_launched_exit 10
        e2e_eq "exit code" "$E2E_RC" 0
        e2e_within "ended after the $how (ms)" -20 1000 $(( ${E2E_EXIT_TICK:-0} - ${tick:-0} ))
        e2e_check "no final caption: closed, not counted out" \
            bash -c "! grep -q 'MB$' '$CAPTIONS'"
        e2e_case_end
    done
}

# A double-click anywhere on the gauge restarts the count from 99; one beside
# the gauge does not.
case_dblclick() {
    e2e_case dblclick
    e2e_map_d "$E2E_VOLUME"
    figures "$E2E_DDIR"
    start_prog Spacelet.exe || { e2e_case_end; return; }
    wait_caption "(4 Seconds)" 3000 >/dev/null
    local tick t99 t98
    tick=$(drv dblclick $(screen 373 20) | kv tick)
    # Input goes before the timer, so the next caption shows what the click did.
    wait_change_after "$tick" 2000
    e2e_eq "double-click beside the gauge: no restart" "$(grep -F '(99 Seconds)' "$CAPTIONS")" ""
    tick=$(drv dblclick $(screen 188 20) | kv tick)
    t99=$(wait_caption "(99 Seconds)" 2000)
    e2e_within "double-click on the percentage: (99 Seconds) at once (ms)" 0 400 $(( ${t99:-0} - tick ))
    t98=$(wait_caption "(98 Seconds)" 2000)
    e2e_within "next tick (98 Seconds) within a second (ms)" 1 1100 $(( ${t98:-0} - ${t99:-0} ))
    tick=$(drv dblclick $(screen 9 30) | kv tick)
    wait_change_after "$tick" 2000
    e2e_eq "double-click at the gauge's corner: (99 Seconds) again" "$(awk -v t="$tick" '/^tick=[0-9]* caption=/ { if (substr($1, 6) + 0 > t) print substr($0, index($0, "caption=") + 8) }' \
            "$CAPTIONS" | grep -F -m1 '(99 Seconds)')" \
        "$(caption_for free 99)"
    end_prog
    e2e_eq "exit code" "$E2E_RC" 0
    e2e_case_end
}

# uxtheme.dll and dwmapi.dll planted beside the program, under a setting that
# makes Wine load a DLL by bare name the way Windows does (the program's folder
# first). The planted files answer the desktop questions the other way round,
# and leave a trace when loaded.
case_planted_dlls() {
    e2e_case planted-dlls
    local dir="$E2E_CASE_DIR/bin"
    mkdir -p "$dir"
    cp "$PLANT" "$dir/uxtheme.dll"
    cp "$PLANT" "$dir/dwmapi.dll"
    cp "$E2E_BIN/driver.exe" "$dir/helper.exe"
    DESKTOP=$(drv desktop)
    export WINEDLLOVERRIDES="$E2E_DLLOVERRIDES;uxtheme,dwmapi=n,b"
    # That the setting is in force: a program in that folder asking by bare
    # name gets the planted file, and its answers differ from the system's.
    local dll r key
    for dll in uxtheme:theme_active dwmapi:composition; do
        key=${dll#*:}
        dll=${dll%:*}
        r=$(cd "$dir" && wine ./helper.exe loadlib "$dll.dll")
        e2e_eq "bare-name $dll.dll from the program's folder is the planted one" \
            "$(kv path <<<"$r")" "$(e2e_winpath "$dir/$dll.dll")"
        e2e_check "the planted $dll.dll answers $key=$(kv "$key" <<<"$r"), the system's $(kv "$key" <<<"$DESKTOP")" \
            test "$(kv "$key" <<<"$r")" != "$(kv "$key" <<<"$DESKTOP")"
    done
    rm -f "$dir"/*.loaded
    if start_prog Spacelet.exe; then
        hold_open
        # Neither file is loaded, by the probes or by the libraries the system loads
        # by name on the program's behalf (Wine's user32 and comctl32 ask for
        # uxtheme.dll by bare name).
        for dll in uxtheme dwmapi; do
            e2e_eq "$dll.dll beside the program never loaded" "$(cat "$dir/$dll.dll.loaded" 2>/dev/null)" ""
            e2e_eq "no $dll.dll from the program's folder in the process" "$(drv modules "$HWND" | grep -i "module=$dll.dll" | grep -v -i 'windows\\system32')" \
                ""
        done
        # The answers are the system's: the planted "no visual styles" would move the window.
        check_placement "$(drv taskbar)" "$(drv taskbar | kv version)"
        end_prog
    fi
    export WINEDLLOVERRIDES=$E2E_DLLOVERRIDES
    e2e_case_end
}

# The README's Wine instructions, followed word for word in a prefix of their own
# (only the two example paths are filled in): the window has its designed size,
# so the fonts it was designed with are there.
case_readme() {
    e2e_case readme
    local readme block steps last
    readme=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../../../README.md
    # The indented block after "**Under Wine.**".
    block=$(awk '/^\*\*Under Wine\.\*\*/ { on = 1; next }
        on && /^    / { print substr($0, 5); code = 1; next }
        on && code { exit }' "$readme")
    e2e_check "the README has Wine instructions ending in the run command" \
        grep -q '^wine explorer /desktop=shell,800x600 /path/to/Spacelet.exe$' <<<"$block"
    mkdir -p "$E2E_CASE_DIR/home" "$E2E_CASE_DIR/bin"
    cp "$SPACELET" "$E2E_CASE_DIR/bin/Spacelet.exe"
    block=${block//\/path\/on\/the\/drive\/to\/measure/$E2E_VOLUME}
    block=${block//\/path\/to\/Spacelet.exe/$E2E_CASE_DIR/bin/Spacelet.exe}
    steps=$(sed '$d' <<<"$block")
    last=$(tail -n 1 <<<"$block")
    local prefix="$E2E_CASE_DIR/home/.wine-spacelet"
    E2E_PREFIXES+=("$prefix")
    (export HOME=$E2E_CASE_DIR/home; unset WINEPREFIX WINEARCH; eval "$steps") >"$E2E_CASE_DIR/steps.log" 2>&1
    e2e_check "the README's steps make the prefix" test -d "$prefix/drive_c/windows"
    export WINEPREFIX=$prefix
    # The driver joins the desktop the run command names (without this it would get
    # a desktop of its own).
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d "${E2E_WIDTH}x${E2E_HEIGHT}" /f >/dev/null 2>&1
    # A prefix's first desktop takes a while to come up on a busy machine. The
    # driver brings it up and is looking before the run command starts; the
    # command's explorer then joins that desktop.
    local hwnd=
    if ! watch_window 120; then
        e2e_fail "window shown" "the driver was not watching within 120 s ($(tail -n 5 "$E2E_CASE_DIR/bg.err" 2>/dev/null | tr '\n' ' '))"
        e2e_case_end
        return
    fi
    (export HOME=$E2E_CASE_DIR/home; cd "$E2E_VOLUME" && eval "$last") >"$E2E_CASE_DIR/run.log" 2>&1 &
    E2E_PID=$!
    e2e_wait_line 120 "$CAPTIONS" '^tick=[0-9]+ shown='
    hwnd=$(sed -n 's/^tick=[0-9]* shown=//p' "$CAPTIONS")
    if [ -z "$hwnd" ]; then
        e2e_fail "window shown" "$(tail -n 5 "$E2E_CASE_DIR/run.log" "$E2E_CASE_DIR/bg.err" 2>/dev/null | tr '\n' ' ')"
    else
        e2e_eq "client size" "$(drv info "$hwnd" | kv client_size)" "${SP_CLIENT_W}x${SP_CLIENT_H}"
        drv close "$hwnd" >/dev/null 2>&1
    fi
    e2e_case_end
}

# ---- the end of the run inside the system's own loops ------------------------

# sleep_until_shown_plus MS: returns once MS have passed since the window showed.
sleep_until_shown_plus() {
    local now
    now=$(drv tick | kv tick)
    e2e_nap_ms $(( SHOWN_TICK + $1 - now ))
}

# check_counted_out: the run ended by its countdown, about five seconds after the
# show, with the final caption and exit code 0.
check_counted_out() {
    e2e_wait_launched_exit 15
    e2e_eq "exit code" "$E2E_RC" 0
    e2e_within "window gone after the show (ms)" 4500 5800 $(( $(gone_tick) - SHOWN_TICK ))
    e2e_eq "last caption is the final one" "$(captions | tail -n 1)" "$(caption_for free "")"
}

# The window menu opened at 1.5 s, by Alt+Space or by a right-click on the caption,
# and left open: the run still ends on time.
case_menu_open_at_end() {
    local how c
    for how in alt-space caption-right-click; do
        e2e_case "menu-open-at-end-$how"
        e2e_map_d "$E2E_VOLUME"
        figures "$E2E_DDIR"
        start_prog Spacelet.exe || { e2e_case_end; continue; }
        sleep_until_shown_plus 1500
        case $how in
        alt-space)
            drv foreground "$HWND" >/dev/null
            drv key alt space >"$E2E_CASE_DIR/input"
            ;;
        caption-right-click)
            c=$(drv hit "$HWND" 2)
            drv rclick "$(kv x <<<"$c")" "$(kv y <<<"$c")" >"$E2E_CASE_DIR/input"
            ;;
        esac
        if ! drv wait-window '#32768' '' 10000 >/dev/null; then
            e2e_fail "the window menu is open"
            e2e_log "    input: $(tr '\n' ' ' <"$E2E_CASE_DIR/input" 2>/dev/null); windows: $(drv windows | tr '\n' ' ')"
        else
            e2e_pass "the window menu is open"
        fi
        check_counted_out
        e2e_case_end
    done
}

# A drag of the caption bar begun at 1.5 s with the button held down past the end.
case_drag_held_at_end() {
    e2e_case drag-held-at-end
    e2e_map_d "$E2E_VOLUME"
    figures "$E2E_DDIR"
    start_prog Spacelet.exe || { e2e_case_end; return; }
    local c
    sleep_until_shown_plus 1500
    c=$(drv hit "$HWND" 2)
    # Pressed on the caption and moved a little; still down when the count runs out.
    e2e_check "caption pressed and dragged" drv press "$(kv x <<<"$c")" "$(kv y <<<"$c")" 40 -30
    check_counted_out
    drv release >/dev/null
    e2e_case_end
}

# A close asked for while the About message is open ends the run at once.
case_close_with_message_open() {
    e2e_case close-with-message-open
    start_prog Spacelet.exe || { e2e_case_end; return; }
    drv syscommand "$HWND" 1025 >/dev/null
    local dlg tick
    dlg=$(drv find-dialog Spacelet 10000)
    e2e_check "About message shown" test -n "$dlg"
    tick=$(drv tick | kv tick)
    drv close "$HWND" >/dev/null
    e2e_wait_launched_exit 10
    e2e_eq "exit code" "$E2E_RC" 0
    e2e_within "ended after the close (ms)" -20 1500 $(( ${E2E_EXIT_TICK:-0} - ${tick:-0} ))
    e2e_case_end
}

# ---- what a screen reader reads -------------------------------------------------

# probe ARGS...: the accessibility probe in the current prefix.
probe() { (cd "$E2E_BIN" && exec wine "$E2E_BIN/accprobe.exe" "$@"); }

# The client object holds the gauge as a progress bar (role 48) named by the view,
# valued by the percentage, at the gauge's place on the screen, and the Close
# button's own object; a change of the figure is announced with the new value.
case_screen_reader() {
    local exe view name pct tree shared=$E2E_VOLUME shared_exact=$E2E_VOLUME_EXACT own own_exact
    # A volume of its own, whose use the case changes.
    e2e_exact_volume 20480 5120
    own=$E2E_VOLUME own_exact=$E2E_VOLUME_EXACT
    E2E_VOLUME=$shared E2E_VOLUME_EXACT=$shared_exact
    for exe in Spacelet.exe FILLMARK.EXE; do
        e2e_case "screen-reader-$exe"
        e2e_map_d "$own"
        figures "$E2E_DDIR"
        view=free name="Free space" pct=$FIG_FREE_PCT
        [ "$exe" = FILLMARK.EXE ] && view=used name="Used space" pct=$FIG_USED_PCT
        start_prog "$exe" || { e2e_case_end; continue; }
        tree=$(probe tree "$HWND")
        # Named by the caption of the moment, whichever second of the count that is.
        e2e_eq "client object: role client, named by the caption" "$(kv client_role <<<"$tree") $(kv client_name <<<"$tree" | sed -E 's/ \([0-9]+ Seconds?\)$//')" \
            "10 $(caption_for "$view" "")"
        e2e_eq "two children" "$(kv children <<<"$tree")" 2
        e2e_eq "gauge: a progress bar named '$name' valued '$pct%'" "$(kv child1_kind <<<"$tree") $(kv child1_role <<<"$tree") $(kv child1_name <<<"$tree") $(kv child1_value <<<"$tree")" \
            "element 48 $name $pct%"
        e2e_eq "gauge at its place on the screen" "$(kv child1_location <<<"$tree")" \
            "$(( ORIGIN_X + 7 )),$(( ORIGIN_Y + 8 )),363,25"
        e2e_eq "the Close button is an object of its own" "$(kv child2_kind <<<"$tree") $(kv child2_client_name <<<"$tree")" \
            "object Close"
        if [ "$exe" = Spacelet.exe ] && [ "$own_exact" = 1 ]; then
            # 5 MiB more in use: the next pass shows a new figure, and says so.
            local events="$E2E_CASE_DIR/events"
            e2e_bg "$events" probe watch "$HWND" 4000
            e2e_wait_line 5 "$events" '^watching=1' "${E2E_CASE_PIDS[-1]}"
            head -c $(( 5120 * 1024 )) /dev/zero >"$E2E_DDIR/more"
            figures "$E2E_DDIR"
            e2e_wait_line 3 "$events" 'event=valuechange' "${E2E_CASE_PIDS[-1]}"
            e2e_eq "the change is announced with the new value" "$(grep -m1 -o 'child=.*' "$events")" \
                "child=1 value=$FIG_FREE_PCT%"
            rm -f "$E2E_DDIR/more"
        fi
        end_prog
        e2e_eq "exit code" "$E2E_RC" 0
        e2e_case_end
    done
}

# Without oleacc (disabled for the program alone) the program runs as ever, and a
# reader gets the system's default object for the window.
case_no_oleacc() {
    e2e_case no-oleacc
    e2e_map_d "$E2E_VOLUME"
    figures "$E2E_DDIR"
    export WINEDLLOVERRIDES="$E2E_DLLOVERRIDES;oleacc=d"
    start_prog Spacelet.exe
    local started=$?
    export WINEDLLOVERRIDES=$E2E_DLLOVERRIDES
    [ "$started" = 0 ] || { e2e_case_end; return; }
    e2e_eq "no oleacc in the process" "$(drv modules "$HWND" | grep -i 'module=oleacc')" ""
    local tree
    tree=$(probe tree "$HWND")
    e2e_eq "the system's default client object, without the gauge" "$(kv client_role <<<"$tree") $(grep -c '^child[0-9]*_role=48$' <<<"$tree")" \
        "10 0"
    e2e_wait_launched_exit 15
    e2e_eq "exit code" "$E2E_RC" 0
    e2e_eq "counted out to the final caption" "$(captions | tail -n 1)" "$(caption_for free "")"
    e2e_case_end
}

# ---- the run --------------------------------------------------------------------

run_t0=$(e2e_ms)
e2e_init
e2e_install_driver "$2" "$3"
cp "$ACCPROBE" "$E2E_BIN/accprobe.exe" || e2e_die "no probe $ACCPROBE"
e2e_exact_volume "$VOL_TOTAL_KIB" "$VOL_USED_KIB"
shift 5
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(countdown views styles about move close dblclick planted_dlls
    menu_open_at_end drag_held_at_end close_with_message_open screen_reader no_oleacc readme)
for c in "${cases[@]}"; do
    declare -F "case_$c" >/dev/null || e2e_die "no case $c"
done
for c in "${cases[@]}"; do "case_$c"; done
e2e_log "whole run: $(( ($(e2e_ms) - run_t0) / 1000 )) s"
e2e_summary
