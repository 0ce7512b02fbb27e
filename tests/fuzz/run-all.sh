#!/usr/bin/env bash
# Runs every fuzz target for SECONDS on a scratch copy of its seed corpus, so that the
# corpora in the repository stay as committed.
#   tests/fuzz/run-all.sh BUILD_DIR SECONDS      e.g. tests/fuzz/run-all.sh build/fuzz 60
set -u

if [[ $# -ne 2 || ! "$2" =~ ^[0-9]+$ || "$2" -lt 1 ]]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
targets=(fuzz_command_line fuzz_disk_figures fuzz_placement fuzz_gauge)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/spacelet-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
for target in "${targets[@]}"; do
    binary=$build/tests/fuzz/$target
    if [[ ! -x $binary ]]; then
        echo "FAIL $target: $binary not built"
        failed=$((failed + 1))
        continue
    fi
    corpus=$scratch/$target/corpus
    artifacts=$scratch/$target/artifacts
    mkdir -p "$corpus" "$artifacts"
    cp "$here/corpus/$target"/* "$corpus"/
    log=$scratch/$target/log
    "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    if [[ $status -eq 0 ]]; then
        echo "PASS $target: ${runs:-?} runs, ${rate:-?} exec/s"
        passed=$((passed + 1))
    else
        echo "FAIL $target: exit $status"
        for crash in "$artifacts"/*; do
            [[ -e $crash ]] || continue
            echo "  input $(basename "$crash"): $(od -An -tx1 -v "$crash" | tr -d ' \n')"
        done
        grep -m 3 -E 'mismatch:|ERROR|runtime error' "$log" | sed 's/^/  /'
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
