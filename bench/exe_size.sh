#!/usr/bin/env bash
# The Windows program's size once stripped, and the DLLs it imports.
# Usage: exe_size.sh PATH/TO/Spacelet.exe [--check]
# With --check it fails when the stripped file is over 128 KiB, imports anything but
# the system's own DLLs (a MinGW runtime DLL, say), or imports user32 or gdi32, which
# the program binds itself so that its volume helper starts without them.
set -euo pipefail
exe=$1
check=${2:-}
limit=$((128 * 1024))
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
i686-w64-mingw32-strip -o "$stripped" "$exe"
bytes=$(stat -c %s "$stripped")
printf 'Spacelet.exe stripped: %d bytes (%.1f KiB; target at most %d KiB)\n' "$bytes" "$(echo "$bytes / 1024" | bc -l)" $((limit / 1024))
echo "Imported DLLs:"
dlls=$(i686-w64-mingw32-objdump -p "$stripped" | awk '/DLL Name:/ {print $3}')
status=0
for dll in $dlls; do
    case ${dll,,} in
    user32.dll | gdi32.dll)
        echo "  $dll (bound at run time, never imported: see Win32WindowLibraries.cpp)"
        status=1 ;;
    kernel32.dll | msvcrt.dll | advapi32.dll | shell32.dll | ole32.dll | \
        oleaut32.dll | oleacc.dll | comctl32.dll | comdlg32.dll | uxtheme.dll | dwmapi.dll | psapi.dll)
        echo "  $dll" ;;
    *)
        echo "  $dll (not a system DLL)"
        status=1 ;;
    esac
done
if [[ $check == --check ]]; then
    if ((bytes > limit)); then
        echo "over the limit by $((bytes - limit)) bytes" >&2
        status=1
    fi
    exit $status
fi
