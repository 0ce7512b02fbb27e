# shellcheck shell=bash
# How every end-to-end script reports: one line per check on stdout, a summary
# line last, and one exit convention. Sourced by each platform's harness.
#
#   ok   [CASE: ]NAME
#   FAIL [CASE: ]NAME[: DETAIL]
#   N passed, N failed
#
# The FAIL lines are repeated just before the summary, so the end of a long
# log names what failed.
#
# Exit status of a script: 0 every check passed, 1 a check failed, 2 the test
# could not be run at all (e2e_die: a missing tool, a desktop that did not
# come up). Progress and diagnostics go to stderr (e2e_log).

E2E_PASS=0 E2E_FAIL=0 E2E_FAILED=()
E2E_CASE=${E2E_CASE:-}

e2e_log() { printf '[e2e %(%T)T] %s\n' -1 "$*" >&2; }
e2e_die() { e2e_log "FATAL: $*"; exit 2; }
e2e_ms() { local t=${EPOCHREALTIME/./}; echo $(( t / 1000 )); }

# A pause without starting a process: a read that times out on a pipe no one
# writes to. Only for pacing input the way a person would, or as the span in
# which a check expects nothing to happen where no event marks its end; never to
# wait for something to happen (use e2e_poll or e2e_wait_line).
exec {E2E_NAP_FD}<> <(:)
e2e_nap() { read -r -t "$1" -u "$E2E_NAP_FD" _ || :; }
# e2e_ms_to_s MS: the same time in seconds ("1.250"), as read -t and timeout(1) take it.
e2e_ms_to_s() { printf '%d.%03d' $(( $1 / 1000 )) $(( $1 % 1000 )); }
# e2e_nap_ms MS: the same in milliseconds; nothing for MS <= 0.
e2e_nap_ms() { (( $1 > 0 )) && e2e_nap "$(e2e_ms_to_s "$1")"; :; }

# e2e_poll TIMEOUT_S CMD...: runs CMD every 50 ms until it succeeds (status 0)
# or TIMEOUT_S seconds (a whole number) pass (status 1).
e2e_poll() {
    local timeout=$1; shift
    local end=$(( $(e2e_ms) + ${timeout%.*} * 1000 ))
    until "$@" >/dev/null 2>&1; do
        (( $(e2e_ms) >= end )) && return 1
        e2e_nap 0.05
    done
}

# e2e_wait_line TIMEOUT_S FILE PATTERN [PID]: waits until a line of FILE matches
# the extended regular expression PATTERN (status 0). Woken by each write to the
# file (tail -F follows it through inotify), so it answers at once rather than at
# the next poll. Status 1 after TIMEOUT_S seconds, or once process PID has ended
# without the line.
e2e_wait_line() {
    : >>"$2"
    e2e_follow "$1" "$2" ${4:+--pid="$4"} -- grep -q -m1 -E -e "$3"
}
# e2e_follow TIMEOUT_S FILE [TAIL_OPTION...] -- CMD...: runs CMD on the lines of
# FILE, those there and those still to come, until CMD ends (its status) or
# TIMEOUT_S pass (CMD sees the end of its input). The reader is ended with it.
e2e_follow() {
    local timeout=$1 file=$2 fd pid status
    shift 2
    local -a opts=()
    while [[ $1 != -- ]]; do opts+=("$1"); shift; done
    shift
    exec {fd}< <(exec timeout "$timeout" tail -n +1 -F "${opts[@]}" "$file" 2>/dev/null)
    pid=$!
    "$@" <&"$fd"
    status=$?
    exec {fd}<&-
    kill "$pid" 2>/dev/null
    return "$status"
}

# e2e_gone PID: the process has ended, or is a zombie (dead, not yet reaped); read
# from /proc, not by ps, as this runs in polling loops.
e2e_gone() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
    stat=${stat##*) }
    [[ $stat == Z* ]]
}

_e2e_name() { printf '%s%s' "${E2E_CASE:+$E2E_CASE: }" "$1"; }

# e2e_pass NAME / e2e_fail NAME [DETAIL]: records one result.
e2e_pass() { E2E_PASS=$(( E2E_PASS + 1 )); printf 'ok   %s\n' "$(_e2e_name "$1")"; }
e2e_fail() {
    local line
    line=$(printf 'FAIL %s%s' "$(_e2e_name "$1")" "${2:+: $2}")
    E2E_FAIL=$(( E2E_FAIL + 1 )) E2E_FAILED+=("$line")
    printf '%s\n' "$line"
}

