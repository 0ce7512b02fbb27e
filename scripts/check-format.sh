#!/usr/bin/env bash
# Fails, naming the files, when a C or C++ source in the tree is not formatted by the
# root .clang-format (clang-format 14). With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
[[ -n $format ]] || { echo "check-format: clang-format not found (install-deps.sh test installs it)" >&2; exit 1; }

mapfile -t files < <(git ls-files -co --exclude-standard -- '*.c' '*.h' '*.cpp' '*.hpp' | grep -v '^tests/fuzz/corpus/' || true)
if [[ ${1:-} == --fix ]]; then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  [[ -f $f ]] || continue
  if ! "$format" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [[ ${#bad[@]} -gt 0 ]]; then
  echo "check-format: not formatted by .clang-format (fix: bash scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
