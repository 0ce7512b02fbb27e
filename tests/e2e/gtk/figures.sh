#!/usr/bin/env bash
# Spacelet on volumes of known size and fill: each run counts down from
# (5 Seconds) to (1 Second) a second apart, writes the final caption about five
# seconds after the window appeared and exits 0; the MB figures, the
# percentage (as the gauge's fill length) and the gauge's colour are those the
# program's rules give for the volume, in the view chosen by the first
# argument or the name the program was started under.
#
# Usage: figures.sh SPACELET [TOOLDIR]   (as root for the mounts; otherwise
# in a user and mount namespace of its own, without the ext2 runs)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/harness.sh"
. "$HERE/expect.sh"

APP=$(realpath "${1:?usage: figures.sh SPACELET [TOOLDIR]}")
# Not root: a mount namespace of our own lets tmpfs be mounted (not the ext2
# image, whose runs are then skipped, and say so).
if (( EUID != 0 )) && [[ -z ${E2E_IN_NAMESPACE:-} ]] && unshare --user --map-root-user --mount true 2>/dev/null; then
    E2E_IN_NAMESPACE=1 exec unshare --user --map-root-user --mount bash "$0" "$@"
fi
e2e_helper_programs "${2:-}"
JOBS=${E2E_JOBS:-4}
T_START=$(e2e_ms)

# Volumes: name | kind (tmpfs or ext2) | size | MiB taken by a file | ext2's
# reserved percent. Small enough to live in memory, chosen for their figures.
VOLUMES=(
    "quarter|tmpfs|200m|150|"     # 50 of 200 MB free: 25% free, 75% used
    "eighth|tmpfs|80m|70|"        # a free ratio of exactly 0.125: 12%, not 13%
    "halves|tmpfs|10752k|6|"      # 10.5 MB total, 4.5 free: both shown to the even 10 and 4
    "halves2|tmpfs|11776k|8|"     # 11.5 MB total, 3.5 free: 12 and 4
    "full|tmpfs|16m|16|"          # nothing free
    "empty|tmpfs|16m|0|"          # everything free
    "reserve|ext2|32|4|20"        # a fifth kept for root, not counted as free
)

# Runs: name | volume | program started as | arguments | view it must show.
# Program names other than "spacelet" are links to it made here, except
# "build's fillmark", the link the build installs beside it.
RUNS=(
    "free view|quarter|spacelet||free"
    "/u: used view|quarter|spacelet|/u|used"
    "free ratio of exactly 1/8|eighth|spacelet||free"
    "used view of 1/8 free|eighth|spacelet|/u|used"
    "MB values 10.5 and 4.5|halves|spacelet||free"
    "MB values 11.5 and 3.5|halves2|spacelet||free"
    "used MB of 10.5|halves|spacelet|/u|used"
    "full volume|full|spacelet||free"
    "full volume, used view|full|spacelet|/u|used"
    "empty volume|empty|spacelet||free"
    "empty volume, used view|empty|spacelet|/u|used"
    "ext2 with root's reserve|reserve|spacelet||free"
    "build's fillmark link|quarter|build's fillmark||used"
    "named fillmark|quarter|links/fillmark||used"
    "named FILLMARK.EXE|quarter|links/FILLMARK.EXE||used"
    "named FiLlMaRk.ExE|quarter|links/FiLlMaRk.ExE||used"
    "named FILLMARK|quarter|links/FILLMARK||used"
    "named fillmark.exe.old|quarter|links/fillmark.exe.old||free"
    "in a folder named fillmark|quarter|fillmark/spacelet||free"
    "/U: free view|quarter|spacelet|/U|free"
    "/u second: free view|quarter|spacelet|x /u|free"
    "/u first of two: used view|quarter|spacelet|/u x|used"
    "/ux: free view|quarter|spacelet|/ux|free"
)

WORK=$(mktemp -d /tmp/e2e-gtk-figures.XXXXXX)
e2e_at_exit "rm -rf '$WORK'"

# Mounts every volume; MISSING lists those that cannot be had here.
MISSING=" "
make_volumes() {
    local row name kind size fill reserve dir
    for row in "${VOLUMES[@]}"; do
        IFS='|' read -r name kind size fill reserve <<<"$row"
        dir=$WORK/vol/$name
        case $kind in
            tmpfs) e2e_volume "$dir" "$size" ;;
            ext2) E2E_TMP=$WORK e2e_volume_loop "$dir" "$size" "$reserve" 2>/dev/null ;;
        esac || {
            [[ -n ${E2E_IN_NAMESPACE:-} && $kind == ext2 ]] || e2e_die "cannot mount the $kind volume '$name' (needs root)"
            MISSING+="$name "; continue
        }
        (( fill == 0 )) || e2e_volume_fill "$dir" "$fill" || e2e_die "cannot fill volume '$name'"
    done
    # The ext2 case is only telling if root's reserve moves the figures.
    if [[ -d $WORK/vol/reserve ]] && mountpoint -q "$WORK/vol/reserve"; then
        local -a s; read -r -a s <<<"$(e2e_statvfs "$WORK/vol/reserve")"
        (( s[2] - s[3] > 1024 )) || e2e_die "the ext2 volume keeps no reserve: ${s[*]}"
    fi
}

