#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test: the unit
# tests (natively, under ASan and UBSan, and as 32-bit Windows programs under Wine),
# the exhaustive rounding check, bounded fuzz runs and the end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

jobs=$(nproc)
# End-to-end cases that run side by side on virtual screens: no more than the cores
# can keep to time.
export E2E_JOBS=${E2E_JOBS:-$(( jobs < 4 ? (jobs < 2 ? 1 : jobs) : 4 ))}
stage() { printf '\n=== %s\n' "$*"; }

stage "formatting (.clang-format)"
bash scripts/check-format.sh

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

stage "unit tests as 32-bit Windows programs under Wine"
cmake --preset win32-unit >/dev/null
cmake --build --preset win32-unit -j "$jobs"
ctest --preset win32-unit -j "$jobs"

stage "Windows program and its end-to-end tests under Wine"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
ctest --preset win32 --output-on-failure

stage "all tests passed"