# e2e_check NAME CMD...: passes if CMD succeeds. CMD's output is not part of the
# report: stdout is dropped, stderr goes to the log.
e2e_check() {
    local name=$1; shift
    if "$@" >/dev/null; then e2e_pass "$name"; else e2e_fail "$name"; fi
}
# e2e_eq NAME GOT WANT: passes if the two strings are equal.
e2e_eq() {
    if [[ $2 == "$3" ]]; then e2e_pass "$1"; else e2e_fail "$1" "got [$2] want [$3]"; fi
}
# e2e_within NAME LOW HIGH GOT: passes if GOT is a whole number in LOW..HIGH.
e2e_within() {
    if [[ $4 =~ ^-?[0-9]+$ ]] && (( $4 >= $2 && $4 <= $3 )); then
        e2e_pass "$1 ($4)"
    else
        e2e_fail "$1" "got [$4] want [$2..$3]"
    fi
}
# e2e_summary: the summary line; status 0 if nothing failed, else 1.
e2e_summary() {
    if (( ${#E2E_FAILED[@]} > 0 )); then
        printf 'failed:\n'
        printf '  %s\n' "${E2E_FAILED[@]}"
    fi
    printf '%d passed, %d failed\n' "$E2E_PASS" "$E2E_FAIL"
    (( E2E_FAIL == 0 ))
}
# e2e_take_results FILE: adds the result lines of a report in FILE (a case run
# apart) to this script's totals; E2E_TAKEN_OK and E2E_TAKEN_BAD are FILE's own.
e2e_take_results() {
    local line ok=0 bad=0
    while IFS= read -r line; do
        case $line in
        'ok '*) ok=$(( ok + 1 )) ;;
        'FAIL '*) bad=$(( bad + 1 )) E2E_FAILED+=("$line") ;;
        esac
    done <"$1"
    E2E_PASS=$(( E2E_PASS + ok )) E2E_FAIL=$(( E2E_FAIL + bad ))
    E2E_TAKEN_OK=$ok E2E_TAKEN_BAD=$bad
}

# e2e_side_by_side JOBS DIR SHOW_ERR BODY ARG...: runs "BODY ARG" for each ARG in a
# subshell of its own, at most JOBS at once, with its standard output in DIR/N.out
# and its standard error in DIR/N.err; then, in the order of the ARGs, prints each
# one's output, takes its results into this script's totals and fails a case that
# ended with a status other than 0 or reported nothing. Its standard error is shown
# always when SHOW_ERR is "always", else only for a case that failed (or with
# E2E_VERBOSE=1), each line marked.
e2e_side_by_side() {
    local jobs=$1 dir=$2 show=$3 body=$4 arg i=0 n running=0 rc ended
    shift 4
    local -a pids=()
    # A case that wait -n collects has no status left for wait PID: it is kept here.
    local -A status_of=()
    for arg in "$@"; do
        if (( running >= jobs )); then
            ended=
            wait -n -p ended; rc=$?
            [[ -n $ended ]] && status_of[$ended]=$rc
            running=$(( running - 1 ))
        fi
        ( "$body" "$arg" ) >"$dir/$i.out" 2>"$dir/$i.err" &
        pids+=("$!")
        i=$(( i + 1 )) running=$(( running + 1 ))
    done
    for (( n = 0; n < i; n++ )); do
        if [[ -n ${status_of[${pids[n]}]+set} ]]; then
            rc=${status_of[${pids[n]}]}
        else
            wait "${pids[n]}"; rc=$?
        fi
        [[ $show == always ]] && cat "$dir/$n.err" >&2
        cat "$dir/$n.out"
        e2e_take_results "$dir/$n.out"
        local ok=$E2E_TAKEN_OK bad=$E2E_TAKEN_BAD
        if (( rc != 0 || ok + bad == 0 )); then
            E2E_CASE="" e2e_fail "case \"${*:n+1:1}\" ended with status $rc"
        fi
        if [[ $show != always ]] && { (( bad > 0 || rc != 0 )) || [[ ${E2E_VERBOSE:-0} == 1 ]]; }; then
            sed 's/^/    | /' "$dir/$n.err"
        fi
    done
}
