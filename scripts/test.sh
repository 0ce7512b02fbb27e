#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test: the unit
# tests (natively, under ASan and UBSan, and as 32-bit Windows programs under Wine),
# the exhaustive rounding check, bounded fuzz runs and the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

jobs=$(nproc)
stage() { printf '\n=== %s\n' "$*"; }

stage "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs" --label-exclude exhaustive

stage "sanitizer build (ASan, UBSan) and tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" --label-exclude exhaustive

stage "exhaustive check of the percentage rounding"
ctest --preset native -L exhaustive

if [[ -f tests/fuzz/CMakeLists.txt ]]; then
  stage "bounded fuzz runs"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash tests/fuzz/run-all.sh build/fuzz "${SPACELET_FUZZ_SECONDS:-20}"
fi

stage "Windows build and tests under Wine"
win32_shell=()
[[ -f src/platform/win32/CMakeLists.txt ]] || win32_shell=(-DSPACELET_SHELL=none)
cmake --preset win32 "${win32_shell[@]}" >/dev/null
cmake --build --preset win32 -j "$jobs"
ctest --preset win32 -j "$jobs" --label-exclude exhaustive

stage "all tests passed"
