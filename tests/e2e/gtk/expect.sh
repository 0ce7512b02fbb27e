# shellcheck shell=bash
# What Spacelet must show for a volume, worked out here from statvfs the way
# the program's rules say, and the checks of one window against it. Sourced
# by the test scripts after harness.sh.

# The layout at 96 dpi: client area, the gauge's rectangle in it, the fill's
# full length (the gauge's inner width), the Close button's centre.
SP_CLIENT_W=459 SP_CLIENT_H=41
SP_GAUGE_X=7 SP_GAUGE_Y=8 SP_GAUGE_W=363 SP_GAUGE_H=25
SP_FILL_MAX=362
SP_CLOSE_X=414 SP_CLOSE_Y=20

# Gauge colours by percentage band (bounds inclusive): "LOW HIGH R G B".
SP_FREE_RAMP=(
    "0 10 255 0 0" "11 15 255 50 0" "16 20 255 75 0" "21 25 255 100 0" "26 30 255 125 0"
    "31 35 255 150 0" "36 40 255 175 0" "41 45 255 200 0" "46 55 255 255 0" "56 60 200 255 0"
    "61 65 175 255 0" "66 70 150 255 0" "71 75 125 255 0" "76 80 100 255 0" "81 85 75 255 0"
    "86 90 50 255 0" "91 100 0 255 0"
)
SP_USED_RAMP=(
    "0 10 0 255 0" "11 15 50 255 0" "16 20 75 255 0" "21 25 100 255 0" "26 30 125 255 0"
    "31 35 150 255 0" "36 40 175 255 0" "41 45 200 255 0" "46 55 255 255 0" "56 60 255 200 0"
    "61 65 255 175 0" "66 70 255 150 0" "71 75 255 125 0" "76 80 255 100 0" "81 85 255 75 0"
    "86 90 255 50 0" "91 100 255 0 0"
)

# sp_mb KIB: a KiB count as the caption shows it in MB, KIB/1024 to the
# nearest whole number with an exact half going to the even one.
sp_mb() {
    local q=$(( $1 / 1024 )) r=$(( $1 % 1024 ))
    if (( r > 512 || (r == 512 && q % 2 == 1) )); then q=$(( q + 1 )); fi
    echo "$q"
}

# sp_free_percent FREE_KIB TOTAL_KIB: the free share in whole percent. The
# ratio is taken in single precision (24-bit significand, nearest, ties to
# even), then times 100 to the nearest whole number with an exact half going
# down. Exact in integers for counts below 2^24 KiB.
sp_free_percent() {
    local free=$1 total=$2 k=0 num m rem
    (( total > 0 && total < 1 << 24 && free >= 0 && free <= total )) ||
        { echo "sp_free_percent: counts out of range: $free of $total" >&2; return 1; }
    (( free == 0 )) && { echo 0; return; }
    # Scale so that the quotient has 24 bits: 2^23 <= free * 2^k / total < 2^24.
    while (( (free << k) / total < 1 << 23 )); do k=$(( k + 1 )); done
    num=$(( free << k )) m=$(( num / total )) rem=$(( num % total ))
    if (( 2 * rem > total || (2 * rem == total && m % 2 == 1) )); then m=$(( m + 1 )); fi
    # 100 * m / 2^k, nearest, half down: ceil((200 m - 2^k) / 2^(k+1)).
    echo $(( (200 * m - (1 << k) + (1 << (k + 1)) - 1) >> (k + 1) ))
}

# sp_ramp free|used PERCENT: the gauge colour "R G B".
sp_ramp() {
    local which=SP_FREE_RAMP
    [[ $1 == used ]] && which=SP_USED_RAMP
    local -n ramp=$which
    local row lo hi r g b
    for row in "${ramp[@]}"; do
        read -r lo hi r g b <<<"$row"
        (( $2 >= lo && $2 <= hi )) && { echo "$r $g $b"; return; }
    done
    echo "0 0 156"
}

