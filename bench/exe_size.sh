#!/usr/bin/env bash
# The Windows program's size once stripped, and the DLLs it imports.
# Usage: exe_size.sh PATH/TO/Spacelet.exe
set -euo pipefail
exe=$1
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
i686-w64-mingw32-strip -o "$stripped" "$exe"
bytes=$(stat -c %s "$stripped")
printf 'Spacelet.exe stripped: %d bytes (%.1f KiB; target at most 200 KiB)\n' "$bytes" "$(echo "$bytes / 1024" | bc -l)"
echo "Imported DLLs:"
i686-w64-mingw32-objdump -p "$stripped" | awk '/DLL Name:/ {print "  " $3}'