make_names() {
    local n
    mkdir -p "$WORK/links" "$WORK/fillmark"
    for n in fillmark FILLMARK.EXE FiLlMaRk.ExE FILLMARK fillmark.exe.old; do ln -s "$APP" "$WORK/links/$n"; done
    ln -s "$APP" "$WORK/fillmark/spacelet"
    [[ -L $(dirname "$APP")/fillmark ]] || e2e_die "no fillmark link beside $APP"
}

program_path() {
    case $1 in
        spacelet) echo "$APP" ;;
        "build's fillmark") echo "$(dirname "$APP")/fillmark" ;;
        *) echo "$WORK/$1" ;;
    esac
}

# One whole run, from start to exit, checked against the volume's figures.
check_run() {
    local name vol prog args view
    IFS='|' read -r name vol prog args view <<<"$1"
    local -a cmd=("$(program_path "$prog")") extra=()
    read -r -a extra <<<"$args"
    cmd+=("${extra[@]}")
    sp_expect "$WORK/vol/$vol" "$view" || { e2e_check "$name: expected figures" false; return; }
    e2e_log "$name: expecting '$SP_BASE', $SP_PERCENT%, colour $SP_COLOUR, fill $SP_FILL"

    e2e_start bottom
    e2e_record_start
    local pid win started; started=$(e2e_ms)
    E2E_CWD=$WORK/vol/$vol e2e_spawn pid "${cmd[@]}"
    win=$(e2e_find_window_pid "$pid" 10) ||
        { e2e_check "$name: window appears" false; sed 's/^/    | /' "$E2E_TMP/app.err"; return; }

    # Look at the gauge once the first tick has measured again.
    if e2e_wait_title "$win" ' \(4 Seconds\)$' 5 >/dev/null; then
        local -a c; read -r -a c <<<"$(e2e_client_geom "$win")"
        local shot=$E2E_TMP/shots/gauge.png
        e2e_screenshot "$shot" "${c[0]}" "${c[1]}" "$SP_CLIENT_W" "$SP_CLIENT_H"
        sp_check_gauge "$name" "$shot" 0 0
    fi

    e2e_wait_exit "$pid" 12
    e2e_wait_recorded_end "$win"
    e2e_eq "$name: exit status" "$E2E_RC" 0
    local titles; titles=$(e2e_titles "$win" | grep -P '\tDisk Space ')
    e2e_eq "$name: captions count down with '$SP_BASE'" "$(cut -f2 <<<"$titles")" "$(sp_countdown_titles "$SP_BASE")"
    check_timing "$name" "$win" "$titles" "$started"
}

# The first caption is there before the window shows; each next one a second
# after the last; the final one about five seconds after the show; then the
# window goes at once. STARTED is when the program was started.
check_timing() {
    local name=$1 win=$2 titles=$3 started=$4 map gone
    local -a t; mapfile -t t < <(cut -f1 <<<"$titles")
    map=$(e2e_map_ms "$win") gone=$(e2e_destroy_ms "$win")
    (( ${#t[@]} == 6 )) && [[ -n $map && -n $gone ]] || { e2e_check "$name: six captions, a map and a destroy" false; return; }
    e2e_check "$name: first caption set before the window is mapped" test "${t[0]}" -le "$map"
    # The timer starts just before the first pass, and that pass waits for the first
    # answers of a volume helper just started: on a busy machine it can take a few
    # hundred milliseconds, so the first tick comes that much less than a second after
    # the first caption. The first tick comes no later than a second after the first
    # caption, and no sooner than a second after the program was started.
    local gap1=$(( t[1] - t[0] ))
    e2e_check "$name: first tick a second after the timer started ($gap1 ms after the first caption, $(( t[1] - started )) ms after the start)" \
        test $(( t[1] - started )) -ge 1000 -a "$gap1" -le 1350
    # The ticks after it, each at its second counted from the first tick: within 0.35 s.
    # Counted from the first tick rather than from the one before: the recorder reads
    # its clock when a request reaches it, and on a busy machine one late reading makes
    # its own gap long and the next one short by as much, while a timer that runs fast
    # or slow moves every later caption further off.
    local i gaps="" ok=1
    for (( i = 2; i < 6; i++ )); do
        local since=$(( t[i] - t[1] ))
        gaps+=" $(( t[i] - t[i-1] ))"
        (( since >= 1000 * (i - 1) - 350 && since <= 1000 * (i - 1) + 350 )) || ok=0
    done
    e2e_check "$name: captions a second apart (ms:$gaps)" test $ok = 1
    e2e_check "$name: final caption 5 s after the show ($(( t[5] - map )) ms, $(( t[5] - started )) ms after the start)" \
        test $(( t[5] - started )) -ge 5000 -a $(( t[5] - map )) -le 5800
    e2e_check "$name: window destroyed right after ($(( gone - t[5] )) ms)" test $(( gone - t[5] )) -le 500
}

make_volumes
make_names
RUNNABLE=()
for row in "${RUNS[@]}"; do
    IFS='|' read -r name vol _ <<<"$row"
    if [[ $MISSING == *" $vol "* ]]; then echo "SKIP $name: volume '$vol' needs root"; else RUNNABLE+=("$row"); fi
done
e2e_parallel "$JOBS" check_run "${RUNNABLE[@]}"
e2e_stop
e2e_log "figures: $(( $(e2e_ms) - T_START )) ms"
e2e_summary
