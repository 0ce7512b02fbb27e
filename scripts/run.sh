#!/usr/bin/env bash
# Installs what is missing, builds Spacelet for this Linux desktop and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
if [[ ! -f src/platform/gtk/CMakeLists.txt ]]; then
  echo "The Linux desktop program is not built yet: only the portable core and its tests exist." >&2
  echo "Run scripts/test.sh to build the core and run its tests." >&2
  exit 1
fi
cmake --preset native >/dev/null
cmake --build --preset native
exec build/native/src/platform/gtk/spacelet "$@"