# sp_expect DIR free|used: sets SP_BASE (the caption without the countdown),
# SP_PERCENT, SP_COLOUR and SP_FILL (the fill length in pixels) for a window
# measuring the volume that holds DIR, from statvfs: total f_blocks * f_frsize,
# free f_bavail * f_frsize (what is kept for root is not the user's).
sp_expect() {
    local dir=$1 view=$2 bs blocks bfree bavail total_kib free_kib used_kib free_pct
    read -r bs blocks bfree bavail <<<"$(e2e_statvfs "$dir")" || return 1
    total_kib=$(( bs * blocks / 1024 )) free_kib=$(( bs * bavail / 1024 ))
    used_kib=$(( total_kib - free_kib ))
    free_pct=$(sp_free_percent "$free_kib" "$total_kib") || return 1
    if [[ $view == used ]]; then
        SP_BASE="Disk Space Used: $(sp_mb "$used_kib")MB / $(sp_mb "$total_kib")MB"
        SP_PERCENT=$(( 100 - free_pct ))
    else
        SP_BASE="Disk Space Available: $(sp_mb "$free_kib")MB / $(sp_mb "$total_kib")MB"
        SP_PERCENT=$free_pct
    fi
    SP_COLOUR=$(sp_ramp "$view" "$SP_PERCENT")
    SP_FILL=$(( SP_FILL_MAX * SP_PERCENT / 100 ))
}

# sp_countdown_titles BASE: the captions of a whole run, in order.
sp_countdown_titles() {
    printf '%s (%d Seconds)\n' "$1" 5 "$1" 4 "$1" 3 "$1" 2
    printf '%s (1 Second)\n%s\n' "$1" "$1"
}

# sp_check_gauge NAME PNG CX CY: the gauge in a screenshot whose client area
# starts at (CX, CY): a black one-pixel frame round the gauge's rectangle;
# inside it, columns 1 to SP_FILL-1 in SP_COLOUR over the full height and the
# rest in one other colour; the percentage's black text centred over it.
sp_check_gauge() {
    local name=$1 png=$2 cx=$3 cy=$4
    local gx=$(( cx + SP_GAUGE_X )) gy=$(( cy + SP_GAUGE_Y )) gw=$SP_GAUGE_W gh=$SP_GAUGE_H
    local edge
    for edge in "top $gx $gy $gw 1" "bottom $gx $(( gy + gh - 1 )) $gw 1" \
                "left $gx $gy 1 $gh" "right $(( gx + gw - 1 )) $gy 1 $gh"; do
        set -- $edge
        e2e_eq "$name: gauge frame's $1 edge is black" "$(e2e_colours "$png" "$2" "$3" "$4" "$5" | tr '\n' ';')" "0 0 0;"
    done
    # Rows 1-3 of the inside hold no text (it starts 4 rows down).
    local row=$(( gy + 2 )) inner=$(( gw - 2 )) filled=$(( SP_FILL - 1 ))
    (( filled < 0 )) && filled=0
    if (( filled > 0 )); then
        e2e_eq "$name: columns 1-$filled filled in $SP_COLOUR" \
            "$(e2e_colours "$png" $(( gx + 1 )) "$row" "$filled" 1 | tr '\n' ';')" "$SP_COLOUR;"
        e2e_eq "$name: first column filled over the full height" \
            "$(e2e_colours "$png" $(( gx + 1 )) $(( gy + 1 )) 1 $(( gh - 2 )) | tr '\n' ';')" "$SP_COLOUR;"
    fi
    if (( filled < inner )); then
        local rest; rest=$(e2e_colours "$png" $(( gx + 1 + filled )) "$row" $(( inner - filled )) 1)
        e2e_check "$name: columns $(( filled + 1 ))-$inner unfilled in one colour (got: ${rest//$'\n'/; })" \
            eval '[[ $(wc -l <<<"$rest") == 1 && $rest != "$SP_COLOUR" && $rest != "0 0 0" ]]'
    fi
    local -a ink
    read -r -a ink <<<"$(e2e_ink_box "$png" $(( gx + 1 )) $(( gy + 1 )) "$inner" $(( gh - 2 )))"
    if (( ${#ink[@]} == 4 )); then
        local left=$(( ink[0] - gx - 1 )) right=$(( gx + gw - 2 - ink[2] ))
        e2e_check "$name: black percentage text centred on the gauge (margins $left and $right)" \
            test $(( left - right )) -ge -2 -a $(( left - right )) -le 2
    else
        e2e_check "$name: black percentage text on the gauge" false
    fi
}
