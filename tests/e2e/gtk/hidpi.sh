#!/usr/bin/env bash
# Spacelet at a window scale of 2 (GDK_SCALE=2) beside the same volume at 1:
# the gauge is drawn at the device's pixels, not stretched. Its rectangle is the
# 1x one scaled by 2 (the height then made odd), its frame is one device pixel
# wide, its fill covers the length the same percentage gives on the wider
# gauge, in the same colour, and the percentage's black glyphs are twice as
# large as at 1x.
#
# Usage: hidpi.sh SPACELET [TOOLDIR]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: hidpi.sh SPACELET [TOOLDIR]}")
e2e_helper_programs "${2:-}"

# shot SCALE: runs the program at that scale on the test's own volume and leaves
# its client area in $E2E_TMP/shots/SCALE.png; prints the client size "W H".
shot() {
    local scale=$1 pid win
    e2e_spawn pid env GDK_SCALE="$scale" "$APP"
    win=$(e2e_find_window_pid "$pid" 10) || return 1
    e2e_wait_title_of "$win" || return 1
    local -a c
    read -r -a c <<<"$(e2e_client_geom "$win")"
    e2e_screenshot "$E2E_TMP/shots/$scale.png" "${c[@]}"
    kill "$pid"
    e2e_wait_exit "$pid" 5
    echo "${c[2]} ${c[3]}"
}
# The caption counting (a pass has drawn the figures).
e2e_wait_title_of() { e2e_poll 5 eval "[[ \$(e2e_title $1) =~ Seconds ]]"; }

# fill_end PNG X Y W: the first column from X on (in the row Y) whose colour is
# not that of column X, relative to X.
fill_end() {
    local png=$1 x=$2 y=$3 w=$4
    "$E2E_CONVERT" "$png" -crop "${w}x1+${x}+${y}" +repage -depth 8 txt:- | awk 'NR == 2 { first = $3 }
        NR > 1 && $3 != first { split($1, p, ","); print p[1] + 0; found = 1; exit }
        END { if (!found) print -1 }'
}

check_scale() {
    e2e_start none 1024x768
    # A volume of its own, so both shots show the same figures whatever else
    # the machine writes meanwhile.
    local vol=$E2E_TMP/vol
    e2e_volume "$vol" 64m || { e2e_check "volume" false; return; }
    e2e_volume_fill "$vol" 24
    local E2E_CWD=$vol
    local -a one two
    read -r -a one <<<"$(shot 1)" || { e2e_check "window at scale 1" false; return; }
    read -r -a two <<<"$(shot 2)" || { e2e_check "window at scale 2" false; return; }
    local p1=$E2E_TMP/shots/1.png p2=$E2E_TMP/shots/2.png
    e2e_eq "client area at scale 2 is twice the designed one" "${two[*]}" "$(( SP_CLIENT_W * 2 )) $(( SP_CLIENT_H * 2 ))"
    # The gauge at 2: (14, 16), 726 wide, 50 made odd: 51 high.
    local gx=$(( SP_GAUGE_X * 2 )) gy=$(( SP_GAUGE_Y * 2 )) gw=$(( SP_GAUGE_W * 2 )) gh=$(( SP_GAUGE_H * 2 + 1 ))
    sp_check_frame "scale 2" "$p2" "$gx" "$gy" "$gw" "$gh"
    e2e_eq "scale 2: the frame is one device pixel wide (inside it, no black)" \
        "$(e2e_colours "$p2" $(( gx + 1 )) $(( gy + 1 )) 1 3 | grep -c '^0 0 0$')" 0
    # Fill colour and length: the same percentage on the wider gauge.
    local c1 c2 f1 f2 pct
    c1=$(e2e_colours "$p1" $(( SP_GAUGE_X + 1 )) $(( SP_GAUGE_Y + 2 )) 1 1)
    c2=$(e2e_colours "$p2" $(( gx + 1 )) $(( gy + 2 )) 1 1)
    e2e_eq "scale 2: fill colour as at 1" "$c2" "$c1"
    f1=$(fill_end "$p1" $(( SP_GAUGE_X + 1 )) $(( SP_GAUGE_Y + 2 )) $(( SP_GAUGE_W - 2 )))
    f2=$(fill_end "$p2" $(( gx + 1 )) $(( gy + 2 )) $(( gw - 2 )))
    # Columns 1 to f-1 are filled, f = floor(w * pct / 100) with w = 362 at 1x
    # and 725 at 2x: some percentage must give both lengths.
    local ok=false
    for pct in $(seq 0 100); do
        (( f1 == 362 * pct / 100 - 1 && f2 == 725 * pct / 100 - 1 )) && ok=true
    done
    e2e_check "scale 2: fill of $f2 columns is the 1x fill of $f1 on the wider gauge" $ok
    # The percentage: glyphs twice as large (within the few pixels antialiasing adds).
    local -a i1 i2
    read -r -a i1 <<<"$(e2e_ink_box "$p1" $(( SP_GAUGE_X + 1 )) $(( SP_GAUGE_Y + 1 )) $(( SP_GAUGE_W - 2 )) $(( SP_GAUGE_H - 2 )))"
    read -r -a i2 <<<"$(e2e_ink_box "$p2" $(( gx + 1 )) $(( gy + 1 )) $(( gw - 2 )) $(( gh - 2 )))"
    local h1=$(( i1[3] - i1[1] + 1 )) h2=$(( i2[3] - i2[1] + 1 )) w1=$(( i1[2] - i1[0] + 1 )) w2=$(( i2[2] - i2[0] + 1 ))
    e2e_check "scale 2: percentage glyphs twice as high ($h2 vs $h1)" test $(( h2 - 2 * h1 )) -ge -3 -a $(( h2 - 2 * h1 )) -le 3
    e2e_check "scale 2: percentage glyphs twice as wide ($w2 vs $w1)" test $(( w2 - 2 * w1 )) -ge -3 -a $(( w2 - 2 * w1 )) -le 3
    [[ -n ${E2E_SHOTS:-} ]] && mkdir -p "$E2E_SHOTS" && cp "$p1" "$E2E_SHOTS/hidpi-scale1.png" && cp "$p2" "$E2E_SHOTS/hidpi-scale2.png"
}

check_scale
e2e_summary
