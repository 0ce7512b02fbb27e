# shellcheck shell=bash
# What Spacelet must show for a volume, whatever the platform: the MB figures
# and the caption, the percentage, the gauge's colour and the fill's length,
# worked out here from a volume's reading by the program's rules. Sourced by
# the end-to-end scripts of every platform.

# The layout at 96 pixels per inch: client area, the gauge's rectangle in it,
# the fill's full length (the gauge's inner width), the Close button's centre.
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
# sp_fill PERCENT: the fill's length in pixels, SP_FILL_MAX x PERCENT / 100 cut
# down to a whole pixel.
sp_fill() { echo $(( SP_FILL_MAX * $1 / 100 )); }

# sp_hex "R G B": the colour as RRGGBB. sp_complement RRGGBB: each channel 255 - it.
sp_hex() { local r g b; read -r r g b <<<"$1"; printf '%02X%02X%02X\n' "$r" "$g" "$b"; }
sp_complement() { printf '%06X\n' $(( 0xFFFFFF ^ 0x$1 )); }

# sp_figures TOTAL_KIB FREE_KIB free|used: what the window shows for a volume of
# TOTAL_KIB with FREE_KIB available to the user. Sets SP_BASE (the caption
# without the countdown), SP_PERCENT (the view's percentage), SP_FREE_PERCENT,
# SP_COLOUR ("R G B") and SP_FILL (the fill length in pixels), and the counts
# SP_TOTAL_KIB SP_FREE_KIB SP_USED_KIB and SP_TOTAL_MB SP_FREE_MB SP_USED_MB.
sp_figures() {
    SP_TOTAL_KIB=$1 SP_FREE_KIB=$2
    SP_USED_KIB=$(( SP_TOTAL_KIB - SP_FREE_KIB ))
    SP_TOTAL_MB=$(sp_mb "$SP_TOTAL_KIB") SP_FREE_MB=$(sp_mb "$SP_FREE_KIB") SP_USED_MB=$(sp_mb "$SP_USED_KIB")
    SP_FREE_PERCENT=$(sp_free_percent "$SP_FREE_KIB" "$SP_TOTAL_KIB") || return 1
    if [[ $3 == used ]]; then
        SP_BASE="Disk Space Used: ${SP_USED_MB}MB / ${SP_TOTAL_MB}MB"
        SP_PERCENT=$(( 100 - SP_FREE_PERCENT ))
    else
        SP_BASE="Disk Space Available: ${SP_FREE_MB}MB / ${SP_TOTAL_MB}MB"
        SP_PERCENT=$SP_FREE_PERCENT
    fi
    SP_COLOUR=$(sp_ramp "$3" "$SP_PERCENT")
    SP_FILL=$(sp_fill "$SP_PERCENT")
}

# sp_expect DIR free|used: sp_figures for the volume that holds DIR, from
# statvfs: total f_blocks * f_frsize, free f_bavail * f_frsize (what is kept for
# root is not the user's).
sp_expect() {
    local bs blocks bfree bavail
    read -r bs blocks bfree bavail <<<"$(stat -f -c '%S %b %f %a' "$1")" || return 1
    sp_figures $(( bs * blocks / 1024 )) $(( bs * bavail / 1024 )) "$2"
}

# sp_caption BASE [COUNT]: the caption with COUNT seconds left; without COUNT,
# the final one.
sp_caption() {
    case ${2:-} in
        "") echo "$1" ;;
        1) echo "$1 (1 Second)" ;;
        *) echo "$1 ($2 Seconds)" ;;
    esac
}
# sp_countdown_titles BASE: the captions of a whole run, in order.
sp_countdown_titles() { local n; for n in 5 4 3 2 1 ""; do sp_caption "$1" "$n"; done; }
