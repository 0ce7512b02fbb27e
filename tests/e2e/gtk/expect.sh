# shellcheck shell=bash
# The checks of one window against what it must show (the expectations are in
# ../common/expect.sh). Sourced by the test scripts after harness.sh.

. "$E2E_HERE/../common/expect.sh"

# sp_hold_open WIN: double-clicks WIN's percentage and waits (5 s at most) for
# "(99 Seconds)": the window then stays for checks that outlast the five-second count.
sp_hold_open() {
    e2e_double_click "$1" $(( SP_GAUGE_X + SP_GAUGE_W / 2 )) $(( SP_GAUGE_Y + SP_GAUGE_H / 2 ))
    e2e_wait_title "$1" ' \(99 Seconds\)$' 5 >/dev/null
}

# sp_close WIN HOW: closes WIN as a person would, HOW being "Close button", "close box"
# (the window manager's, on its frame) or Alt+F4.
sp_close() {
    case $2 in
        "Close button") e2e_click "$1" "$SP_CLOSE_X" "$SP_CLOSE_Y" ;;
        "close box") e2e_click_close_box "$1" ;;
        Alt+F4) e2e_key "$1" alt+F4 ;;
        *) e2e_die "sp_close: no way '$2'" ;;
    esac
}

# sp_check_frame NAME PNG X Y W H: the gauge's rectangle at X,Y (W x H) in PNG has
# black edges, each checked on its own.
sp_check_frame() {
    local name=$1 png=$2 gx=$3 gy=$4 gw=$5 gh=$6 edge
    for edge in "top $gx $gy $gw 1" "bottom $gx $(( gy + gh - 1 )) $gw 1" \
                "left $gx $gy 1 $gh" "right $(( gx + gw - 1 )) $gy 1 $gh"; do
        set -- $edge
        e2e_eq "$name: gauge frame's $1 edge is black" "$(e2e_colours "$png" "$2" "$3" "$4" "$5" | tr '\n' ';')" "0 0 0;"
    done
}

# sp_check_gauge NAME PNG CX CY: the gauge in a screenshot whose client area
# starts at (CX, CY): a black one-pixel frame round the gauge's rectangle;
# inside it, columns 1 to SP_FILL-1 in SP_COLOUR over the full height and the
# rest in one other colour; the percentage's black text centred over it.
sp_check_gauge() {
    local name=$1 png=$2 cx=$3 cy=$4
    local gx=$(( cx + SP_GAUGE_X )) gy=$(( cy + SP_GAUGE_Y )) gw=$SP_GAUGE_W gh=$SP_GAUGE_H
    sp_check_frame "$name" "$png" "$gx" "$gy" "$gw" "$gh"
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
